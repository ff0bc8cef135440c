/*
 * Reads a unit's option flags over one Linkhub connection and stores them as .mfu files.
 * BuildLists finds the function of a special type in the unit's choices. It splits that function's
 * command file into codes to read and codes to write with values. Run sends one read request for
 * the KRT-FLAG function and, when the LST file lists KRT-FSEL, a second one for the KRT-FSEL
 * function. It writes each answer with its write list through MfuText. The local failure lambdas
 * set m_error and end the transfer before returning.
 */
#include "kelcom/OptionsCommand.h"

#include "kelcom/Boxes.h"
#include "kelcom/LinkhubTransfer.h"
#include "kelcom/TransferStorage.h"
#include "platform/text/textfile.h"

namespace kelcom {

namespace {

constexpr char kTitle[] = "ERROR in Kelcom (options)";

// Built once, on first use, and passed to every options transfer.
const TransferTexts& OptionsTexts() {
  static const TransferTexts texts = [] {
    TransferTexts t;
    t.adviseFailed = "Unable to execute AtlAdvise,place 1";
    t.connectDebug = "Unable to connect, place1\nHRESULT = ";
    t.connectDebugWithResult = true;
    t.setDataDebug = "Error in SetData to Linkhub (Kelcom options)";
    t.readDebug = "Error in Read to Linkhub (Kelcom options)";
    t.placeSuffix = " (Kelcom options)";
    t.getDataDebug = "Error in GetData to Linkhub (Kelcom options)";
    t.copyFailed = "Error in storage copying place2 (Kelcom options)";
    return t;
  }();
  return texts;
}

}  // namespace

// With firstLine, the text of the stream named last in the answer comes first, or an empty line
// when the answer names no stream. The answer lines follow, then one line for each write code.
std::string MfuText(IStorage* answer, const WriteList& writeCodes, bool firstLine) {
  std::string text;
  if (firstLine) {
    const auto names = ContainedNames(answer);
    text += (names.empty() ? std::string() : StreamText(answer, names.back())) + "\n";
  }
  text += AnswerLines(answer);
  for (const auto& [code, value] : writeCodes) text += CodeLine(code, value);
  return text;
}

// Always initialises COM and prepares the unit in full.
COptionsCommand::COptionsCommand(const Arguments& args) : CCommandBase(args, true) {
  PrepareInstance();
  m_title = kTitle;
}

bool COptionsCommand::BuildLists(const char* type, const char* commandFile, std::vector<std::string>* readCodes,
                                 WriteList* writeCodes) {
  readCodes->clear();
  writeCodes->clear();
  const auto& types = Choices().functionTypes;
  std::size_t index = 0;
  while (index < types.size() && types[index] != type) ++index;
  if (index + 1 >= types.size()) {
    ShowBox(std::string(type) + " not mapped to an MXX", m_title);
    m_error = true;
    return false;
  }
  const std::string function = Choices().functionNames[index];
  std::string path, text;
  // A command file that cannot be found or read leaves both lists empty, and the call still
  // succeeds.
  if (ModuleFilePath(commandFile, &path) && ReadTextFile(path, &text)) SplitCommandEntries(text, readCodes, writeCodes);
  // Write values are looked up only when there are write codes.
  return writeCodes->empty() || FillWriteValuesOf(*this, function, writeCodes);
}

bool COptionsCommand::BuildFlagLists(std::vector<std::string>* readCodes, WriteList* writeCodes) {
  return BuildLists("KRT-FLAG", "krt-flag.cnf", readCodes, writeCodes);
}

bool COptionsCommand::BuildSelectLists(std::vector<std::string>* readCodes, WriteList* writeCodes) {
  return BuildLists("KRT-FSEL", "krt-fsel.cnf", readCodes, writeCodes);
}

void COptionsCommand::Run(HWND frame) {
  CLinkhubTransfer transfer(*this, OptionsTexts());
  if (!transfer.Start(frame)) return;
  // Failures that end the run after a box.
  auto abandon = [&](const char* box) {
    m_error = true;
    transfer.Abandon(box);
  };
  auto fail = [&](const std::string& text, UINT type = MB_OK) {
    m_error = true;
    transfer.DisConnect();
    ShowBox(text, m_title, type);
    transfer.Unadvise();
  };
  auto answerFailed = [&](const char* text, HRESULT hr) {
    // The HRESULT is added to the text only in debug mode.
    fail(Debug() ? WithHresult(text, hr) : std::string(text), MB_ICONERROR);
  };
  auto writeMfu = [&](const char* name, IStorage* answer, const WriteList& writeCodes, bool firstLine) {
    const std::string path = UnitFolder() + "\\" + name;
    return WriteStoreFile(*this, true, path, MfuText(answer, writeCodes, firstLine));
  };
  // A request flagged failed sets the error but is still returned; the callers stop only when its
  // storage is missing.
  auto build = [&](const std::vector<std::string>& codes) {
    BuiltRequest request = BuildRequestStorage({codes, {}, false}, Debug());
    if (request.failed) m_error = true;
    return request;
  };

  std::vector<std::string> flagRead, selectRead;
  WriteList flagWrite, selectWrite;
  if (!BuildFlagLists(&flagRead, &flagWrite)) return abandon("Error in makekelcom function");
  std::string lst;
  if (!ReadTextFile(LstPath(), &lst)) return abandon("Unable to open Ldtrm1.lst file");
  bool select = false;
  for (const auto& line : tqv::text::SplitLines(lst)) {
    if (line == "KRT-FSEL") {
      select = true;
      break;
    }
  }

  tqv::com::ComPtr<IStorage> answer;
  HRESULT hr = S_OK;
  if (select) {
    if (!BuildSelectLists(&selectRead, &selectWrite)) return abandon("Error calling make_selupl");
    // One packet count covers both requests and is set before either of them is built.
    hr = Linkhub()->NrofPackets(static_cast<LONG>(flagRead.size() + selectRead.size()));
    if (hr != S_OK) return transfer.FailPacketSetting(hr, "Error when setting NrofPackets property place1");
    BuiltRequest flagRequest = build(flagRead);
    if (!flagRequest.storage) return abandon("Error in storage save place1");
    // The end of the connection.
    hr = transfer.WaitForResult();
    if (hr != S_OK) return transfer.FailAtPlace(1, hr);
    transfer.SetBusy();
    hr = transfer.SendWithRead(flagRequest.storage.Get());
    if (hr != S_OK) return transfer.FailAtPlace(2, hr, true);
    // The select request is built while the flag read runs, and Kelcom.mfu is written while the
    // select read runs; each answer is fetched only after its own WaitForResult.
    BuiltRequest selectRequest = build(selectRead);
    if (!selectRequest.storage) return abandon("Error in storage save place2");
    hr = transfer.WaitForResult();
    if (hr != S_OK) return transfer.FailAtPlace(2, hr);
    transfer.SetBusy();
    hr = transfer.FetchAnswer(&answer);
    if (FAILED(hr)) return answerFailed("ERROR retreve answer place1", hr);
    hr = transfer.SendWithRead(selectRequest.storage.Get());
    if (hr != S_OK) return transfer.FailAtPlace(3, hr, true);
    if (!writeMfu("Kelcom.mfu", answer.Get(), flagWrite, true)) return abandon("ERROR store place3");
    hr = transfer.WaitForResult();
    if (hr != S_OK) return transfer.FailAtPlace(3, hr);
    // This fetch reuses answer, so Kelcom.mfu has to be written from the first answer before this
    // line.
    hr = transfer.FetchAnswer(&answer);
    if (FAILED(hr)) return answerFailed("ERROR retreve answer place2", hr);
    if (!writeMfu("Selupl.mfu", answer.Get(), selectWrite, false)) return fail("ERROR storing at place3");
  } else {
    hr = Linkhub()->NrofPackets(static_cast<LONG>(flagRead.size()));
    if (hr != S_OK) return transfer.FailPacketSetting(hr, "Error setting NrofPackets property place2 (Kelcom options)");
    BuiltRequest request = build(flagRead);
    if (!request.storage) return abandon("Error in storage save place3");
    hr = transfer.WaitForResult();
    if (hr != S_OK) return transfer.FailAtPlace(4, hr);
    transfer.SetBusy();
    hr = transfer.SendWithRead(request.storage.Get());
    if (hr != S_OK) return transfer.FailAtPlace(5, hr, true);
    hr = transfer.WaitForResult();
    if (hr != S_OK) return transfer.FailAtPlace(5, hr);
    transfer.SetBusy();
    hr = transfer.FetchAnswer(&answer);
    if (FAILED(hr)) return answerFailed("ERROR retreve answ6", hr);
    if (!writeMfu("Kelcom.mfu", answer.Get(), flagWrite, true)) return fail("ERROR storing place7");
  }
  // The answer is released before the connection is closed; a failed unadvise still ends the run,
  // with the error set.
  answer.Reset();
  transfer.DisConnect();
  if (!transfer.Unadvise()) {
    ShowBox("Unable to altunadvise at end of krtoptions", m_title);
    m_error = true;
  }
}

}  // namespace kelcom
