// qmtview-demo: a small host of the parameter view control. It opens an
// instance of the sample module through the module server, hosts the
// control in a dialog (a template item naming the control's class id),
// fills its tree and the rows of one element, and saves PNG snapshots of
// the rows and of a node's children list.
//   qmtview-demo [--instance ID] [--element ID] [--group N] [--rows-png FILE] [--list-png FILE]
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/error_info.h"
#include "platform/process/number_argument.h"
#include "platform/process/usage.h"
#include "platform/text/codepage.h"
#include "platform/ui/automation.h"
#include "platform/ui/snapshot.h"
#include "qmtview/demo/SampleTerminal.h"
#include "qmtview/qmtview.h"

namespace {

using tqv::com::ComPtr;
using namespace qmtview;

// The dialog item gets this id, and FindHostedControl looks the control up by the same id.
constexpr int kControlId = 203;

struct Options {
  std::string instance = "ViewDemo";
  std::string element = "221";
  int group = 0;
  std::string rowsPng;
  std::string listPng;
};

// Prints what the control reports.
class PrintingSink : public tqv::com::Object<IDispatch> {
 public:
  // Counts Exception events; Run exits with 2 when any arrived.
  int exceptions = 0;
  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    // Indexed by event dispid 1 to 4, matching kDispNodeClick to kDispException.
    static const char* names[] = {"?", "NodeClick", "NodeExpand", "ParameterChanged", "Exception"};
    std::string line = id >= 1 && id <= 4 ? names[id] : "?";
    // IDispatch passes arguments in reverse order, so walking down from cArgs - 1 prints them
    // first to last. Only by-reference texts and 32-bit numbers are printed.
    for (UINT i = params ? params->cArgs : 0; i-- > 0;) {
      const VARIANT& v = params->rgvarg[i];
      if (v.vt == (VT_BYREF | VT_BSTR)) line += " \"" + tqv::com::Bstr::Copy(*v.pbstrVal).Ansi() + "\"";
      if (v.vt == (VT_BYREF | VT_I4)) line += " " + std::to_string(*v.plVal);
    }
    if (id == kDispException) ++exceptions;
    std::printf("event: %s\n", line.c_str());
    return S_OK;
  }
};

int Fail(const char* what, HRESULT hr) {
  tqv::com::ErrorDetails d;
  // The description comes from the thread's error info when one is set, else it stays empty.
  std::string text = tqv::com::TakeErrorDetails(&d) ? tqv::text::WideToUtf8(d.description) : std::string();
  std::fprintf(stderr, "qmtview-demo: %s failed (0x%08X) %s\n", what, static_cast<unsigned>(hr), text.c_str());
  return 1;
}

// Every option takes a value. A trailing option without one, an unknown option or a bad group
// makes main print the usage and exit with 2.
bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return false;
    std::string v = argv[++i];
    if (a == "--instance")
      o.instance = v;
    else if (a == "--element")
      o.element = v;
    else if (a == "--group") {
      // The group must be a number from 0 to INT32_MAX.
      const auto n = tqv::process::NumberArgument("qmtview-demo", a, v, 0, INT32_MAX);
      if (!n) return false;
      o.group = static_cast<int>(*n);
    }
    else if (a == "--rows-png")
      o.rowsPng = v;
    else if (a == "--list-png")
      o.listPng = v;
    else
      return false;
  }
  return true;
}

int Run(const Options& o) {
  ComPtr<IQmdRun> run;
  HRESULT hr = CoCreateInstance(CLSID_QmdVkx700Obj, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmdRun, run.PutVoid());
  if (FAILED(hr)) return Fail("creating the module object", hr);
  if (FAILED(hr = demo::OpenInstance(run.Get(), o.instance, "View demo bay"))) return Fail("opening the instance", hr);
  ComPtr<IStorage> tree, leaf;
  // The tree is fetched as selection 4 (amount 3) for the instance, the element's parameters as
  // selection 6 (amount 1).
  if (FAILED(hr = demo::FetchTree(run.Get(), 4, o.instance, 3, tree))) return Fail("the element tree", hr);
  if (FAILED(hr = demo::FetchTree(run.Get(), 6, o.element, 1, leaf))) return Fail("the element's parameters", hr);
  const auto nodes = demo::NodeInfos(tree.Get(), o.instance);
  const auto parameters = demo::ParameterInfos(leaf.Get(), o.group);
  // The module object is closed once both trees have been read into nodes and parameters.
  run->Close();

  PrintingSink* sink = nullptr;
  // Create stores one reference in sink; Adopt takes it over, so the sink lives until Run returns
  // and the raw pointer stays usable until then.
  tqv::com::Object<IDispatch>::Create<PrintingSink>(nullptr, IID_IDispatch, reinterpret_cast<void**>(&sink));
  ComPtr<IDispatch> sinkRef = ComPtr<IDispatch>::Adopt(sink);
  DialogTemplate t;
  t.caption = "Parameter view - " + o.instance;
  t.cx = 450;
  t.cy = 260;
  // The item's class is the control's class id as text, so the dialog hosts the registered
  // control.
  t.items.push_back(
      MakeDialogItem(tqv::com::GuidToString(CLSID_QmtViewCtl).c_str(), "", kControlId, WS_TABSTOP, 0, 0, 450, 260));
  // The sink travels as the creation parameter, and SinkFromDialogParam hands it to the host.
  HWND dialog =
      CreateDialogIndirectParamA(nullptr, &t, nullptr, demo::SinkFromDialogParam, reinterpret_cast<LPARAM>(sink));
  if (!dialog) return Fail("hosting the control (is it registered? run tqv-setup)", E_FAIL);
  ShowWindow(dialog, SW_SHOW);
  tqv::ui::HostedControl* control = tqv::ui::FindHostedControl(dialog, kControlId);
  if (!control) return Fail("finding the hosted control", E_FAIL);

  const demo::NodeInfo* shown = nullptr;
  for (const auto& n : nodes) {
    // shown points into nodes, which is not changed afterwards; the last node with the id wins.
    if (n.id == o.element) shown = &n;
  }
  if (!shown) return Fail(("finding element " + o.element + " in the tree").c_str(), E_INVALIDARG);
  if (FAILED(hr = demo::FillControl(*control, nodes, o.element, parameters))) return Fail("filling the control", hr);
  CallView(*control, kDispSetTitles, {0L, 0L, std::string(" Terminal ") + o.instance});
  CallView(*control, kDispSetTitles,
           {0L, 1L, " " + shown->text + " (setting group " + std::to_string(o.group + 1) + ")"});
  // Pending messages are handled so the control has painted before the counts are printed and
  // snapshots are taken.
  tqv::ui::automation::Pump();
  std::printf("nodes: %zu, rows of element %s: %zu\n", nodes.size(), o.element.c_str(), parameters.size());
  tqv::com::Variant check;
  CallView(*control, kDispCheckParameters, {}, &check);
  // The result is read as a 32-bit number from the returned variant.
  std::printf("CheckParameters: %ld\n", static_cast<long>(check.lVal));
  if (!o.rowsPng.empty()) {
    if (!tqv::ui::SaveWindowPng(dialog, o.rowsPng)) return Fail("saving the rows snapshot", E_FAIL);
    std::printf("snapshot of the rows: %s\n", o.rowsPng.c_str());
  }
  if (!o.listPng.empty()) {
    // The children of the element's parent, as a node opened in the tree shows them.
    const std::string parent = shown->parent;
    // The parent is expanded and the view switched to 2 so that the snapshot shows the parent's
    // children list.
    CallView(*control, kDispExpandNode, {parent});
    CallView(*control, kDispUpdate, {});
    CallView(*control, kDispSelectView, {2L});
    tqv::ui::automation::Pump();
    if (!tqv::ui::SaveWindowPng(dialog, o.listPng)) return Fail("saving the list snapshot", E_FAIL);
    std::printf("snapshot of the children of %s: %s\n", parent.c_str(), o.listPng.c_str());
  }
  DestroyWindow(dialog);
  // Exit codes are 0 when no Exception event arrived, 2 when one did, and 1 on a failure. main
  // adds 2 for bad options and 3 when COM does not start.
  return sink->exceptions == 0 ? 0 : 2;
}

}  // namespace

constexpr char kUsage[] =
    "usage: qmtview-demo [--instance ID] [--element ID] [--group N] [--rows-png FILE] [--list-png FILE]\n"
    "Hosts the parameter view control on an instance of the sample module, prints what the control\n"
    "reports and saves PNG snapshots of an element's rows and of a node's children list.\n";

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // COM must be started before Run creates objects and uninitialized only after Run has released
  // them.
  if (FAILED(CoInitialize(nullptr))) return 3;
  int rc = Run(o);
  CoUninitialize();
  return rc;
}
