// inkwell-demo: prints an instance of the sample module through the print
// server as the parameter tool client's IQmtRun Print does: the whole
// terminal fetched from the module server with its PrintInfo stream, handed
// to Inkwell.InkwellBase (created in this process by its ProgID) and
// printed on the default printer; then once more with a stored
// print-to-file request, into a text file. An instance without print header
// values gets the demo's first.
//   inkwell-demo [instance id] [print file]
// Prints "pdf: <native path>" and "file: <native path>" for what it made.
#include <cstdio>
#include <string>

#include "inkwell/PrinterSettings.h"
#include "inkwell/demo/module_client.h"
#include "inkwell/demo/storage_handover.h"
#include "inkwell/inkwell.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/data_object.h"
#include "platform/com/error_info.h"
#include "platform/fs/path.h"
#include "platform/print/print.h"
#include "platform/process/usage.h"
#include "platform/text/codepage.h"

namespace {

using tqv::com::ComPtr;

std::string LastError() {
  tqv::com::ErrorDetails d;
  return tqv::com::TakeErrorDetails(&d) ? tqv::text::WideToUtf8(d.description) : std::string();
}

int Fail(const char* what, HRESULT hr) {
  std::fprintf(stderr, "inkwell-demo: %s failed (%d) %s\n", what, static_cast<int>(hr), LastError().c_str());
  return 1;
}

HRESULT PrintTree(inkwell::demo::ModuleClient& module, IPrintObject* print) {
  ComPtr<IStorage> tree;
  HRESULT hr = module.FetchPrintTree(tree);
  if (FAILED(hr)) return hr;
  ComPtr<IDataObject> data;
  if (FAILED(hr = print->QueryInterface(IID_IDataObject, data.PutVoid()))) return hr;
  if (FAILED(hr = inkwell::demo::HandStorage(data.Get(), tree.Get()))) return hr;
  return print->Print();
}

std::string NativeOf(const std::string& path) {
  auto native = tqv::fs::ToNative(path);
  return native ? *native : path;
}

}  // namespace

constexpr char kUsage[] =
    "usage: inkwell-demo [instance id] [print file]\n"
    "Prints the instance (default Demo1) of the sample module through the print server on the default\n"
    "printer and into the print file (default C:\\Temp\\<id> parameters.txt); prints \"pdf: <path>\"\n"
    "and \"file: <path>\" for what it made.\n";

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  // An option is no instance id: refused before anything is made.
  if (argc > 3 || (argc > 1 && argv[1][0] == '-')) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string id = argc > 1 ? argv[1] : "Demo1";
  const std::string file = argc > 2 ? argv[2] : "C:\\Temp\\" + id + " parameters.txt";
  if (FAILED(CoInitialize(nullptr))) return 3;
  int rc = 0;
  {
    inkwell::demo::ModuleClient module;
    HRESULT hr = module.Open(id, "Demo bay");
    if (FAILED(hr)) return Fail("opening the instance in the module server", hr);
    // An instance without print header values gets the demo's.
    std::u16string info;
    if (SUCCEEDED(module.ReadPrintInfo(info)) && info.find_first_not_of(u'\t') == std::u16string::npos) {
      hr = module.StorePrintInfo(u"ACME Power\tDOC-1001\tProtection settings\tDemo station Bay 1\tJ. Smith\tK. Jones\t"
                                 u"Protection\tA\tGrid Co\tGC-7\tSetting list\ten\t");
      if (FAILED(hr)) return Fail("storing the print header values", hr);
    }
    CLSID clsid{};
    if (FAILED(hr = CLSIDFromProgID(u"Inkwell.InkwellBase", &clsid))) return Fail("finding Inkwell.InkwellBase", hr);
    ComPtr<IPrintObject> print;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPrintObject, print.PutVoid());
    if (FAILED(hr)) return Fail("creating Inkwell.InkwellBase", hr);

    const size_t jobs = tqv::print::FinishedJobs().size();
    hr = PrintTree(module, print.Get());
    if (SUCCEEDED(hr) && tqv::print::FinishedJobs().size() > jobs) {
      const auto job = tqv::print::FinishedJobs().back();
      std::printf("printed %s on %s: %d pages\npdf: %s\n", id.c_str(), job.printer.c_str(), job.pages, job.file.c_str());
    } else {
      rc = Fail("printing on the default printer", hr);
    }

    // The request as the print setup dialog stores it: after printing the
    // whole QmtPrint key goes, so the next print is a first use again.
    hr = inkwell::SavePrintToFile(inkwell::kFileFromSetupDialog, file);
    if (SUCCEEDED(hr)) hr = PrintTree(module, print.Get());
    if (SUCCEEDED(hr)) {
      std::printf("printed %s into %s\nfile: %s\n", id.c_str(), file.c_str(), NativeOf(file).c_str());
    } else {
      rc = Fail("printing into the print file", hr);
    }
    print = nullptr;
    module.Close();
  }
  CoUninitialize();
  return rc;
}
