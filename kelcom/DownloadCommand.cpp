#include "kelcom/DownloadCommand.h"

#include "kelcom/Boxes.h"
#include "kelcom/LinkhubTransfer.h"
#include "kelcom/TransferStorage.h"
#include "platform/text/codepage.h"

namespace kelcom {

namespace {

constexpr char kTitle[] = "ERROR in Kelcom (download)";

const TransferTexts& DownloadTexts() {
  static const TransferTexts texts = [] {
    TransferTexts t;
    t.setDataDebug = "Error in SetData to Linkhub";
    t.writeDebug = "Error in write to Linkhub";
    t.placeSuffix = " (download Kelcom)";
    return t;
  }();
  return texts;
}

}  // namespace

CDownloadCommand::CDownloadCommand(const Arguments& args) : CCommandBase(args, true) {
  PrepareInstance();
  m_title = kTitle;
}

bool CDownloadCommand::ParseDownloadList(std::vector<DownloadEntry>* entries, long* packetTotal) {
  entries->clear();
  *packetTotal = 0;
  std::vector<std::string> lines;
  if (!ReadListFile("Unable to open ldtrm2.lst file", &lines)) return false;
  for (const auto& line : lines) {
    DownloadEntry entry;
    if (tqv::text::EqualsNoCase(line, "KRT-SAVE")) {
      entry.codes = {"10V1"};
      entry.packets = {"\n190\n0"};
      if (!IsMorinUnit()) {
        entry.codes.push_back("57S2");
        entry.packets.push_back("\n45\n0");
      }
    } else if (tqv::text::EqualsNoCase(line, "KRT-MODE")) {
      entry.codes = {"57S2"};
      entry.packets = {"\n45\n1"};
    } else {
      entry.functionName = FunctionNameOf(line);
      std::string path, text;
      if (!FunctionFilePath(entry.functionName, "values.val", &path) || !ReadTextFile(path, &text)) {
        ShowBox("Unable to open values.val file", m_title);
        m_error = true;
      } else {
        for (const auto& v : ParseValueFile(text)) {
          entry.codes.push_back(v.code);
          entry.packets.push_back("\n0\n" + v.value);
        }
      }
      if (!CommandFilePath(line, &path) || !ReadTextFile(path, &text)) {
        ShowBox("Unable to open krt-fsel.cnf file", "Error Kelcom download");
        m_error = true;
      } else {
        // A command that may not be written takes its code out of the request.
        for (const auto& command : ParseCommandFile(text)) {
          if (command.access.find('W') != std::string::npos) continue;
          for (std::size_t i = 0; i < entry.codes.size(); ++i) {
            if (entry.codes[i] != command.code) continue;
            entry.codes.erase(entry.codes.begin() + static_cast<std::ptrdiff_t>(i));
            entry.packets.erase(entry.packets.begin() + static_cast<std::ptrdiff_t>(i));
            break;
          }
        }
      }
    }
    *packetTotal += static_cast<long>(entry.codes.size());
    entries->push_back(std::move(entry));
  }
  return true;
}

void CDownloadCommand::Run(HWND frame) {
  CLinkhubTransfer transfer(*this, DownloadTexts());
  if (!transfer.Start(frame)) return;

  std::vector<DownloadEntry> entries;
  long packetTotal = 0;
  if (!ParseDownloadList(&entries, &packetTotal)) {
    m_error = true;
    return transfer.Abandon("Unable to initiate data");
  }
  auto build = [&](std::size_t k) {
    return BuildRequestStorage({entries[k].codes, entries[k].packets, true}, Debug());
  };
  BuiltRequest request;
  if (!entries.empty()) {
    request = build(0);
    if (request.failed) m_error = true;
    if (!request.storage) {
      transfer.Abandon();
      return;
    }
  }
  HRESULT hr = Linkhub()->NrofPackets(packetTotal);
  if (hr != S_OK) return transfer.FailPacketSetting(hr, "Packet setting ERROR (download Kelcom)");
  // The end of the connection.
  hr = transfer.Wait();
  transfer.SetBusy();
  if (SUCCEEDED(hr)) hr = transfer.LinkhubResult();
  if (hr != S_OK) return transfer.FailAtPlace(1, hr);

  // Each request ends at the wait of the next place: 2 before a further
  // request, 3 after the last one. A refused request fails there at once.
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const int place = k + 1 < entries.size() ? 2 : 3;
    if (k > 0) {
      request = build(k);
      if (request.failed) m_error = true;
      if (!request.storage) {
        transfer.Abandon();
        return;
      }
    }
    hr = transfer.SendWithWrite(request.storage.Get());
    if (hr != S_OK) return transfer.FailAtPlace(place, hr, true);
    hr = transfer.WaitForResult();
    if (hr != S_OK) return transfer.FailAtPlace(place, hr);
    transfer.SetBusy();
  }
  request = BuiltRequest();
  transfer.DisConnect();
  if (!transfer.Unadvise()) {
    ShowBox("ERROR unadvise nr2", m_title);
    m_error = true;
  }
}

}  // namespace kelcom
