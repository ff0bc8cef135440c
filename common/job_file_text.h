#pragma once
// The text of a job file "Bundlex.ini" as the programs that start Bundlex
// write it: the title, the six entries and the comment lines that explain
// them, lines ended by CR LF. The contract between Bundlex, which reads the
// file, and the programs that start it (Movan, Zentrix). Header only, so
// that callers need not link Bundlex's library.
#include <string>

namespace bundlex {

struct JobEntries {
  int zipMode = 2;
  std::string zipFileName;
  std::string fileFilter = "*.*";
  std::string sourceDir = "Not used";
  std::string extractDir;
  std::string tempDir;
  bool convertComment = true;  // the "! ZipMode=3 ..." line (earlier writers lack it)
};

inline std::string JobFileText(const JobEntries& e) {
  std::string out = "! Ini file for KRT 740 Zip program Bundlex.exe\r\n\r\n";
  out += "ZipMode=" + std::to_string(e.zipMode) + "\r\n";
  out += "ZipFileName=" + e.zipFileName + "\r\n";
  out += "FileFilter=" + e.fileFilter + "\r\n";
  out += "SourceDir=" + e.sourceDir + "\r\n";
  out += "ExtractDir=" + e.extractDir + "\r\n";
  out += "TempDir=" + e.tempDir + "\r\n\r\n";
  out += "! ZipMode=0 Zip\r\n! ZipMode=1 UnZip\r\n! ZipMode=2 UnZip + File Convert\r\n";
  if (e.convertComment) out += "! ZipMode=3 Convert Binary DAT file to ASCII\r\n";
  out += "! ZipFileName=File with full path to Zip or Unzip\r\n! FileFilter=File types to process\r\n";
  out += "! SourceDir=Path to files to Zip\r\n! ExtractDir=Path to files to Unzip\r\n";
  out += "! TempDir=Directory for Temporary storage of Zip Files\r\n";
  return out;
}

}  // namespace bundlex
