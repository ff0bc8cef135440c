// QmdVkx700: the relay parameter module as a local COM server.
//   QmdVkx700 [-Embedding]      serve; ends when the last object is gone
//   QmdVkx700 -RegServer        write the class entries and exit
//   QmdVkx700 -UnregServer      remove them and exit
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/session/com_local.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"
#include "qmdvkx700/server/ServerRegistration.h"

namespace {

int Serve() {
  tqv::session::com::StartIdleMonitor(100);
  auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(qmd::NewModuleFactory());
  DWORD cookie = 0;
  if (FAILED(CoRegisterClassObject(CLSID_QmdVkx700Obj, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                   &cookie)))
    return 3;
  int code = tqv::session::com::RunServerLoop(1000);
  CoRevokeClassObject(cookie);
  factory.Reset();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (FAILED(CoInitialize(nullptr))) return 3;
  int code = 0;
  auto registration = qmd::ModuleClassRegistration(tqv::com::ModulePathOf(reinterpret_cast<const void*>(&Serve)));
  switch (tqv::com::FindServerSwitch(argc, argv)) {
    case tqv::com::ServerSwitch::RegServer:
      code = FAILED(tqv::com::RegisterServerClass(registration)) ? 1 : 0;
      break;
    case tqv::com::ServerSwitch::UnregServer:
      code = FAILED(tqv::com::UnregisterServerClass(registration)) ? 1 : 0;
      break;
    default:
      code = Serve();
      break;
  }
  CoUninitialize();
  return code;
}
