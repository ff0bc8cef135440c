#pragma once
// CInstanceData: the record of the open instance. It loads the instance's
// values from its registry key and the module folder from the module's key,
// builds the paths of the instance files and of the module database, and
// writes back at destruction what it loaded or what was changed.
#include <string>

#include "common/Reg.h"
#include "platform/com/bstr.h"

class CDebug;
struct IParamDatabase;

namespace qmd {

class CInstanceData {
 public:
  CInstanceData(const OLECHAR* instanceId, CDebug* log);
  CInstanceData(const CInstanceData&) = delete;
  CInstanceData& operator=(const CInstanceData&) = delete;
  virtual ~CInstanceData();

  BSTR getInstanceID() const;
  BSTR getName() const;
  void setName(const OLECHAR* name);
  BSTR getModule() const;
  BSTR getModuleDir() const;
  // module folder + "\" + module + ".prd".
  BSTR getDatabasePath() const;
  // instance folder + "\" + id + ".plc" (terminal) or ".dat" (tool values).
  BSTR getValueFilePath(bool terminal) const;
  // instance folder + "\" + id + ".opt".
  BSTR getOptionFilePath() const;
  BSTR getLanguage() const;
  void setLanguage(const OLECHAR* language);
  // Twelve fields, each ended by a TAB.
  BSTR getPrintData() const;
  void setPrintData(const OLECHAR* printData);
  BSTR getAmpereLevel() const;
  void setAmpereLevel(const OLECHAR* ampereLevel);
  long getParameterSet() const { return m_parameterSet; }
  void setParameterSet(long set);
  long getCommInitiated() const { return m_commInitiated; }
  // Sets the flag and writes it at once.
  void setCommInitiated();
  // Number of setting groups of the terminal type, or a failure code.
  long getNoOfSets(IParamDatabase* database);

  // The same paths as 8-bit texts.
  std::string DatabasePath() const;
  std::string ValueFilePath(bool terminal) const;
  std::string OptionFilePath() const;

 private:
  void LoadInstanceData();
  // The instance key's "Print" subkey, made when missing; false (logged,
  // with the caller's name) when it cannot be.
  bool OpenPrintKey(CReg& print, const char* caller);
  void LoadPrintData();
  void SaveInstanceData();
  void SavePrintData();

  // Which fields were read from the registry or set since: only these are
  // written back.
  enum Field : unsigned {
    kName = 1, kModule = 2, kInstanceDir = 4, kLanguage = 8, kAmpere = 16, kSet = 32, kPrint = 64,
  };
  // The text values of the instance key, in the order they are read.
  struct TextValue {
    const char* name;
    std::string CInstanceData::*field;
    Field bit;
  };
  static const TextValue kTextValues[5];

  CReg m_key;
  std::string m_keyPath;
  std::string m_instanceId;
  std::string m_name;
  std::string m_module;
  std::string m_moduleDir;
  std::string m_instanceDir;
  std::string m_language;
  std::string m_printData;
  std::string m_ampereLevel;
  long m_parameterSet = -1;
  long m_commInitiated = 0;
  CDebug* m_log = nullptr;
  unsigned m_known = 0;
};

}  // namespace qmd
