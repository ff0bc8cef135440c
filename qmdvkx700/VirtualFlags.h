#pragma once
// CVirtualFlags: the option flags of an instance (".opt") and the virtual
// flags computed from them (".op_") in one table, with the tests whether a
// flag is set and whether a condition of the module database holds.
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/com/variant.h"
#include "qmdvkx700/InstanceFile.h"

struct IParamDatabase;

namespace qmd {

class CVirtualFlags : public CInstanceFile {
 public:
  explicit CVirtualFlags(IParamDatabase* database);
  ~CVirtualFlags() override;

  // Decides whether the terminal type uses option flags and loads both
  // files (writing the virtual flag file when it is missing); 0 or a
  // negative code.
  long OpenOptions(const OLECHAR* optionFilePath);
  long IsEnabled() const { return m_enabled; }
  // 1 or 0, or the flag's value as a number.
  long IsFlagSet(const OLECHAR* id);
  // 1 when the condition (null, a flag id or an array of flag ids) holds.
  long EvaluateCondition(VARIANT condition);
  // Computes the virtual flags in the database's order and writes the
  // virtual flag file; 0 or a negative code.
  long WriteVirtualFlags();

  BSTR GetValue(const OLECHAR* id) override;
  void SetValue(const OLECHAR* id, const OLECHAR* value) override;
  long ReadLine(CLineReader& in) override;
  // Every option flag in id order; virtual flags are never written.
  long WriteLines(std::string& out) override;
  long Clear() override;

  const std::string& GetVirtualFlagPath() const { return m_virtualPath; }
  long GetOptionCount() const { return m_optionCount; }

 private:
  long IsFlagSet(std::string_view id);
  long LoadVirtualFlags();

  IParamDatabase* m_database = nullptr;
  std::string m_virtualPath;
  long m_enabled = 0;
  std::map<long, std::pair<std::string, std::string>> m_flags;
  long m_optionCount = 0;
  // Ids that came from the virtual flag file or were computed.
  std::set<long> m_virtualIds;
  bool m_readingVirtual = false;
};

// Reads a file whole and converts it from the Windows code page; false with
// GetLastError set when it cannot be read.
bool ReadFileToString(std::string_view path, std::u16string& text);

}  // namespace qmd
