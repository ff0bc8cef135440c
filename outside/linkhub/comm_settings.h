#pragma once
// The communication settings of each instance, as the manager keeps them:
// the settings storage linkhub/terminals/<id>/comm.stg (a compound file with
// every stream of the storage present), shown for editing in Linkpane's setup
// dialog and replaced whole after OK. Linkpane is created as a local server;
// without it the setup fails with the creation's error and transfers go on
// without its windows.
#include <string>
#include <string_view>

#include "Linkpn/linkpane.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"

namespace tqv::linkhub {

// The storage file of an instance.
std::string CommSettingsFile(std::string_view instanceId);
// Writes the default settings storage when the instance has none.
HRESULT EnsureCommSettings(std::string_view instanceId);
// A text setting of the stored storage (empty when missing).
std::u16string CommSetting(std::string_view instanceId, std::u16string_view name);

// Shows Linkpane's setup dialog on the instance's settings: AccessRight,
// SetData, ShowCommunicationSetupDialog(language); after OK the settings
// come back with GetData and replace the stored storage. *result is the
// dialog's result (1 OK, 2 Cancel, 0 none).
HRESULT ShowCommSetup(std::string_view instanceId, long accessRight, BSTR language, LONG* result);

// Linkpane's object asked for iid (null when Linkpane cannot be created).
template <class I>
com::ComPtr<I> NewLinkpane(REFIID iid) {
  com::ComPtr<I> p;
  if (FAILED(CoCreateInstance(CLSID_CommObj, nullptr, CLSCTX_LOCAL_SERVER, iid, p.PutVoid()))) return {};
  return p;
}

}  // namespace tqv::linkhub
