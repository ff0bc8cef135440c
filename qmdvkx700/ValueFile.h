#pragma once
// CValueFile: the tool values (".dat") or terminal values (".plc") of an
// instance: one line per parameter key, its setting-group values separated
// by TAB.
#include <map>
#include <string>

#include "qmdvkx700/InstanceFile.h"

namespace qmd {

class CValueFile : public CInstanceFile {
 public:
  CValueFile();
  ~CValueFile() override;

  // The whole values text of key = the id's leading number; empty when absent.
  BSTR GetValue(const OLECHAR* id) override;
  // Replaces one setting group's field: "key-group" names the group, a plain
  // key the current one. A missing key is added with four empty fields; a
  // line with fewer fields than the group needs is filled up with empty ones.
  void SetValue(const OLECHAR* id, const OLECHAR* value) override;
  long ReadLine(CLineReader& in) override;
  long WriteLines(std::string& out) override;
  long Clear() override;

  void SetParameterSet(long set) { m_currentSet = set; }
  long GetParameterSet() const { return m_currentSet; }
  // Copies the current setting group into destination for every key, then saves.
  long CopyParameterSet(long destination);

  // Values text (Windows code page) of a key, for readers of the table.
  const std::map<long, std::string>& Values() const { return m_values; }

  // Shows "lKey = 0" for a line without a key (the line is still stored);
  // a message box by default, another notifier for tests (null: the box).
  static void SetKeyZeroNotifier(void (*notify)(const char* text));

 private:
  std::map<long, std::string> m_values;
  long m_currentSet = 0;
};

}  // namespace qmd
