// qmtclient-fake: a recording stand-in for the parameter tool client, a local
// server under the client's class id (QmtClientObj) for the tests and the
// benchmarks of QmtStart, QmtStarter and Blockseek (build/tests). Every call
// is appended to "C:\qmtclient-fake\calls.txt" as one line: the method and
// its arguments (Windows-1252 bytes), separated by TABs.
// "C:\qmtclient-fake\control.ini" scripts the answers:
//   [Modules] List=A;B;C      the module list (missing or empty: none)
//   [FBs] List=X;Y            the function blocks of every instance
//   [FBs] <instance id>=X;Y   those of one instance (empty: none)
//   [Results] <method>=<n>    the HRESULT a method returns (decimal, e.g.
//                             -2147467259 for E_FAIL); missing: S_OK
//   [Results] GetListOfFBs:<instance id>=<n>   the same for one instance
//   [Delays] <method>=<ms>    a pause before the method returns
// Open shows a top-level window "<external path> - Qumetra" and returns when
// it is closed (a line "Open-closed" follows). The property puts of the
// settings Open uses (ServerName, Language, NavigationEnvironment, OPCPath,
// CommSetup) are recorded too. Every client object made appends a line to
// "C:\qmtclient-fake\objects.txt".
//   qmtclient-fake [-Embedding] | -RegServer | -UnregServer
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Qmtclient/ClientRegistration.h"
#include "Qmtclient/qmtclient.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/log/log_file.h"
#include "platform/profile/profile.h"
#include "platform/session/local_server_main.h"
#include "platform/session/queue.h"
#include "platform/session/window.h"
#include "platform/text/codepage.h"

namespace {

constexpr char kControl[] = "C:\\qmtclient-fake\\control.ini";
constexpr char kCalls[] = "C:\\qmtclient-fake\\calls.txt";
constexpr char kObjects[] = "C:\\qmtclient-fake\\objects.txt";

std::string Ansi(BSTR b) { return tqv::text::WideToAnsi(tqv::com::BstrView(b)); }

std::string Control(const char* section, const char* key, const char* fallback = "") {
  char value[4096] = {};
  DWORD n = GetPrivateProfileStringA(section, key, fallback, value, sizeof value, kControl);
  return std::string(value, n);
}

// A key of one instance, else the general one.
std::string InstanceControl(const char* section, const std::string& key, const char* general) {
  constexpr char kMissing[] = "\x01missing";
  std::string value = Control(section, key.c_str(), kMissing);
  return value == kMissing ? Control(section, general) : value;
}

void Record(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += '\t';
    line += fields[i];
  }
  tqv::log::LogFile file;
  if (file.Open(kCalls, tqv::log::LogFile::Mode::Append)) file.Write(line + "\n");
}

HRESULT Answer(const char* method) {
  std::string delay = Control("Delays", method);
  if (!delay.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(delay)));
  std::string result = Control("Results", method);
  return result.empty() ? S_OK : static_cast<HRESULT>(std::stol(result));
}

HRESULT ListAnswer(const std::string& list, VARIANT* out) {
  VariantInit(out);
  std::vector<std::u16string> names;
  for (std::size_t start = 0; !list.empty() && start <= list.size();) {
    std::size_t semi = list.find(';', start);
    if (semi == std::string::npos) semi = list.size();
    names.push_back(tqv::text::AnsiToWide(list.substr(start, semi - start)));
    start = semi + 1;
  }
  out->vt = VT_ARRAY | VT_BSTR;
  out->parray = tqv::com::MakeBstrVector(names.data(), names.size());
  return S_OK;
}

LRESULT ToolWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The tool's window: shown until it is closed.
void ShowToolWindow(const std::string& title) {
  WNDCLASSA wc;
  wc.lpfnWndProc = ToolWindowProc;
  wc.lpszClassName = "QmtFakeTool";
  tqv::session::EnsureClassRegistered(wc);
  HWND window = CreateWindowExA(0, "QmtFakeTool", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                                nullptr, nullptr, nullptr, nullptr);
  if (!window) return;
  MSG msg;
  while (IsWindow(window) && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
}

class FakeClient : public tqv::com::Object<tqv::com::DispatchImpl<IQmtModules>, tqv::com::DispatchImpl<IQmtConfig>,
                                           tqv::com::DispatchImpl<IQmtRun>> {
 public:
  HRESULT FinalConstruct() override {
    tqv::log::LogFile file;
    if (file.Open(kObjects, tqv::log::LogFile::Mode::Append)) file.Write("object\n");
    return S_OK;
  }
  HRESULT GetListOfModules(BSTR server, VARIANT* modules) override {
    Record({"GetListOfModules", Ansi(server)});
    HRESULT hr = Answer("GetListOfModules");
    return FAILED(hr) ? hr : ListAnswer(Control("Modules", "List"), modules);
  }
  HRESULT CreateInstance(BSTR id, BSTR name, BSTR module, BSTR language) override {
    Record({"CreateInstance", Ansi(id), Ansi(name), Ansi(module), Ansi(language)});
    return Answer("CreateInstance");
  }
  HRESULT DeleteInstance(BSTR id, BSTR module) override {
    Record({"DeleteInstance", Ansi(id), Ansi(module)});
    return Answer("DeleteInstance");
  }
  HRESULT CheckInstanceExistence(BSTR id, BSTR module, LONG* result) override {
    Record({"CheckInstanceExistence", Ansi(id), Ansi(module)});
    *result = 1;
    return Answer("CheckInstanceExistence");
  }
  HRESULT get_ServerName(BSTR* value) override {
    *value = tqv::com::Bstr::FromAnsi(server_).Detach();
    return S_OK;
  }
  HRESULT put_ServerName(BSTR value) override {
    Record({"ServerName", Ansi(value)});
    server_ = Ansi(value);
    return S_OK;
  }
  HRESULT ElementHasParameters(BSTR, BSTR, BSTR, LONG* result) override {
    *result = 1;
    return S_OK;
  }
  HRESULT Open(BSTR id, BSTR element, BSTR module, BSTR external, BSTR user, LONG level) override {
    Record({"Open", Ansi(id), element ? Ansi(element) : "<null>", Ansi(module), Ansi(external), Ansi(user),
            std::to_string(level)});
    HRESULT hr = Answer("Open");
    if (FAILED(hr)) return hr;
    ShowToolWindow(Ansi(external) + " - Qumetra");
    Record({"Open-closed", Ansi(id)});
    return S_OK;
  }
  HRESULT WriteToTerminal(BSTR id, BSTR module, BSTR user, LONG level) override {
    Record({"WriteToTerminal", Ansi(id), Ansi(module), Ansi(user), std::to_string(level)});
    return Answer("WriteToTerminal");
  }
  HRESULT Print(BSTR id, BSTR module, BSTR external, LONG level) override {
    Record({"Print", Ansi(id), Ansi(module), Ansi(external), std::to_string(level)});
    HRESULT hr = Answer("Print");
    Record({"Print-done", Ansi(id)});
    return hr;
  }
  HRESULT Cut(BSTR id, BSTR module) override {
    Record({"Cut", Ansi(id), Ansi(module)});
    return Answer("Cut");
  }
  HRESULT Copy(BSTR id, BSTR module) override {
    Record({"Copy", Ansi(id), Ansi(module)});
    return Answer("Copy");
  }
  HRESULT Paste(BSTR id, BSTR module) override {
    Record({"Paste", Ansi(id), Ansi(module)});
    return Answer("Paste");
  }
  HRESULT get_Language(BSTR* value) override {
    *value = tqv::com::Bstr::FromAnsi("en").Detach();
    return S_OK;
  }
  HRESULT put_Language(BSTR value) override {
    Record({"Language", Ansi(value)});
    return S_OK;
  }
  HRESULT get_ServerAddress(BSTR* value) override { return get_ServerName(value); }
  HRESULT put_ServerAddress(BSTR value) override {
    Record({"ServerAddress", Ansi(value)});
    server_ = Ansi(value);
    return Answer("ServerAddress");
  }
  HRESULT get_CommSetup(LONG* value) override {
    *value = 0;
    return S_OK;
  }
  HRESULT put_CommSetup(LONG value) override {
    Record({"CommSetup", std::to_string(value)});
    return S_OK;
  }
  HRESULT Compress(BSTR, BSTR, BSTR, LONG) override { return E_NOTIMPL; }
  HRESULT Template(BSTR, BSTR, BSTR, BSTR, LONG) override { return E_NOTIMPL; }
  HRESULT GetListOfFBs(BSTR id, BSTR module, VARIANT* blocks) override {
    Record({"GetListOfFBs", Ansi(id), Ansi(module)});
    HRESULT hr = Answer("GetListOfFBs");
    const std::string own = InstanceControl("Results", "GetListOfFBs:" + Ansi(id), "GetListOfFBs");
    if (!own.empty()) hr = static_cast<HRESULT>(std::stol(own));
    return FAILED(hr) ? hr : ListAnswer(InstanceControl("FBs", Ansi(id), "List"), blocks);
  }
  HRESULT get_NavigationEnvironment(BSTR* value) override {
    *value = nullptr;
    return S_OK;
  }
  HRESULT put_NavigationEnvironment(BSTR value) override {
    Record({"NavigationEnvironment", Ansi(value)});
    return S_OK;
  }
  HRESULT ReadFromTerminal(BSTR, BSTR, BSTR, LONG) override { return E_NOTIMPL; }
  HRESULT get_OPCPath(BSTR* value) override {
    *value = nullptr;
    return S_OK;
  }
  HRESULT put_OPCPath(BSTR value) override {
    Record({"OPCPath", Ansi(value)});
    return S_OK;
  }

 private:
  std::string server_;
};

IClassFactory* NewFakeFactory() { return tqv::com::MakeClassFactory<FakeClient, false>(); }

}  // namespace

int main(int argc, char** argv) {
  return tqv::session::com::LocalServerMain(argc, argv, {&qmt::ClientClassRegistration, &NewFakeFactory});
}
