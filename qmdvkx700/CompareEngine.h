#pragma once
// CCompareEngine: compares the values last read from the terminal with the
// tool's own values of the active setting group and writes the differences
// as the text stream "cmp" into a compare storage. What it needs to know of
// each parameter comes from the module database, asked with list queries of
// at most 1000 parameter ids.
#include <functional>
#include <string>
#include <vector>

#include "platform/storage/storage_interfaces.h"

class CDebug;
struct IParamDatabase;

namespace qmd {

class CValueFile;

// Whether two value texts count as equal: when both read completely as
// decimal numbers (leading blanks allowed, an empty text is 0) and both
// numbers are finite, by number; otherwise by their upper-case texts in the
// Windows code page.
bool ValueTextsEqual(std::u16string_view a, std::u16string_view b);

class CCompareEngine {
 public:
  // Reports a failure (code, text) the way the owner reports errors and
  // returns the code.
  using Reporter = std::function<HRESULT(HRESULT code, const std::string& text)>;

  static constexpr long kChunkSize = 1000;
  static constexpr HRESULT kCompareFailed = -98996;

  // database and log stay owned by the caller (log may be null).
  CCompareEngine(IParamDatabase* database, CDebug* log, Reporter report);
  ~CCompareEngine();
  CCompareEngine(const CCompareEngine&) = delete;
  CCompareEngine& operator=(const CCompareEngine&) = delete;

  void SetDatabase(IParamDatabase* database) { m_database = database; }

  // Compares every value of terminalRead (a "Contains" stream of ids, one
  // stream per id) with toolValues in setting group activeSet (0-based) and
  // writes the text "cmp" into compare. S_FALSE when it ran to the end, a
  // negative code when a step failed (the stream is then not written).
  HRESULT CompareTerminalValues(IStorage* terminalRead, IStorage* compare, long activeSet, CValueFile& toolValues);

  // Loads the switch value table; 0 or the reported code.
  HRESULT CompareData();
  // The "Contains" list of terminalRead; 0 or E_OUTOFMEMORY.
  static HRESULT GetContainsArray(IStorage* terminalRead, std::vector<std::u16string>& ids);
  // Picks the field of setting group group (1-based) when valueType holds
  // "A" (perGroup 1), else the first field (perGroup 0); trimmed of blanks.
  static void GetGroupValue(std::u16string& value, std::u16string_view valueType, long* perGroup, long group);
  // Replaces switch values by their texts.
  void TranslateSwitchValues(std::u16string_view key, std::u16string& toolValue, std::u16string& terminalValue) const;
  // The node name of a parameter (database kind 7); unchanged when the
  // database has no answer.
  HRESULT GetParentParameter(std::u16string_view id, std::u16string& parent);
  // Puts the names of elementId and every element above it in front of path.
  HRESULT GetParentPath(std::u16string elementId, std::u16string& path);

  // The text of the last compare.
  const std::u16string& LastText() const { return m_text; }
  bool SwitchTableLoaded() const { return m_compareFlag; }

 private:
  struct SwitchValue {
    std::u16string key, value, text;
  };

  IParamDatabase* m_database = nullptr;
  CDebug* m_log = nullptr;
  Reporter m_report;
  bool m_compareFlag = false;
  std::vector<SwitchValue> m_switchValues;
  std::u16string m_text;
};

}  // namespace qmd
