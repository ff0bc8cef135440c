/*
 * Runs tqv-com: either dumps the storage tree of a compound file, or creates a COM class and runs
 * call, get, put, data and use commands on it in order through IDispatch. Arguments become
 * VARIANTs through Literal and ListLiteral, results print through Show and ShowArray, and every
 * failure goes to err through ReportFailure. All commands act on one object pointer, which a use
 * command replaces for the commands after it. The first failure ends the run with 1 and a usage
 * error ends it with 2. ComInit brackets each branch that touches COM.
 */
#include "tools/tqv-com/com_command.h"

#include <cstdio>
#include <memory>

#include "platform/base/error_text.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/dispatch_client.h"
#include "platform/com/data_object.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/storage/string_stream.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "tools/tqv-com/dual_interfaces.h"

namespace tqv::comtool {

namespace {

// Printed to out for --help and to err for an empty or malformed command line.
const char kUsage[] =
    "usage: tqv-com create <ProgID|{CLSID}> [--inproc|--local] [command ...]\n"
    "       tqv-com storage <compound file>\n"
    "\n"
    "Creates the class and runs the commands in order through IDispatch:\n"
    "  call <Member> [arg ...]   calls a method and prints its result\n"
    "  get <Property> [arg ...]  reads a property and prints it\n"
    "  put <Property> <value>    writes a property\n"
    "  data <format>             asks the object's IDataObject for data of the\n"
    "                            clipboard format (storage, stream or global\n"
    "                            memory) and prints it as a tree\n"
    "  use <Interface>           the following calls go to that dual interface of\n"
    "                            the object (name or {IID}) instead of the one its\n"
    "                            IDispatch answers for\n"
    "Arguments: 123 is a long, 3.5 a double, true/false a boolean, \"text\" (with\n"
    "the quotes, e.g. '\"123\"' in a shell) a text; anything else is a text as it\n"
    "stands. A command word as a text argument must be quoted.\n"
    "[a, b, c] is a list (an array of texts; [] is empty; \"a,b\" keeps its comma).\n"
    "@ is an [out] argument, @<value> an [in, out] one starting with the value;\n"
    "after the call each prints as \"  [<position>] = <value>\".\n"
    "Results print as \"<Member> = <value>\" (lists as [a, b, ...]); a failure prints\n"
    "the member, the HRESULT in hex with the system's text for it, the error source\n"
    "and description, and ends the run with exit code 1.\n"
    "--inproc / --local choose the server kind (default: in-process, then local).\n";

// Declared ahead because DumpStorage and DumpData report through it before its definition.
void ReportFailure(std::ostream& err, const std::string& what, HRESULT hr, const std::u16string& source,
                   const std::u16string& description);

// In Run's argument loop, any of these words ends the current argument list, so a text argument
// equal to one must be quoted; Literal strips the quotes.
bool IsCommandWord(const std::string& s) {
  return s == "call" || s == "get" || s == "put" || s == "data" || s == "use";
}

// A stream's text when it holds one counted string stream whose first zero
// is its terminator, and nothing after it; else nothing.
bool StringStreamText(IStream* stream, std::string* text) {
  // The stream must hold at least the 4-byte count and at most 1 MiB, or nothing is read.
  std::uint64_t end = 0, pos = 0;
  if (FAILED(stream->Seek(0, STREAM_SEEK_END, &end)) || end < 4 || end > (1u << 20)) return false;
  // Rewinds after the seek to the end, so the read starts at the count.
  stream->Seek(0, STREAM_SEEK_SET, &pos);
  tqv::storage::StringStreamText got;
  // The count must cover the rest of the stream exactly, and the UTF-16 text plus its two-byte
  // terminator must fill the count. Example: "tree" is 4 characters, so the count is 4*2+2 = 10
  // and the stream is 10+4 = 14 bytes.
  if (FAILED(tqv::storage::ReadStringStream(stream, got)) || got.shape != tqv::storage::StringStreamText::kText ||
      got.count + 4 != end || got.text.size() * 2 + 2 != got.count)
    return false;
  *text = text::WideToUtf8(got.text);
  return true;
}

// Prints the tree under a storage; `path` names it in a failure ("list
// <path> failed: ...", "/" for the root). A storage that cannot be opened or listed is shown
// as "(cannot list)" and reported: false.
bool DumpStorage(IStorage* storage, const std::string& path, const std::string& indent, std::ostream& out,
                 std::ostream& err) {
  // Shared by an enumeration that cannot start and one that fails partway through; the root is
  // named "/" because its path is empty.
  auto cannotList = [&](HRESULT hr) {
    out << indent << "(cannot list)\n";
    ReportFailure(err, "list " + (path.empty() ? std::string("/") : path), hr, u"", u"");
    return false;
  };
  tqv::com::ComPtr<IEnumSTATSTG> elements;
  HRESULT hr = storage->EnumElements(0, nullptr, 0, elements.Put());
  if (FAILED(hr)) return cannotList(hr);
  bool whole = true;
  STATSTG stat;
  // Next gives S_OK for each element and S_FALSE at the end; any failing code left in hr
  // afterwards is reported below as a failed listing.
  while ((hr = elements->Next(1, &stat, nullptr)) == S_OK) {
    std::u16string name = stat.pwcsName ? stat.pwcsName : u"";
    // The enumerator allocates each name for the caller, so it is freed right after being copied.
    CoTaskMemFree(stat.pwcsName);
    std::string shown = text::WideToUtf8(name);
    if (stat.type == STGTY_STORAGE) {
      out << indent << shown << "/\n";
      // Paths join with "/" and have no leading slash, for example "Sub" and then "Sub/Inner".
      const std::string subPath = path.empty() ? shown : path + "/" + shown;
      tqv::com::ComPtr<IStorage> sub;
      // Compound files require their child elements to be opened with STGM_SHARE_EXCLUSIVE.
      HRESULT opened = storage->OpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, sub.Put());
      if (FAILED(opened)) {
        out << indent << "  (cannot list)\n";
        ReportFailure(err, "list " + subPath, opened, u"", u"");
        // A sub-storage that cannot be opened marks the dump as incomplete, but its siblings are
        // still listed.
        whole = false;
      } else if (!DumpStorage(sub.Get(), subPath, indent + "  ", out, err)) {
        whole = false;
      }
    } else {
      out << indent << shown << " (" << stat.cbSize << " bytes)";
      tqv::com::ComPtr<IStream> stream;
      std::string value;
      // A stream that cannot be opened or read as a counted string shows only its size.
      if (SUCCEEDED(storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put())) &&
          StringStreamText(stream.Get(), &value)) {
        std::string oneLine;
        // Newlines, carriage returns and tabs are escaped so each element stays on one line.
        for (char c : value) oneLine += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : c == '\t' ? std::string("\\t") : std::string(1, c);
        out << " \"" << oneLine << "\"";
      }
      out << "\n";
    }
  }
  if (FAILED(hr)) return cannotList(hr);
  return whole;
}

// The data command: GetData with the format on any medium the tree can show.
int DumpData(IDispatch* object, const std::string& format, std::ostream& out, std::ostream& err) {
  // CLIPFORMAT is 16 bits wide, so only 0 to 0xFFFF is accepted; anything else is a usage error
  // with code 2.
  auto cf = text::ParseInt(format);
  if (!cf || *cf < 0 || *cf > 0xFFFF) {
    err << "data needs a clipboard format number\n";
    return 2;
  }
  tqv::com::ComPtr<IDataObject> data;
  if (FAILED(object->QueryInterface(IID_IDataObject, data.PutVoid()))) {
    // The report always names E_NOINTERFACE, whatever QueryInterface returned.
    ReportFailure(err, "data", E_NOINTERFACE, u"", u"the object has no IDataObject");
    return 1;
  }
  FORMATETC fmt;
  fmt.cfFormat = CLIPFORMAT(*cf);
  // Any of the three media is acceptable, and the object picks one; the branches below show
  // whichever came back.
  fmt.tymed = TYMED_ISTORAGE | TYMED_ISTREAM | TYMED_HGLOBAL;
  STGMEDIUM medium;
  HRESULT hr = data->GetData(&fmt, &medium);
  if (FAILED(hr)) {
    tqv::com::ErrorDetails d;
    // Takes the error information the failing GetData left on the thread, so its source and
    // description print with the code.
    tqv::com::TakeErrorDetails(&d);
    ReportFailure(err, "data " + format, hr, d.source, d.description);
    return 1;
  }
  bool listed = true;
  if (medium.tymed == TYMED_ISTORAGE && medium.pstg) {
    out << "data " << format << " = storage\n";
    listed = DumpStorage(medium.pstg, "", "  ", out, err);
  } else if (medium.tymed == TYMED_ISTREAM && medium.pstm) {
    STATSTG stat;
    // STATFLAG_NONAME asks for no name, so nothing has to be freed afterwards.
    medium.pstm->Stat(&stat, STATFLAG_NONAME);
    out << "data " << format << " = stream (" << stat.cbSize << " bytes)\n";
  } else if (medium.tymed == TYMED_HGLOBAL) {
    out << "data " << format << " = global memory (" << (medium.hGlobal ? GlobalSize(medium.hGlobal) : 0) << " bytes)\n";
  } else {
    out << "data " << format << " = medium " << medium.tymed << "\n";
  }
  // Frees what the medium holds only after it has been shown.
  ReleaseStgMedium(&medium);
  // Only a storage that cannot be listed completely turns a successful GetData into exit code 1.
  return listed ? 0 : 1;
}

tqv::com::Variant Literal(const std::string& s);

// "[a, b, c]": an array of texts; items are cut at commas outside quotes and
// lose surrounding blanks and their quotes.
tqv::com::Variant ListLiteral(const std::string& s) {
  std::vector<std::string> items;
  const std::string inner = s.substr(1, s.size() - 2);
  std::string item;
  bool quoted = false, any = false;
  auto finish = [&] {
    // Only spaces are trimmed; tabs stay part of the item.
    size_t a = item.find_first_not_of(' '), b = item.find_last_not_of(' ');
    std::string t = a == std::string::npos ? std::string() : item.substr(a, b - a + 1);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    items.push_back(t);
    item.clear();
  };
  for (char c : inner) {
    any = any || c != ' ';
    // The quote characters stay in the item while it is collected; finish drops only an enclosing
    // pair.
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      finish();
      continue;
    }
    item += c;
  }
  if (any) finish();
  // A zero-based vector of BSTRs. SafeArrayPutElement stores its own copy of each string, so b can
  // go out of scope afterwards.
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(items.size()));
  for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
    // Texts go through the ANSI code page, so characters outside it do not survive the conversion.
    tqv::com::Bstr b = tqv::com::Bstr::FromAnsi(text::Utf8ToAnsi(items[static_cast<size_t>(i)]));
    SafeArrayPutElement(array, &i, b.Get());
  }
  tqv::com::Variant v;
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = array;
  return v;
}

tqv::com::Variant Literal(const std::string& s) {
  // The order decides the type: list, quoted text, 32-bit integer, double, true/false, then plain
  // text. For example, 123 gives a long, "\"123\"" the text 123, 3.5 a double, an integer outside
  // the 32-bit range falls through to the double test, and "it broke" stays text because it has a
  // blank.
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') return ListLiteral(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return tqv::com::Variant::StrAnsi(text::Utf8ToAnsi(s.substr(1, s.size() - 2)));
  if (auto i = text::ParseInt(s); i && *i >= INT32_MIN && *i <= INT32_MAX && s.find_first_of(" \t") == std::string::npos)
    return tqv::com::Variant::I4(LONG(*i));
  if (auto d = text::ParseDouble(s); d && s.find_first_of(" \t") == std::string::npos) return tqv::com::Variant::R8(*d);
  if (text::EqualsNoCase(s, "true")) return tqv::com::Variant::Bool(true);
  if (text::EqualsNoCase(s, "false")) return tqv::com::Variant::Bool(false);
  return tqv::com::Variant::StrAnsi(text::Utf8ToAnsi(s));
}

// Eight uppercase hex digits, for example 0x80020006.
std::string Hex(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", unsigned(hr));
  return buf;
}

std::string Utf8(std::u16string_view w) { return text::WideToUtf8(w); }

std::string Show(const VARIANT& v);

// Dimensions are numbered from 1 in the SafeArray calls and from 0 in lo and hi.
std::string ShowArray(SAFEARRAY* a) {
  if (!a) return "[]";
  VARTYPE vt = 0;
  SafeArrayGetVartype(a, &vt);
  UINT dims = SafeArrayGetDim(a);
  std::vector<LONG> lo(dims), hi(dims);
  for (UINT d = 0; d < dims; ++d) {
    SafeArrayGetLBound(a, d + 1, &lo[d]);
    SafeArrayGetUBound(a, d + 1, &hi[d]);
  }
  // Each element is copied into a Variant before Show sees it. VARIANT elements are copied as they
  // are; other types are wrapped as a by-reference VARIANT pointing at the element, and
  // VariantCopyInd dereferences that into a plain value.
  auto element = [&](std::vector<LONG>& idx) {
    void* p = nullptr;
    // An element whose address cannot be found shows as "?" instead of ending the listing.
    if (FAILED(SafeArrayPtrOfIndex(a, idx.data(), &p))) return std::string("?");
    tqv::com::Variant v;
    if (vt == VT_VARIANT) {
      VariantCopy(&v, static_cast<VARIANT*>(p));
    } else {
      VARIANT ref;
      VariantInit(&ref);
      ref.vt = VARTYPE(VT_BYREF | vt);
      ref.byref = p;
      VariantCopyInd(&v, &ref);
    }
    return Show(v);
  };
  std::string out;
  if (dims == 1) {
    out = "[";
    std::vector<LONG> idx(1);
    // For example ["a", "b"].
    for (idx[0] = lo[0]; idx[0] <= hi[0]; ++idx[0]) out += (idx[0] > lo[0] ? ", " : "") + element(idx);
    return out + "]";
  }
  if (dims == 2) {
    // One row per index of the second dimension.
    out = "[";
    std::vector<LONG> idx(2);
    // Bounds 0..1 by 0..2 print three groups of two, such as [[a, b], [c, d], [e, f]].
    for (idx[1] = lo[1]; idx[1] <= hi[1]; ++idx[1]) {
      out += idx[1] > lo[1] ? ", [" : "[";
      for (idx[0] = lo[0]; idx[0] <= hi[0]; ++idx[0]) out += (idx[0] > lo[0] ? ", " : "") + element(idx);
      out += "]";
    }
    return out + "]";
  }
  // Arrays with more than two dimensions are not expanded.
  return "<array of " + std::to_string(dims) + " dimensions>";
}

std::string Show(const VARIANT& v) {
  // Tested before the switch because VT_ARRAY is combined with the element type, so no case label
  // would match an array.
  if (v.vt & VT_ARRAY) return ShowArray(v.parray);
  switch (v.vt) {
    case VT_EMPTY: return "(empty)";
    case VT_NULL: return "(null)";
    case VT_DISPATCH: return v.pdispVal ? "(object)" : "(nothing)";
    case VT_UNKNOWN: return v.punkVal ? "(object)" : "(nothing)";
    case VT_BSTR: return "\"" + Utf8(tqv::com::BstrView(v.bstrVal)) + "\"";
    case VT_ERROR: return "error " + Hex(v.scode);
    default: {
      tqv::com::Variant text;
      // VARIANT_ALPHABOOL turns booleans into True or False; a type that cannot become text prints
      // as its vt number.
      if (FAILED(VariantChangeType(&text, &v, VARIANT_ALPHABOOL, VT_BSTR))) return "(vt " + std::to_string(v.vt) + ")";
      return Utf8(tqv::com::BstrView(text.bstrVal));
    }
  }
}

// Prints "<what> failed: <hex>", then the system's text in parentheses, then source and
// description lines; each of the last three appears only when it is non-empty.
void ReportFailure(std::ostream& err, const std::string& what, HRESULT hr, const std::u16string& source,
                   const std::u16string& description) {
  err << what << " failed: " << Hex(hr);
  const std::string text = base::SystemMessageText(static_cast<DWORD>(hr));
  if (!text.empty()) err << " (" << text << ")";
  err << "\n";
  if (!source.empty()) err << "  source: " << Utf8(source) << "\n";
  if (!description.empty()) err << "  description: " << Utf8(description) << "\n";
}

// Pairs CoInitialize with CoUninitialize for one scope. It is declared before the COM pointers in
// each branch, so they are destroyed, in reverse order, before COM is uninitialized.
struct ComInit {
  ComInit() { CoInitialize(nullptr); }
  ~ComInit() { CoUninitialize(); }
};

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "/?") {
    (args.empty() ? err : out) << kUsage;
    return args.empty() ? 2 : 0;
  }
  // The storage command needs exactly one path; any other count falls through to the create check
  // and prints the usage.
  if (args[0] == "storage" && args.size() == 2) {
    ComInit init;
    std::u16string path = text::AnsiToWide(text::Utf8ToAnsi(args[1]));
    tqv::com::ComPtr<IStorage> root;
    // Opens the file read-only and denies writers while it is listed.
    HRESULT hr = StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, root.Put());
    if (FAILED(hr)) {
      ReportFailure(err, "storage " + args[1], hr, u"", u"");
      return 1;
    }
    out << args[1] << "\n";
    return DumpStorage(root.Get(), "", "  ", out, err) ? 0 : 1;
  }
  if (args[0] != "create" || args.size() < 2) {
    err << kUsage;
    return 2;
  }
  std::size_t i = 2;
  // With both flags COM may use either kind of server; --inproc or --local narrows the choice to
  // one.
  DWORD ctx = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
  // Only one server-kind flag is recognized, and only directly after the class name; anything else
  // is read as a command.
  if (i < args.size() && args[i] == "--inproc") ctx = CLSCTX_INPROC_SERVER, ++i;
  else if (i < args.size() && args[i] == "--local") ctx = CLSCTX_LOCAL_SERVER, ++i;

  ComInit init;
  std::u16string name = text::Utf8ToWide(args[1]);
  CLSID clsid{};
  // CLSIDFromString accepts both a braced CLSID and a ProgID.
  HRESULT hr = CLSIDFromString(name.c_str(), &clsid);
  if (FAILED(hr)) {
    ReportFailure(err, "class " + args[1], hr, u"", u"no such class (ProgID or CLSID)");
    return 1;
  }
  tqv::com::ComPtr<IDispatch> object;
  // Asks for IDispatch directly, so the first commands go to the interface the object's IDispatch
  // answers for.
  hr = CoCreateInstance(clsid, nullptr, ctx, IID_IDispatch, object.PutVoid());
  if (FAILED(hr)) {
    tqv::com::ErrorDetails d;
    tqv::com::TakeErrorDetails(&d);
    ReportFailure(err, "create " + args[1], hr, d.source, d.description);
    return 1;
  }
  out << "created " << args[1] << " " << tqv::com::GuidToString(clsid) << "\n";

  while (i < args.size()) {
    const std::string command = args[i++];
    // Every command needs a word after it: a member name, a format number or an interface.
    if (!IsCommandWord(command) || i >= args.size()) {
      err << "expected call, get, put, data or use and a name at '" << command << "'\n" << kUsage;
      return 2;
    }
    const std::string member = args[i++];
    if (command == "data") {
      // A failing data command ends the run with its own code, 1 or 2.
      int rc = DumpData(object.Get(), member, out, err);
      if (rc != 0) return rc;
      continue;
    }
    if (command == "use") {
      GUID iid{};
      if (!FindDualInterface(member, &iid)) {
        err << "use: " << member << " is not a dual interface tqv-com knows (" << DualInterfaceNames() << ")\n";
        return 2;
      }
      // A dual interface's vtable begins with IDispatch: calls through it
      // reach that interface's members.
      tqv::com::ComPtr<IUnknown> asked;
      hr = object->QueryInterface(iid, asked.PutVoid());
      if (FAILED(hr)) {
        ReportFailure(err, "use " + member, hr, u"", u"the object does not answer this interface");
        return 1;
      }
      // The adopted pointer replaces object for every later command, so a further use command
      // queries the newly chosen interface.
      object = tqv::com::ComPtr<IDispatch>::Adopt(reinterpret_cast<IDispatch*>(asked.Detach()));
      out << "using " << member << "\n";
      continue;
    }
    // Values, and for "@" arguments the variables that receive their results.
    std::vector<tqv::com::Variant> values;
    // Held through unique_ptr so each variable keeps its address while the vector grows; the
    // by-reference arguments point at them.
    std::vector<std::unique_ptr<tqv::com::Variant>> outs;
    std::vector<size_t> outPositions;
    while (i < args.size() && !IsCommandWord(args[i])) {
      const std::string& a = args[i++];
      if (!a.empty() && a[0] == '@') {
        // A bare "@" starts empty, and "@9" starts as the long 9.
        outs.push_back(std::make_unique<tqv::com::Variant>(a.size() > 1 ? Literal(a.substr(1)) : tqv::com::Variant()));
        tqv::com::Variant ref;
        ref.vt = VT_BYREF | VT_VARIANT;
        ref.pvarVal = outs.back().get();
        // Remembers the argument's 0-based place so its result can be printed with a 1-based
        // position afterwards.
        outPositions.push_back(values.size());
        values.push_back(std::move(ref));
        continue;
      }
      values.push_back(Literal(a));
    }
    WORD flags = command == "call" ? DISPATCH_METHOD : command == "get" ? DISPATCH_PROPERTYGET : DISPATCH_PROPERTYPUT;
    // put needs at least one value; if more are given, all of them are passed.
    if (command == "put" && values.empty()) {
      err << "put " << member << " needs a value\n";
      return 2;
    }
    // InvokeByName takes plain VARIANTs; the by-reference entries still point into outs, which is
    // where results arrive.
    std::vector<VARIANT> raw(values.begin(), values.end());
    auto r = tqv::com::InvokeByName(object.Get(), text::Utf8ToWide(member), flags, raw);
    // The member raised its own error, so the member's code, source and description are reported
    // instead of DISP_E_EXCEPTION.
    if (r.hr == DISP_E_EXCEPTION) {
      ReportFailure(err, member, r.scode, r.source, r.description);
      return 1;
    }
    if (FAILED(r.hr)) {
      std::u16string why;
      // Common dispatch failures get a description, because these codes carry no error information
      // of their own.
      if (r.hr == DISP_E_UNKNOWNNAME) why = u"no member of this name";
      else if (r.hr == DISP_E_MEMBERNOTFOUND) why = u"the member does not take this kind of call";
      else if (r.hr == DISP_E_BADPARAMCOUNT) why = u"wrong number of arguments";
      else if (r.hr == DISP_E_TYPEMISMATCH) why = u"argument " + text::AnsiToWide(std::to_string(r.argErr + 1)) + u" has the wrong type";
      ReportFailure(err, member, r.hr, u"", why);
      return 1;
    }
    // put prints "set", a call that returns nothing prints "done", and everything else prints its
    // value.
    if (command == "put")
      out << member << " set\n";
    else if (r.value.vt == VT_EMPTY && command == "call")
      out << member << " done\n";
    else
      out << member << " = " << Show(r.value) << "\n";
    // For "call Divide 7 2 @" this prints "  [3] = 3.5" under the result line.
    for (size_t k = 0; k < outs.size(); ++k) out << "  [" << outPositions[k] + 1 << "] = " << Show(*outs[k]) << "\n";
  }
  return 0;
}

}  // namespace tqv::comtool
