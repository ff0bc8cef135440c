#include "kelcom/FunctionLists.h"

#include "kelcom/Boxes.h"
#include "platform/fs/files.h"

namespace kelcom {

void SplitCommandEntries(std::string_view commandFile, std::vector<std::string>* readCodes, WriteList* writeCodes) {
  for (auto& command : ParseCommandFile(commandFile)) {
    if (!command.access.empty() && command.access[0] == 'R') {
      readCodes->push_back(std::move(command.code));
    } else {
      writeCodes->emplace_back(std::move(command.code), kNoValue);
    }
  }
}

void FillWriteValues(std::string_view valueFile, WriteList* writeCodes) {
  std::size_t open = 0;
  for (const auto& w : *writeCodes) open += w.second == kNoValue ? 1 : 0;
  for (const auto& line : ParseValueFile(valueFile)) {
    if (open == 0) break;
    for (auto& [code, value] : *writeCodes) {
      if (code != line.code || value != kNoValue) continue;
      value = line.value;
      if (value != kNoValue) --open;
      break;
    }
  }
}

bool FillWriteValuesOf(CCommandBase& command, const std::string& function, WriteList* writeCodes) {
  std::string path, text;
  if (!command.FunctionFilePath(function, "values.val", &path) || !ReadTextFile(path, &text)) {
    ShowBox("Unable to open values.val file\nMnumber = " + function, command.Title(), MB_ICONERROR);
    command.SetError();
    return false;
  }
  FillWriteValues(text, writeCodes);
  return true;
}

bool WriteStoreFile(CCommandBase& command, bool pathOk, const std::string& path, const std::string& text) {
  if (pathOk && tqv::fs::WriteFileAtomic(path, text)) return true;
  if (command.Debug()) {
    ShowBox("Unable to create outputfile =" + path, command.Title(), MB_ICONERROR);
  } else {
    ShowBox("Unable to create storagefile in store command", command.Title());
  }
  command.SetError();
  return false;
}

}  // namespace kelcom
