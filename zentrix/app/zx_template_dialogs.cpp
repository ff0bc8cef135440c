// The template dialogs.
#include "zentrix/app/zx_template_dialogs.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "zentrix/app/zx_browser.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_signal.h"
#include "zentrix/app/zx_template.h"
#include "zentrix/app/zx_wincmd.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_settings.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_types.h"

namespace {

// A copy of a template entry that the dialog edits and DbTmplApply later pushes to the window.
struct TableSignal {
  ZXtmplEntry entry;
  std::string label;  // "A3", "D12"
};
// Channel tables let the channel field show and take a position in row order instead of a channel
// number.
struct ChannelRow {
  int channel = 0;
  int seqno = 0;
};

// listsFilled is set only once both the colour and handle lists have received their items.
struct DialogState {
  int set = 0;
  std::vector<TableSignal> signals;
  std::vector<ChannelRow> channels[2];  // per kind, in sequence order
  bool listsFilled = false;
};

DialogState& S() {
  static DialogState state;
  return state;
}

// Shows a text in an edit text (content) or any other object (text).
void Show(DM_ID object, std::string_view text) {
  // A 0 object is ignored; an edit text takes the text as content and any other object as its
  // text.
  if (object == 0) return;
  const bool edit = ZXkitGetInt(object, DM_Attr::objclass) == DM_CL_EDITTEXT;
  ZXkitSetText(object, edit ? DM_Attr::content : DM_Attr::text, text);
}

// The scale typed for a template signal: a whole number a template keeps
// (16 bits, as it reads its SCALE= back); none for any other text.
std::optional<int> TemplateScale(std::string_view text) {
  // "150" gives 150, while "40000" and "1.5" give none, because only whole numbers within 16 bits
  // are kept.
  const std::optional<std::int64_t> v = tqv::text::ParseInt(text);
  if (!v || *v < INT16_MIN || *v > INT16_MAX) return std::nullopt;
  return static_cast<int>(*v);
}

std::string Plain(std::string_view name) {
  std::string s(name);
  // Drops what ZXstrRemoveBracketed takes between '[' and ']', then the blanks left at the end.
  ZXstrRemoveBracketed(s, '[', ']');
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void FillTemplateList(DM_ID list) {
  std::vector<DM_ContentItem> items;
  for (const std::string& name : ZXbrowserFiles(ZXtmplFolder(), "*.tpl", true)) items.push_back({name, false});
  DM_SetContent(list, items);
}

// The options file's templates of the set's folder.
void FolderTemplates(int set, std::string& display, std::string& printout) {
  ZXpath path;
  // The options are read while the set's folder is the current one, when its path can be had;
  // ZXdirToStart returns to the start folder either way.
  if (ZXsetGetPath(set, path) == ZX_OK) ZXdirChange(path.directory);
  ZXoptGetTemplate(ZX_TMPL_DISPLAY, display);
  ZXoptGetTemplate(ZX_TMPL_PRINTOUT, printout);
  ZXdirToStart();
}

TableSignal* At(int index) {
  auto& signals = S().signals;
  // Indexes are the list's 1-based positions; anything out of range gives null.
  if (index < 1 || index > static_cast<int>(signals.size())) return nullptr;
  return &signals[static_cast<size_t>(index) - 1];
}

// The 1-based position of the channel in its kind's table, 0 when not there.
int ChannelPosition(int kind, int channel) {
  const auto& rows = S().channels[kind];
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].channel == channel) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace

long DbLoadTmplFill(int set, DM_ID list, DM_ID nameField, DM_ID displayField, DM_ID printoutField) {
  std::string name;
  // A set with no template slot fills nothing and gives 0.
  if (ZXtmplGetName(set, name) != 0) return 0;
  Show(nameField, name);
  FillTemplateList(list);
  std::string display, printout;
  FolderTemplates(set, display, printout);
  Show(displayField, display);
  Show(printoutField, printout);
  return 1;
}

long DbLoadTmplLoad(int set, std::string_view fileName) { return ZXwinLoadTemplate(set, Plain(fileName)) == 0 ? 1 : 0; }

long DbSaveTmplFill(int set, DM_ID list, DM_ID nameField, DM_ID objectField) {
  std::string name;
  if (ZXtmplGetName(set, name) != 0) return 0;
  Show(nameField, name);
  FillTemplateList(list);
  std::string object;
  ZXsetGetObject(set, object);
  // The object field falls back to the station when the set has no object.
  if (object.empty()) ZXsetGetStation(set, object);
  Show(objectField, object);
  return 1;
}

long DbSaveTmplSave(int set, std::string_view fileName, int display, int printout) {
  return ZXwinSaveTemplate(set, Plain(fileName), display, printout);
}

long DbTmplSignalFill(int set, DM_ID list, int selected) {
  DialogState& s = S();
  s.set = set;
  s.signals.clear();
  s.channels[0].clear();
  s.channels[1].clear();
  std::vector<ZXtmplEntry> entries;
  ZXtmplEntry e;
  // The table is rebuilt from the window's current data through the signal walk, not from the
  // stored entries.
  for (int rc = ZXtmplNextSignal(set, 1, e); rc == 0; rc = ZXtmplNextSignal(set, 0, e)) entries.push_back(e);
  if (entries.empty()) {
    DM_SetContent(list, {});
    ZXmsgBox("StOpMessage", "StNoSignals", 1);
    return 0;
  }
  std::vector<ZXtmplEntry> byRow = entries;
  // Rows are sorted by sequence number across both kinds and then split, so each kind's channel
  // table is in row order.
  std::stable_sort(byRow.begin(), byRow.end(), [](const ZXtmplEntry& a, const ZXtmplEntry& b) { return a.seqno < b.seqno; });
  for (const ZXtmplEntry& r : byRow) s.channels[r.kind == ZX_KIND_DIGITAL ? 1 : 0].push_back({r.channel, r.seqno});
  // The list shows signals by kind and number; an item is selected when its 1-based position
  // equals selected.
  std::stable_sort(entries.begin(), entries.end(), [](const ZXtmplEntry& a, const ZXtmplEntry& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
  });
  std::vector<DM_ContentItem> items;
  for (const ZXtmplEntry& entry : entries) {
    // The label is the kind letter and number, so digital signal 12 is "D12".
    TableSignal t{entry, (entry.kind == ZX_KIND_DIGITAL ? "D" : "A") + std::to_string(entry.number)};
    items.push_back({t.label, static_cast<int>(items.size()) + 1 == selected});
    s.signals.push_back(std::move(t));
  }
  DM_SetContent(list, items);
  return 1;
}

long DbTmplAttributesFill(int index, DM_ID nameField, DM_ID scaleField, DM_ID channelField, DM_ID colourList,
                          DM_ID handleList, DM_ID visibleToggle) {
  TableSignal* t = At(index);
  if (t == nullptr) return 0;
  const ZXtmplEntry& e = t->entry;
  Show(nameField, e.name);
  // The scale is shown truncated to a whole number, and only analogue signals may edit it.
  Show(scaleField, std::to_string(static_cast<long long>(e.scale)));
  if (scaleField) ZXkitSetBool(scaleField, DM_Attr::sensitive, e.kind == ZX_KIND_ANALOGUE);
  // Shows the channel's position in its kind's row-ordered table, or 0 when the channel is not in
  // it.
  Show(channelField, std::to_string(ChannelPosition(e.kind == ZX_KIND_DIGITAL ? 1 : 0, e.channel)));
  if (visibleToggle) ZXkitSetBool(visibleToggle, DM_Attr::active, e.visible != 0);
  // The colour and handle lists are filled once per run, until ZXtmplDialogReset clears the flag.
  if (!S().listsFilled) {
    std::vector<DM_ContentItem> colours, handles;
    for (const ZXcolour& c : ZXcolourTable()) colours.push_back({c.displayName, false});
    for (int h = 0; h < ZX_HANDLES; ++h) handles.push_back({ZXtext(ZXhandleTextObject(h)), false});
    if (colourList) DM_SetContent(colourList, colours);
    if (handleList) DM_SetContent(handleList, handles);
    S().listsFilled = colourList != 0 && handleList != 0;
  }
  // Lists are 1-based and values are clamped first, so an out-of-range colour selects the last
  // colour.
  if (colourList) ZXkitSetInt(colourList, DM_Attr::activeitem, std::clamp(e.colour, 0, ZX_COLOURS - 1) + 1);
  if (handleList) ZXkitSetInt(handleList, DM_Attr::activeitem, std::clamp(e.handle, 0, ZX_HANDLES - 1) + 1);
  return 1;
}

long DbTmplAttributesUpdate(int index, std::string_view name, std::string_view scaleText, std::string_view channelText,
                            int colourChoice, int handleChoice, int visible) {
  TableSignal* t = At(index);
  if (t == nullptr) return 0;
  ZXtmplEntry& e = t->entry;
  const int kind = e.kind == ZX_KIND_DIGITAL ? 1 : 0;
  // A template keeps a whole 16-bit scale: one beyond it (or a text without
  // a number) is said, and the signal keeps its scale; the field keeps
  // what was typed.
  std::optional<int> scale;
  if (kind == 0) {
    scale = TemplateScale(scaleText);
    if (!scale) ZXmsgBoxText("StOpMessage", ZXformatText(ZXtext("StErrTmplScale"), {std::string(scaleText)}), 1);
  }
  const auto& rows = S().channels[kind];
  // A channel is a whole number: any other text ("2,5", "2x") is none.
  const std::optional<std::int64_t> typed = tqv::text::ParseInt(channelText);
  const long long n = typed ? *typed : 0;
  // A position out of range is reported and the channel kept; an analogue signal takes the channel
  // of the row at that position, while a digital one cannot change channel and only a different
  // one is reported.
  if (n < 1 || n > static_cast<long long>(rows.size())) {
    ZXmsgBox("StOpMessage", "StNoChannel", 1);
  } else if (kind == 0) {
    e.channel = rows[static_cast<size_t>(n) - 1].channel;
  } else if (rows[static_cast<size_t>(n) - 1].channel != e.channel) {
    ZXmsgBox("StOpMessage", "StIllegalChannel", 1);
  }
  // The remaining fields are updated even after a message box; the name is cut to 18 shown
  // characters.
  e.name = ZXstrCutShown(name, 18);
  if (scale) e.scale = *scale;
  e.visible = visible ? 1 : 0;
  e.colour = std::clamp(colourChoice - 1, 0, ZX_COLOURS - 1);
  e.handle = std::clamp(handleChoice - 1, 0, ZX_HANDLES - 1);
  return 1;
}

long DbTmplApply(int set) {
  for (const TableSignal& t : S().signals) {
    const ZXtmplEntry& e = t.entry;
    const int digital = e.kind == ZX_KIND_DIGITAL ? 1 : 0;
    // Fields are set in this order and the loop stops at the first failure with 0, leaving earlier
    // signals and fields already set on the window.
    if (ZXsigSetColour(set, digital, e.number, e.colour) != 0 || ZXsigSetHandle(set, digital, e.number, e.handle) != 0 ||
        ZXsigSetVisible(set, digital, e.number, e.visible) != 0 || ZXsigSetScale(set, digital, e.number, e.scale) != 0 ||
        ZXsigSetName(set, digital, e.number, e.name) != 0 || ZXsigSetChannel(set, digital, e.number, e.channel) != 0)
      return 0;
  }
  return 1;
}

long DbTmplSetSelected(int set, int index) {
  TableSignal* t = At(index);
  if (t == nullptr) return 0;
  return ZXsigSetSelected(set, t->entry.kind == ZX_KIND_DIGITAL ? 1 : 0, t->entry.number, 1) == 0 ? 1 : 0;
}

long TmplDelete(std::string_view fileName) {
  std::string name = tqv::text::UpperAnsi(Plain(fileName));
  // The name is upper-cased first, so any name holding NORMAL.TPL is refused, as is any name
  // ZXtmplNameOk refuses.
  if (name.find(ZX_NORMAL_TPL) != std::string::npos || !ZXtmplNameOk(name)) {
    ZXmsgBox("StOpMessage", "StErrDeleteFile", 1);
    return 0;
  }
  ZXdirSave();
  // Deletes by the full path in the template folder, with the current folder saved before and
  // restored after.
  BOOL ok = DeleteFileA(tqv::fs::Join(ZXtmplFolder(), name).c_str());
  ZXdirRestore();
  return ok ? 1 : 0;
}

void ZXtmplDialogReset() { S() = DialogState{}; }
