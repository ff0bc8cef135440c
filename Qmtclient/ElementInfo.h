#pragma once
// CElementInfo: what the client knows of the tree element shown at the
// moment. The main dialog owns one for its whole life; the view control's
// node events and the parameter drawing fill it. Text gets return a new
// copy; text sets store a copy.
#include <string>
#include <string_view>

#include "platform/com/bstr.h"

namespace qmt {

class CElementInfo {
 public:
  virtual ~CElementInfo() = default;

  // The key of the tree node, or the instance identifier for the root.
  tqv::com::Bstr GetElementID() const { return tqv::com::Bstr(m_id); }
  void SetElementID(std::u16string_view v) { m_id = v; }
  // Set with the path (the part after its last backslash) or directly.
  tqv::com::Bstr GetElementName() const { return tqv::com::Bstr(m_name); }
  void SetElementName(std::u16string_view v) { m_name = v; }
  // The node's path as the view control gives it, parts separated by
  // backslashes. Setting it also sets the name: the path in the 8-bit
  // Windows code page, after its last backslash (the whole path without one).
  tqv::com::Bstr GetElementPath() const { return tqv::com::Bstr(m_path); }
  void SetElementPath(std::u16string_view v);
  // Non-zero: requests for the element carry the current setting group.
  int GetSettingGroupFlag() const { return m_settingGroupFlag; }
  void SetSettingGroupFlag(int v) { m_settingGroupFlag = v; }

  const std::u16string& ElementID() const { return m_id; }

 private:
  std::u16string m_id;
  std::u16string m_name;
  std::u16string m_path;
  int m_settingGroupFlag = 0;
};

}  // namespace qmt
