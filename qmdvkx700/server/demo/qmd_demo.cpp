// qmd-demo: a small client of the module server. It creates an instance of
// the sample module, opens it, prints its element tree and a few
// parameters, changes one value and shows it stored.
//   qmd-demo [instance id]
#include <cstdio>
#include <string>

#include "common/AxSimpleStorage.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/text/codepage.h"
#include "qmdvkx700/StringStream.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"
#include "qmdvkx700/server/ClientCalls.h"
#include "qmdvkx700/server/TreeText.h"

namespace {

using tqv::com::Bstr;
using tqv::com::ComPtr;

// Converts text for printing as UTF-8.
std::string Utf8(const std::u16string& s) { return tqv::text::WideToUtf8(s); }

// Prints the failed step, its code and, when TakeErrorDetails yields one, the server's
// description. The 1 it returns becomes main's exit code.
int Fail(const char* what, HRESULT hr) {
  tqv::com::ErrorDetails d;
  std::string text = tqv::com::TakeErrorDetails(&d) ? Utf8(d.description) : std::string();
  std::fprintf(stderr, "qmd-demo: %s failed (%d) %s\n", what, static_cast<int>(hr), text.c_str());
  return 1;
}

// A missing stream gives empty text, so the printers show blanks instead of stopping.
std::u16string Read(IStorage* s, const char16_t* name) {
  ComPtr<IStream> stream;
  std::u16string text;
  if (SUCCEEDED(s->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put())))
    qmd::ReadStringStream(stream.Get(), text);
  return text;
}

// Recurses through the tree: each storage's "Contains" stream lists child ids, and each child's
// "Info" stream gives the two texts printed after the id. Children that cannot be opened are
// skipped, and the indent is two spaces per depth.
void PrintTree(IStorage* s, int depth) {
  for (const auto& id : qmd::SplitList(Read(s, u"Contains"))) {
    ComPtr<IStorage> child;
    if (FAILED(s->OpenStorage(id.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, child.Put()))) continue;
    const auto info = qmd::SplitList(Read(child.Get(), u"Info"));
    std::printf("%*s%s  %s (%s)\n", depth * 2, "", Utf8(id).c_str(), info.empty() ? "" : Utf8(info[0]).c_str(),
                info.size() > 1 ? Utf8(info[1]).c_str() : "");
    PrintTree(child.Get(), depth + 1);
  }
}

// The type is a data selection bit set, and amount is passed on as given.
HRESULT Get(IQmdRun* run, DWORD type, const char16_t* id, long amount, ComPtr<IStorage>& out) {
  return qmd::FetchStorage(run, type, Bstr(id).Get(), amount, out);
}

// The parameter stream is split at newlines. Ten items are always taken, so f[9] exists even for a
// short text, where ItemAt gives empty items.
void PrintParameter(IStorage* leaf, const char16_t* id) {
  const std::u16string text = Read(leaf, id);
  std::vector<std::u16string> f;
  for (size_t i = 0; i < 10; ++i) f.push_back(qmd::ItemAt(text, i, u'\n'));
  std::printf("  %s  %-24s tool values: %s\n", Utf8(id).c_str(), Utf8(f[0]).c_str(), Utf8(f[9]).c_str());
}

}  // namespace

using qmd::StoreValue;

const char kUsage[] =
    "usage: qmd-demo [instance id]\n"
    "Creates the instance (default Demo1) of the sample module when it does not exist, opens it\n"
    "through the module server, prints its element tree and a few parameters, stores a changed\n"
    "value, writes an element to the simulated relay, reads it back and prints the difference.\n";

int main(int argc, char** argv) {
  // Help is only recognised as the first argument.
  if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // An option is never taken for an instance id.
  if (argc > 2 || (argc > 1 && argv[1][0] == '-')) {
    // More than one argument, or any dash-led one, prints the usage to stderr and exits with 2.
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string id = argc > 1 ? argv[1] : "Demo1";
  // Exit code 3 means COM could not be started.
  if (FAILED(CoInitialize(nullptr))) return 3;
  int rc = 0;
  {
    ComPtr<IQmdRun> run;
    // CLSCTX_LOCAL_SERVER runs the module object in its own server process.
    HRESULT hr = CoCreateInstance(CLSID_QmdVkx700Obj, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmdRun, run.PutVoid());
    if (FAILED(hr)) return Fail("creating QmdVkx700.QmdVkx700Obj", hr);
    ComPtr<IQmdConfig> config;
    // The aggregated configuration object answers IQmdConfig through the same server object.
    run->QueryInterface(IID_IQmdConfig, config.PutVoid());
    LONG exists = 0;
    config->CheckInstanceExistence(Bstr::FromAnsi(id), &exists);
    // The instance is created only when it is missing, so running the demo again reuses it.
    if (!exists) {
      hr = config->CreateInstance(Bstr::FromAnsi(id), Bstr(u"Demo bay"), Bstr(u"VKx700"), Bstr(u"en"));
      if (FAILED(hr)) return Fail("CreateInstance", hr);
      std::printf("instance %s created\n", id.c_str());
    }
    if (FAILED(hr = run->Open(Bstr::FromAnsi(id), Bstr(u"")))) return Fail("Open", hr);
    ComPtr<IStorage> tree;
    // Type 4 is kSelElement; amount 2 is the depth the printout names.
    if (FAILED(hr = Get(run.Get(), 4, Bstr::FromAnsi(id).Get(), 2, tree))) return Fail("element tree", hr);
    std::printf("element tree of %s (depth 2):\n", id.c_str());
    PrintTree(tree.Get(), 1);
    ComPtr<IStorage> leaf;
    // Type 6 is kSelParameters, which includes the kSelElement bit; it asks for the parameters of
    // element 110.
    if (FAILED(hr = Get(run.Get(), 6, u"110", 1, leaf))) return Fail("parameters of 110", hr);
    std::printf("parameters of element 110:\n");
    for (const char16_t* p : {u"1101", u"1102", u"1103", u"1108"}) PrintParameter(leaf.Get(), p);

    // Change the station name of setting group 1 and store it.
    if (FAILED(hr = StoreValue(run.Get(), u"110", u"1102-0", u"Demo station"))) return Fail("SetData", hr);
    // Closing and opening again shows that the value is read back from the stored files.
    run->Close();
    if (FAILED(hr = run->Open(Bstr::FromAnsi(id), Bstr(u"")))) return Fail("Open again", hr);
    // Clearing the pointer releases the old tree before it is fetched again.
    leaf = nullptr;
    if (FAILED(hr = Get(run.Get(), 6, u"110", 1, leaf))) return Fail("parameters of 110", hr);
    std::printf("after storing 1102 = \"Demo station\" and opening again:\n");
    PrintParameter(leaf.Get(), u"1102");

    // The relay: element 110 goes to the simulated terminal; then the bay
    // name changes in the tool only; the terminal is read back and compared.
    run->SelectData(8, Bstr(u"0"), 0);
    hr = run->ReadData(0);  // the terminal's options first (1011: read after the question)
    if (FAILED(hr)) return Fail("ReadData (options)", hr);
    run->SelectData(6, Bstr(u"110"), 1);
    if (FAILED(hr = run->WriteData())) return Fail("WriteData", hr);
    std::printf("element 110 written to the terminal\n");
    if (FAILED(hr = StoreValue(run.Get(), u"110", u"1103-0", u"Bay 7"))) return Fail("SetData", hr);
    std::printf("1103 = \"Bay 7\" stored in the tool only\n");
    run->SelectData(6, Bstr(u"110"), 1);
    if (FAILED(hr = run->ReadData(0))) return Fail("ReadData", hr);
    // ProcessData 2 compares the values just read with the tool values.
    if (FAILED(hr = run->ProcessData(2, Bstr(u"")))) return Fail("ProcessData (compare)", hr);
    ComPtr<IStorage> compare;
    // Type 0x10000 is kSelCompareResult; its "cmp" stream holds the differences.
    if (FAILED(hr = Get(run.Get(), 0x10000, u"0", 0, compare))) return Fail("compare result", hr);
    std::printf("element 110 read back; the differences of tool and terminal:\n%s",
                Utf8(Read(compare.Get(), u"cmp")).c_str());
    run->Close();
  }
  // rc stays 0, since every failure returns earlier.
  CoUninitialize();
  return rc;
}
