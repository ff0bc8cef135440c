/*
 * Compares a terminal's stored parameter values with the tool's values and writes each differing
 * parameter as a tab-separated line into a "cmp" stream. CompareTerminalValues drives the work: on
 * its first call it loads the switch value table through CompareData, reads the ids from the
 * terminal's "Contains" stream, and queries the database in chunks of kChunkSize ids. For each
 * returned row it picks the active group's tool value with GetGroupValue and compares it with the
 * terminal stream through ValueTextsEqual. For a difference it adds a heading from
 * GetParentParameter and GetParentPath when the parent changes, then the line itself, with switch
 * values translated. Failures go through the Reporter, which returns the code.
 */
#include "qmdvkx700/CompareEngine.h"

#include <cmath>

#include "common/Debug.h"
#include "outside/paramdb/param_database.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "qmdvkx700/DatabaseAnswer.h"
#include "qmdvkx700/StringStream.h"
#include "qmdvkx700/StringTokenList.h"
#include "qmdvkx700/ValueFile.h"

namespace qmd {

namespace {

constexpr char16_t kSeparator = u'\\';
constexpr int kMaxTreeDepth = 1000;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

// The number a whole text reads as: leading blanks allowed, nothing after
// the number, an empty text is 0.
bool ReadsAsNumber(std::u16string_view text, double& number) {
  // Since an empty text counts as 0, an empty or missing terminal stream equals a tool value of
  // "0" or "0.0".
  if (text.empty()) {
    number = 0;
    return true;
  }
  // A trailing blank makes the text non-numeric, so "5 " and "5" fall back to the text comparison
  // and differ.
  if (IsBlank(text.back())) return false;
  std::optional<double> value = tqv::text::ParseDouble(tqv::text::WideToAnsi(text));
  if (!value) return false;
  number = *value;
  return true;
}

// The text of the named stream of a storage; empty when it is missing.
std::u16string ReadNamedStream(IStorage* storage, const char16_t* name) {
  std::u16string text;
  tqv::com::ComPtr<IStream> stream;
  // A missing storage or stream gives "", which ReadsAsNumber then takes as 0.
  if (!storage || FAILED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put())))
    return text;
  if (FAILED(ReadStringStream(stream.Get(), text))) text.clear();
  return text;
}

void Trim(std::u16string& text) {
  // Only spaces are trimmed, because GetGroupValue has already split on tabs; a text made only of
  // spaces becomes empty.
  size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) {
    text.clear();
    return;
  }
  size_t last = text.find_last_not_of(u' ');
  text = text.substr(first, last - first + 1);
}

}  // namespace

bool ValueTextsEqual(std::u16string_view a, std::u16string_view b) {
  double x = 0, y = 0;
  // A number out of range (infinite) says nothing about the value: such
  // texts are compared as texts.
  if (ReadsAsNumber(a, x) && ReadsAsNumber(b, y) && std::isfinite(x) && std::isfinite(y)) return x == y;
  // When either side is not a finite number, the texts are compared without regard to case, e.g.
  // "On" equals "ON"; "1.50" and "1.5" already matched as numbers above.
  return tqv::text::UpperAnsi(tqv::text::WideToAnsi(a)) == tqv::text::UpperAnsi(tqv::text::WideToAnsi(b));
}

CCompareEngine::CCompareEngine(IParamDatabase* database, CDebug* log, Reporter report)
    : m_database(database), m_log(log), m_report(std::move(report)) {}

CCompareEngine::~CCompareEngine() = default;

HRESULT CCompareEngine::GetContainsArray(IStorage* terminalRead, std::vector<std::u16string>& ids) {
  ids.clear();
  // An allocation failure anywhere in reading, splitting or copying becomes E_OUTOFMEMORY, with
  // ids left empty.
  try {
    const std::u16string contains = ReadNamedStream(terminalRead, u"Contains");
    CStringTokenList list;
    list.Split(contains.c_str());
    const long count = list.GetCount();
    ids.reserve(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) ids.push_back(tqv::com::Bstr::Adopt(list.GetItem(i)).Wide());
  } catch (const std::bad_alloc&) {
    ids.clear();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void CCompareEngine::GetGroupValue(std::u16string& value, std::u16string_view valueType, long* perGroup,
                                   long group) {
  std::vector<std::u16string> fields;
  size_t start = 0;
  while (true) {
    // Splits on every tab and keeps empty fields, e.g. "1\t\t3" gives three fields and a text
    // without tabs gives one; fields is therefore never empty, so front and back are always valid.
    size_t tab = value.find(u'\t', start);
    fields.push_back(value.substr(start, tab == std::u16string::npos ? std::u16string::npos : tab - start));
    if (tab == std::u16string::npos) break;
    start = tab + 1;
  }
  // A value type without 'A' holds one value for all groups, so the first field is used and a
  // perGroup of 0 keeps the group number out of the output line.
  if (valueType.find(u'A') == std::u16string_view::npos) {
    if (perGroup) *perGroup = 0;
    value = fields.front();
  } else {
    if (perGroup) *perGroup = 1;
    // A group outside 1 to the field count falls back to the last field, e.g. group 4 of "1\t2\t3"
    // gives "3".
    if (group >= 1 && static_cast<size_t>(group) <= fields.size())
      value = fields[static_cast<size_t>(group) - 1];
    else
      value = fields.back();
  }
  Trim(value);
}

void CCompareEngine::TranslateSwitchValues(std::u16string_view key, std::u16string& toolValue,
                                           std::u16string& terminalValue) const {
  // Only the first run of adjacent entries with this key is searched; the loop below stops at the
  // first entry with a different key.
  size_t i = 0;
  while (i < m_switchValues.size() && m_switchValues[i].key != key) ++i;
  bool toolDone = false, terminalDone = false;
  // Each side takes the text of the first entry whose value equals that side's original value.
  const std::u16string tool = toolValue, terminal = terminalValue;
  for (; i < m_switchValues.size() && m_switchValues[i].key == key; ++i) {
    const SwitchValue& s = m_switchValues[i];
    if (!toolDone && s.value == tool) {
      toolValue = s.text;
      toolDone = true;
    }
    if (!terminalDone && s.value == terminal) {
      terminalValue = s.text;
      terminalDone = true;
    }
    if (toolDone && terminalDone) break;
  }
}

HRESULT CCompareEngine::CompareData() {
  if (!m_database) return m_report(kCompareFailed, "Wrong format on info array for save types.");
  tqv::com::Variant answer;
  // Query kind 18 returns the switch value table; fields 0, 1 and 2 of each row give the key, the
  // value and the display text.
  HRESULT hr = m_database->DbQueryList(18, nullptr, 0, answer.Put());
  if (FAILED(hr) || !IsTextArray(answer, 2)) {
    if (m_log)
      m_log->LogText("FAILED -->\n Method:\tCompareData\n Message:\tWrong format on info array for save types.");
    return m_report(kCompareFailed, "Wrong format on info array for save types.");
  }
  const long rows = ArrayRows(answer.parray);
  for (long r = 0; r < rows; ++r) {
    SwitchValue s;
    ArrayText(answer.parray, 0, r, s.key);
    ArrayText(answer.parray, 1, r, s.value);
    ArrayText(answer.parray, 2, r, s.text);
    m_switchValues.push_back(std::move(s));
  }
  return S_OK;
}

HRESULT CCompareEngine::GetParentParameter(std::u16string_view id, std::u16string& parent) {
  tqv::com::Variant answer;
  tqv::com::Bstr bid{std::u16string(id)};
  HRESULT hr = m_database ? m_database->DbQuery(7, 0, bid.Get(), answer.Put()) : E_POINTER;
  if (FAILED(hr)) return m_report(kCompareFailed, "Unable to query database.");
  if (answer.vt == VT_NULL) {
    if (m_log) m_log->LogText("No return when asking for parent parameter");
    return S_OK;
  }
  std::u16string name;
  if (!IsTextArray(answer, 2) || !ArrayText(answer.parray, 0, 0, name))
    return m_report(kCompareFailed, "Wrong format on info array.");
  parent = name;
  return S_OK;
}

HRESULT CCompareEngine::GetParentPath(std::u16string elementId, std::u16string& path) {
  if (!m_database) return E_POINTER;
  // A tree deeper than any module's is a loop in the database.
  for (int depth = 0; depth <= kMaxTreeDepth; ++depth) {
    tqv::com::Variant answer;
    tqv::com::Bstr bid{elementId};
    HRESULT hr = m_database->DbQuery(8, 0, bid.Get(), answer.Put());
    if (FAILED(hr)) return hr;
    if (answer.vt == VT_NULL) return S_OK;
    std::u16string name, next;
    if (!IsTextArray(answer) || !ArrayText(answer.parray, 0, 0, name) || !ArrayText(answer.parray, 1, 0, next))
      return m_report(kCompareFailed, "Wrong format on info array.");
    // Each step puts the element's name in front, e.g. a path "Gain" with elements Motor and then
    // Drive above it becomes "Drive\Motor\Gain"; the walk ends with S_OK when the database answers
    // null.
    path = name + kSeparator + path;
    elementId = next;
  }
  // Getting here means the chain ran past kMaxTreeDepth + 1 levels without ending.
  return m_report(kCompareFailed, "Wrong format on info array.");
}

HRESULT CCompareEngine::CompareTerminalValues(IStorage* terminalRead, IStorage* compare, long activeSet,
                                              CValueFile& toolValues) {
  m_text.clear();
  // activeSet is 0-based, while GetGroupValue and the printed group number are 1-based.
  const long group = activeSet + 1;
  // m_compareFlag is set before the load, so the table is loaded at most once per engine and a
  // failed load is not tried again on later calls.
  if (!m_compareFlag) {
    m_compareFlag = true;
    if (FAILED(CompareData())) return m_report(kCompareFailed, "Unable to create switch group vector.");
  }
  std::vector<std::u16string> ids;
  if (FAILED(GetContainsArray(terminalRead, ids))) return m_report(kCompareFailed, "Unable to retrieve a parameter list.");

  std::u16string text;
  std::u16string lastParent = u"Name";
  const size_t count = ids.size();
  // 2500 ids, for example, are sent as chunks of 1000, 1000 and 500.
  for (size_t first = 0; first < count; first += kChunkSize) {
    const size_t size = std::min<size_t>(kChunkSize, count - first);
    SAFEARRAY* chunk = tqv::com::MakeBstrVector(ids.data() + first, size);
    if (!chunk) return m_report(kCompareFailed, "Unable to query database.");
    tqv::com::Variant answer;
    HRESULT hr = m_database ? m_database->DbQueryList(21, chunk, static_cast<LONG>(size), answer.Put()) : E_POINTER;
    // The chunk is destroyed right after the query and before any of the early returns.
    SafeArrayDestroy(chunk);
    if (FAILED(hr)) return m_report(kCompareFailed, "Unable to query database.");
    if (answer.vt == VT_NULL || answer.vt == VT_EMPTY) continue;
    if (!IsTextArray(answer, 2)) return m_report(kCompareFailed, "Wrong format on info array for switch group.");
    const long rows = ArrayRows(answer.parray);
    for (long r = 0; r < rows; ++r) {
      std::u16string field[5];
      // Field 0 is the id, 1 starts the output line, a non-empty 2 enables switch translation, 3
      // is the value type for GetGroupValue, and 4 is the element whose path forms the heading.
      for (long f = 0; f < 5; ++f) ArrayText(answer.parray, f, r, field[f]);
      const std::u16string& id = field[0];
      std::u16string terminalValue = ReadNamedStream(terminalRead, id.c_str());
      std::u16string toolValue = tqv::com::Bstr::Adopt(toolValues.GetValue(id.c_str())).Wide();
      long perGroup = 0;
      GetGroupValue(toolValue, field[3], &perGroup, group);
      if (ValueTextsEqual(toolValue, terminalValue)) continue;

      std::u16string parent;
      // A heading is written only when the parent differs from the previous heading's parent;
      // lastParent starts as "Name".
      if (SUCCEEDED(GetParentParameter(id, parent)) && parent != lastParent) {
        std::u16string heading = parent;
        // If the path fails, no heading is written and lastParent stays unchanged, so the next
        // difference tries again.
        if (SUCCEEDED(GetParentPath(field[4], heading))) {
          text += heading + u"\n";
          lastParent = parent;
        }
      }
      // A line is the label, the group number (only for per-group values), the tool value and the
      // terminal value, separated by tabs.
      text += field[1] + u"\t";
      if (perGroup) text += tqv::text::AnsiToWide(std::to_string(group));
      text += u"\t";
      // Translation happens after the comparison, so values are compared in raw form and only
      // shown as switch texts.
      if (!field[2].empty()) TranslateSwitchValues(id, toolValue, terminalValue);
      text += toolValue + u"\t" + terminalValue + u"\n";
    }
  }
  m_text = text;
  HRESULT hr = AddStringStream(compare, u"cmp", text);
  if (FAILED(hr)) m_report(hr, "Failed to create stream.");
  // A failed stream write is reported, but the call still returns S_FALSE, and m_text already
  // holds the text.
  return S_FALSE;
}

}  // namespace qmd
