/*
 * Keeps an in-memory table from parameter key to a TAB-separated line of setting-group fields.
 * ReadLine fills the table one file line at a time, and WriteLines writes it back as
 * "key\tvalues\r\n" in ascending key order. GetValue returns a key's whole line, and SetValue
 * replaces one field of it. m_currentSet is shared state: it is the group SetValue uses when the
 * id names none, and the source that CopyParameterSet copies into another group for every key
 * before saving. The key-zero notifier is one process-wide pointer.
 */
#include "qmdvkx700/ValueFile.h"

#include <atomic>
#include <vector>

#include "platform/com/dispatch_client.h"
#include "platform/text/codepage.h"
#include "platform/text/fields.h"
#include "platform/ui/ui.h"
#include "qmdvkx700/AnsiText.h"

namespace qmd {

namespace {

// A message box with the text, an empty caption and an OK button.
void ShowKeyZeroBox(const char* text) { MessageBoxA(nullptr, text, "", MB_OK); }

// Atomic, so a test can swap the notifier while ReadLine loads it on another thread.
std::atomic<void (*)(const char*)> g_keyZeroNotifier{&ShowKeyZeroBox};

// Example: {"a", "", "b"} gives "a\t\tb"; an empty vector gives "".
std::string JoinFields(const std::vector<std::string>& fields) {
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) text.push_back('\t');
    text += fields[i];
  }
  return text;
}

// The arguments stay owned by the caller.
void CallProgress(IDispatch* progress, std::u16string_view name, std::vector<VARIANT> args = {}) {
  // With a null progress object every call is skipped, so callers need not check it.
  if (progress) tqv::com::InvokeByName(progress, name, DISPATCH_METHOD, std::move(args));
}

}  // namespace

CValueFile::CValueFile() = default;
CValueFile::~CValueFile() = default;

void CValueFile::SetKeyZeroNotifier(void (*notify)(const char* text)) {
  g_keyZeroNotifier = notify ? notify : &ShowKeyZeroBox;
}

BSTR CValueFile::GetValue(const OLECHAR* id) {
  // Returns the key's whole field line, not a single group.
  auto it = m_values.find(LeadingNumber(id));
  // A missing key gives an allocated empty BSTR rather than null.
  if (it == m_values.end()) return SysAllocString(u"");
  return tqv::com::Bstr::FromAnsi(it->second).Detach();
}

void CValueFile::SetValue(const OLECHAR* id, const OLECHAR* value) {
  std::string key = Ansi(id);
  long group = m_currentSet;
  // An id such as "120-2" splits into key "120" and group 2.
  size_t dash = key.find('-');
  if (dash != std::string::npos) {
    group = LeadingNumber(std::string_view(key).substr(dash + 1));
    key.resize(dash);
  }
  // A negative group, given in the id or as the current set, leaves the table unchanged.
  if (group < 0) return;
  long number = LeadingNumber(key);
  auto it = m_values.find(number);
  // "\t\t\t" holds four empty fields.
  if (it == m_values.end()) it = m_values.emplace(number, "\t\t\t").first;
  std::vector<std::string> fields = tqv::text::SplitAt(std::string_view(it->second), '\t');
  // A line of 4 fields written at group 5 grows to 6 fields, and the new fields are empty.
  if (static_cast<size_t>(group) >= fields.size()) fields.resize(static_cast<size_t>(group) + 1);
  fields[static_cast<size_t>(group)] = Ansi(value);
  it->second = JoinFields(fields);
}

long CValueFile::ReadLine(CLineReader& in) {
  std::string keyField = in.ReadField('\t');
  std::string values = in.ReadLine();
  long key = LeadingNumber(keyField);
  // A key of 0 is reported but still stored.
  if (key == 0) {
    if (auto notify = g_keyZeroNotifier.load()) notify("lKey = 0");
  }
  // std::map::emplace leaves an existing key unchanged, so the first line read for a key wins.
  m_values.emplace(key, values);
  return 0;
}

long CValueFile::WriteLines(std::string& out) {
  // std::map iteration gives ascending key order.
  for (const auto& [key, values] : m_values) {
    out += std::to_string(key);
    out.push_back('\t');
    out += values;
    out += "\r\n";
  }
  return 0;
}

long CValueFile::Clear() {
  m_values.clear();
  return 0;
}

long CValueFile::CopyParameterSet(long destination) {
  IDispatch* progress = nullptr;
  // When no progress object can be made, the copy still runs without progress display.
  if (SUCCEEDED(CreateProgress(&progress))) {
    std::u16string caption;
    // Falls back to the English caption when the language text 1008 is not found.
    if (!GetLanguageText(1008, caption)) caption = u"Copying parameters...";
    tqv::com::Variant text = tqv::com::Variant::Str(caption);
    CallProgress(progress, u"ShowProgress", {text});
    tqv::com::Variant steps = tqv::com::Variant::I4(static_cast<LONG>(m_values.size()));
    CallProgress(progress, u"SetProgressRange", {steps});
  }
  for (auto& [key, values] : m_values) {
    std::vector<std::string> fields = tqv::text::SplitFields(values, '\t');
    // A key whose line lacks either the source field or the destination field is left unchanged.
    if (destination >= 0 && m_currentSet >= 0 && static_cast<size_t>(destination) < fields.size() &&
        static_cast<size_t>(m_currentSet) < fields.size()) {
      fields[static_cast<size_t>(destination)] = fields[static_cast<size_t>(m_currentSet)];
      values = JoinFields(fields);
    }
    CallProgress(progress, u"StepProgress");
  }
  CallProgress(progress, u"EndProgress");
  // The save result is returned, after progress has ended and before the progress object is
  // released.
  long res = Save();
  if (progress) progress->Release();
  return res;
}

}  // namespace qmd
