#pragma once
// Small settings storages for tests: streams given as texts (nullopt: an
// absent record), made on global memory, and read back record by record
// with their exact bytes.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Linkpn/SettingsStorage.h"
#include "platform/com/com_ptr.h"
#include "platform/com/data_object.h"
#include "platform/storage/storage_interfaces.h"
#include "platform/storage/string_stream.h"
#include "platform/testing/memory_storage.h"

namespace linkpane::testing {

using Streams = std::map<std::u16string, Text>;

// The record bytes of a text: count, UTF-16LE, terminator.
inline std::string RecordBytes(const Text& text) {
  return tqv::storage::EncodeStringStream(text ? std::optional<std::u16string_view>(*text) : std::nullopt);
}

// A storage on global memory holding one stream per entry (raw bytes).
inline tqv::com::ComPtr<IStorage> MakeRawStorage(const std::map<std::u16string, std::string>& streams) {
  tqv::com::ComPtr<IStorage> storage = tqv::testing::MemoryStorage();
  for (const auto& [name, data] : streams) {
    tqv::com::ComPtr<IStream> s;
    storage->CreateStream(name.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.Put());
    ULONG written = 0;
    if (!data.empty()) s->Write(data.data(), ULONG(data.size()), &written);
  }
  return storage;
}

inline tqv::com::ComPtr<IStorage> MakeStorage(const Streams& streams) {
  std::map<std::u16string, std::string> raw;
  for (const auto& [name, text] : streams) raw[name] = RecordBytes(text);
  return MakeRawStorage(raw);
}

// Every stream of a full settings storage, with the values given replacing
// the defaults (and entries mapped to "drop" left out).
inline Streams FullStreams(const Streams& changes = {}) {
  Streams s = {{u"SupportedProtocols", u"QRB;LON"},
               {u"QRBConnections", u"Direct;Trimora;TQV710;Modem"},
               {u"LONConnections", u"Direct;Trimora;TQV710;LONMark"},
               {u"SelectedProtocol", u"QRB"},
               {u"SelectedConnection", u"Direct"},
               {u"NodeNumber", u"1"},
               {u"ModemNodeNumber", u"1"},
               {u"ApplicationNumber", u"1"},
               {u"TelephoneNumber", u""},
               {u"COMPort", u"COM1"},
               {u"ModemCOMPort", u"COM1"},
               {u"FlowControl", u"RTS-IDLE"},
               {u"ModemFlowControl", u"RTS-IDLE"},
               {u"StopBits", u"1"},
               {u"ModemStopBits", u"1"},
               {u"Developer", u"No"},
               {u"BaudRate", u"9600"},
               {u"ModemBaudRate", u"9600"},
               {u"DataBits", u"7"},
               {u"ModemDataBits", u"7"},
               {u"Parity", u"EVEN"},
               {u"ModemParity", u"EVEN"},
               {u"UnlockTerminal", std::nullopt}};
  for (const auto& [name, text] : changes) {
    if (text && *text == u"drop")
      s.erase(name);
    else
      s[name] = text;
  }
  return s;
}

// The raw bytes of a stream, or "<missing>".
inline std::string StreamBytes(IStorage* storage, const std::u16string& name) {
  tqv::com::ComPtr<IStream> s;
  if (FAILED(storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.Put())))
    return "<missing>";
  std::string bytes;
  char buffer[4096];
  ULONG got = 0;
  while (SUCCEEDED(s->Read(buffer, sizeof buffer, &got)) && got > 0) bytes.append(buffer, got);
  return bytes;
}

inline HRESULT Hand(IDataObject* data, IStorage* storage, DWORD tymed = TYMED_ISTORAGE, LONG lindex = -1,
                    CLIPFORMAT format = 1) {
  FORMATETC f{format, nullptr, DVASPECT_CONTENT, lindex, tymed};
  STGMEDIUM medium;
  medium.tymed = TYMED_ISTORAGE;
  medium.pstg = storage;
  medium.pUnkForRelease = nullptr;
  return data->SetData(&f, &medium, FALSE);
}

inline HRESULT Take(IDataObject* data, tqv::com::ComPtr<IStorage>& out, DWORD tymed = TYMED_ISTORAGE,
                    LONG lindex = -1, CLIPFORMAT format = 1) {
  FORMATETC f{format, nullptr, DVASPECT_CONTENT, lindex, tymed};
  STGMEDIUM medium{};
  HRESULT hr = data->GetData(&f, &medium);
  if (SUCCEEDED(hr)) out = tqv::com::ComPtr<IStorage>::Adopt(medium.pstg);
  return hr;
}

}  // namespace linkpane::testing
