/*
 * Runs DOWNLOAD_ZIP and UPLOAD_ZIP, which move the unit's kelcom.zip to and from the terminal
 * through a CLinkhubTransfer. The download reads the file, encodes it into packets and sends them
 * as one numbered write request. The upload first reads the length with a "0V6" request and ends
 * that connection. It then connects again, reads as many "0M5" codes as ZipReadCodeCount gives,
 * decodes the answers and writes the file. Both follow the order of wait, SetBusy and send, and
 * both end with DisConnect and Unadvise.
 */
#include "kelcom/ZipCommands.h"

#include "kelcom/Boxes.h"
#include "kelcom/LinkhubTransfer.h"
#include "kelcom/TransferStorage.h"
#include "platform/fs/files.h"

namespace kelcom {

namespace {

constexpr char kDownloadTitle[] = "ERROR in Kelcom (download zip)";
constexpr char kUploadTitle[] = "ERROR in Kelcom (upload_zip)";
constexpr char kLengthError[] = "File is in terminal, but error in length, please retry";

const TransferTexts& DownloadZipTexts() {
  static const TransferTexts texts = [] {
    TransferTexts t;
    t.setDataDebug = "Error in SetData to Linkhub";
    t.writeDebug = "Error in write to Linkhub";
    t.placeSuffix = " (Kelcom download_zip)";
    return t;
  }();
  return texts;
}

const TransferTexts& UploadZipTexts() {
  static const TransferTexts texts = [] {
    TransferTexts t;
    t.setDataDebug = "Error in SetData to Linkhub";
    t.readDebug = "Error in Read to Linkhub";
    t.sendTextsAlways = true;
    t.placeSuffix = " (Kelcom upload_zip)";
    t.getDataDebug = "Error in create root storage place2 (Kelcom upload zip)";
    t.copyFailed = "Error in storage copying place2 (Kelcom upload zip)";
    t.copyFailedAgainWithResult = false;
    return t;
  }();
  return texts;
}

}  // namespace

std::string ZipFilePath(const std::string& unitFolder) { return unitFolder + "\\kelcom.zip"; }

bool ReadZipLength(IStorage* answer, std::string* text) {
  const auto names = ContainedNames(answer);
  *text = names.empty() ? std::string() : StreamText(answer, names.front());
  // An answer of "0" means the terminal holds no file; a missing or empty answer passes here and
  // is rejected later by ParseZipLength.
  return *text != "0";
}

CDownloadZipCommand::CDownloadZipCommand(const Arguments& args) : CCommandBase(args, true) {
  PrepareInstance();
  m_title = kDownloadTitle;
}

bool CDownloadZipCommand::EncodeZipPackets(ZipPacketList* list) {
  std::string bytes;
  // Any failed read, not only a missing file, gives this box.
  if (!tqv::fs::ReadFileBytes(ZipFilePath(UnitFolder()), bytes, {kMaxZipBytes})) {
    ShowBox("Unable to find a kelcom.zip file to download", m_title);
    m_error = true;
    return false;
  }
  *list = EncodeZipBytes(bytes);
  return true;
}

void CDownloadZipCommand::Run(HWND frame) {
  CLinkhubTransfer transfer(*this, DownloadZipTexts());
  if (!transfer.Start(frame)) return;
  ZipPacketList list;
  if (!EncodeZipPackets(&list)) return transfer.Abandon();
  // The codes V5, M5 ..., V5 make the request numbered, so its streams are V51, M52, ... and each
  // holds its code and packet.
  BuiltRequest request = BuildRequestStorage({list.codes, list.Packets(), true}, Debug());
  if (request.failed) m_error = true;
  if (!request.storage) return transfer.Abandon();
  // The end of the connection.
  HRESULT hr = transfer.WaitForResult();
  if (hr != S_OK) return transfer.FailAtPlace(1, hr);
  transfer.SetBusy();
  // The announced count covers every packet, the length and closing packets included: data packets
  // + 2.
  hr = Linkhub()->NrofPackets(static_cast<LONG>(list.codes.size()));
  if (hr != S_OK) return transfer.FailPacketSetting(hr, "Packet setting ERROR (download zip Kelcom)");
  Linkhub()->Status(0);  // the outcome is not read
  hr = transfer.SendWithWrite(request.storage.Get());
  if (hr != S_OK) return transfer.FailAtPlace(2, hr, true);
  hr = transfer.WaitForResult();
  if (hr != S_OK) return transfer.FailAtPlace(2, hr);
  // The request is released before the connection ends.
  request = BuiltRequest();
  transfer.DisConnect();
  if (!transfer.Unadvise()) {
    ShowBox("ERROR in unadvise command2", m_title);
    m_error = true;
  }
}

CUploadZipCommand::CUploadZipCommand(const Arguments& args) : CCommandBase(args, true) {
  PrepareInstance();
  m_title = kUploadTitle;
}

bool CUploadZipCommand::DecodeZipAnswer(IStorage* answer, std::size_t n) {
  std::vector<std::string> texts;
  for (const auto& name : ContainedNames(answer)) texts.push_back(StreamText(answer, name));
  std::string bytes;
  // A sequence error shows its own box, while a short answer shows none here; in both cases the
  // caller then shows the length box.
  switch (DecodeZipTexts(texts, n, &bytes)) {
    case ZipDecode::kSequenceError:
      ShowBox("Sequence error from terminal", m_title);
      m_error = true;
      return false;
    case ZipDecode::kTooShort:
      return false;
    case ZipDecode::kOk:
      break;
  }
  const std::string path = ZipFilePath(UnitFolder());
  // The file is written only after all n bytes decode, so a failed upload leaves the old
  // kelcom.zip in place.
  if (!tqv::fs::WriteFileAtomic(path, bytes)) {
    ShowBox("Unable to create outputfile =" + path, m_title, MB_ICONERROR);
    m_error = true;
    return false;
  }
  return true;
}

void CUploadZipCommand::Run(HWND frame) {
  CLinkhubTransfer transfer(*this, UploadZipTexts());
  if (!transfer.Start(frame)) return;
  // A failure inside the run: its box, then the end of the connection.
  auto fail = [&](const std::string& text, UINT type = MB_OK) {
    m_error = true;
    transfer.DisConnect();
    ShowBox(text, m_title, type);
    transfer.Unadvise();
  };
  auto answerFailed = [&](const char* text, const char* debugText, HRESULT hr) {
    fail(Debug() ? WithHresult(debugText, hr) : std::string(text), MB_ICONERROR);
  };

  // The length of the file the terminal keeps.
  Linkhub()->NrofPackets(1);  // the outcome is not read
  // A single read code is not numbered, so the stream is named 0V6 and holds "0V6\n0\n".
  BuiltRequest request = BuildRequestStorage({{"0V6"}, {}, false}, Debug());
  if (request.failed) m_error = true;
  if (!request.storage) return transfer.Abandon();
  HRESULT hr = transfer.WaitForResult();
  if (hr != S_OK) return transfer.FailAtPlace(1, hr);
  transfer.SetBusy();
  hr = transfer.SendWithRead(request.storage.Get());
  if (hr != S_OK) return transfer.FailAtPlace(2, hr, true);
  hr = transfer.WaitForResult();
  if (hr != S_OK) return transfer.FailAtPlace(2, hr);
  transfer.SetBusy();
  tqv::com::ComPtr<IStorage> answer;
  hr = transfer.FetchAnswer(&answer);
  if (FAILED(hr)) return answerFailed("ERROR retrieve answer", "ERROR retrieve answer", hr);
  std::string lengthText;
  if (!ReadZipLength(answer.Get(), &lengthText))
    return fail("No graphics file in terminal, issue a download command to download graphics.");
  std::size_t n = 0;
  // n now lies between 1 and kMaxZipBytes, the range ZipReadCodeCount needs.
  if (!ParseZipLength(lengthText, &n)) return fail(kLengthError);

  // The file itself, on a second connection. Linkhub takes one operation at
  // a time, so the DisConnect has ended before Connect is asked.
  transfer.SetBusy();
  transfer.DisConnect();
  transfer.Wait();
  transfer.SetBusy();
  hr = Linkhub()->Connect(InstanceId());
  // Only a negative HRESULT counts as a failure here, unlike the S_OK checks used elsewhere.
  if (hr < 0) {
    m_error = true;
    ShowBox("Unable to execute connect to Linkhub", m_title);
    transfer.Unadvise();
    return;
  }
  // Example: a 100-byte file asks for 99 / 48 + 2 = 4 codes.
  const long codes = ZipReadCodeCount(n);
  auto packetFailure = [&](const char* box) {
    m_error = true;
    transfer.Abandon(box);
  };
  if (Linkhub()->NrofPackets(codes) != S_OK) return packetFailure("Packet setting ERROR");
  if (Linkhub()->Status(0) != S_OK) return packetFailure("Status_put ERROR");
  // The request repeats "0M5" codes times; because its last code is 0M5, its streams are numbered
  // 0M51, 0M52, ...
  request = BuildRequestStorage({std::vector<std::string>(static_cast<std::size_t>(codes), "0M5"), {}, false}, Debug());
  if (request.failed) m_error = true;
  if (!request.storage) return transfer.Abandon();
  hr = transfer.WaitForResult();
  if (hr != S_OK) return transfer.FailAtPlace(3, hr);
  transfer.SetBusy();
  hr = transfer.SendWithRead(request.storage.Get());
  if (hr != S_OK) return transfer.FailAtPlace(4, hr, true);
  hr = transfer.WaitForResult();
  if (hr != S_OK) return transfer.FailAtPlace(4, hr);
  transfer.SetBusy();
  hr = transfer.FetchAnswer(&answer);
  if (FAILED(hr)) return answerFailed("ERROR retreve answer5", "ERROR retreve answ5", hr);
  if (!DecodeZipAnswer(answer.Get(), n)) return fail(kLengthError);
  request = BuiltRequest();
  answer.Reset();
  transfer.DisConnect();
  transfer.Unadvise();  // the outcome is not read
}

}  // namespace kelcom
