// The callback table and the callbacks of the start and the help browser.
#include "zentrix/app/zx_callbacks.h"

#include "platform/fs/path.h"
#include "zentrix/app/zx_help.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_print_run.h"
#include "zentrix/app/zx_start.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_settings.h"

namespace {

long TaskWinSetDefFileTypeCallback(const DM_Args& a) {
  TaskWinSetDefFileType(static_cast<int>(a.Int(0)));
  return 1;
}

long TaskWinGetDefFileTypeCallback(const DM_Args&) { return TaskWinGetDefFileType(); }

long ZXhelpShowItemsCallback(const DM_Args& a) { return ZXhelpShowItems(a.Obj(0)); }

long ZXhelpShowTextCallback(const DM_Args& a) { return ZXhelpShowText(static_cast<int>(a.Int(0)), a.Obj(1)); }

long ZXhelpSelectCallback(const DM_Args& a) { return ZXhelpSelect(static_cast<int>(a.Int(0))); }

long ZXhelpInitiateCallback(const DM_Args& a) {
  return ZXhelpInitiate(a.Str(0), a.Obj(1), a.Obj(2), a.Obj(3), a.Obj(4));
}

// Push-button event: nothing to do.
long PbEventCallback(const DM_Args&) { return 1; }

long ZXmainChkPrintCallback(const DM_Args& a) { return ZXmainChkPrint(static_cast<int>(a.Int(0))); }

long ZXmainChkCommandLineCallback(const DM_Args&) { return ZXstart().pathSwitch ? 1 : 0; }

}  // namespace

// The recording named on the command line, for the first window: its full
// name into the file object, its format + 1 as the type object's item.
long TaskWinGetAutoOpenCallback(const DM_Args& a) {
  const std::string& file = ZXstart().startFile;
  int format = ZX_FMT_UNKNOWN;
  if (file.empty() || ZXformatOfName(tqv::fs::FileNameOf(file), format) != 0) return 0;
  ZXkitSetText(a.Obj(0), DM_Attr::content, file);
  ZXkitSetInt(a.Obj(1), DM_Attr::activeitem, format + 1);
  return 1;
}

const std::vector<DM_FuncMap>& ZXcallbackTable() {
  static const std::vector<DM_FuncMap> table = {
      {"TaskWinDelete", nullptr},
      {"TaskWinArrange", nullptr},
      {"TaskWinMerge", nullptr},
      {"TaskWinPrintSetup", nullptr},
      {"TaskWinPrintList", nullptr},
      {"TaskWinGetAutoOpen", &TaskWinGetAutoOpenCallback},
      {"TaskWinAutoPrintStore", nullptr},
      {"TaskWinAutoPrintSetup", nullptr},
      {"TaskWinSetDefFileType", &TaskWinSetDefFileTypeCallback},
      {"TaskWinGetDefFileType", &TaskWinGetDefFileTypeCallback},
      {"DistWinAsciiSaveFile", nullptr},
      {"DistWinStoreOptions", nullptr},
      {"DistWinInitSaveOptions", nullptr},
      {"DistWinPresentSampleFreq", nullptr},
      {"DistWinOpen", nullptr},
      {"DistWinClose", nullptr},
      {"DistWinSaveAs", nullptr},
      {"DistWinPrint", nullptr},
      {"DistWinUndo", nullptr},
      {"DistWinHide", nullptr},
      {"DistWinComment", nullptr},
      {"DistWinHeader", nullptr},
      {"DistWinIncHeader", nullptr},
      {"DistWinHome", nullptr},
      {"DistWinTimeScroll", nullptr},
      {"DistWinResize", nullptr},
      {"DistWinGotoTrigg", nullptr},
      {"DistWinZoomIn", nullptr},
      {"DistWinZoomOut", nullptr},
      {"DistWinZoom", nullptr},
      {"DistWinGotoTime", nullptr},
      {"DistWinMeasure", nullptr},
      {"DistWinSetMenuItems", nullptr},
      {"DistWinSetStartDir", nullptr},
      {"DistWinSaveComment", nullptr},
      {"DistWinQueryComment", nullptr},
      {"DistWinExit", nullptr},
      {"DistWinQueryMerge", nullptr},
      {"DistWinSetEqualScale", nullptr},
      {"ZXXwinSetCursor", nullptr},
      {"ZXXwinSetTimer", nullptr},
      {"LbColourFill", nullptr},
      {"LbColourSetColour", nullptr},
      {"LbHiddenFill", nullptr},
      {"LbHiddenSetVisible", nullptr},
      {"LbHandleFill", nullptr},
      {"LbHandleSetHandle", nullptr},
      {"DbLoadTmplFill", nullptr},
      {"DbLoadTmplLoad", nullptr},
      {"DbSaveTmplFill", nullptr},
      {"DbSaveTmplSave", nullptr},
      {"DbTmplSignalFill", nullptr},
      {"DbTmplAttributesFill", nullptr},
      {"DbTmplAttributesUpdate", nullptr},
      {"DbTmplApply", nullptr},
      {"DbTmplSetSelected", nullptr},
      {"ChannelEvent", nullptr},
      {"EdittextEvent", nullptr},
      {"ZXXdirOpen", nullptr},
      {"ZXXdirMerge", nullptr},
      {"ZXXdirFillPtTmpl", nullptr},
      {"ZXXdirFillPtFilter", nullptr},
      {"ZXXdirChToDefDir", nullptr},
      {"ZXhelpShowItems", &ZXhelpShowItemsCallback},
      {"ZXhelpShowText", &ZXhelpShowTextCallback},
      {"ZXhelpSelect", &ZXhelpSelectCallback},
      {"ZXhelpInitiate", &ZXhelpInitiateCallback},
      {"ZXmergeInit", nullptr},
      {"TmplDelete", nullptr},
      {"PbEvent", &PbEventCallback},
      {"ZXmainChkPrint", &ZXmainChkPrintCallback},
      {"ZXtestTest", nullptr},
      {"ZXdisWinSetGrid", nullptr},
      {"ZXpriOutDist", nullptr},
      {"ZXXwinLetOtherRun", nullptr},
      {"DistWinZoomInit", nullptr},
      {"DistWinSaveDadisp", nullptr},
      {"ZXQueueExtEvent", nullptr},
      {"ZXmainChkCommandLine", &ZXmainChkCommandLineCallback},
  };
  return table;
}
