#pragma once
// CCommandBase: what every verb of Kelcom needs about its unit. A verb
// command is made on the heap for one run: its constructor prepares it (the
// unit's files, the Krt settings, the project object key and the instance id
// under which Linkhub knows the unit, registering the unit with the registry
// and Linkhub the first time), Run carries the verb out, destruction releases
// everything. Every failure shows its box at once and sets the error flag,
// which the dispatcher reads after construction and after Run.
//
// The project object key (HKLM\...\Krt\Projects\, the project folder with
// "/" for "\", a backslash and the object id) holds the instance id in the
// value named by the object id, ObjectName "nn", ObjectType (the module
// name) and Download.
#include <string>
#include <vector>

#include "kelcom/ProjectFiles.h"
#include "outside/linkhub/linkhub.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/data_object.h"
#include "platform/session/handles.h"

namespace kelcom {

// The command line: argument 0 the program, 1 the unit path, 2 the verb, ...
using Arguments = std::vector<std::string>;

// The project object of a unit path, as project.tre names it.
struct ProjectObject {
  UnitPath path;
  std::string projectTre;  // project folder + "\project.tre"
  std::string objectId;
  std::string key;         // the project object key
};
// Finds the object in project.tre. Shows "Unable to open project.tre file" or
// "Unable to find project instance in project.tre file" (caption "ERROR in
// Kelcom (common)") and returns false when it cannot; an id that cannot be a
// key name counts as not found.
bool LookupProjectObject(const std::string& unitPath, ProjectObject* out);

// What a full preparation learnt about a unit (the instance id and the Krt
// settings), handed to later commands of the same run that only read the
// unit's choices (the monitoring cycles).
struct PreparedUnit {
  std::string instanceId;
  bool debug = false;
  std::string remote;
  std::string language = "en";
  DWORD commReadyTimeoutMs = 0;
};

class CCommandBase {
 public:
  CCommandBase(const CCommandBase&) = delete;
  CCommandBase& operator=(const CCommandBase&) = delete;

  bool HasError() const { return m_error; }
  void SetError() { m_error = true; }
  const std::string& Title() const { return m_title; }
  bool Debug() const { return m_debug; }
  DWORD CommReadyTimeoutMs() const { return m_commReadyTimeoutMs; }
  const tqv::com::Bstr& InstanceId() const { return m_instanceId; }
  ILinkhub* Linkhub() const { return m_linkhub.Get(); }
  IDataObject* DataObject() const { return m_dataObject.Get(); }
  const std::string& UnitFolder() const { return m_unitPath; }
  const std::string& ModuleName() const { return m_moduleName; }
  const std::string& ProjectKey() const { return m_projectKey; }
  const std::string& LstPath() const { return m_lstPath; }
  const UnitChoices& Choices() const { return m_choices; }

  // The project lookup: keeps the project folder, the path of project.tre,
  // the object name and id, and sets key.
  bool LookupProjectKey(std::string* key);
  // Reads choices.dsc, the KRT731 and modules directories and sets the LST path.
  void ReadUnitChoices();
  // The whole preparation of a command (see above).
  void PrepareInstance();
  // The preparation's outcome, and taking one over (with ReadUnitChoices).
  PreparedUnit Prepared() const;
  void AdoptPrepared(const PreparedUnit& unit);
  // Creates and sets up the Linkhub object for a transfer; on failure the
  // message says why (with the result when debugging) and the error flag is set.
  bool ConnectLinkhub(std::string* message);
  // The entries of the LST file (its lines that are not empty); shows the
  // box with the text (caption: the title) and sets the error flag when the
  // file cannot be opened.
  bool ReadListFile(const char* failureText, std::vector<std::string>* entries);
  // The first line of the module's ldtrm1.lst is "MORIN".
  bool IsMorinUnit();

  // The function name of the first (or last) record of choices.dsc with the
  // type; empty when none.
  std::string FunctionNameOf(const std::string& type, bool last = false) const;
  // A file of the module folder (modules directory\module\name); false when
  // the module name cannot be part of a path.
  bool ModuleFilePath(const std::string& fileName, std::string* path) const;
  // The command file of a function type (module folder + type + ".cnf").
  bool CommandFilePath(const std::string& type, std::string* path) const;
  // unit path\function\fileName; false when the function name cannot be part of a path.
  bool FunctionFilePath(const std::string& function, const char* fileName, std::string* path) const;

 protected:
  // Initialises COM for the thread when asked (and uninitialises it on destruction).
  CCommandBase(const Arguments& args, bool initializeCom);
  ~CCommandBase();

  void SetComInitialized(bool on) { m_comInitialized = on; }
  bool ComInitialized() const { return m_comInitialized; }

  bool m_error = false;
  std::string m_title;

 private:
  // Creates the Linkhub object (locally or on the Remote computer).
  HRESULT CreateLinkhub(tqv::com::ComPtr<ILinkhub>* out);
  // Registers the unit with the registry and Linkhub (the key does not exist yet).
  bool RegisterInstance();
  void Fail(const std::string& text);

  bool m_comInitialized = false;
  bool m_useLst2 = false;  // ldtrm2.lst (else ldtrm1.lst)
  std::string m_remote;
  std::string m_language = "en";
  std::string m_objectName;
  tqv::com::Bstr m_languageCode;
  bool m_debug = false;
  DWORD m_commReadyTimeoutMs = 0;
  std::string m_unitPath;
  std::string m_krt731Dir;
  std::string m_modulesDir;
  std::string m_moduleName;
  std::string m_projectKey;
  std::string m_objectId;
  tqv::com::Bstr m_instanceId;
  UnitChoices m_choices;
  std::string m_lstPath;
  std::string m_projectFolder;
  std::string m_projectTre;
  tqv::com::ComPtr<ILinkhub> m_linkhub;
  tqv::com::ComPtr<IDataObject> m_dataObject;
};

}  // namespace kelcom
