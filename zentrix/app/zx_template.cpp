// Display templates: slots, reading and writing the files.
#include "zentrix/app/zx_template.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "zentrix/app/zx_start.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_settings.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_types.h"

namespace {

// A line longer than this is read as several pieces, and each piece is searched for SIGNAL= and
// its fields on its own, so fields past the cut do not reach that entry.
constexpr size_t kPiece = 158;     // characters of a line read at a time
// ZXtmplNameOk refuses names of this length or more, and a slot keeps at most 79 characters of its
// name.
constexpr size_t kNameSize = 80;   // file name of a slot, terminating zero included
// Refresh cuts a signal's name to 19 shown characters, one less than this.
constexpr size_t kEntryName = 20;

// One template per set: inUse marks the slot taken and set is its key; changed is cleared by a
// successful Write, and added tells whether ZXtmplParse filled in channels the file did not cover.
struct Slot {
  int inUse = 0;
  int set = 0;
  std::string fileName;
  int changed = 0;
  int added = 0;
  std::vector<ZXtmplEntry> entries;
  // Each walk has its own cursor, so walking entries and walking signals do not disturb each
  // other.
  size_t cursor = 0;        // ZXtmplNextEntry
  size_t signalCursor = 0;  // ZXtmplNextSignal
};

struct TemplateState {
  std::array<Slot, ZX_TMPL_SLOTS> slots;
};

TemplateState& S() {
  static TemplateState state;
  return state;
}

// The first taken slot of the set, or null; because ZXtmplOpen reuses it, a set reaches at most
// one slot through ZXtmplOpen.
Slot* SlotOf(int set) {
  for (Slot& s : S().slots)
    if (s.inUse && s.set == set) return &s;
  return nullptr;
}

// The number at the start of the text after a field key, when the key is there.
bool Field(const std::string& line, const char* key, std::string& value) {
  // The key is found anywhere in the line and value is everything after it; callers take only its
  // leading number through AtoI or AtoF.
  size_t at = line.find(key);
  if (at == std::string::npos) return false;
  value = line.substr(at + std::strlen(key));
  return true;
}

int Whole16(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::trunc(std::clamp(v, -2147483647.0, 2147483647.0));
  return static_cast<std::int16_t>(static_cast<std::int64_t>(v));
}

int Int16(std::string_view text) { return static_cast<std::int16_t>(tqv::text::AtoI(text)); }

bool SameUpper(std::string_view a, std::string_view b) { return tqv::text::UpperAnsi(a) == tqv::text::UpperAnsi(b); }

// A substring test in upper case, so any name holding NORMAL.TPL, such as "XNORMAL.tpl", counts as
// the fallback.
bool IsNormal(std::string_view name) { return tqv::text::UpperAnsi(name).find(ZX_NORMAL_TPL) != std::string::npos; }

std::string FileIn(const std::string& folder, std::string_view name) { return tqv::fs::Join(folder, name); }

// Reads the template file: the template folder's, or for NORMAL.TPL the
// one beside the program when the folder has none.
bool ReadTemplate(std::string_view name, std::string& text) {
  // The name is checked before it is joined to a folder, so no separators or ".." reach the path.
  if (!ZXtmplNameOk(name)) return false;
  if (ZXreadFile(FileIn(ZXtmplFolder(), name), text, ZX_TMPL_FILE_BOUND)) return true;
  // Only NORMAL.TPL (in any case) falls back to the copy beside the program.
  if (!SameUpper(name, ZX_NORMAL_TPL)) return false;
  return ZXreadFile(FileIn(ZXmainProgramFolder(), ZX_NORMAL_TPL), text, ZX_TMPL_FILE_BOUND);
}

// Analogue before digital, then by row; stable, so equal sequence numbers keep file order.
void SortByRow(std::vector<ZXtmplEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const ZXtmplEntry& a, const ZXtmplEntry& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.seqno < b.seqno;
  });
}

void SortByNumber(std::vector<ZXtmplEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const ZXtmplEntry& a, const ZXtmplEntry& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
  });
}

// The entry's current display data from the set's window.
void Refresh(int set, ZXtmplEntry& e) {
  // A signal the window lacks leaves the entry with its template values.
  const ZXdispSignal* sig = ZXsigFind(set, e.kind, e.number);
  if (sig == nullptr) return;
  e.colour = sig->colour;
  e.visible = sig->visible;
  e.handle = sig->handle;
  e.scale = sig->scale;
  e.channel = sig->channel;
  e.name = ZXstrCutShown(sig->name, kEntryName - 1);
  e.seqno = sig->row;
  if (const ZXchannelRow* row = ZXrowFind(set, e.kind, sig->row)) {
    DM_Value v;
    // Height changes only when the row has a canvas and the kit returns its height.
    if (row->canvas && DM_GetValue(row->canvas, DM_Attr::height, 0, &v)) e.height = static_cast<int>(v.AsInt());
  }
}

int Write(Slot& slot, const std::string& fileName) {
  // NORMAL.TPL is tested before the name check so it gets its own message.
  if (IsNormal(fileName)) {
    ZXmsgBox("StOpMessage", "StErrNotNormal", 1);
    return ZX_TMPL_NOT_NORMAL;
  }
  if (!ZXtmplNameOk(fileName)) {
    ZXmsgBox("StOpMessage", "StErrOpenFile", 1);
    return 1;
  }
  // Entries take the window's current display data before writing, and are sorted in place by kind
  // and number, so later walks of the slot follow that order.
  for (ZXtmplEntry& e : slot.entries) Refresh(slot.set, e);
  SortByNumber(slot.entries);
  if (!tqv::fs::WriteNamedOutput(FileIn(ZXtmplFolder(), fileName), ZXtmplFormat(slot.entries))) {
    ZXmsgBox("StOpMessage", "StErrOpenFile", 1);
    return 1;
  }
  // changed is cleared only after a successful write.
  slot.changed = 0;
  return 0;
}

}  // namespace

std::string ZXtmplFolder() {
  std::string folder;
  ZXiniGet("TMPL_DIR", folder, ZXdirStart());
  // Trailing separators are dropped but a root stays: "D:\tmpl\\" becomes "D:\tmpl", while "C:\"
  // and a lone "\" are kept.
  while (folder.size() > 1 && tqv::fs::IsSeparator(folder.back()) && !(folder.size() == 3 && folder[1] == ':'))
    folder.pop_back();
  return folder;
}

bool ZXtmplNameOk(std::string_view name) {
  if (name.empty() || name.size() >= kNameSize) return false;
  // Any ".." inside is refused too, so "a..b.tpl" fails.
  if (name == "." || name == ".." || name.find("..") != std::string_view::npos) return false;
  for (char c : name)
    if (tqv::fs::IsSeparator(c) || c == ':' || c == '\0') return false;
  return true;
}

std::string ZXtmplWithExtension(std::string_view name) {
  std::string n(name);
  ZXextSet(n, "TPL");
  return n;
}

std::vector<ZXtmplEntry> ZXtmplParse(std::string_view text, int anaChannels, int digChannels, bool& added) {
  std::vector<ZXtmplEntry> entries;
  int covered[2] = {0, 0};
  int lastNumber[2] = {0, 0};
  int lastChannel[2] = {0, 0};
  const int wanted[2] = {anaChannels, digChannels};
  size_t pos = 0;
  while (pos < text.size() && entries.size() < ZX_TMPL_MAX_ENTRIES) {
    size_t eol = text.find('\n', pos);
    // The piece ends at the line feed or after 158 characters, whichever comes first.
    size_t end = std::min({eol == std::string_view::npos ? text.size() : eol, pos + kPiece});
    std::string line = tqv::text::UpperAnsi(text.substr(pos, end - pos));
    // The line feed is skipped only when the whole line was taken; otherwise reading goes on with
    // the next piece of the same line.
    pos = (eol != std::string_view::npos && end == eol) ? eol + 1 : end;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t at = line.find("SIGNAL=");
    if (at == std::string::npos) continue;
    // An 'A' right after SIGNAL= gives analogue; any other character, or none, gives digital.
    const int kind = at + 7 < line.size() && line[at + 7] == 'A' ? ZX_KIND_ANALOGUE : ZX_KIND_DIGITAL;
    // Lines beyond the set's channel count for a kind are skipped and do not count toward the 450
    // entries.
    if (covered[kind] >= wanted[kind]) continue;
    ++covered[kind];
    ZXtmplEntry e;
    e.kind = kind;
    e.number = at + 8 <= line.size() ? Int16(std::string_view(line).substr(at + 8)) : 0;
    // Default heights are 5 for analogue and 2 for digital.
    e.height = kind == ZX_KIND_ANALOGUE ? 5 : 2;
    std::string v;
    // Without CHANNEL= the entry takes one past the highest channel of its kind so far: after
    // "SIGNAL=A1 CHANNEL=4", a bare "SIGNAL=A2" gets channel 5.
    e.channel = Field(line, "CHANNEL=", v) ? tqv::text::AtoI(v) : lastChannel[kind] + 1;
    e.seqno = e.number;
    if (Field(line, "SCALE=", v)) e.scale = Whole16(tqv::text::AtoF(v));
    if (Field(line, "COLOUR=", v)) e.colour = tqv::text::AtoI(v);
    if (Field(line, "HANDLE=", v)) e.handle = tqv::text::AtoI(v);
    // The line is upper case, so "y" counts as Y; anything else, even an empty value, hides the
    // signal.
    if (Field(line, "VISIBLE=", v)) e.visible = !v.empty() && v[0] == 'Y' ? 1 : 0;
    if (Field(line, "CHHEIGHT=", v)) e.height = tqv::text::AtoI(v);
    if (Field(line, "SEQNO=", v)) e.seqno = Int16(v);
    lastChannel[kind] = std::max(lastChannel[kind], e.channel);
    lastNumber[kind] = std::max(lastNumber[kind], e.number);
    entries.push_back(e);
  }
  added = false;
  // Kinds with fewer lines than channels get entries numbered and channelled after the highest
  // seen: three analogue channels and a file holding A1 and A2 on channels 1 and 2 add A3 on
  // channel 3.
  for (int kind = 0; kind < 2; ++kind) {
    while (covered[kind] < wanted[kind] && entries.size() < ZX_TMPL_MAX_ENTRIES) {
      ZXtmplEntry e;
      e.kind = kind;
      e.number = ++lastNumber[kind];
      e.channel = ++lastChannel[kind];
      e.seqno = e.number;
      e.height = kind == ZX_KIND_ANALOGUE ? 5 : 2;
      entries.push_back(e);
      ++covered[kind];
      added = true;
    }
  }
  // Sorted by row, so ZXtmplNextEntry walks in display order after an open.
  SortByRow(entries);
  return entries;
}

std::string ZXtmplFormat(std::vector<ZXtmplEntry> entries) {
  SortByNumber(entries);
  std::string out;
  char line[256];
  for (const ZXtmplEntry& e : entries) {
    // Each line begins with its line feed; a non-finite scale is written as 0; %f writes six
    // decimals, which the reader then truncates to a whole number.
    std::snprintf(line, sizeof line, "\nSIGNAL=%s%d CHANNEL=%d SCALE=%f COLOUR=%d HANDLE=%d VISIBLE=%s CHHEIGHT=%d SEQNO=%d",
                  e.kind == ZX_KIND_ANALOGUE ? "A" : "D", e.number, e.channel,
                  std::isfinite(e.scale) ? e.scale : 0.0, e.colour, e.handle, e.visible ? "Y" : "N", e.height, e.seqno);
    out += line;
  }
  return out;
}

int ZXtmplOpen(int set, std::string_view fileName) {
  Slot* slot = SlotOf(set);
  if (slot == nullptr) {
    for (Slot& s : S().slots) {
      if (!s.inUse) {
        slot = &s;
        break;
      }
    }
  }
  if (slot == nullptr) {
    ZXmsgBox("StOpMessage", "StErrOpenTmpl", 1);
    return 1;
  }
  *slot = Slot{};
  slot->inUse = 1;
  slot->set = set;
  slot->fileName = std::string(fileName.substr(0, std::min(fileName.size(), kNameSize - 1)));
  int ana = 0, dig = 0;
  // A failed channel count frees the slot without a message box.
  if (ZXsetGetChannelCounts(set, ana, dig) != ZX_OK) {
    *slot = Slot{};
    return 1;
  }
  std::string text;
  // A failed read frees the slot; when it was the set's slot, its previous template is lost too.
  if (!ReadTemplate(fileName, text)) {
    *slot = Slot{};
    ZXmsgBox("StOpMessage", "StErrOpenFile", 1);
    return 1;
  }
  bool added = false;
  slot->entries = ZXtmplParse(text, ana, dig, added);
  slot->added = added ? 1 : 0;
  return 0;
}

int ZXtmplClose(int set) {
  Slot* slot = SlotOf(set);
  // A set without a slot gives ZX_ERR_WINDOW, as do the getters and setters below.
  if (slot == nullptr) return ZX_ERR_WINDOW;
  *slot = Slot{};
  return 0;
}

int ZXtmplGetName(int set, std::string& out) {
  Slot* slot = SlotOf(set);
  if (slot == nullptr) return ZX_ERR_WINDOW;
  out = slot->fileName;
  return 0;
}

int ZXtmplGetChanged(int set, int& out) {
  Slot* slot = SlotOf(set);
  if (slot == nullptr) return ZX_ERR_WINDOW;
  out = slot->changed;
  return 0;
}

int ZXtmplSetChanged(int set, int value) {
  Slot* slot = SlotOf(set);
  if (slot == nullptr) return ZX_ERR_WINDOW;
  slot->changed = value;
  return 0;
}

int ZXtmplGetAdded(int set, int& out) {
  Slot* slot = SlotOf(set);
  if (slot == nullptr) return ZX_ERR_WINDOW;
  out = slot->added;
  return 0;
}

namespace {

// The entry at the slot's cursor (the first one when first is set), the
// cursor moving on; ZX_ERR_WINDOW past the last entry.
int NextAt(int set, size_t Slot::*cursor, int first, ZXtmplEntry& out) {
  Slot* slot = SlotOf(set);
  if (slot == nullptr) return ZX_ERR_WINDOW;
  // The member pointer picks which of the two cursors moves; first rewinds it to 0.
  size_t& at = slot->*cursor;
  if (first) at = 0;
  if (at >= slot->entries.size()) return ZX_ERR_WINDOW;
  out = slot->entries[at++];
  return 0;
}

}  // namespace

int ZXtmplNextEntry(int set, int first, ZXtmplEntry& out) { return NextAt(set, &Slot::cursor, first, out); }

int ZXtmplNextSignal(int set, int first, ZXtmplEntry& out) {
  const int result = NextAt(set, &Slot::signalCursor, first, out);
  // Only the copy handed out is refreshed; the stored entry keeps its template values.
  if (result == 0) Refresh(set, out);
  return result;
}

int ZXtmplSave(int set) {
  Slot* slot = SlotOf(set);
  if (slot == nullptr) return ZX_ERR_WINDOW;
  // The stored name gets the TPL extension for each save, while the slot's name stays as it was.
  return Write(*slot, ZXtmplWithExtension(slot->fileName));
}

int ZXtmplSaveAs(int set, std::string_view fileName) {
  Slot* slot = SlotOf(set);
  if (slot == nullptr) return ZX_ERR_WINDOW;
  std::string name = ZXtmplWithExtension(fileName);
  int rc = Write(*slot, name);
  // The slot takes the new name only when the write succeeded, cut to 79 characters.
  if (rc == 0) slot->fileName = name.substr(0, std::min(name.size(), kNameSize - 1));
  return rc;
}

// Frees all three slots along with their cursors.
void ZXtmplReset() { S() = TemplateState{}; }
