// Blockseek: rebuilds the function block lists (PrjFB.LST) of every
// configuration-tool project at one press of Start. Started by COM
// ("-Embedding" or "-Automation") it serves Blockseek.Application; started by
// a person it writes that class's registry entries. It ends with its dialog.
#include <string>
#include <string_view>

#include "blockseek/AutoProxy.h"
#include "blockseek/BlockseekDlg.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/fs/file_api.h"
#include "platform/process/usage.h"
#include "platform/session/com_local.h"
#include "platform/text/codepage.h"
#include "platform/ui/ui.h"

namespace {

bool StartedByCom(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (!a.empty() && (a[0] == '-' || a[0] == '/')) a.remove_prefix(1);
    if (tqv::text::EqualsNoCase(a, "Embedding") || tqv::text::EqualsNoCase(a, "Automation")) return true;
  }
  return false;
}

constexpr char kUsage[] =
    "usage: Blockseek [-Embedding | -Automation]\n"
    "The function block finder: Start rebuilds the function block list\n"
    "PrjFB.LST of every configuration-tool project. Started by a person it\n"
    "shows its dialog; started by COM it serves Blockseek.Application.\n";

}  // namespace

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  if (FAILED(CoInitialize(nullptr))) {
    MessageBoxA(nullptr, "OLE initialization failed.  Make sure that the OLE libraries are the correct version.",
                "Blockseek", MB_OK | MB_ICONSTOP);
    return 1;
  }
  blockseek::CBlockseekDlg dialog;
  DWORD cookie = 0;
  if (StartedByCom(argc, argv)) {
    auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(blockseek::NewProxyFactory());
    CoRegisterClassObject(blockseek::CLSID_BlockseekApplication, factory.Get(), CLSCTX_LOCAL_SERVER,
                          REGCLS_MULTIPLEUSE, &cookie);
  } else {
    char path[4096] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    tqv::com::RegisterServerClass(blockseek::BlockseekRegistration(std::string(path, n)));
  }
  dialog.DoModal();
  if (cookie) CoRevokeClassObject(cookie);
  CoUninitialize();
  return 0;
}
