// The synchronizer double: clsQMTSynchronizer as a local server for the
// client's failure paths (registered by its tests, never by the set-up; the
// hand-over itself is tested with the real synchronizer). Its interface is
// the synchronizer's own: Language (put) and Run(instance) are recorded in
// "synchronizer-double.txt" of the machine folder, and Run fails with
// E_FAIL and error information, as a run that stops does.
#include <filesystem>
#include <fstream>
#include <string>

#include "Qmtclient/tests/synchronizer_double/SynchronizerDispatch.h"
#include "Qmtclient/tests/synchronizer_double/SynchronizerDouble.h"
#include "platform/com/class_factory.h"
#include "platform/machine/machine.h"
#include "platform/session/local_server_main.h"

namespace {

void Record(const std::string& line) {
  std::ofstream out(std::filesystem::path(tqv::machine::Root()) / "synchronizer-double.txt", std::ios::app);
  out << line << "\n";
}

class SynchronizerDouble : public qmt::testing::SynchronizerDispatch {
 public:
  void OnLanguage(const std::string& language) override { Record("Language " + language); }
  HRESULT OnRun(const std::string& instance) override {
    Record("Run " + instance);
    return E_FAIL;
  }
};

IClassFactory* NewFactory() { return tqv::com::MakeClassFactory<SynchronizerDouble>(); }

}  // namespace

int main(int argc, char** argv) {
  return tqv::session::com::LocalServerMain(argc, argv, {&qmt::testing::SynchronizerDoubleRegistration, &NewFactory});
}
