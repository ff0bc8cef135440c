#pragma once
// DOWNLOAD_ZIP and UPLOAD_ZIP: a unit's terminal keeps one file for the
// configuration tool, the unit's graphics packed as kelcom.zip in the unit
// folder. DOWNLOAD_ZIP sends the file in one write request (ZipCodec.h);
// UPLOAD_ZIP asks the terminal for the stored file's length ("0V6"), then,
// on a second connection, reads it back with that many "0M5" codes.
//
// kelcom.zip is read and written as raw bytes. An upload writes it beside
// the old one and renames it in only when every byte arrived in order, so a
// failed upload leaves the previous file as it was.
#include <cstddef>
#include <string>

#include "kelcom/CommandBase.h"
#include "kelcom/ZipCodec.h"
#include "platform/storage/storage_interfaces.h"

namespace kelcom {

// unit folder + "\kelcom.zip"
std::string ZipFilePath(const std::string& unitFolder);

class CDownloadZipCommand : public CCommandBase {
 public:
  explicit CDownloadZipCommand(const Arguments& args);

  // Reads kelcom.zip and builds the packet list; shows "Unable to find a
  // kelcom.zip file to download" and sets the error flag when it cannot.
  bool EncodeZipPackets(ZipPacketList* list);
  void Run(HWND frame);
};

class CUploadZipCommand : public CCommandBase {
 public:
  explicit CUploadZipCommand(const Arguments& args);

  // Writes kelcom.zip from the answer: exactly n bytes, or nothing (the
  // sequence error's box, the error flag, false; too few bytes: false).
  bool DecodeZipAnswer(IStorage* answer, std::size_t n);
  void Run(HWND frame);
};

// The text of the first stream "Contains" names; false when it is exactly "0".
bool ReadZipLength(IStorage* answer, std::string* text);

}  // namespace kelcom
