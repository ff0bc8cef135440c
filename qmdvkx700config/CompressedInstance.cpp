// Compressed instances (".zpt"): packing an instance's files into one
// compound file in the read/write folder, unpacking one into an instance,
// and the comparison of an instance's tool values with its terminal values.
#include <cstdint>
#include <map>
#include <memory>

#include "common/Reg.h"
#include "outside/paramdb/param_database.h"
#include "platform/base/win_errors.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/session/window.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"
#include "platform/ui/ui.h"
#include "qmdvkx700/CompareEngine.h"
#include "qmdvkx700/DatabaseAnswer.h"
#include "qmdvkx700/InstanceKeys.h"
#include "qmdvkx700/PrivateFolder.h"
#include "qmdvkx700/VirtualFlags.h"
#include "qmdvkx700config/FileErrorBox.h"
#include "qmdvkx700config/LastPacking.h"
#include "qmdvkx700config/QmdVkx700ConfigObj.h"
#include "qmdvkx700config/ServerTexts.h"
#include "qmdvkx700config/VersionMismatchDlg.h"
#include "qmdvkx700config/ZptStreams.h"

namespace qmd {

namespace {

// STGM_CREATE overwrites a .zpt that already exists. The exclusive share mode means no second
// opener, this process included, can hold the file while a writer has it open.
constexpr DWORD kCreateMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kUpdateMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// Deny-write reading lets other readers open the same .zpt, but blocks writers until the storage
// is released.
constexpr DWORD kReadMode = STGM_READ | STGM_SHARE_DENY_WRITE;

std::u16string W(const std::string& s) { return tqv::text::AnsiToWide(s); }

// Whether a .zpt file is a packed instance (it has the stream "info"); a
// comparison file is not.
bool IsPackedInstance(const std::string& path) {
  // A file that cannot be opened as a compound file at all also counts as not packed.
  tqv::com::ComPtr<IStorage> storage;
  if (FAILED(StgOpenStorage(W(path).c_str(), nullptr, kReadMode, nullptr, 0, storage.Put()))) return false;
  tqv::com::ComPtr<IStream> info;
  return SUCCEEDED(storage->OpenStream(u"info", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, info.Put()));
}

// The packed instance to unpack into instance id. A file of the instance's
// own name that is not the last packing was put there for this unpacking
// (a decompress copies the file in under the target's id): it is taken, and
// removed once read (*putIn). Else the last packing (a paste), which stays
// for the next paste. A comparison left under the instance's name is no
// packed instance: it is removed and passed over.
bool FindPath(const std::string& folder, const std::string& id, std::string& path, bool* putIn) {
  // Own and packing are compared without case. So when the last packing is this very id's file,
  // the own branch is skipped, and that file is read as the last packing and left in place.
  const std::string own = folder + "\\" + id + ".zpt";
  const std::string packing = LastPacking(folder);
  *putIn = false;
  // Ids name registry keys, which match in any case, and so do file names.
  if (!tqv::text::EqualsNoCase(own, packing) && tqv::fs::IsFile(own)) {
    // The info stream decides. A leftover comparison file holds only a cmp stream, so it is
    // deleted and the last packing is tried instead.
    if (IsPackedInstance(own)) {
      path = own;
      *putIn = true;
      return true;
    }
    DeleteFileA(own.c_str());
  }
  // Setting the error here lets the caller's LastErrorCode report file-not-found when neither a
  // put-in file nor a recorded packing exists.
  if (packing.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  path = packing;
  return true;
}

std::string A(std::u16string_view s) { return tqv::text::WideToAnsi(s); }

HRESULT LastErrorCode() { return SystemErrorCode(GetLastError()); }

// A failure code less 100000, kept negative when that would leave the
// 32-bit range.
HRESULT LessHundredThousand(HRESULT r) {
  // The subtraction is done in 64 bits so it cannot overflow. Example: a code of -5 becomes
  // -100005. E_FAIL (-2147467259) less 100000 would fall below INT32_MIN, so it is returned
  // unchanged. Only codes of -2147383648 and above are shifted.
  const std::int64_t v = static_cast<std::int64_t>(r) - 100000;
  return v < INT32_MIN ? r : static_cast<HRESULT>(v);
}

std::string TrimBlanks(std::string_view s) {
  // Only spaces count as blanks; tabs and line ends stay. Example: "  ab " gives "ab". A text of
  // blanks only gives an empty string.
  size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string();
  size_t last = s.find_last_not_of(' ');
  return std::string(s.substr(first, last - first + 1));
}

// The text before the first TAB without surrounding blanks.
std::string LineKey(const std::string& line) { return TrimBlanks(line.substr(0, line.find('\t'))); }

// Cuts the next TAB-separated field off rest; the whole rest when it has no TAB.
std::string TakeField(std::string& rest) {
  // Example: a rest of "a\tb\tc" returns "a" and leaves "b\tc". A rest of "c" returns "c" and
  // leaves an empty rest.
  size_t tab = rest.find('\t');
  std::string field = rest.substr(0, tab);
  rest = tab == std::string::npos ? std::string() : rest.substr(tab + 1);
  return field;
}

}  // namespace

// The served text replaces the built-in one only when the caption was served too; otherwise both
// built-in texts are shown. The result is true only for the Yes button.
bool CQmdVkx700ConfigObj::Ask(long textNumber, long captionNumber, const char* text, const char* caption) {
  std::string question = text, title = caption;
  std::string servedCaption;
  if (ServerText(m_languageServer, captionNumber, servedCaption)) {
    title = servedCaption;
    std::string servedText;
    if (ServerText(m_languageServer, textNumber, servedText)) question = servedText;
  }
  return MessageBoxA(nullptr, question.c_str(), title.c_str(), MB_YESNO) == IDYES;
}

HRESULT CQmdVkx700ConfigObj::TakeReadWriteFolder(const char* method, std::string& folder) {
  // Trailing separators are cut but one character is always kept. Example: "C:\tmp\" becomes
  // "C:\tmp", while a lone "\" stays as it is.
  folder = m_readWriteDir.Ansi();
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  if (folder.empty()) return Error(kPathEmpty, std::string(method) + ": The read/write folder is not set.", true);
  // Whatever a caller put into ReadWriteDir, compressed instances are only
  // written and read below this process's private temporary folder.
  if (!IsFolderBelow(folder, PrivateTempFolder()))
    return Error(E_ACCESSDENIED, std::string(method) + ": The read/write folder must lie in the temporary folder.", true);
  return S_OK;
}

// The base carries no extension; callers append .dat, .opt or .plc to it. The instance key must
// exist and hold InstanceDir.
HRESULT CQmdVkx700ConfigObj::GetInstanceBase(const char* method, std::string& base) {
  CReg key;
  LONG res = key.Open(InstanceKeyPath(m_instanceId));
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "ReadInstance: Instance does not exist .", true);
  std::string instanceDir;
  res = key.QueryString(instanceDir, "InstanceDir");
  if (res != ERROR_SUCCESS)
    return Error(SystemErrorCode(res), std::string(method) + ": Failed to query value InstanceDir.", true);
  base = instanceDir + "\\" + m_instanceId;
  return S_OK;
}

// Module and TerminalVersionDB together form the "module;version" text. The packer stores it in
// the info stream, and the reader compares against it before unpacking.
HRESULT CQmdVkx700ConfigObj::GetModuleAndTermVer(std::string& module, std::string& version) {
  CReg key;
  LONG res = key.Open(InstanceKeyPath(m_instanceId));
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "GetPaths: Failed to open key for the instance.");
  res = key.QueryString(module, "Module");
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "GetModuleAndTermVer: Failed to query value Module.");
  res = key.QueryString(version, "TerminalVersionDB");
  if (res != ERROR_SUCCESS)
    return Error(SystemErrorCode(res), "GetModuleAndTermVer: Failed to query value TerminalVersionDB.");
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::RemoveCompressedFile(const std::string& path) {
  // A file that is already gone counts as removed. This lets the first write into an empty folder
  // go on.
  if (DeleteFileA(path.c_str())) return S_OK;
  DWORD err = GetLastError();
  if (IsNotFound(err)) return S_OK;
  return Error(SystemErrorCode(err), "DeleteContents: Failed to delete file.");
}

// The steps run in this order because GetInstanceBase reads m_instanceId. The folder is checked
// before the registry is read.
HRESULT CQmdVkx700ConfigObj::TakeCompressJob(BSTR id, const char* method, std::string& folder, std::string& base) {
  HRESULT hr = TakeInstanceId(id, method);
  if (FAILED(hr)) return hr;
  hr = TakeReadWriteFolder(method, folder);
  if (FAILED(hr)) return hr;
  return GetInstanceBase(method, base);
}

HRESULT CQmdVkx700ConfigObj::WriteInstance(BSTR pwcsInstID) {
  std::string folder, base;
  HRESULT hr = TakeCompressJob(pwcsInstID, "WriteInstance", folder, base);
  if (FAILED(hr)) return hr;
  // A packing replaces the last packing (and only that: other files of the
  // folder are not this writer's); a comparison replaces only the file of
  // its instance.
  const std::string zptBase = folder + "\\" + m_instanceId;
  // The record is dropped before anything is removed or written, and it is recorded again only
  // after every stream has been written. A packing that fails part-way is therefore never offered
  // to a paste.
  if (m_writeFileFlag == 0) ForgetLastPacking(folder);
  hr = RemoveCompressedFile(zptBase + ".zpt");
  if (FAILED(hr)) return hr;
  // Only the last folder level is created. A folder that already exists is accepted.
  if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return Error(LastErrorCode(), "WriteInstance: Failed to create directory .", true);
  // A nonzero flag makes a comparison file holding only a cmp stream. It records no last packing
  // and asks no question.
  if (m_writeFileFlag != 0) {
    hr = CreateStorageAndStreamsComp(base, zptBase);
    return FAILED(hr) ? hr : S_OK;
  }
  hr = CreateStorageAndStreams(base, zptBase);
  if (FAILED(hr)) return hr;
  // CreatePlcStream opens the file again in update mode. This works only because the exclusive
  // storage was released when CreateStorageAndStreams returned.
  if (Ask(1305, 1306, "QMT values will be included. \nDo you also want to include Terminal values?", "Compress")) {
    hr = CreatePlcStream(base, zptBase);
    if (FAILED(hr)) return hr;
  }
  // What a paste takes from now on.
  if (!RecordLastPacking(folder, m_instanceId + ".zpt"))
    return Error(LastErrorCode(), "WriteInstance: Failed to record the packed instance.", true);
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::CreateStorageAndStreams(const std::string& instanceBase, const std::string& zptBase) {
  tqv::com::ComPtr<IStorage> storage;
  // The info, dat and opt streams all go into the new docfile. Any earlier one under this name is
  // replaced.
  HRESULT hr = StgCreateDocfile(W(zptBase + ".zpt").c_str(), kCreateMode, 0, storage.Put());
  if (FAILED(hr)) return hr;
  std::string module, version;
  hr = GetModuleAndTermVer(module, version);
  if (FAILED(hr)) return hr;
  hr = WriteTextStream(storage.Get(), u"info", module + ";" + version);
  if (FAILED(hr)) return hr;
  std::string dat;
  // A missing or empty .dat file is an error, because a packed instance needs its tool values.
  if (!tqv::fs::ReadFileBytes(instanceBase + ".dat", dat) || dat.empty())
    return Error(LastErrorCode(), "CQmdVkx700ConfigObj::CreateStorageAndStreams: Failed to read dat file.");
  hr = WriteTextStream(storage.Get(), u"dat", UpToFirstZero(std::move(dat)));
  if (FAILED(hr)) return hr;
  std::string opt;
  // The .opt file is optional: when it cannot be read, the packing ends successfully without an
  // opt stream. An .opt that is read but empty is reported as an error.
  if (!tqv::fs::ReadFileBytes(instanceBase + ".opt", opt)) return S_OK;
  if (opt.empty()) return Error(LastErrorCode(), "CQmdVkx700ConfigObj::CreateStorageAndStreams: Failed to read opt file.");
  hr = WriteTextStream(storage.Get(), u"opt", UpToFirstZero(std::move(opt)));
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CQmdVkx700ConfigObj::CreatePlcStream(const std::string& instanceBase, const std::string& zptBase) {
  const std::u16string zpt = W(zptBase + ".zpt");
  tqv::com::ComPtr<IStorage> storage;
  HRESULT hr = StgOpenStorage(zpt.c_str(), nullptr, kUpdateMode, nullptr, 0, storage.Put());
  // When the .zpt does not exist yet, a new docfile is made that holds only the plc stream.
  if (hr == STG_E_FILENOTFOUND) {
    hr = StgCreateDocfile(zpt.c_str(), kCreateMode, 0, storage.Put());
    if (FAILED(hr)) return Error(LastErrorCode(), "CQmdVkx700ConfigObj::CreatePlcStream: Failed to create storage.");
  } else if (FAILED(hr)) {
    return Error(LastErrorCode(), "CQmdVkx700ConfigObj::CreatePlcStream: Failed to open storage.");
  }
  std::string plc;
  const std::string plcPath = instanceBase + ".plc";
  // A .plc that cannot be read is reported twice: in a message box for the user and as the
  // returned failure code.
  if (!tqv::fs::ReadFileBytes(plcPath, plc)) {
    DWORD err = GetLastError();
    ShowFileError(err, plcPath);
    return Error(SystemErrorCode(err), "CQmdVkx700ConfigObj::CreatePlcStream: CFileException when working with .plc file");
  }
  hr = WriteTextStream(storage.Get(), u"plc", UpToFirstZero(std::move(plc)));
  if (FAILED(hr)) return Error(LastErrorCode(), "CQmdVkx700ConfigObj::CreatePlcStream: Failed to create stream.");
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::CreateStorageAndStreamsComp(const std::string& instanceBase,
                                                         const std::string& zptBase) {
  std::string dat, plc;
  // Both the .dat and .plc files are required. The .opt file is passed only by path, to be opened
  // by the flag set.
  if (!tqv::fs::ReadFileBytes(instanceBase + ".dat", dat))
    return Error(LastErrorCode(), "CQmdVkx700ConfigObj::CreateStorageAndStreamsComp: Failed to open dat file.");
  if (!tqv::fs::ReadFileBytes(instanceBase + ".plc", plc))
    return Error(LastErrorCode(), "CQmdVkx700ConfigObj::CreateStorageAndStreamsComp: Failed to open plc file.");
  // The comparison is built in memory: there is no work file to leave behind.
  std::string comparison;
  HRESULT r = CompareInstanceFiles(UpToFirstZero(std::move(dat)), UpToFirstZero(std::move(plc)),
                                   instanceBase + ".opt", comparison);
  // A comparison failure is returned shifted by LessHundredThousand, which keeps it apart from
  // this method's own codes.
  if (FAILED(r))
    return Error(LessHundredThousand(r),
                 "CQmdVkx700ConfigObj::CreateStorageAndStreamsComp: Failed to compare plc and dat files.");
  tqv::com::ComPtr<IStorage> storage;
  // The .zpt is created only after the comparison has succeeded. The earlier file was already
  // removed, so a failed comparison leaves no .zpt behind.
  HRESULT hr = StgCreateDocfile(W(zptBase + ".zpt").c_str(), kCreateMode, 0, storage.Put());
  if (FAILED(hr)) return hr;
  hr = WriteTextStream(storage.Get(), u"cmp", comparison);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CQmdVkx700ConfigObj::GetFlagIdInfo() {
  // The list is cleared first, so repeated comparisons do not pile up entries. Each row of the
  // two-column answer pairs a parameter key with a flag id.
  m_flagIds.clear();
  tqv::com::Variant answer;
  HRESULT hr = m_database->DbGetInfo(4, answer.Put());
  if (FAILED(hr)) return hr;
  if (answer.vt == VT_NULL) return Error(kNoFlagInformation, "GetFlagIdInfo: No information about flags is available");
  if (!IsTextArray(answer, 2)) return Error(kWrongArrayForm, "GetFlagIdInfo: Wrong format of flag id group.");
  const long rows = ArrayRows(answer.parray);
  for (long i = 0; i < rows; ++i) {
    std::u16string key, flag;
    if (!ArrayText(answer.parray, 0, i, key) || !ArrayText(answer.parray, 1, i, flag)) return E_FAIL;
    m_flagIds.emplace_back(A(key), A(flag));
  }
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::GetSwitchGroupInfo(const std::string& switchGroupId) {
  tqv::com::Variant answer;
  tqv::com::Bstr id = tqv::com::Bstr::FromAnsi(switchGroupId);
  HRESULT hr = m_database->DbSetInfo(2, id.Get(), answer.Put());
  if (FAILED(hr)) return hr;
  // A null answer means the switch group has no entries, which is not an error. Rows are appended
  // because CompareParameter clears the list before each parameter.
  if (answer.vt == VT_NULL) return S_OK;
  if (!IsTextArray(answer, 2))
    return Error(kWrongArrayForm, "GetSwitchGroupInfo: Wrong format of switch group info " + switchGroupId);
  const long rows = ArrayRows(answer.parray);
  for (long i = 0; i < rows; ++i) {
    std::u16string value, text;
    if (!ArrayText(answer.parray, 0, i, value) || !ArrayText(answer.parray, 1, i, text)) return E_FAIL;
    m_switchGroups.emplace_back(A(value), A(text));
  }
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::CompareInstanceFiles(const std::string& dat, const std::string& plc,
                                                  const std::string& optionFile, std::string& comparison) {
  comparison.clear();
  HRESULT hr = GetInstanceOfDataBase();
  if (FAILED(hr)) return hr;
  // The guard runs on every return after the database was obtained, including failures. It deletes
  // the flag set and releases and clears m_database, so every comparison gets the database anew.
  struct Cleanup {
    CQmdVkx700ConfigObj* self;
    ~Cleanup() {
      delete self->m_flagSet;
      self->m_flagSet = nullptr;
      if (self->m_database) self->m_database->Release();
      self->m_database = nullptr;
    }
  } cleanup{this};
  // Any flag set left from earlier is freed before a new one replaces it.
  delete m_flagSet;
  m_flagSet = new CVirtualFlags(m_database);
  long res = m_flagSet->OpenOptions(W(optionFile).c_str());
  // A negative result from OpenOptions is passed back unchanged.
  if (res < 0) return res;
  hr = GetFlagIdInfo();
  if (FAILED(hr)) return hr;

  // Lines are paired by parameter key, so that a key that only one file
  // has does not shift every later pair.
  std::map<std::string, std::string> terminalLines;
  // emplace keeps the first terminal line of a key, so a later duplicate key in the .plc is
  // ignored. Example: lines "K\t1" and "K\t2" pair K with "K\t1".
  for (std::string& line : tqv::text::SplitLines(plc)) terminalLines.emplace(LineKey(line), std::move(line));
  for (const std::string& toolLine : tqv::text::SplitLines(dat)) {
    const std::string key = LineKey(toolLine);
    auto found = terminalLines.find(key);
    // Keys that only the tool file has, and lines that match exactly, are skipped before any
    // database work.
    if (found == terminalLines.end() || found->second == toolLine) continue;
    std::string flagId;
    for (const auto& [parameter, flag] : m_flagIds) {
      if (parameter == key) {
        flagId = flag;
        break;
      }
    }
    // A key without an entry in m_flagIds is checked with an empty flag id.
    if (!m_flagSet->IsFlagSet(W(flagId).c_str())) continue;
    hr = CompareParameter(toolLine, found->second, comparison);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::CompareParameter(const std::string& datLine, const std::string& plcLine,
                                              std::string& comparison) {
  // Clearing here keeps the switch texts of an earlier parameter from translating this one's
  // values.
  m_switchGroups.clear();
  const std::string key = LineKey(datLine);
  std::string toolRest = datLine, terminalRest = plcLine;
  TakeField(toolRest);
  TakeField(terminalRest);
  // A line needs at least two fields after its key to be compared. Example: "K\t5" leaves "5" with
  // no TAB, so nothing is written.
  if (toolRest.find('\t') == std::string::npos) return S_OK;
  std::string tool[4], terminal[4];
  tool[0] = TakeField(toolRest);
  terminal[0] = TakeField(terminalRest);

  // "NO" stands for a parameter the database does not describe. Its differences are still checked
  // but never written, since the path test below matches "No" without case.
  std::string path = "NO", name;
  bool perGroup = false;
  tqv::com::Variant answer;
  tqv::com::Bstr bkey = tqv::com::Bstr::FromAnsi(key);
  HRESULT hr = m_database->DbSetInfo(6, bkey.Get(), answer.Put());
  if (FAILED(hr)) return hr;
  if (IsTextArray(answer)) {
    std::u16string display, switchGroup, kind;
    ArrayText(answer.parray, 0, 0, display);
    ArrayText(answer.parray, 1, 0, switchGroup);
    ArrayText(answer.parray, 2, 0, kind);
    name = A(display);
    // Kind "A" makes the value span four groups; any other kind compares only the first field.
    perGroup = kind == u"A";
    tqv::com::Variant node;
    hr = m_database->DbQuery(7, 0, bkey.Get(), node.Put());
    if (FAILED(hr)) return hr;
    std::u16string nodeName, parent;
    if (!IsTextArray(node) || !ArrayText(node.parray, 0, 0, nodeName) || !ArrayText(node.parray, 1, 0, parent))
      return E_FAIL;
    path = A(nodeName) + "\\";
    // The path is built bottom-up by prepending each parent's name until the query answers null.
    // Example: node "N" under "P1" under "P0" gives "P0\P1\N\".
    for (int depth = 0;; ++depth) {
      // A tree deeper than any module's is a loop in the database.
      if (depth > 1000) return E_FAIL;
      tqv::com::Variant element;
      tqv::com::Bstr id{parent};
      hr = m_database->DbQuery(8, 0, id.Get(), element.Put());
      if (FAILED(hr)) return hr;
      if (element.vt == VT_NULL) break;
      std::u16string elementName;
      if (!IsTextArray(element) || !ArrayText(element.parray, 0, 0, elementName) ||
          !ArrayText(element.parray, 1, 0, parent))
        return E_FAIL;
      path = A(elementName) + "\\" + path;
    }
    if (!switchGroup.empty()) {
      hr = GetSwitchGroupInfo(A(switchGroup));
      if (FAILED(hr)) return hr;
    }
  }
  // Groups 1 and 2 are single fields. Group 4 is the whole remaining text with its spaces trimmed.
  if (perGroup) {
    for (int g = 1; g < 3; ++g) {
      tool[g] = TakeField(toolRest);
      terminal[g] = TakeField(terminalRest);
    }
    tool[3] = TrimBlanks(toolRest);
    terminal[3] = TrimBlanks(terminalRest);
  }
  const bool written = !tqv::text::EqualsNoCase(path, "No");
  bool pathWritten = false;
  auto translate = [this](std::string& value) {
    for (const auto& [switchValue, text] : m_switchGroups) {
      if (switchValue == value) {
        value = text;
        return;
      }
    }
  };
  // Values are compared before translation, so two raw values that ValueTextsEqual accepts are
  // never written even if their texts would differ.
  for (int g = 0; g < (perGroup ? 4 : 1); ++g) {
    if (ValueTextsEqual(W(tool[g]), W(terminal[g]))) continue;
    translate(tool[g]);
    translate(terminal[g]);
    if (!written) continue;
    // The path heads the parameter's lines once, before its first differing group.
    if (!pathWritten) comparison += path + "\n";
    pathWritten = true;
    // Groups are numbered 1 to 4, or "-" for a single value. Example line: "name\t2\t5\t7".
    const std::string group = perGroup ? std::to_string(g + 1) : std::string("-");
    comparison += name + "\t" + group + "\t" + tool[g] + "\t" + terminal[g] + "\n";
  }
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::ReadInstance(BSTR pwcsInstID) {
  std::string folder, base;
  HRESULT hr = TakeCompressJob(pwcsInstID, "ReadInstance", folder, base);
  if (FAILED(hr)) return hr;
  std::string zpt;
  bool putIn = false;
  // FindPath either points at a file put in for this instance, to be used once, or at the last
  // packing.
  if (!FindPath(folder, m_instanceId, zpt, &putIn)) return Error(LastErrorCode(), "FindPath: There is no such file.");
  hr = ReadStreams2File(base, zpt);
  // A file put in for this unpacking is used up: a later paste takes the
  // last packing, not it.
  if (putIn) DeleteFileA(zpt.c_str());
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CQmdVkx700ConfigObj::ReadStreams2File(const std::string& instanceBase, const std::string& zptPath) {
  tqv::com::ComPtr<IStorage> storage;
  HRESULT hr = StgOpenStorage(W(zptPath).c_str(), nullptr, kReadMode, nullptr, 0, storage.Put());
  if (FAILED(hr)) return hr;
  std::string info;
  hr = ReadTextStream(storage.Get(), u"info", info);
  if (FAILED(hr)) return hr;
  std::string module, version;
  hr = GetModuleAndTermVer(module, version);
  if (FAILED(hr)) return hr;
  // On a version mismatch the dialog takes over with the open storage. This method then writes no
  // file itself and reports success.
  if (info != module + ";" + version) {
    CVersionMismatchDlg dialog;
    dialog.SetStorage(storage.Get());
    dialog.SetInstanceBase(instanceBase);
    dialog.SetLanguageServer(m_languageServer);
    dialog.SetWorkFolder(tqv::fs::ParentOf(zptPath));
    dialog.Run(GetActiveWindow());
    return S_OK;
  }
  {
    tqv::com::ComPtr<IStream> probe;
    const bool hasPlc =
        SUCCEEDED(storage->OpenStream(u"plc", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, probe.Put()));
    // The probe is released first because a stream of this storage cannot be opened twice while
    // one handle holds it. ReadTextStream opens plc again.
    probe = nullptr;
    // The question is asked only when the packing has Terminal values.
    if (hasPlc && Ask(1301, 1300, "QMT values will be decompressed.\nDo you also want to decompress Terminal values?",
                      "Decompress")) {
      std::string plc;
      if (FAILED(ReadTextStream(storage.Get(), u"plc", plc)))
        return Error(LastErrorCode(), "CQmdVkx700ConfigObj::ReadStreams2File: CFileException when reading from stream");
      const std::string plcPath = instanceBase + ".plc";
      if (!tqv::fs::WriteFileAtomic(plcPath, plc)) {
        DWORD err = GetLastError();
        ShowFileError(err, plcPath);
        return Error(SystemErrorCode(err),
                     "CQmdVkx700ConfigObj::ReadStreams2File: CFileException when working with .plc file");
      }
    }
  }
  // The .plc is written before the .dat. A failure on .dat or .opt therefore leaves the new .plc
  // already in place.
  std::string dat;
  hr = ReadTextStream(storage.Get(), u"dat", dat);
  if (FAILED(hr)) return hr;
  if (!tqv::fs::WriteFileAtomic(instanceBase + ".dat", dat))
    return Error(LastErrorCode(), "CQmdVkx700ConfigObj::ReadStreams2File: Failed to write dat file.");
  std::string opt;
  hr = ReadTextStream(storage.Get(), u"opt", opt);
  // A packing without an opt stream ends successfully and leaves any existing .opt file untouched.
  if (hr == STG_E_FILENOTFOUND) return S_OK;
  if (FAILED(hr)) return hr;
  if (!tqv::fs::WriteFileAtomic(instanceBase + ".opt", opt))
    return Error(LastErrorCode(), "CQmdVkx700ConfigObj::ReadStreams2File: Failed to write opt file.");
  return S_OK;
}

}  // namespace qmd
