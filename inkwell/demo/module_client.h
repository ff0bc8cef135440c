#pragma once
// The parameter module as the parameter tool client uses it around
// printing: the module server QmdVkx700 as a local server, one instance
// opened, its print header information stored and read, and the parameter
// storage tree of the whole terminal fetched with the PrintInfo stream
// added, as the client hands it to the print server. For the print
// server's demo and tests, which play the client.
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/storage/storage_interfaces.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"

namespace inkwell::demo {

class ModuleClient {
 public:
  // Creates the module object (a started QmdVkx700) and opens the instance,
  // creating it first (module VKx700) when it does not exist.
  HRESULT Open(const std::string& instanceId, const std::string& instanceName);
  void Close();

  // The twelve print header values (selection type 1024 handed in).
  HRESULT StorePrintInfo(const std::u16string& printInfo);
  // A storage holding a PrintInfo stream, as the print server's GetData
  // hands it out, stored with selection type 1024.
  HRESULT StorePrintInfoStorage(IStorage* storage);
  // The print header values of the instance information (selection type 1).
  HRESULT ReadPrintInfo(std::u16string& printInfo);
  // The parameters of the whole terminal (selection type 6, the instance
  // id, every level) with the PrintInfo stream added.
  HRESULT FetchPrintTree(tqv::com::ComPtr<IStorage>& tree);

 private:
  HRESULT Fetch(DWORD type, const std::string& id, long amount, tqv::com::ComPtr<IStorage>& out);
  HRESULT Hand(DWORD type, IStorage* storage);

  tqv::com::ComPtr<IQmdRun> m_run;
  std::string m_id;
};

}  // namespace inkwell::demo
