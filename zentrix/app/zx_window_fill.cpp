/*
 * Opens disturbance window n on its display set and fills it from a named template. ZXwinFill
 * takes a free window slot, reads the set's sample counts to size the first view, then sets the
 * title, the user data of the zoom bar and time scale, and the scroll bar before any row exists.
 * FillFromTemplate then walks the template entries, creating each row on first use and adding each
 * signal once. Any failure after the slot is taken frees the window again, so a caller never sees
 * a half-filled window.
 */
#include "zentrix/app/zx_window_fill.h"

#include <algorithm>
#include <string>
#include <vector>

#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_navigate.h"
#include "zentrix/app/zx_template.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_types.h"

namespace {

// "[n]   Station: S  Bay: O   12 Mar 2024  10:15:30.250"
std::string Title(int n) { return "[" + std::to_string(n) + "]   " + ZXplaceAndTimeText(n, 10); }

// Fills the rows and signals of window n from its template's entries;
// false after a failure that ends the fill.
bool FillFromTemplate(int n, ZXdistWin& w) {
  // Next top position of each area, indexed by the digital flag; each new row starts at the
  // current value.
  int top[2] = {-1, -1};
  ZXtmplEntry e;
  // The first call passes 1 to start the walk and later calls pass 0; the loop ends at the first
  // nonzero code.
  for (int rc = ZXtmplNextEntry(n, 1, e); rc == 0; rc = ZXtmplNextEntry(n, 0, e)) {
    const int digital = e.kind == ZX_KIND_DIGITAL ? 1 : 0;
    std::vector<int>& rows = digital ? w.digRows : w.anaRows;
    std::vector<int>& signals = digital ? w.digSignals : w.anaSignals;
    ZXchannelRow* row = ZXrowFind(n, digital, e.seqno);
    if (row == nullptr) {
      // A new row beyond the area's limit is refused with a message, and the entry's signal is
      // skipped with it.
      if (static_cast<int>(rows.size()) >= (digital ? ZX_MAX_DIG_ROWS : ZX_MAX_ANA_ROWS)) {
        ZXmsgBox("StOpMessage", "StErrAddChannel", 1);
        continue;
      }
      // A height below 1 is taken as 1; the next row's top advances by one less than the height,
      // so heights 20 and 30 give tops -1, 18 and then 47.
      int height = std::max(1, e.height);
      row = ZXrowCreate(n, digital, e.seqno, top[digital], height);
      if (row == nullptr) return false;
      top[digital] += height - 1;
    }
    if (static_cast<int>(signals.size()) >= (digital ? ZX_MAX_DIG_SIGNALS : ZX_MAX_ANA_SIGNALS)) {
      ZXmsgBox("StOpMessage", "StErrAddSignal", 1);
      continue;
    }
    // Only the first entry of a repeated signal number is kept; later ones add nothing, not even
    // to their row.
    if (ZXsigFind(n, digital, e.number) != nullptr) continue;  // a signal number the template repeats
    ZXdispSignal* sig = ZXsigNew(n, digital, e.number);
    if (sig == nullptr) return false;
    signals.push_back(e.number);
    sig->channel = e.channel;
    // Colours outside 0..14 are pulled to the nearest end, for example 20 becomes 14.
    sig->colour = std::clamp(e.colour, 0, ZX_COLOURS - 1);
    sig->visible = e.visible ? 1 : 0;
    sig->handle = e.handle;
    sig->scale = e.scale;
    sig->row = e.seqno;
    std::string name;
    if (digital) ZXdigGetName(n, e.channel, name);
    else ZXanaGetName(n, e.channel, name);
    // Cut to 20 characters to fit the signal's name field.
    sig->name = ZXstrCutShown(name, 20);
    // A row lists each signal number once, in template order.
    if (std::find(row->signals.begin(), row->signals.end(), e.number) == row->signals.end())
      row->signals.push_back(e.number);
    ZXrowRedraw(*row);
  }
  for (int digital = 0; digital < 2; ++digital) {
    DM_ID group = ZXwinArea(n, digital);
    // Widens the area's virtual height when the stacked rows reach past its height, so the rows
    // can be scrolled to.
    if (top[digital] + 2 > ZXkitGetInt(group, DM_Attr::height)) ZXkitSetInt(group, DM_Attr::vheight, top[digital] + 2);
    // Opening layout also hides the rows that have no visible signal.
    ZXrowLayout(n, digital, true);
  }
  return true;
}

}  // namespace

int ZXwinFill(int n, std::string_view templateName) {
  // An already filled window is left as it is and counts as success.
  if (ZXwinFind(n) != nullptr) return 0;
  ZXdistWin* taken = ZXwinTake(n);
  // ZXwinTake has already shown its message.
  if (taken == nullptr) return 1;
  ZXdistWin& w = *taken;
  int recorded = 0, samples = 0, lead = 0, trail = 0, total = 0;
  if (ZXsetGetCounts(n, recorded, samples, lead, trail, total) != ZX_OK) {
    ZXwinFree(n);
    return 1;
  }
  // At most 97 visible samples, at least 1: a set of 40 samples opens showing 40, an empty set
  // shows 1.
  w.width = std::min(ZX_OPEN_WIDTH, std::max(total, 1));
  DM_ID window = ZXwinObject(n);
  ZXkitSetText(window, DM_Attr::title, Title(n));
  ZXkitSetText(ZXwinObject(n, ".GrDiverse.StExplain"), DM_Attr::text, "");
  // Packs the window number into the high part and the canvas kind into the low word: window 2's
  // zoom bar gets 2*65536+65535 = 196607.
  ZXkitSetInt(ZXwinObject(n, ".GrDiverse.CaPosition"), DM_Attr::userdata, static_cast<long long>(n) * 65536 + ZX_UD_ZOOMBAR);
  DM_ID scale = ZXwinObject(n, ".GrTimeScale.CaTimeScale");
  ZXkitSetInt(scale, DM_Attr::userdata, static_cast<long long>(n) * 65536 + ZX_UD_TIMESCALE);
  ZXnavOpenScrollBar(n);
  ZXobjRedraw(scale);
  // The template is opened only after the window's frame is set up; either failure frees the slot
  // again.
  if (ZXtmplOpen(n, templateName) != 0 || !FillFromTemplate(n, w)) {
    ZXwinFree(n);
    return 1;
  }
  return 0;
}
