// The synchronizer double: clsQMTSynchronizer as a local server for the
// client's integration tests (registered by them, never by the set-up). Its
// dispatch interface answers Language (put) and Run(instance, out result);
// both are recorded in "synchronizer-double.txt" of the machine folder, and
// Run "repairs" the instance as the synchronizer would: every value of
// parameter 2102 in the instance's value file becomes 1.5.
#include <fstream>
#include <string>

#include "Qmtclient/tests/synchronizer_double/SynchronizerDispatch.h"
#include "Qmtclient/tests/synchronizer_double/SynchronizerDouble.h"
#include "common/Reg.h"
#include "platform/com/class_factory.h"
#include "platform/fs/files.h"
#include "platform/machine/machine.h"
#include "platform/session/local_server_main.h"

namespace {

void Record(const std::string& line) {
  std::ofstream out(tqv::machine::Root() / "synchronizer-double.txt", std::ios::app);
  out << line << "\n";
}

// Rewrites the value line of 2102 in the instance's value file.
void Repair(const std::string& id) {
  CReg key;
  std::string folder;
  if (key.Open("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\" + id) != 0 || key.QueryString(folder, "InstanceDir") != 0)
    return;
  if (!folder.empty() && folder.back() != '\\') folder += "\\";
  const std::string path = folder + id + ".dat";
  std::string text;
  if (!tqv::fs::ReadFileBytes(path, text)) return;
  size_t at = text.find("\n2102\t");
  if (at == std::string::npos) return;
  ++at;
  const size_t end = text.find_first_of("\r\n", at);
  const std::string line = text.substr(at, end - at);
  std::string fixed = "2102";
  for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', tab + 1)) fixed += "\t1.5";
  text.replace(at, end - at, fixed);
  tqv::fs::WriteFileAtomic(path, text);
}

class SynchronizerDouble : public qmt::testing::SynchronizerDispatch {
 public:
  void OnLanguage(const std::string& language) override { Record("Language " + language); }
  void OnRun(const std::string& instance) override {
    Repair(instance);
    Record("Run " + instance);
  }
};

IClassFactory* NewFactory() { return tqv::com::MakeClassFactory<SynchronizerDouble>(); }

}  // namespace

int main(int argc, char** argv) {
  return tqv::session::com::LocalServerMain(argc, argv, {&qmt::testing::SynchronizerDoubleRegistration, &NewFactory});
}
