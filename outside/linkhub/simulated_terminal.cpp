/*
 * The simulated terminal reloads its state from the terminal folder at construction, at Connect
 * and at each Transfer, so changes to values.txt, options.txt or the control settings take effect
 * at the next operation. Connect resets the connection state and then applies the control's silent
 * and refuse switches. Transfer checks the connection, reads the request's Contains list and each
 * item stream, and then either hands a code request to TransferCodes or walks the items: handshake
 * items, options and plain values. Every operation appends a line to the transcript. Written
 * values reach values.txt only when the whole request succeeds, and a read's answers become a new
 * in-memory storage.
 */
#include "outside/linkhub/simulated_terminal.h"

#include <system_error>

#include "outside/linkhub/code_requests.h"
#include "outside/linkhub/storage_text.h"
#include "outside/linkhub/terminal_files.h"
#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"
#include "platform/text/fields.h"
#include "platform/text/numbers.h"

namespace tqv::linkhub {

namespace {

const char* const kGroupCodes[] = {"G001", "G002", "G003", "G004"};
constexpr const char* kCheckCode = "G010";
constexpr const char* kWriteLockCode = "L001";
constexpr const char* kSendWriteLockCode = "L002";
constexpr const char* kUnlockCode = "L000";

std::string Utf8(std::u16string_view w) { return text::WideToUtf8(w); }

std::vector<std::u16string> SplitTabs(std::u16string_view text) { return text::SplitAt(text, u'\t'); }

// The request's item: address, type code and group values.
using Item = RequestItem;

// Missing lines leave the item's fields at their defaults, so a one-line stream gives an address
// with an empty type and empty group values; a stream that cannot be read fails the whole
// transfer.
HRESULT ReadItem(IStorage* request, const std::u16string& name, Item* item) {
  std::u16string text;
  HRESULT hr = ReadTextStream(request, name, &text);
  if (FAILED(hr)) return hr;
  auto lines = SplitTextLines(text);
  item->name = name;
  if (!lines.empty()) item->address = Utf8(lines[0]);
  if (lines.size() > 1) item->type = lines[1];
  if (lines.size() > 2) item->groupValues = lines[2];
  return S_OK;
}

// The group named by the first field of a "5" item's group values, else fallback.
long GroupOfValues(const std::u16string& values, long fallback) {
  auto fields = SplitTabs(values);
  if (fields.empty() || fields[0].empty()) return fallback;
  // The first tab field is read with AtoI; for example, values "2\t5" give group 2, while an empty
  // text or a leading tab gives the fallback.
  return text::AtoI(Utf8(fields[0]));
}

Outcome Fail(HRESULT hr, std::string description) { return Outcome{hr, std::move(description), false}; }

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

}  // namespace

HRESULT TimeoutResult() { return HRESULT_FROM_WIN32(ERROR_TIMEOUT); }
HRESULT LineLostResult() { return HRESULT_FROM_WIN32(1236); }  // ERROR_CONNECTION_ABORTED
Outcome TimeoutOutcome() { return Outcome{TimeoutResult(), "Timeout.", false}; }

SimulatedTerminal::SimulatedTerminal(std::string instanceId) : id_(std::move(instanceId)) { Reload(); }

void SimulatedTerminal::Reload() {
  auto folder = TerminalFolder(id_);
  control_ = TerminalControl::Load(folder);
  values_.clear();
  // A line needs at least two tabs (item, group, value) or it is skipped; the value is everything
  // after the second tab.
  for (const auto& line : ReadLines(fs::JoinNative(folder, "values.txt"))) {
    std::size_t a = line.find('\t');
    if (a == std::string::npos) continue;
    std::size_t b = line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    std::string item = UnescapeField(line.substr(0, a));
    long group = text::AtoI(std::string_view(line).substr(a + 1, b - a - 1));
    values_[{item, group}] = text::Utf8ToWide(UnescapeField(line.substr(b + 1)));
  }
  options_.clear();
  for (const auto& line : ReadLines(fs::JoinNative(folder, "options.txt"))) {
    std::size_t a = line.find('\t');
    if (a == std::string::npos) continue;
    options_[UnescapeField(line.substr(0, a))] = text::Utf8ToWide(UnescapeField(line.substr(a + 1)));
  }
  // The control's options override the stored ones, and the file is written back only when one of
  // them differed, so a plain reload does not rewrite options.txt.
  bool changed = false;
  for (const auto& [address, value] : control_.options) {
    std::u16string v = text::Utf8ToWide(value);
    auto it = options_.find(address);
    if (it == options_.end() || it->second != v) {
      options_[address] = v;
      changed = true;
    }
  }
  if (changed) SaveOptions();
}

// Rewrites the whole file from the map, ordered by item and then by group; the result of
// WriteLines becomes the result.
bool SimulatedTerminal::SaveValues() {
  std::vector<std::string> lines;
  for (const auto& [key, value] : values_)
    lines.push_back(EscapeField(key.first) + "\t" + std::to_string(key.second) + "\t" + EscapeField(Utf8(value)));
  return WriteLines(fs::JoinNative(TerminalFolder(id_), "values.txt"), lines);
}

std::u16string SimulatedTerminal::OptionFor(const std::string& address) {
  if (auto it = options_.find(address); it != options_.end()) return it->second;
  // The defaults are looked up once per terminal and cached, even when the lookup gives an empty
  // map.
  if (!optionDefaults_) optionDefaults_ = ModuleOptionDefaults(id_);
  if (auto it = optionDefaults_->find(address); it != optionDefaults_->end() && !it->second.empty())
    return text::Utf8ToWide(text::AnsiToUtf8(it->second));
  return u"1";
}

bool SimulatedTerminal::SaveOptions() {
  std::vector<std::string> lines;
  for (const auto& [address, value] : options_) lines.push_back(EscapeField(address) + "\t" + EscapeField(Utf8(value)));
  return WriteLines(fs::JoinNative(TerminalFolder(id_), "options.txt"), lines);
}

// Reads the whole transcript, appends the line and writes the file back atomically, so each note
// costs the current transcript size; the folder is made first so that the first note has somewhere
// to go.
void SimulatedTerminal::Note(const std::string& line) {
  auto file = fs::JoinNative(TerminalFolder(id_), "transcript.txt");
  std::string data;
  fs::ReadFileBytes(file, data);
  data += line;
  data += '\n';
  fs::MakeFolders(fs::ParentOf(file));
  fs::WriteFileAtomic(file, data);
}

bool SimulatedTerminal::StoredValue(const std::string& item, long group, std::u16string* value) const {
  auto it = values_.find({item, group});
  if (it == values_.end()) return false;
  *value = it->second;
  return true;
}

std::u16string SimulatedTerminal::ValueFor(const std::string& item, long group, const std::u16string& type) const {
  std::u16string v;
  if (StoredValue(item, group, &v)) return v;
  // A value never set: strings are empty, numbers and switches 0.
  return type == u"3" ? std::u16string() : std::u16string(u"0");
}

Outcome SimulatedTerminal::Connect(const ConnectionCodes& codes) {
  Reload();
  std::vector<std::string> got;
  if (codes.versionCode) got.push_back("version code received");
  if (codes.serialNumberCode) got.push_back("serial number code received");
  if (codes.lockUpCode) got.push_back("lock-up code received");
  Note(got.empty() ? "Connect" : "Connect (" + Join(got) + ")");
  // State is reset before the control switches are checked, so a silent or refused Connect leaves
  // the terminal disconnected, with no selected group and a transfer count of zero.
  connected_ = false;
  transfers_ = 0;
  selectedGroup_ = -1;
  // Silent is checked before refuse and returns success with noAnswer, which leaves the manager to
  // report the timeout.
  if (control_.silent) return Outcome{S_OK, {}, true};
  if (control_.refuse) return Fail(E_ACCESSDENIED, "The terminal refused the connection.");
  connected_ = true;
  return {};
}

void SimulatedTerminal::Disconnect() {
  Note("DisConnect");
  connected_ = false;
  selectedGroup_ = -1;
}

Outcome SimulatedTerminal::Transfer(bool read, long group, IStorage* request, com::ComPtr<IStorage>* answer) {
  Reload();
  const char* op = read ? "Read" : "Write";
  if (!connected_) {
    Note(std::string(op) + ": not connected");
    return Fail(E_UNEXPECTED, "The terminal is not connected.");
  }
  std::vector<std::u16string> names;
  HRESULT hr = ReadContains(request, &names);
  if (FAILED(hr)) {
    Note(std::string(op) + ": no list of items");
    return Fail(hr, "The request storage has no list of items.");
  }
  // The count includes transfers that later fail on their items. With failAfter 2, transfers one
  // and two go ahead, and the third loses the line and drops the connection, so later transfers
  // fail as not connected until the next Connect; a negative failAfter never fails.
  ++transfers_;
  if (control_.failAfter >= 0 && transfers_ > control_.failAfter) {
    Note(std::string(op) + " group " + std::to_string(group) + ": line lost");
    connected_ = false;
    return Fail(LineLostResult(), "The connection to the terminal was lost.");
  }
  // A silent terminal counts the transfer but answers nothing and leaves answer untouched.
  if (control_.silent) {
    Note(std::string(op) + " group " + std::to_string(group) + ": no answer");
    return Outcome{S_OK, {}, true};
  }

  std::vector<Item> items;
  for (const auto& name : names) {
    Item item;
    hr = ReadItem(request, name, &item);
    if (FAILED(hr)) {
      Note(std::string(op) + ": item " + Utf8(name) + " unreadable");
      return Fail(hr, "The item " + text::WideToAnsi(name) + " of the request cannot be read.");
    }
    items.push_back(std::move(item));
  }
  // Code requests go to TransferCodes before any item is handled or noted here.
  if (IsCodeRequest(items)) return TransferCodes(read, items, answer);

  // The line shows every item; handshake items say which code came, never the code.
  std::vector<std::string> shown;
  std::vector<std::pair<std::u16string, std::u16string>> answers;
  Outcome result;
  bool valuesChanged = false;
  // The first failing handshake item stops the loop, so the items after it are neither handled nor
  // shown.
  for (const auto& item : items) {
    std::string name = Utf8(item.name);
    if (name == "Update") {
      if (read) {
        long index = -1;
        for (long i = 0; i < 4; ++i) {
          if (item.address == kGroupCodes[i]) index = i;
        }
        if (index < 0) {
          shown.push_back("Update(unknown setting group code)");
          result = Fail(E_INVALIDARG, "The terminal does not know the setting group code.");
          break;
        }
        selectedGroup_ = index;
        shown.push_back("Update(setting group " + std::to_string(index) + ")");
        answers.emplace_back(item.name, text::Utf8ToWide(std::to_string(index)));
      } else {
        bool ok = item.address == kWriteLockCode;
        shown.push_back(ok ? "Update(write lock code received)" : "Update(wrong write lock code)");
        if (!ok) {
          result = Fail(E_ACCESSDENIED, "The terminal refused the write lock code.");
          break;
        }
        // On a write, the group comes from the first field of the item's group values, else from
        // the transfer's group argument.
        selectedGroup_ = GroupOfValues(item.groupValues, group);
      }
    } else if (name == "Check") {
      const char* expected = read ? kCheckCode : kSendWriteLockCode;
      if (item.address != expected) {
        shown.push_back(read ? "Check(unknown check code)" : "Check(wrong send write lock code)");
        result = Fail(E_ACCESSDENIED, read ? "The terminal does not know the check code."
                                           : "The terminal refused the send write lock code.");
        break;
      }
      shown.push_back(read ? "Check" : "Check(send write lock code received)");
      // The served group is the control's checkAnswer when it is set, else the group Update
      // selected, else the transfer's group; for example, checkAnswer -1, selected group 2 and
      // group 0 answer "2".
      long served = control_.checkAnswer >= 0 ? control_.checkAnswer : (selectedGroup_ >= 0 ? selectedGroup_ : group);
      if (read) answers.emplace_back(item.name, text::Utf8ToWide(std::to_string(served)));
    } else if (name == "Release") {
      bool ok = item.address == kUnlockCode;
      shown.push_back(ok ? "Release(unlock code received)" : "Release(wrong unlock code)");
      if (!ok) {
        result = Fail(E_ACCESSDENIED, "The terminal refused the unlock code.");
        break;
      }
      selectedGroup_ = -1;
      if (read) answers.emplace_back(item.name, u"0");
    } else if (name == "Save") {
      // Save only shows the group it names and stores nothing itself; written values are saved at
      // the end of the transfer.
      long saved = GroupOfValues(item.groupValues, group);
      shown.push_back("Save(" + item.address + " " + Utf8(item.type) + " group " + std::to_string(saved) + ")");
    } else if (!item.address.empty() && item.address[0] == 'O') {
      shown.push_back(name);
      if (read) {
        answers.emplace_back(item.name, OptionFor(item.address));
      }
    } else {
      shown.push_back(name);
      if (read) {
        // Plain values are read for the transfer's group argument, not for the group Update
        // selected.
        answers.emplace_back(item.name, ValueFor(name, group, item.type));
      } else {
        auto fields = SplitTabs(item.groupValues);
        std::u16string value;
        // A write takes the field at the group's index, else field 0: values "5\t7\t9" give "7" in
        // group 1 and "5" in group 4, and empty group values store an empty string.
        if (group >= 0 && static_cast<std::size_t>(group) < fields.size()) {
          value = fields[static_cast<std::size_t>(group)];
        } else if (!fields.empty()) {
          value = fields[0];
        }
        values_[{name, group}] = value;
        valuesChanged = true;
      }
    }
  }
  Note(std::string(op) + " group " + std::to_string(group) + ": " + Join(shown));
  // On failure, values changed by earlier items stay in memory unsaved and are dropped by the next
  // Reload, and no answer is made.
  if (FAILED(result.hr)) {
    Note("Failed: " + result.description);
    return result;
  }
  if (valuesChanged && !SaveValues()) {
    Note("Failed: the terminal could not store the values");
    return Fail(HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), "The terminal could not store the values.");
  }
  // Answers are made only for a successful read with an answer pointer; a write never touches
  // answer.
  if (read && answer) {
    hr = NewItemsStorage(answers, answer->Put());
    if (FAILED(hr)) return Fail(hr, "The answer storage cannot be made.");
  }
  return {};
}

}  // namespace tqv::linkhub
