#pragma once
// CInstanceInfo: what the client knows of the open terminal instance. The
// main dialog owns one for its whole life; GetInstanceInfo fills it from the
// module's instance information (line n of that text is field n), the open
// calls set the external path and the access level. Text gets return a new
// copy; text sets store a copy. After construction the numbers are 0 and the
// texts empty.
#include <string>
#include <string_view>

#include "platform/com/bstr.h"

namespace qmt {

class CInstanceInfo {
 public:
  virtual ~CInstanceInfo() = default;

  // Field 6: 1 when the terminal has option flags.
  int GetOptionFlag() const { return m_optionFlag; }
  void SetOptionFlag(int v) { m_optionFlag = v; }
  // The access level given to IQmtRun Open (read again only by the zone plotter hand-over).
  int GetAccessLevel() const { return m_accessLevel; }
  void SetAccessLevel(int v) { m_accessLevel = v; }
  // Field 5 (the module sends 255): the amount of a print selection.
  int GetPrintDepth() const { return m_printDepth; }
  void SetPrintDepth(int v) { m_printDepth = v; }
  // Field 4.
  int GetNumberOfSettingGroups() const { return m_settingGroups; }
  void SetNumberOfSettingGroups(int v) { m_settingGroups = v; }
  // Field 3: the setting group shown, 0-based.
  int GetCurrentSettingGroup() const { return m_currentGroup; }
  void SetCurrentSettingGroup(int v) { m_currentGroup = v; }

  // Field 7: the print header text (twelve TAB-ended fields).
  tqv::com::Bstr GetPrintInfo() const { return tqv::com::Bstr(m_printInfo); }
  void SetPrintInfo(std::u16string_view v) { m_printInfo = v; }
  // The caller's path of the terminal, parts separated by "/".
  tqv::com::Bstr GetExternalPath() const { return tqv::com::Bstr(m_externalPath); }
  void SetExternalPath(std::u16string_view v) { m_externalPath = v; }
  // Field 2: the instance's language code.
  tqv::com::Bstr GetLanguage() const { return tqv::com::Bstr(m_language); }
  void SetLanguage(std::u16string_view v) { m_language = v; }
  // Field 1: the module name.
  tqv::com::Bstr GetModule() const { return tqv::com::Bstr(m_module); }
  void SetModule(std::u16string_view v) { m_module = v; }
  // Field 0, or the terminal name of the external path (GetInstanceInfo).
  tqv::com::Bstr GetInstanceName() const { return tqv::com::Bstr(m_instanceName); }
  void SetInstanceName(std::u16string_view v) { m_instanceName = v; }
  tqv::com::Bstr GetInstanceID() const { return tqv::com::Bstr(m_instanceId); }
  void SetInstanceID(std::u16string_view v) { m_instanceId = v; }
  // Field 8: "1" or "5", "0" when not applicable.
  tqv::com::Bstr GetAmpereLevel() const { return tqv::com::Bstr(m_ampereLevel); }
  void SetAmpereLevel(std::u16string_view v) { m_ampereLevel = v; }

  // The texts without a copy, for reading in place.
  const std::u16string& InstanceID() const { return m_instanceId; }
  const std::u16string& InstanceName() const { return m_instanceName; }
  const std::u16string& ExternalPath() const { return m_externalPath; }

 private:
  int m_optionFlag = 0;
  int m_accessLevel = 0;
  int m_printDepth = 0;
  int m_settingGroups = 0;
  int m_currentGroup = 0;
  std::u16string m_printInfo;
  std::u16string m_externalPath;
  std::u16string m_language;
  std::u16string m_module;
  std::u16string m_instanceName;
  std::u16string m_instanceId;
  std::u16string m_ampereLevel;
};

}  // namespace qmt
