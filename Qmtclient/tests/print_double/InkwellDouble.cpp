// The print server double: InkwellBase as the client uses it, recording
// every call (one line each) instead of printing, and answering as the
// machine's script file says (see InkwellDouble.h).
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "inkwell/inkwell.h"
#include "Qmtclient/tests/data_object_stub.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/data_object.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "platform/machine/machine.h"
#include "platform/storage/storage_interfaces.h"
#include "platform/text/codepage.h"

// Exports the class-object entry points with C linkage and default visibility, so the loader finds
// DllGetClassObject and DllCanUnloadNow under their plain names.
#define TQV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The file is opened and closed for each line, so each call's line is on disk before the call
// returns and a test can read print-double.txt at once.
void Record(const std::string& line) {
  std::ofstream out(std::filesystem::path(tqv::machine::Root()) / "print-double.txt", std::ios::app);
  out << line << "\n";
}

// The script's line for a call: its words after the name (none: no line).
std::vector<std::string> Script(const std::string& call) {
  // The script is read again on each call, so a test may change it between calls; a missing file
  // or name gives an empty list, and only the first line naming the call counts.
  std::ifstream in(std::filesystem::path(tqv::machine::Root()) / "print-double-script.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    if (name != call) continue;
    std::vector<std::string> out;
    for (std::string w; words >> w;) out.push_back(w);
    return out;
  }
  return {};
}

// Base 0 reads decimal or 0x-prefixed hexadecimal words, so failure codes can be written in hex; a
// missing word gives the fallback.
long Number(const std::vector<std::string>& words, size_t i, long fallback) {
  return i < words.size() ? std::stol(words[i], nullptr, 0) : fallback;
}

// A failure with the double's error information.
HRESULT Fail(HRESULT hr, const std::string& method, REFIID iid) {
  return tqv::com::RaiseErrorAnsi(hr, "InkwellDouble", method + " failed in the print server", iid);
}

// A storage holding one string stream "PrintInfo" with text.
IStorage* PrintInfoStorage(const std::string& text) {
  // A null name with STGM_DELETEONRELEASE makes a temporary docfile that is removed when its last
  // reference is released; the caller receives the reference.
  IStorage* storage = nullptr;
  if (FAILED(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE, 0,
                              &storage)))
    return nullptr;
  tqv::com::ComPtr<IStream> stream;
  if (SUCCEEDED(storage->CreateStream(u"PrintInfo", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                      stream.Put()))) {
    // Each byte becomes one UTF-16 unit as it stands, with no code page conversion; '|' becomes a
    // tab so one script word, which cannot hold whitespace, can stand for tab-separated fields.
    std::u16string w(text.begin(), text.end());
    for (auto& c : w)
      if (c == u'|') c = u'\t';
    // The same layout as a string stream: the count includes the terminator, so "ab" gives n = 6,
    // and writing n bytes from c_str() takes both characters and the trailing null.
    const std::uint32_t n = static_cast<std::uint32_t>((w.size() + 1) * 2);
    stream->Write(&n, 4, nullptr);
    stream->Write(w.c_str(), n, nullptr);
  }
  return storage;
}

class InkwellDouble
    : public tqv::com::Object<tqv::com::DispatchImpl<IPrintObject>, qmt::testing::DataObjectStub, ISupportErrorInfo> {
 public:
  HRESULT FinalConstruct() override {
    Record("created");
    return S_OK;
  }
  void FinalRelease() override { Record("released"); }

  // IPrintObject
  HRESULT Print() override {
    Record(std::string("Print") + (storage_ ? " with storage" + Contents() : " without storage"));
    const auto script = Script("Print");
    // The first script word narrowed to HRESULT; a failing code is raised with error information,
    // and any other code, such as S_FALSE, is returned as it is.
    const HRESULT hr = static_cast<HRESULT>(Number(script, 0, S_OK));
    return FAILED(hr) ? Fail(hr, "Print", IID_IPrintObject) : hr;
  }
  HRESULT PrintSetup() override { return E_NOTIMPL; }
  // Script words are code, selection and button, defaulting to S_OK, 1 and 1; the out values are
  // set only after a success and only through non-null pointers.
  HRESULT PreparePrinter(LONG groups, LONG* selection, LONG* button) override {
    Record("PreparePrinter " + std::to_string(groups));
    const auto script = Script("PreparePrinter");
    const HRESULT hr = static_cast<HRESULT>(Number(script, 0, S_OK));
    if (FAILED(hr)) return Fail(hr, "PreparePrinter", IID_IPrintObject);
    if (selection) *selection = Number(script, 1, 1);
    if (button) *button = Number(script, 2, 1);
    return hr;
  }
  HRESULT SetEnvr() override { return E_NOTIMPL; }

  // IDataObject
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    Record("GetData");
    if (!format || !medium) return E_POINTER;
    // Keeps just the storage and stream bits of the requested medium; pstg stays null unless the
    // script gives GetData a word, so without one the call answers S_OK with no storage.
    medium->tymed = format->tymed & (TYMED_ISTORAGE | TYMED_ISTREAM);
    medium->pstg = nullptr;
    medium->pUnkForRelease = nullptr;
    const auto script = Script("GetData");
    if (!script.empty()) {
      medium->pstg = PrintInfoStorage(script[0]);
      Record(medium->pstg ? "GetData gave a storage" : "GetData could not make a storage");
    }
    return S_OK;
  }
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL) override {
    if (!format || !medium) return E_POINTER;
    // The checks run before anything is recorded, so a rejected call leaves no SetData line and
    // keeps the earlier storage.
    if (format->cfFormat != 1) return DV_E_FORMATETC;
    if (medium->tymed != TYMED_ISTORAGE) return DV_E_TYMED;
    if (format->lindex != -1) return DV_E_LINDEX;
    Record("SetData");
    const auto script = Script("SetData");
    const HRESULT hr = static_cast<HRESULT>(Number(script, 0, S_OK));
    if (FAILED(hr)) return Fail(hr, "SetData", IID_IDataObject);
    storage_ = medium->pstg;  // kept without a reference, as the print server does
    return S_OK;
  }

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

 private:
  // ": " and the names of the storage's top elements, in order, and the
  // PrintInfo text in brackets.
  std::string Contents() const {
    std::string names;
    tqv::com::ComPtr<IEnumSTATSTG> e;
    // Print calls this only while storage_ is set.
    if (FAILED(storage_->EnumElements(0, nullptr, 0, e.Put()))) return ": <unreadable>";
    STATSTG st;
    while (e->Next(1, &st, nullptr) == S_OK) {
      names += (names.empty() ? "" : " ") + tqv::text::WideToAnsi(st.pwcsName);
      CoTaskMemFree(st.pwcsName);
    }
    tqv::com::ComPtr<IStream> info;
    std::string text;
    if (SUCCEEDED(storage_->OpenStream(u"PrintInfo", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, info.Put()))) {
      std::uint32_t n = 0;
      info->Read(&n, 4, nullptr);
      // n counts bytes including the terminator; the read is skipped for a count of 1 MiB or more,
      // and got / 2 keeps only what was read, so "ab" with n = 6 yields "ab" once the trailing
      // null is dropped.
      std::u16string w(n / 2, u'\0');
      ULONG got = 0;
      if (n < 1u << 20) info->Read(w.data(), n, &got);
      w.resize(got / 2);
      while (!w.empty() && w.back() == 0) w.pop_back();
      text = tqv::text::WideToAnsi(w);
    }
    return ": " + names + " [" + text + "]";
  }
  IStorage* storage_ = nullptr;
};

}  // namespace

TQV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_InkwellBase) return CLASS_E_CLASSNOTAVAILABLE;
  // A new factory per request; the adopted reference goes on return, leaving the caller the one
  // QueryInterface added.
  auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<InkwellDouble>());
  if (!factory) return E_OUTOFMEMORY;
  return factory->QueryInterface(iid, out);
}

// While the module lock count is not zero the answer is S_FALSE, which keeps the library loaded.
TQV_EXPORT HRESULT DllCanUnloadNow() { return tqv::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }
