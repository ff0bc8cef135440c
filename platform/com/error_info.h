#pragma once
// Error information: a callee describes a failure (source, description,
// interface, help file and context) for its caller on the same thread; the
// remote call layer carries it back across processes with the reply.
#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"
// ISupportErrorInfo, with its proxy and stub.
#include "platform/com/idl/support_error_info.h"

// {1CF2B120-547D-101B-8E65-08002B2BD119}
inline constexpr IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
// {22F03340-547D-101B-8E65-08002B2BD119}
inline constexpr IID IID_ICreateErrorInfo = {0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

struct IErrorInfo : IUnknown {
  virtual HRESULT GetGUID(GUID* guid) = 0;
  virtual HRESULT GetSource(BSTR* source) = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;
};

struct ICreateErrorInfo : IUnknown {
  virtual HRESULT SetGUID(REFGUID guid) = 0;
  virtual HRESULT SetSource(LPOLESTR source) = 0;
  virtual HRESULT SetDescription(LPOLESTR description) = 0;
  virtual HRESULT SetHelpFile(LPOLESTR helpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD helpContext) = 0;
};

TQV_INTERFACE_TRAITS(IErrorInfo, IUnknown, IID_IErrorInfo);
TQV_INTERFACE_TRAITS(ICreateErrorInfo, IUnknown, IID_ICreateErrorInfo);

// A new, empty error object (one reference for the caller).
HRESULT CreateErrorInfo(ICreateErrorInfo** out);
// Sets (or with null clears) the calling thread's error information.
HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info);
// Takes the calling thread's error information and clears it; S_FALSE and
// null when there is none.
HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** out);

namespace tqv::com {

// The fields of an error object as plain values.
struct ErrorDetails {
  GUID iid{};
  std::u16string source;
  std::u16string description;
  std::u16string helpFile;
  DWORD helpContext = 0;
};

// Sets the thread's error information from the given fields.
HRESULT SetErrorDetails(const ErrorDetails& details);
// Reads the fields of an error object.
ErrorDetails ReadErrorDetails(IErrorInfo* info);
// Takes the thread's error information (clearing it); false when none.
bool TakeErrorDetails(ErrorDetails* details);

// For object methods: sets the error information (source, description,
// interface) and returns hr (DISP_E_EXCEPTION when hr is S_OK).
HRESULT RaiseError(HRESULT hr, std::u16string_view source, std::u16string_view description, REFIID iid = GUID_NULL);
// The same with Windows-1252 texts.
HRESULT RaiseErrorAnsi(HRESULT hr, std::string_view source, std::string_view description, REFIID iid = GUID_NULL);

}  // namespace tqv::com
