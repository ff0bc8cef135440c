/*
 * Runs UPLOAD through a CLinkhubTransfer. ParseUploadList turns each line of the module's list
 * file into an entry holding its readable codes, plus its other codes with their stored values.
 * Run then sends one read request per entry and writes each answer into that function's
 * Values.ins. Requests overlap with answers: request k+1 is built before the answer of request k
 * is fetched, and is sent right after that answer is stored. Failures end the run through the
 * local fail lambda or the transfer's Abandon or FailAtPlace.
 */
#include "kelcom/UploadCommand.h"

#include "kelcom/Boxes.h"
#include "kelcom/FunctionLists.h"
#include "kelcom/LinkhubTransfer.h"
#include "kelcom/ProjectFiles.h"
#include "kelcom/TransferStorage.h"
#include "kelcom/ValuesIns.h"
#include "platform/fs/files.h"
#include "platform/text/codepage.h"

namespace kelcom {

namespace {

constexpr char kTitle[] = "ERROR in Kelcom (upload)";

const TransferTexts& UploadTexts() {
  static const TransferTexts texts = [] {
    TransferTexts t;
    t.setDataDebug = "Error in SetData to Linkhub (Kelcom upload)";
    t.readDebug = "Error in Read to Linkhub (Kelcom upload)";
    t.placeSuffix = " (Kelcom upload)";
    t.getDataDebug = "Error in create root storage place2 (Kelcom upload)";
    t.copyFailed = "Error in storage copying place2 (Kelcom upload)";
    return t;
  }();
  return texts;
}

}  // namespace

CUploadCommand::CUploadCommand(const Arguments& args) : CCommandBase(args, true) {
  PrepareInstance();
  m_title = kTitle;
}

bool CUploadCommand::ParseUploadList(std::vector<UploadEntry>* entries, long* readTotal) {
  entries->clear();
  *readTotal = 0;
  std::vector<std::string> lines;
  if (!ReadListFile("Unable to open ldtrm2.lst file", &lines)) return false;
  for (const auto& line : lines) {
    // Lines that IsInstruction accepts get no entry.
    if (IsInstruction(line)) continue;
    UploadEntry entry;
    entry.functionName = FunctionNameOf(line);
    std::string path, text;
    // When the command file cannot be read, the box is shown and the entry is still kept with no
    // codes, so there is still one request per listed function.
    if (!CommandFilePath(line, &path) || !ReadTextFile(path, &text)) {
      ShowBox("Unable to open krt-fsel.cnf file", m_title);
      m_error = true;
    } else {
      SplitCommandEntries(text, &entry.readCodes, &entry.writeCodes);
    }
    *readTotal += static_cast<long>(entry.readCodes.size());
    if (!entry.writeCodes.empty()) FillWriteValuesOf(*this, entry.functionName, &entry.writeCodes);
    entries->push_back(std::move(entry));
  }
  return true;
}

namespace {

// Writes one Values.ins; shows its box and returns false when it cannot.
bool WriteValuesIns(CCommandBase& command, const UploadEntry& entry, IStorage* answer, const std::string& runTime) {
  std::string path;
  // The result of the path lookup is passed on to WriteStoreFile rather than checked here.
  const bool pathOk = command.FunctionFilePath(entry.functionName, "Values.ins", &path);
  return WriteStoreFile(command, pathOk, path, ValuesInsText(runTime, command.ModuleName(), answer, entry.writeCodes));
}

}  // namespace

void CUploadCommand::Run(HWND frame) {
  CLinkhubTransfer transfer(*this, UploadTexts());
  if (!transfer.Start(frame)) return;

  std::vector<UploadEntry> entries;
  long readTotal = 0;
  if (!ParseUploadList(&entries, &readTotal)) {
    m_error = true;
    return transfer.Abandon("Unable to execute connect to Linkhub");
  }
  // Entry k becomes a read request of its read codes; its streams are numbered only when its last
  // code is M5 or 0M5.
  auto build = [&](std::size_t k) { return BuildRequestStorage({entries[k].readCodes, {}, false}, Debug()); };
  // A failure inside the run: its box, then the end of the connection.
  auto fail = [&](const std::string& text, UINT type) {
    m_error = true;
    transfer.DisConnect();
    ShowBox(text, m_title, type);
    transfer.Unadvise();
  };
  auto answerFailed = [&](int n, HRESULT hr) {
    std::string text = "ERROR retreve answ" + std::to_string(n);
    fail(Debug() ? WithHresult(text, hr) : text, MB_ICONERROR);
  };

  BuiltRequest request;
  if (!entries.empty()) {
    request = build(0);
    if (request.failed) m_error = true;
    // A request without a storage ends the run before any wait; a request marked failed that still
    // has a storage is sent.
    if (!request.storage) return transfer.Abandon();
  }
  // The end of the connection.
  HRESULT hr = transfer.WaitForResult();
  if (hr != S_OK) return transfer.FailAtPlace(1, hr);
  transfer.SetBusy();
  hr = Linkhub()->NrofPackets(readTotal);
  if (hr != S_OK) {
    m_error = true;
    transfer.ReportComError(Linkhub(), hr);
    if (Debug()) ShowBox("Packet setting ERROR (upload Kelcom)", SignedDecimal(hr));
    transfer.DisConnect();
    transfer.Unadvise();
    return;
  }
  // With no entries the announced total is 0, and the connection is closed right after it.
  if (entries.empty()) {
    transfer.DisConnect();
    transfer.Unadvise();
    return;
  }
  // Request k ends at the wait of place 2 (a further request follows) or 3.
  auto placeAfter = [&](std::size_t k) { return k + 1 < entries.size() ? 2 : 3; };
  hr = transfer.SendWithRead(request.storage.Get());
  if (hr != S_OK) return transfer.FailAtPlace(placeAfter(0), hr, true);
  const std::string runTime = RunTimeText();

  tqv::com::ComPtr<IStorage> answer;
  // Each pass builds request k, waits for request k-1, stores its answer and only then sends
  // request k, so only one request is outstanding at a time.
  for (std::size_t k = 1; k < entries.size(); ++k) {
    request = build(k);
    if (request.failed) m_error = true;
    if (!request.storage) return transfer.Abandon();
    hr = transfer.WaitForResult();
    if (hr != S_OK) return transfer.FailAtPlace(2, hr);
    transfer.SetBusy();
    hr = transfer.FetchAnswer(&answer);
    if (FAILED(hr)) return answerFailed(1, hr);
    if (!WriteValuesIns(*this, entries[k - 1], answer.Get(), runTime)) return fail("ERROR store answ place1", MB_OK);
    hr = transfer.SendWithRead(request.storage.Get());
    if (hr != S_OK) return transfer.FailAtPlace(placeAfter(k), hr, true);
  }
  hr = transfer.WaitForResult();
  if (hr != S_OK) return transfer.FailAtPlace(3, hr);
  hr = transfer.FetchAnswer(&answer);
  if (FAILED(hr)) return answerFailed(2, hr);
  if (!WriteValuesIns(*this, entries.back(), answer.Get(), runTime)) return fail("ERROR store answ sist", MB_OK);
  // Releases the request and answer storages before the connection is ended.
  request = BuiltRequest();
  answer.Reset();
  transfer.DisConnect();
  transfer.Unadvise();
}

}  // namespace kelcom
