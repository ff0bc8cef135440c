// The callback table and the callbacks of the start and the help browser.
#include "zentrix/app/zx_callbacks.h"

#include <algorithm>
#include <cstdint>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "zentrix/app/zx_browser.h"
#include "zentrix/app/zx_comment.h"
#include "zentrix/app/zx_export.h"
#include "zentrix/app/zx_mouse.h"
#include "zentrix/app/zx_print.h"
#include "zentrix/app/zx_printer.h"
#include "zentrix/app/zx_draw.h"
#include "zentrix/app/zx_help.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_measure.h"
#include "zentrix/app/zx_navigate.h"
#include "zentrix/app/zx_print_run.h"
#include "zentrix/app/zx_signal.h"
#include "zentrix/app/zx_start.h"
#include "zentrix/app/zx_template_dialogs.h"
#include "zentrix/app/zx_typed_number.h"
#include "zentrix/app/zx_wincmd.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_settings.h"

namespace {

// Reads argument i as an int by a plain cast, without the clamp that Within applies; most int
// parameters in this file go through it.
int I(const DM_Args& a, size_t i) { return static_cast<int>(a.Int(i)); }
// A typed number the command takes within its 32 bits: one beyond them
// counts as the nearest (the commands limit it further), never wrapped.
int Within(const DM_Args& a, size_t i) {
  // The clamp runs on long long, so the bounds compare without overflow. Example: an argument of
  // 3000000000 becomes 2147483647, one of -3000000000 becomes -2147483648, and anything within 32
  // bits passes unchanged.
  return static_cast<int>(std::clamp<long long>(a.Int(i), INT32_MIN, INT32_MAX));
}

// Task window and file browser.
long TaskWinDeleteCallback(const DM_Args& a) { return TaskWinDelete(a.Str(0), a.Str(1), a.Str(2)); }
long TaskWinArrangeCallback(const DM_Args& a) { return TaskWinArrange(I(a, 0), I(a, 1), I(a, 2)); }
long TaskWinMergeCallback(const DM_Args& a) {
  // Indexes 3 and 6 go through as a.Int returns them, without I's narrowing; the other five are
  // cast to int.
  return TaskWinMerge(I(a, 0), I(a, 1), I(a, 2), a.Int(3), I(a, 4), I(a, 5), a.Int(6));
}
long ZXXdirOpenCallback(const DM_Args& a) {
  // The open and merge callbacks take the same layout: four objects, a string at index 4, then two
  // more objects.
  return ZXXdirOpen(a.Obj(0), a.Obj(1), a.Obj(2), a.Obj(3), a.Str(4), a.Obj(5), a.Obj(6));
}
long ZXXdirMergeCallback(const DM_Args& a) {
  return ZXXdirMerge(a.Obj(0), a.Obj(1), a.Obj(2), a.Obj(3), a.Str(4), a.Obj(5), a.Obj(6));
}
// Both fill callbacks forward one object and one string, with no window number.
long ZXXdirFillPtTmplCallback(const DM_Args& a) { return ZXXdirFillPtTmpl(a.Obj(0), a.Str(1)); }
long ZXXdirFillPtFilterCallback(const DM_Args& a) { return ZXXdirFillPtFilter(a.Obj(0), a.Str(1)); }
// Takes no arguments; whatever the rule passes is ignored, as in the other callbacks with an
// unnamed DM_Args.
long ZXXdirChToDefDirCallback(const DM_Args&) { return ZXXdirChToDefDir(); }

// Window commands.
long DistWinOpenCallback(const DM_Args& a) { return DistWinOpen(I(a, 0), a.Str(1), a.Str(2), a.Str(3), a.Str(4), I(a, 5)); }
long DistWinCloseCallback(const DM_Args& a) { return DistWinClose(I(a, 0)); }
long DistWinSaveAsCallback(const DM_Args& a) { return DistWinSaveAs(I(a, 0), a.Str(1), a.Str(2), a.Str(3)); }
long DistWinSetMenuItemsCallback(const DM_Args& a) { return DistWinSetMenuItems(I(a, 0)); }
long DistWinSetStartDirCallback(const DM_Args&) { return DistWinSetStartDir(); }
long DistWinExitCallback(const DM_Args& a) { return DistWinExit(I(a, 0)); }
long DistWinQueryMergeCallback(const DM_Args& a) { return DistWinQueryMerge(I(a, 0)); }
long DistWinResizeCallback(const DM_Args& a) { return DistWinResize(I(a, 0), I(a, 1)); }
long DistWinFitAreasCallback(const DM_Args& a) { return DistWinFitAreas(I(a, 0)); }
// The typed text goes to DistWinTypedWhole as a string, unconverted; any check of the number is
// left to the callee.
long DistWinTypedWholeCallback(const DM_Args& a) { return DistWinTypedWhole(a.Str(0)); }
long ZXmergeInitCallback(const DM_Args& a) { return ZXmergeInit(I(a, 0), I(a, 1), I(a, 2), I(a, 3)); }
long ZXtestTestCallback(const DM_Args& a) { return ZXtestTest(I(a, 0)); }
long ZXXwinSetCursorCallback(const DM_Args& a) { return ZXXwinSetCursor(I(a, 0)); }
// Index 1 is skipped: the call takes the strings at indexes 0 and 2 and the int at index 3.
long ZXXwinSetTimerCallback(const DM_Args& a) { return ZXXwinSetTimer(a.Str(0), a.Str(2), I(a, 3)); }
long ZXXwinLetOtherRunCallback(const DM_Args&) { return ZXXwinLetOtherRun(); }

// Navigation and zoom.
long DistWinHomeCallback(const DM_Args& a) { return DistWinHome(I(a, 0)); }
long DistWinTimeScrollCallback(const DM_Args& a) { return DistWinTimeScroll(I(a, 0)); }
long DistWinGotoTriggCallback(const DM_Args& a) { return DistWinGotoTrigg(I(a, 0)); }
long DistWinZoomInCallback(const DM_Args& a) { return DistWinZoomIn(I(a, 0)); }
long DistWinZoomOutCallback(const DM_Args& a) { return DistWinZoomOut(I(a, 0)); }
// The window number goes through I, but the second argument goes through Within, so a typed value
// beyond 32 bits reaches DistWinZoom as the nearest bound rather than wrapped.
long DistWinZoomCallback(const DM_Args& a) { return DistWinZoom(I(a, 0), Within(a, 1)); }
long DistWinGotoTimeCallback(const DM_Args& a) { return DistWinGotoTime(I(a, 0), Within(a, 1)); }
long DistWinZoomInitCallback(const DM_Args& a) { return DistWinZoomInit(I(a, 0), a.Obj(1)); }
long DistWinMeasureCallback(const DM_Args& a) { return DistWinMeasure(I(a, 0)); }

// Signal attributes and list boxes.
long DistWinUndoCallback(const DM_Args& a) { return DistWinUndo(I(a, 0)); }
long DistWinHideCallback(const DM_Args& a) { return DistWinHide(I(a, 0)); }
long DistWinSetEqualScaleCallback(const DM_Args& a) { return DistWinSetEqualScale(I(a, 0), I(a, 1)); }
long ZXdisWinSetGridCallback(const DM_Args& a) { return ZXdisWinSetGrid(I(a, 0), I(a, 1)); }
// The list-box fill callbacks take an int and an object (LbHiddenFill also an int at index 2); the
// setters take two ints.
long LbColourFillCallback(const DM_Args& a) { return LbColourFill(I(a, 0), a.Obj(1)); }
long LbColourSetColourCallback(const DM_Args& a) { return LbColourSetColour(I(a, 0), I(a, 1)); }
long LbHiddenFillCallback(const DM_Args& a) { return LbHiddenFill(I(a, 0), a.Obj(1), I(a, 2)); }
long LbHiddenSetVisibleCallback(const DM_Args& a) { return LbHiddenSetVisible(I(a, 0), I(a, 1)); }
long LbHandleFillCallback(const DM_Args& a) { return LbHandleFill(I(a, 0), a.Obj(1)); }
long LbHandleSetHandleCallback(const DM_Args& a) { return LbHandleSetHandle(I(a, 0), I(a, 1)); }

// Templates.
long DbLoadTmplFillCallback(const DM_Args& a) { return DbLoadTmplFill(I(a, 0), a.Obj(1), a.Obj(2), a.Obj(3), a.Obj(4)); }
long DbLoadTmplLoadCallback(const DM_Args& a) { return DbLoadTmplLoad(I(a, 0), a.Str(1)); }
long DbSaveTmplFillCallback(const DM_Args& a) { return DbSaveTmplFill(I(a, 0), a.Obj(1), a.Obj(2), a.Obj(3)); }
long DbSaveTmplSaveCallback(const DM_Args& a) { return DbSaveTmplSave(I(a, 0), a.Str(1), I(a, 2), I(a, 3)); }
long DbTmplSignalFillCallback(const DM_Args& a) { return DbTmplSignalFill(I(a, 0), a.Obj(1), I(a, 2)); }
long DbTmplAttributesFillCallback(const DM_Args& a) {
  return DbTmplAttributesFill(I(a, 0), a.Obj(1), a.Obj(2), a.Obj(3), a.Obj(4), a.Obj(5), a.Obj(6));
}
long DbTmplAttributesUpdateCallback(const DM_Args& a) {
  // Order is kept as the rule gives it: three strings at indexes 1 to 3, then three ints at 4 to
  // 6.
  return DbTmplAttributesUpdate(I(a, 0), a.Str(1), a.Str(2), a.Str(3), I(a, 4), I(a, 5), I(a, 6));
}
long DbTmplApplyCallback(const DM_Args& a) { return DbTmplApply(I(a, 0)); }
long DbTmplSetSelectedCallback(const DM_Args& a) { return DbTmplSetSelected(I(a, 0), I(a, 1)); }
// Takes only the name as a string, with no window number, unlike the Db callbacks above.
long TmplDeleteCallback(const DM_Args& a) { return TmplDelete(a.Str(0)); }

// Canvas and value field events.
long ChannelEventCallback(const DM_Args& a) { return ChannelEvent(a.Event(0)); }
// Both event callbacks hand over a.Event(0) whole; the handlers read what they need from the
// event.
long EdittextEventCallback(const DM_Args& a) { return EdittextEvent(a.Event(0)); }
long ZXQueueExtEventCallback(const DM_Args&) { return ZXQueueExtEvent(); }

// Comments and header.
long DistWinCommentCallback(const DM_Args& a) { return DistWinComment(I(a, 0)); }
// Takes no argument: DistWinSaveComment finds the comment to save through its own registry entry
// for the comment window's edit text.
long DistWinSaveCommentCallback(const DM_Args&) { return DistWinSaveComment(); }
long DistWinQueryCommentCallback(const DM_Args& a) { return DistWinQueryComment(I(a, 0)); }
long DistWinHeaderCallback(const DM_Args& a) { return DistWinHeader(I(a, 0)); }
long DistWinIncHeaderCallback(const DM_Args& a) { return DistWinIncHeader(I(a, 0)); }

// Exports.
long DistWinAsciiSaveFileCallback(const DM_Args& a) {
  // Seven arguments in order: an int, two strings, two ints, two strings.
  return DistWinAsciiSaveFile(I(a, 0), a.Str(1), a.Str(2), I(a, 3), I(a, 4), a.Str(5), a.Str(6));
}
long DistWinSaveDadispCallback(const DM_Args& a) { return DistWinSaveDadisp(I(a, 0), a.Str(1), a.Str(2)); }
long DistWinInitSaveOptionsCallback(const DM_Args& a) {
  return DistWinInitSaveOptions(a.Obj(0), a.Obj(1), a.Obj(2), a.Obj(3), a.Obj(4));
}
// The third and fifth arguments (primary and by-signal buttons) are not read.
long DistWinStoreOptionsCallback(const DM_Args& a) {
  // Indexes 5 and 6 are narrowed with I; indexes 0, 1 and 3 are objects.
  return DistWinStoreOptions(a.Obj(0), a.Obj(1), a.Obj(3), I(a, 5), I(a, 6));
}
long DistWinPresentSampleFreqCallback(const DM_Args& a) { return DistWinPresentSampleFreq(I(a, 0), a.Obj(1)); }

// Printing.
long TaskWinPrintSetupCallback(const DM_Args&) { return TaskWinPrintSetup(); }
long TaskWinPrintListCallback(const DM_Args& a) { return TaskWinPrintList(a.Obj(0), a.Str(1)); }
long TaskWinAutoPrintStoreCallback(const DM_Args& a) { return TaskWinAutoPrintStore(a.Str(0), a.Str(1)); }
long TaskWinAutoPrintSetupCallback(const DM_Args& a) { return TaskWinAutoPrintSetup(a.Obj(0), a.Obj(1)); }
long DistWinPrintCallback(const DM_Args& a) { return DistWinPrint(I(a, 0), a.Str(1)); }
// All three arguments are narrowed with I.
long ZXpriOutDistCallback(const DM_Args& a) { return ZXpriOutDist(I(a, 0), I(a, 1), I(a, 2)); }

long TaskWinSetDefFileTypeCallback(const DM_Args& a) {
  // The call's result, if any, is not used: the callback reports 1 for every value.
  TaskWinSetDefFileType(static_cast<int>(a.Int(0)));
  return 1;
}

long TaskWinGetDefFileTypeCallback(const DM_Args&) { return TaskWinGetDefFileType(); }

long ZXhelpShowItemsCallback(const DM_Args& a) { return ZXhelpShowItems(a.Obj(0)); }

// Casts directly rather than through I, with the same narrowing.
long ZXhelpShowTextCallback(const DM_Args& a) { return ZXhelpShowText(static_cast<int>(a.Int(0)), a.Obj(1)); }

long ZXhelpSelectCallback(const DM_Args& a) { return ZXhelpSelect(static_cast<int>(a.Int(0))); }

long ZXhelpInitiateCallback(const DM_Args& a) {
  // A string first, then four objects, in the rule's order.
  return ZXhelpInitiate(a.Str(0), a.Obj(1), a.Obj(2), a.Obj(3), a.Obj(4));
}

// Push-button event: nothing to do.
long PbEventCallback(const DM_Args&) { return 1; }

// Forwards the narrowed int and returns whatever ZXmainChkPrint returns.
long ZXmainChkPrintCallback(const DM_Args& a) { return ZXmainChkPrint(static_cast<int>(a.Int(0))); }

// Reports 1 when the start state's pathSwitch is set and 0 otherwise; the arguments are ignored.
long ZXmainChkCommandLineCallback(const DM_Args&) { return ZXstart().pathSwitch ? 1 : 0; }

}  // namespace

// The recording named on the command line, for the first window: its full
// name into the file object, its format + 1 as the type object's item. A
// recording that is not there is said as a failed open says it (the store's
// code 3, the file and why), and nothing is handed to the window.
long TaskWinGetAutoOpenCallback(const DM_Args& a) {
  const std::string& file = ZXstart().startFile;
  int format = ZX_FMT_UNKNOWN;
  // No start file, or a name whose format ZXformatOfName does not recognise, ends here with 0 and
  // no message, so the window is handed nothing.
  if (file.empty() || ZXformatOfName(tqv::fs::FileNameOf(file), format) != 0) return 0;
  // Existence is checked only after the format, so a missing file of unknown format passes
  // silently while a missing file of known format is reported.
  if (!tqv::fs::IsFile(file)) {
    ZXreasonSet(ZX_ERR_NOFILE, ZXwhy::fileRefused, "the file", "was not found");
    ZXmsgErrorIn(ZX_ERR_NOFILE, file);
    return 0;
  }
  // Both objects are set only after every check passes; the file object gets the name as given,
  // not just its FileNameOf part.
  ZXkitSetText(a.Obj(0), DM_Attr::content, file);
  // Example: format 0 becomes active item 1, so a format's item is always one above its number.
  ZXkitSetInt(a.Obj(1), DM_Attr::activeitem, format + 1);
  return 1;
}

const std::vector<DM_FuncMap>& ZXcallbackTable() {
  // Built once, on the first call, as a function-local static and returned by reference, so
  // callers may keep the reference for the program's life. Each entry pairs the name a dialog rule
  // calls with one of the wrappers above; TaskWinGetAutoOpenCallback is the only wrapper here
  // defined outside the anonymous namespace.
  static const std::vector<DM_FuncMap> table = {
      {"TaskWinDelete", &TaskWinDeleteCallback},
      {"TaskWinArrange", &TaskWinArrangeCallback},
      {"TaskWinMerge", &TaskWinMergeCallback},
      {"TaskWinPrintSetup", &TaskWinPrintSetupCallback},
      {"TaskWinPrintList", &TaskWinPrintListCallback},
      {"TaskWinGetAutoOpen", &TaskWinGetAutoOpenCallback},
      {"TaskWinAutoPrintStore", &TaskWinAutoPrintStoreCallback},
      {"TaskWinAutoPrintSetup", &TaskWinAutoPrintSetupCallback},
      {"TaskWinSetDefFileType", &TaskWinSetDefFileTypeCallback},
      {"TaskWinGetDefFileType", &TaskWinGetDefFileTypeCallback},
      {"DistWinAsciiSaveFile", &DistWinAsciiSaveFileCallback},
      {"DistWinStoreOptions", &DistWinStoreOptionsCallback},
      {"DistWinInitSaveOptions", &DistWinInitSaveOptionsCallback},
      {"DistWinPresentSampleFreq", &DistWinPresentSampleFreqCallback},
      {"DistWinOpen", &DistWinOpenCallback},
      {"DistWinClose", &DistWinCloseCallback},
      {"DistWinSaveAs", &DistWinSaveAsCallback},
      {"DistWinPrint", &DistWinPrintCallback},
      {"DistWinUndo", &DistWinUndoCallback},
      {"DistWinHide", &DistWinHideCallback},
      {"DistWinComment", &DistWinCommentCallback},
      {"DistWinHeader", &DistWinHeaderCallback},
      {"DistWinIncHeader", &DistWinIncHeaderCallback},
      {"DistWinHome", &DistWinHomeCallback},
      {"DistWinTimeScroll", &DistWinTimeScrollCallback},
      {"DistWinResize", &DistWinResizeCallback},
      {"DistWinGotoTrigg", &DistWinGotoTriggCallback},
      {"DistWinZoomIn", &DistWinZoomInCallback},
      {"DistWinZoomOut", &DistWinZoomOutCallback},
      {"DistWinZoom", &DistWinZoomCallback},
      {"DistWinGotoTime", &DistWinGotoTimeCallback},
      {"DistWinMeasure", &DistWinMeasureCallback},
      {"DistWinSetMenuItems", &DistWinSetMenuItemsCallback},
      {"DistWinSetStartDir", &DistWinSetStartDirCallback},
      {"DistWinSaveComment", &DistWinSaveCommentCallback},
      {"DistWinQueryComment", &DistWinQueryCommentCallback},
      {"DistWinExit", &DistWinExitCallback},
      {"DistWinQueryMerge", &DistWinQueryMergeCallback},
      {"DistWinSetEqualScale", &DistWinSetEqualScaleCallback},
      {"ZXXwinSetCursor", &ZXXwinSetCursorCallback},
      {"ZXXwinSetTimer", &ZXXwinSetTimerCallback},
      {"LbColourFill", &LbColourFillCallback},
      {"LbColourSetColour", &LbColourSetColourCallback},
      {"LbHiddenFill", &LbHiddenFillCallback},
      {"LbHiddenSetVisible", &LbHiddenSetVisibleCallback},
      {"LbHandleFill", &LbHandleFillCallback},
      {"LbHandleSetHandle", &LbHandleSetHandleCallback},
      {"DbLoadTmplFill", &DbLoadTmplFillCallback},
      {"DbLoadTmplLoad", &DbLoadTmplLoadCallback},
      {"DbSaveTmplFill", &DbSaveTmplFillCallback},
      {"DbSaveTmplSave", &DbSaveTmplSaveCallback},
      {"DbTmplSignalFill", &DbTmplSignalFillCallback},
      {"DbTmplAttributesFill", &DbTmplAttributesFillCallback},
      {"DbTmplAttributesUpdate", &DbTmplAttributesUpdateCallback},
      {"DbTmplApply", &DbTmplApplyCallback},
      {"DbTmplSetSelected", &DbTmplSetSelectedCallback},
      {"ChannelEvent", &ChannelEventCallback},
      {"EdittextEvent", &EdittextEventCallback},
      {"ZXXdirOpen", &ZXXdirOpenCallback},
      {"ZXXdirMerge", &ZXXdirMergeCallback},
      {"ZXXdirFillPtTmpl", &ZXXdirFillPtTmplCallback},
      {"ZXXdirFillPtFilter", &ZXXdirFillPtFilterCallback},
      {"ZXXdirChToDefDir", &ZXXdirChToDefDirCallback},
      {"ZXhelpShowItems", &ZXhelpShowItemsCallback},
      {"ZXhelpShowText", &ZXhelpShowTextCallback},
      {"ZXhelpSelect", &ZXhelpSelectCallback},
      {"ZXhelpInitiate", &ZXhelpInitiateCallback},
      {"ZXmergeInit", &ZXmergeInitCallback},
      {"TmplDelete", &TmplDeleteCallback},
      {"PbEvent", &PbEventCallback},
      {"ZXmainChkPrint", &ZXmainChkPrintCallback},
      {"ZXtestTest", &ZXtestTestCallback},
      {"ZXdisWinSetGrid", &ZXdisWinSetGridCallback},
      {"ZXpriOutDist", &ZXpriOutDistCallback},
      {"ZXXwinLetOtherRun", &ZXXwinLetOtherRunCallback},
      {"DistWinZoomInit", &DistWinZoomInitCallback},
      {"DistWinSaveDadisp", &DistWinSaveDadispCallback},
      {"ZXQueueExtEvent", &ZXQueueExtEventCallback},
      {"ZXmainChkCommandLine", &ZXmainChkCommandLineCallback},
      // The evaluator's own additions: rows laid out again after a resize; a
      // whole number typed, checked before a command takes it.
      {"DistWinFitAreas", &DistWinFitAreasCallback},
      {"DistWinTypedWhole", &DistWinTypedWholeCallback},
  };
  return table;
}
