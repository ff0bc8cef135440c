// The print server double: InkwellBase as the client uses it, recording
// every call (one line each) instead of printing.
#include <fstream>
#include <string>

#include "inkwell/inkwell.h"
#include "Qmtclient/tests/data_object_stub.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/data_object.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "platform/machine/machine.h"

#define TQV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void Record(const std::string& line) {
  std::ofstream out(tqv::machine::Root() / "print-double.txt", std::ios::app);
  out << line << "\n";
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
    Record(std::string("Print") + (storage_ ? " with storage" : " without storage"));
    return S_OK;
  }
  HRESULT PrintSetup() override { return E_NOTIMPL; }
  HRESULT PreparePrinter(LONG groups, LONG* selection, LONG* button) override {
    Record("PreparePrinter " + std::to_string(groups));
    if (selection) *selection = 1;
    if (button) *button = 1;
    return S_OK;
  }
  HRESULT SetEnvr() override { return E_NOTIMPL; }

  // IDataObject
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    Record("GetData");
    if (!format || !medium) return E_POINTER;
    medium->tymed = format->tymed & (TYMED_ISTORAGE | TYMED_ISTREAM);
    medium->pstg = nullptr;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL) override {
    if (!format || !medium) return E_POINTER;
    if (format->cfFormat != 1) return DV_E_FORMATETC;
    if (medium->tymed != TYMED_ISTORAGE) return DV_E_TYMED;
    if (format->lindex != -1) return DV_E_LINDEX;
    Record("SetData");
    storage_ = medium->pstg;  // kept without a reference, as the print server does
    return S_OK;
  }

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

 private:
  IStorage* storage_ = nullptr;
};

}  // namespace

TQV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_InkwellBase) return CLASS_E_CLASSNOTAVAILABLE;
  auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<InkwellDouble>());
  if (!factory) return E_OUTOFMEMORY;
  return factory->QueryInterface(iid, out);
}

TQV_EXPORT HRESULT DllCanUnloadNow() { return tqv::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }
