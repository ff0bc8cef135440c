#pragma once
// CQmdVkx700ConfigObj: the bookkeeping of the module's terminal instances.
// It registers an instance in the shared registry tree and makes its folder
// from the module's templates, renames, checks and deletes instances, and
// packs instances into compressed files and unpacks them. The module object
// holds it as an aggregated inner object.
#include <string>
#include <utility>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "qmdvkx700config/qmdvkx700config.h"

struct IParamDatabase;

namespace qmd {

class CVirtualFlags;

// Own conditions of the class, in the form of the module's failure codes.
inline constexpr HRESULT kNotRegistered = -99000;
inline constexpr HRESULT kPathEmpty = -98999;
inline constexpr HRESULT kWrongTermType = -98997;
inline constexpr HRESULT kWrongArrayForm = -98996;
inline constexpr HRESULT kNoFlagInformation = -98994;

class CQmdVkx700ConfigObj : public tqv::com::Object<tqv::com::DispatchImpl<IQmdConfig>, ISupportErrorInfo> {
 public:
  CQmdVkx700ConfigObj();
  ~CQmdVkx700ConfigObj() override;

  // IQmdConfig
  HRESULT CreateInstance(BSTR pwcsInstID, BSTR pwcsName, BSTR pwcsModule, BSTR pwcsLan) override;
  HRESULT DeleteInstance(BSTR pwcsInstID) override;
  HRESULT CheckInstanceExistence(BSTR pwcsInstID, LONG* bRes) override;
  HRESULT WriteInstance(BSTR pwcsInstID) override;
  HRESULT ReadInstance(BSTR pwcsInstID) override;
  HRESULT put_CallerAddress(BSTR newVal) override;
  HRESULT ChangeName(BSTR pwcsInstID, BSTR pwcsName) override;
  HRESULT SetupCommunication(BSTR pwcsInstID) override;
  HRESULT put_ReadWriteDir(BSTR newVal) override;
  HRESULT put_WriteFileFlag(LONG newVal) override;

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

  static constexpr const char* kProgId = "QmdVkx700Config.QmdVkx700ConfigObj.1";

 protected:
  HRESULT FinalConstruct() override;
  void FinalRelease() override;

 private:
  // Error information of this class with text, returned as hr.
  HRESULT Error(HRESULT hr, const std::string& text, bool namesInterface = false);
  // Takes the instance id argument and checks that it may name a folder and a key.
  HRESULT TakeInstanceId(BSTR id, const char* method);
  // Takes the instance name argument and checks that it is one line.
  HRESULT TakeName(BSTR name, const char* method);

  // The instance registry.
  bool IsRegistered();
  std::string ReadInstanceValue(const char* name);
  HRESULT RegisterInstance();
  HRESULT UnregisterInstance();
  HRESULT ChangeRegister();

  // The instance folder and the module database.
  HRESULT GetPaths();
  HRESULT CreateInstanceDirectory();
  HRESULT DeleteInstanceDirectory();
  HRESULT GetTermType();
  HRESULT GetInstanceOfDataBase();

  // The communication manager, made for one call.
  HRESULT AddToCommunicationManager(const std::string& vectorFlag);
  HRESULT RemoveFromCommunicationManager();

  // Compressed instances and the comparison file (CompressedInstance.cpp).
  HRESULT TakeReadWriteFolder(const char* method, std::string& folder);
  HRESULT GetInstanceBase(const char* method, std::string& base);
  // What a compress or decompress starts with: the instance id taken, the
  // read/write folder and the instance's base folder.
  HRESULT TakeCompressJob(BSTR id, const char* method, std::string& folder, std::string& base);
  HRESULT GetModuleAndTermVer(std::string& module, std::string& version);
  HRESULT RemoveCompressedFile(const std::string& path);
  HRESULT CreateStorageAndStreams(const std::string& instanceBase, const std::string& zptBase);
  HRESULT CreatePlcStream(const std::string& instanceBase, const std::string& zptBase);
  HRESULT CreateStorageAndStreamsComp(const std::string& instanceBase, const std::string& zptBase);
  HRESULT CompareInstanceFiles(const std::string& dat, const std::string& plc, const std::string& optionFile,
                               std::string& comparison);
  HRESULT CompareParameter(const std::string& datLine, const std::string& plcLine, std::string& comparison);
  HRESULT GetFlagIdInfo();
  HRESULT GetSwitchGroupInfo(const std::string& switchGroupId);
  HRESULT ReadStreams2File(const std::string& instanceBase, const std::string& zptPath);
  // Yes/No question with the server's texts (built-in ones without them).
  bool Ask(long textNumber, long captionNumber, const char* text, const char* caption);

  IParamDatabase* m_database = nullptr;
  std::string m_instanceId;
  std::string m_toolDir;
  std::string m_moduleDir;
  std::string m_module;
  std::string m_name;
  std::string m_language;
  std::string m_termType;
  std::string m_termVersion;
  std::string m_vectorSupport;
  std::string m_ampereLevel;
  tqv::com::Bstr m_callerAddress;
  tqv::com::Bstr m_readWriteDir;
  long m_writeFileFlag = 0;
  CVirtualFlags* m_flagSet = nullptr;
  std::vector<std::pair<std::string, std::string>> m_switchGroups;
  std::vector<std::pair<std::string, std::string>> m_flagIds;
  IDispatch* m_languageServer = nullptr;
};

}  // namespace qmd
