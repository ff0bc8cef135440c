/*
 * Serves the configuration tool's code requests at the simulated terminal. TransferCodes first
 * hands graphics-file requests to TransferGraphics. Otherwise it loads the terminal's codes.txt
 * into a fresh CodeValues and lets Transfer answer or store each stream. It then writes one
 * transcript line listing the streams and, for a read, packs the answers into a new storage.
 * codes.txt is the only state kept between requests: the constructor reads it, and Transfer
 * rewrites it whole after a write.
 */
#include "outside/linkhub/code_requests.h"

#include "outside/linkhub/graphics_file.h"
#include "outside/linkhub/simulated_terminal.h"
#include "outside/linkhub/storage_text.h"
#include "outside/linkhub/terminal_files.h"
#include "platform/fs/native_files.h"
#include "platform/base/win_errors.h"
#include "platform/text/codepage.h"

namespace tqv::linkhub {

namespace {

bool IsDecimal(std::u16string_view text) {
  if (text.empty()) return false;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

}  // namespace

bool IsCodeRequest(const std::vector<RequestItem>& items) {
  if (items.empty()) return false;
  for (const auto& item : items) {
    // rfind at 0 is a prefix test: the name "10V1" passes for the code "10V1" and "V51" passes for
    // "V5", but a name that only contains the code further in does not.
    if (item.address.empty() || !IsDecimal(item.type)) return false;
    if (text::WideToUtf8(item.name).rfind(item.address, 0) != 0) return false;
  }
  return true;
}

CodeValues::CodeValues(const std::string& folder) : file_(fs::JoinNative(folder, "codes.txt")) {
  // Lines without a tab are skipped, and a code listed twice keeps its last value.
  for (const auto& line : ReadLines(file_)) {
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    values_[UnescapeField(line.substr(0, tab))] = text::Utf8ToWide(UnescapeField(line.substr(tab + 1)));
  }
}

bool CodeValues::Value(const std::string& code, std::u16string* value) const {
  auto it = values_.find(code);
  if (it == values_.end()) return false;
  *value = it->second;
  return true;
}

bool CodeValues::Transfer(bool read, const std::vector<RequestItem>& items,
                          std::vector<std::pair<std::u16string, std::u16string>>* answers,
                          std::vector<std::string>* shown) {
  bool changed = false;
  for (const auto& item : items) {
    if (item.type != u"0") {
      shown->push_back("Command(" + item.address + " " + text::WideToUtf8(item.type) + " " +
                       text::WideToUtf8(item.groupValues) + ")");
      // A command in a read still gets its own answer stream, holding "0".
      if (read) answers->emplace_back(item.name, u"0");
      continue;
    }
    shown->push_back(text::WideToUtf8(item.name));
    if (read) {
      auto it = values_.find(item.address);
      answers->emplace_back(item.name, it == values_.end() ? std::u16string(u"0") : it->second);
    } else {
      values_[item.address] = item.groupValues;
      changed = true;
    }
  }
  // A read, or a write made only of commands, leaves codes.txt untouched.
  if (!changed) return true;
  std::vector<std::string> lines;
  // The file is rebuilt from the whole map in code order, so codes that a write does not name keep
  // their stored values.
  lines.reserve(values_.size());
  for (const auto& [code, value] : values_)
    lines.push_back(EscapeField(code) + "\t" + EscapeField(text::WideToUtf8(value)));
  return WriteLines(file_, lines);
}

Outcome SimulatedTerminal::TransferCodes(bool read, const std::vector<RequestItem>& items,
                                         com::ComPtr<IStorage>* answer) {
  const GraphicsRequest graphics = GraphicsRequestOf(read, items);
  if (graphics != GraphicsRequest::kNone) return TransferGraphics(graphics, items, answer);
  CodeValues codes(TerminalFolder(id_));
  std::vector<std::pair<std::u16string, std::u16string>> answers;
  std::vector<std::string> shown;
  bool stored = codes.Transfer(read, items, &answers, &shown);
  std::string line = std::string(read ? "Read" : "Write") + " codes (packets " + std::to_string(packets_) + "): ";
  for (std::size_t i = 0; i < shown.size(); ++i) line += (i ? ", " : "") + shown[i];
  Note(line);
  // Only a write can fail here, because a read never stores anything.
  if (!stored) {
    Note("Failed: the terminal could not store the values");
    return Outcome{HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), "The terminal could not store the values.", false};
  }
  if (read && answer) {
    HRESULT hr = NewItemsStorage(answers, answer->Put());
    if (FAILED(hr)) return Outcome{hr, "The answer storage cannot be made.", false};
  }
  return {};
}

}  // namespace tqv::linkhub
