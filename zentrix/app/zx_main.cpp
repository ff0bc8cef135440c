// The evaluator's start.
#include "zentrix/app/zx_main.h"

#include <vector>

#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/session/session.h"
#include "platform/text/shown_text.h"
#include "zentrix/app/zx_callbacks.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_start.h"
#include "zentrix/app/zx_browser.h"
#include "zentrix/app/zx_comment.h"
#include "zentrix/app/zx_mouse.h"
#include "zentrix/app/zx_print.h"
#include "zentrix/app/zx_print_run.h"
#include "zentrix/app/zx_printer.h"
#include "zentrix/app/zx_navigate.h"
#include "zentrix/app/zx_signal.h"
#include "zentrix/app/zx_template.h"
#include "zentrix/app/zx_template_dialogs.h"
#include "zentrix/app/zx_wait.h"
#include "zentrix/app/zx_wincmd.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_set.h"

namespace {

constexpr char kDialogFile[] = "zentrix_nt.bin";
constexpr int kMaxKitErrors = 32;

void DeleteInStartFolder(const char* name) {
  ZXpath p;
  ZXpathMake(p, name, ZXdirStart(), 0);
  if (ZXpathExists(p)) ZXpathDelete(p);
}

// The kit's own log files ("idm*.log") of the start folder, at most two;
// nothing below it.
void DeleteKitLogs() {
  ZXpath found[2];
  int count = 0;
  ZXfileSearch("idm*.log", ZXdirStart(), count, 2, found, 0);
  for (int i = 0; i < count; ++i) ZXpathDelete(found[i]);
}

// What the windows have the modules above them do.
void HookWindows() {
  ZXwinHooks hooks;
  hooks.selected = [](int n) { DistWinSetMenuItems(n); };
  hooks.freeing = ZXwinOfferTemplate;
  ZXwinSetHooks(hooks);
}

void ReportKitErrors() {
  int codes[kMaxKitErrors];
  int n = DM_QueryError(codes, kMaxKitErrors);
  for (int i = 0; i < n; ++i) DM_TraceMessage(DM_ErrMsgText_1(codes[i]));
}

}  // namespace

std::string ZXmainDialogFile() { return tqv::fs::Join(ZXmainProgramFolder(), kDialogFile); }

DM_ID ZXmainStart(int argc, char** argv, const std::string& dialogFile) {
  // A recording's names and header come as Windows-1252 or, written on
  // Linux, as UTF-8: each shows in its own letters.
  tqv::text::ShowUtf8Texts(true);
  ZXdirStartSave();
  DeleteInStartFolder("ztx.txt");
  DeleteInStartFolder("raw_ana.txt");
  ZXmainReadArguments(argc, argv);
  DM_ID dialog = 0;
  if (DM_Initialize(argc, argv)) dialog = DM_LoadDialog(dialogFile);
  DeleteKitLogs();
  if (dialog == 0) {
    ReportKitErrors();
    return 0;
  }
  ZXkitInstallHost();
  ZXprintInstallRun();
  HookWindows();
  const std::vector<DM_FuncMap>& table = ZXcallbackTable();
  if (!DM_BindCallBacks(table.data(), static_cast<int>(table.size()), dialog))
    DM_TraceMessage("There are some functions missing");
  DM_QueryError(nullptr, 0);  // the missing names are reported; the dialog runs with the rest
  if (!DM_StartDialog(dialog)) {
    ReportKitErrors();
    return 0;
  }
  ZXcolourLoad();
  return dialog;
}

void ZXappReset() {
  ZXwinReset();
  HookWindows();
  ZXtmplReset();
  ZXtmplDialogReset();
  ZXnavReset();
  ZXsignalReset();
  ZXwincmdReset();
  ZXbrowserReset();
  ZXmouseReset();
  ZXcommentReset();
  ZXprinterReset();
  ZXprintReset();
  ZXwaitReset();
}

int ZXmainRun(int argc, char** argv) {
  if (ZXmainStart(argc, argv, ZXmainDialogFile()) == 0) return 1;
  // A session broker that ends is joined again with the evaluator's windows
  // (its recordings stay open and reachable); where that cannot be, the
  // evaluator ends, with a line in its log (and one on stderr, which its
  // caller sees, from the session).
  tqv::session::SetSessionLostHandler(
      [](const std::string& why) { ZXlog("The session could not be joined again: " + why + "; Zentrix ends", 2); });
  DM_EventLoop();
  return ZXprintRunLeftUnprinted() ? 2 : 0;
}
