// Each server's registration writes exactly the registry entries of its
// class as spelled out here field by field: the same keys, values and bytes
// under HKEY_CLASSES_ROOT.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "Linkpn/LinkpaneRegistration.h"
#include "Qmtclient/ClientRegistration.h"
#include "Qmtclient/qmtclient.h"
#include "blockseek/AutoProxy.h"
#include "inkwell/InkwellRegistration.h"
#include "inkwell/inkwell.h"
#include "outside/generateopt/generate_opt_file_object.h"
#include "outside/iec61850bridge/bridge_registration.h"
#include "outside/iec61850bridge/iec61850bridge.h"
#include "outside/langserver/class_registration.h"
#include "outside/linkhub/class_registration.h"
#include "outside/messenger/class_registration.h"
#include "outside/paramdb/class_registration.h"
#include "outside/trimora/trimora_standins.h"
#include "outside/zipcontrol/zip_control.h"
#include "outside/zipcontrol/zip_registration.h"
#include "platform/com/registration.h"
#include "platform/registry/reg_file.h"
#include "platform/testing/fresh_machine.h"
#include "qmdvkx700/server/ServerRegistration.h"
#include "qmdvkx700/server/qmdvkx700.h"
#include "qmdvkx700config/ConfigRegistration.h"
#include "qmdvkx700config/qmdvkx700config.h"
#include "qmtview/ViewRegistration.h"
#include "qmtview/qmtview.h"
#include "synchronizer/SynchronizerRegistration.h"

namespace {

using tqv::com::ClassRegistration;

// Both sides of every case get this one path, so the expected text and the server's own text can
// differ only in the entries the registration functions build; the doubled backslashes are escapes
// for single ones.
constexpr char kServer[] = "C:\\Tqv\\bin\\Server";

// Only the three cases that spell out appId, appName and exeName use these AppID GUIDs; each must
// match what that server's own registration passes, or the byte comparison fails on the AppID
// keys.
constexpr GUID kLinkpaneAppId = {0xAF7812B4, 0x1335, 0x11D3, {0x82, 0xDF, 0x00, 0x08, 0xC7, 0xE0, 0x19, 0x74}};
constexpr GUID kQmtClientAppId = {0x815C21B2, 0x011F, 0x11D3, {0x82, 0xBD, 0x00, 0x08, 0xC7, 0xA0, 0xB6, 0xC4}};
constexpr GUID kQmdVkx700AppId = {0xBF6E33C4, 0xF26A, 0x11D2, {0x82, 0xBA, 0x00, 0x08, 0xC7, 0xA0, 0xB6, 0xC4}};

// One parameter of the suite: the registration spelled out by hand, and the server's own way of
// writing its class, both run against a registry of their own and compared.
struct ServerCase {
  // Used as the instance's name suffix at the instantiation below, so it must be unique across
  // kServers and hold only letters, digits and underscores.
  const char* name;
  ClassRegistration expected;                // every field spelled out
  std::function<HRESULT()> registerServer;   // the server's own registration
};

// The shared writer, so for most cases both sides go through RegisterServerClass and the test
// checks the ClassRegistration each server builds; Iec61850Bridge and PolarZIP call their own
// functions instead, so there the whole of that function's output is compared.
HRESULT Write(const ClassRegistration& reg) { return tqv::com::RegisterServerClass(reg); }

// Designated initializers must name fields in ClassRegistration's declaration order, or the table
// does not compile; any field left out takes its default, so a case states a field only where that
// server's entries differ from the default, such as Blockseek having no type library or
// version-independent ProgID.
const ServerCase kServers[] = {
    {"Linkpane",
     {.clsid = CLSID_CommObj, .description = "CommObj Class", .progId = "Linkpane.CommObj.1",
      .versionIndependentProgId = "Linkpane.CommObj", .localServer = true, .serverPath = kServer,
      .programmable = true, .typeLib = LIBID_LINKPANELib, .typeLibHelp = "Linkpane 1.0 Type Library",
      .appId = kLinkpaneAppId, .appName = "Linkpane", .exeName = "Linkpane.EXE"},
     [] { return Write(linkpane::LinkpaneRegistration(kServer)); }},
    {"QmtClient",
     {.clsid = CLSID_QmtClientObj, .description = "QmtClientObj Class", .progId = "QmtClient.QmtClientObj.1",
      .versionIndependentProgId = "QmtClient.QmtClientObj", .localServer = true, .serverPath = kServer,
      .programmable = true, .typeLib = LIBID_QMTCLIENTLib, .typeLibHelp = "QmtClient 1.0 Type Library",
      .appId = kQmtClientAppId, .appName = "QmtClient", .exeName = "QmtClient.EXE"},
     [] { return Write(qmt::ClientClassRegistration(kServer)); }},
    {"Blockseek",
     {.clsid = blockseek::CLSID_BlockseekApplication, .description = "Blockseek.Application",
      .progId = "Blockseek.Application", .localServer = true, .serverPath = kServer, .programmable = true},
     [] { return Write(blockseek::BlockseekRegistration(kServer)); }},
    {"Inkwell",
     {.clsid = CLSID_InkwellBase, .description = "InkwellBase Class", .progId = "Inkwell.InkwellBase.1",
      .versionIndependentProgId = "Inkwell.InkwellBase", .serverPath = kServer, .threadingModel = "Apartment",
      .programmable = true, .typeLib = LIBID_INKWELLLib, .typeLibHelp = "Inkwell 1.0 Type Library"},
     [] { return Write(inkwell::InkwellRegistration(kServer)); }},
    {"GenerateOptFile",
     {.clsid = CLSID_GenerateOptFile, .description = "GenerateOptFile Class",
      .progId = "GenerateOptFile.GenerateOptFile.1", .versionIndependentProgId = "GenerateOptFile.GenerateOptFile",
      .serverPath = kServer, .threadingModel = "Apartment", .programmable = true,
      .typeLib = LIBID_GENERATEOPTFILELib, .typeLibHelp = "GenerateOptFile 1.0 Type Library"},
     [] { return Write(tqv::generateopt::GenerateOptFileRegistration(kServer)); }},
    {"Iec61850Bridge",
     {.clsid = CLSID_Iec61850Bridge, .description = "Iec61850Bridge Class",
      .progId = "Iec61850Bridge.Iec61850Bridge.1", .versionIndependentProgId = "Iec61850Bridge.Iec61850Bridge",
      .serverPath = kServer, .threadingModel = "Apartment", .programmable = true,
      .typeLib = LIBID_IEC61850BRIDGELib, .typeLibHelp = "Iec61850Bridge 1.0 Type Library"},
     [] { return tqv::iec61850bridge::RegisterBridge(kServer); }},
    {"LanguageServer",
     {.clsid = CLSID_LanguageServer, .description = "LanguageServer Class",
      .progId = "LanguageServer.LanguageServer.1", .versionIndependentProgId = "LanguageServer.LanguageServer",
      .localServer = true, .serverPath = kServer, .programmable = true, .typeLib = LIBID_LANGUAGESERVERLib,
      .typeLibHelp = "LanguageServer 1.0 Type Library"},
     [] { return Write(tqv::langserver::LanguageServerRegistration(kServer)); }},
    {"Linkhub",
     {.clsid = CLSID_Linkhub, .description = "Linkhub Class", .progId = "Linkhub.Linkhub.1",
      .versionIndependentProgId = "Linkhub.Linkhub", .localServer = true, .serverPath = kServer,
      .typeLib = LIBID_LinkhubLib, .typeLibHelp = "Linkhub 1.0 Type Library"},
     [] { return Write(tqv::linkhub::LinkhubRegistration(kServer)); }},
    {"Messenger",
     {.clsid = CLSID_Messenger, .description = "Messenger Class", .progId = "Messenger.Messenger.1",
      .versionIndependentProgId = "Messenger.Messenger", .localServer = true, .serverPath = kServer,
      .programmable = true, .typeLib = LIBID_MessengerLib, .typeLibHelp = "Messenger 1.0 Type Library"},
     [] { return Write(tqv::messenger::MessengerRegistration(kServer)); }},
    {"ParamDatabase",
     {.clsid = CLSID_ParamDatabase, .description = "ParamDatabase Class", .progId = "ParamDb.ParamDatabase.1",
      .versionIndependentProgId = "ParamDb.ParamDatabase", .serverPath = kServer, .threadingModel = "Apartment",
      .programmable = true, .typeLib = LIBID_PARAMDBLib, .typeLibHelp = "ParamDb 1.0 Type Library"},
     [] { return Write(tqv::paramdb::ParamDatabaseRegistration(kServer)); }},
    {"UpdateQMTInstance",
     {.clsid = CLSID_UpdateQMTInstance, .description = "UpdateQMTInstance Class",
      .progId = "UpdateQMTInstance.UpdateQMTInstance.1",
      .versionIndependentProgId = "UpdateQMTInstance.UpdateQMTInstance", .localServer = true,
      .serverPath = kServer, .programmable = true, .typeLib = LIBID_TrimoraLib,
      .typeLibHelp = "Trimora stand-ins 1.0 Type Library"},
     [] { return Write(tqv::trimora::UpdateInstanceRegistration(kServer)); }},
    {"TrimoraRelease",
     {.clsid = CLSID_TrimoraRelease, .description = "Trimora Release Class",
      .progId = "TrimoraRelease.TrimoraRelease.1", .versionIndependentProgId = "TrimoraRelease.TrimoraRelease",
      .localServer = true, .serverPath = kServer, .programmable = true, .typeLib = LIBID_TrimoraLib,
      .typeLibHelp = "Trimora stand-ins 1.0 Type Library"},
     [] { return Write(tqv::trimora::ReleaseRegistration(kServer)); }},
    {"PolarZIP",
     {.clsid = CLSID_PolarZIP, .description = "PolarZIP Class", .progId = "POLARZIPLibCtl.PolarZIP.1",
      .versionIndependentProgId = "POLARZIPLibCtl.PolarZIP", .serverPath = kServer,
      .threadingModel = "Apartment", .programmable = true, .typeLib = LIBID_POLARZIPLib,
      .typeLibHelp = "PolarZIP 1.0 Type Library"},
     [] { return tqv::zipcontrol::RegisterZipControl(kServer); }},
    {"QmdVkx700",
     {.clsid = CLSID_QmdVkx700Obj, .description = "QmdVkx700Obj Class", .progId = "QmdVkx700.QmdVkx700Obj.1",
      .versionIndependentProgId = "QmdVkx700.QmdVkx700Obj", .localServer = true, .serverPath = kServer,
      .programmable = true, .typeLib = LIBID_QMDVKX700Lib, .typeLibHelp = "QmdVkx700 1.0 Type Library",
      .appId = kQmdVkx700AppId, .appName = "QmdVkx700", .exeName = "QmdVkx700.EXE"},
     [] { return Write(qmd::ModuleClassRegistration(kServer)); }},
    {"QmdVkx700Config",
     {.clsid = CLSID_QmdVkx700ConfigObj, .description = "QmdVkx700ConfigObj Class",
      .progId = "QmdVkx700Config.QmdVkx700ConfigObj.1",
      .versionIndependentProgId = "QmdVkx700Config.QmdVkx700ConfigObj", .serverPath = kServer,
      .threadingModel = "Apartment", .programmable = true, .typeLib = LIBID_QMDVKX700CONFIGLib,
      .typeLibHelp = "QmdVkx700Config 1.0 Type Library"},
     [] { return Write(qmd::ConfigClassRegistration(kServer)); }},
    {"QmtView",
     {.clsid = CLSID_QmtViewCtl, .description = "QmtViewCtl Control", .progId = "QmtView.QmtViewCtl.1",
      .versionIndependentProgId = "QmtView.QmtViewCtl", .serverPath = kServer, .threadingModel = "Apartment",
      .programmable = true, .typeLib = LIBID_QmtView, .typeLibHelp = "QmtView 1.0 Type Library"},
     [] { return Write(qmtview::ViewClassRegistration(kServer)); }},
    {"prjQMTSynchronizer",
     {.clsid = CLSID_clsQMTSynchronizer, .description = "prjQMTSynchronizer.clsQMTSynchronizer",
      .progId = "prjQMTSynchronizer.clsQMTSynchronizer", .localServer = true, .serverPath = kServer,
      .programmable = true, .typeLib = LIBID_prjQMTSynchronizer, .typeLibHelp = "prjQMTSynchronizer"},
     [] { return Write(synchronizer::SynchronizerRegistration(kServer)); }},
};

// GoogleTest finds this through argument-dependent lookup when it prints a parameter in a failure
// message, so a failing case is named rather than dumped as raw bytes of a struct that holds a
// std::function.
void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

// The whole of HKEY_CLASSES_ROOT of a fresh machine after write() ran.
std::string ClassesAfter(const std::function<HRESULT()>& write) {
  // The machine lives only for this call: the export below runs before it goes out of scope, and
  // the next call starts from another FreshMachine, so neither side's writes reach the other's
  // export.
  tqv::testing::FreshMachine machine;
  // EXPECT rather than ASSERT because ASSERT cannot return from a function that returns a value; a
  // failure is recorded and the export still runs, so the comparison shows what was written.
  EXPECT_EQ(write(), S_OK);
  std::string file;
  // Exports the whole HKCR tree as one text, so keys written anywhere under it count, not just the
  // class's own; 0 is success.
  EXPECT_EQ(tqv::registry::ExportRegFile(*tqv::registry::ParseKeyPath("HKCR"), file), 0);
  return file;
}

// Takes its cases from kServers at the instantiation below; each test reads its case through
// GetParam().
class ServerRegistration : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ServerRegistration, WritesTheSpelledOutEntriesByteForByte) {
  // The reference stays valid for the whole test, so the lambda on the next line may capture it by
  // reference.
  const ServerCase& c = GetParam();
  // The hand-spelled registration, written first on its own fresh machine, is the reference text.
  const std::string expected = ClassesAfter([&] { return Write(c.expected); });
  const std::string written = ClassesAfter(c.registerServer);
  // Without this, two exports that both came back empty would compare equal and the case would
  // pass without checking anything.
  ASSERT_FALSE(expected.empty());
  // The whole exported text is compared, so an extra key, a missing value, a different value type
  // or different byte data fails, and the message shows both texts.
  EXPECT_EQ(written, expected);
}

// Each instance is named by its case, e.g.
// EveryServer/ServerRegistration.WritesTheSpelledOutEntriesByteForByte/Linkpane, so a single
// server can be chosen with --gtest_filter.
INSTANTIATE_TEST_SUITE_P(EveryServer, ServerRegistration, ::testing::ValuesIn(kServers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
