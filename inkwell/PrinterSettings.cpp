/*
 * Reads and writes the print settings through CReg, opening one key for each operation. Every
 * nonzero registry result goes through Fail and ends the operation; values written before it stay
 * written. Device modes are stored field by field through kDevModeFields. SaveDevMode writes each
 * entry, numbers as DWORDs and names as strings. LoadDevMode sets the same offsets back into a
 * zeroed structure. LoadPrintSettings checks for first use before it reads any choices.
 */
#include "inkwell/PrinterSettings.h"

#include <cstddef>
#include <cstring>

#include "common/Reg.h"
#include "inkwell/PrintErrors.h"
#include "platform/base/win_errors.h"

namespace inkwell {
namespace {

// Turns a nonzero registry result into the operation's HRESULT through SystemError and
// ReportError, with the given text.
HRESULT Fail(LONG code, const char* text) { return ReportError(SystemError(static_cast<DWORD>(code)), text); }

// Set1..Set4 hold setGroups[0..3] in that order; HoldsNoSettingGroup checks the same names to
// detect first use.
constexpr const char* kGroupNames[4] = {"Set1", "Set2", "Set3", "Set4"};

// The device mode's numeric fields in the store's order: value name, byte
// offset and width. dmPosition.x and .y are the union's two words over the
// four paper fields before them, so writing and reading them gives the
// same bytes back.
struct DevModeField {
  // Null marks the entry where the form name is written as a string instead of a number.
  const char* name;
  // Byte offset from the start of DEVMODEA.
  size_t offset;
  // FieldValue and SetField treat 2 as a WORD and any other width as a DWORD.
  size_t width;
};
// The table's order is the order of the writes. Offsets 44 to 58 are literals because those fields
// share the union with dmPosition.
const DevModeField kDevModeFields[] = {
    {"dmSpecVersion", offsetof(DEVMODEA, dmSpecVersion), 2},
    {"dmDriverVersion", offsetof(DEVMODEA, dmDriverVersion), 2},
    {"dmSize", offsetof(DEVMODEA, dmSize), 2},
    {"dmDriverExtra", offsetof(DEVMODEA, dmDriverExtra), 2},
    {"dmFields", offsetof(DEVMODEA, dmFields), 4},
    {"dmOrientation", 44, 2},
    {"dmPaperSize", 46, 2},
    {"dmPaperLength", 48, 2},
    {"dmPaperWidth", 50, 2},
    {"dmPosition.x", 44, 4},
    {"dmPosition.y", 48, 4},
    {"dmScale", 52, 2},
    {"dmCopies", 54, 2},
    {"dmDefaultSource", 56, 2},
    {"dmPrintQuality", 58, 2},
    {"dmColor", offsetof(DEVMODEA, dmColor), 2},
    {"dmDuplex", offsetof(DEVMODEA, dmDuplex), 2},
    {"dmYResolution", offsetof(DEVMODEA, dmYResolution), 2},
    {"dmTTOption", offsetof(DEVMODEA, dmTTOption), 2},
    {"dmCollate", offsetof(DEVMODEA, dmCollate), 2},
    {nullptr, offsetof(DEVMODEA, dmFormName), 0},  // the form name is written here
    {"dmLogPixels", offsetof(DEVMODEA, dmLogPixels), 2},
    {"dmBitsPerPel", offsetof(DEVMODEA, dmBitsPerPel), 4},
    {"dmPelsHeight", offsetof(DEVMODEA, dmPelsHeight), 4},
    {"dmPelsWidth", offsetof(DEVMODEA, dmPelsWidth), 4},
    {"dmDisplayFlags", offsetof(DEVMODEA, dmDisplayFlags), 4},
    {"dmDisplayFrequency", offsetof(DEVMODEA, dmDisplayFrequency), 4},
    {"dmICMMethod", offsetof(DEVMODEA, dmICMMethod), 4},
    {"dmICMIntent", offsetof(DEVMODEA, dmICMIntent), 4},
    {"dmMediaType", offsetof(DEVMODEA, dmMediaType), 4},
    {"dmDitherType", offsetof(DEVMODEA, dmDitherType), 4},
    {"dmReserved1", offsetof(DEVMODEA, dmReserved1), 4},
    {"dmReserved2", offsetof(DEVMODEA, dmReserved2), 4},
};
// If the union sits elsewhere, the build fails instead of the literal offsets touching other
// bytes.
static_assert(offsetof(DEVMODEA, dmPosition) == 44 && offsetof(DEVMODEA, dmPrintQuality) == 58,
              "the union of the device mode");

DWORD FieldValue(const DEVMODEA& mode, const DevModeField& f) {
  // Copying through memcpy reads a WORD or DWORD at an offset that may not suit its type.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&mode) + f.offset;
  if (f.width == 2) {
    WORD w;
    std::memcpy(&w, bytes, 2);
    return w;  // zero-extended: -4 is stored as 65532
  }
  DWORD d;
  std::memcpy(&d, bytes, 4);
  return d;
}

void SetField(DEVMODEA& mode, const DevModeField& f, DWORD value) {
  auto* bytes = reinterpret_cast<unsigned char*>(&mode) + f.offset;
  if (f.width == 2) {
    // Only the low 16 bits are written for a 2-byte field, so a stored 65532 comes back as the
    // WORD 65532, which reads as -4 in a signed short field.
    WORD w = static_cast<WORD>(value);
    std::memcpy(bytes, &w, 2);
  } else {
    std::memcpy(bytes, &value, 4);
  }
}

// strnlen stops at size, so a name filling the whole array without a terminator is still read only
// within it.
std::string FixedText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

HRESULT WriteChoices(CReg& key, const PrintChoices& c) {
  for (int g = 0; g < 4; ++g) {
    // Groups are written before the two value kinds; a failure at Set3 leaves Set1 and Set2
    // written and the kinds unchanged.
    if (LONG r = key.SetDWORD(static_cast<DWORD>(c.setGroups[g]), kGroupNames[g]); r != 0)
      return Fail(r, "Failed to set value.");
  }
  if (LONG r = key.SetDWORD(static_cast<DWORD>(c.qmtValues), "QmtCheck"); r != 0) return Fail(r, "Failed to set value.");
  if (LONG r = key.SetDWORD(static_cast<DWORD>(c.terminalValues), "TermCheck"); r != 0)
    return Fail(r, "Failed to set value.");
  return S_OK;
}

// A value kind check of an existing "Print" key: a missing one is written
// as 1. Other failures are reported with the write failure's text.
HRESULT ReadCheck(CReg& key, const char* name, int& out) {
  DWORD v = 0;
  LONG r = key.QueryDWORD(v, name);
  // Only a missing value is created, and the written 1 is also the value returned. Any other
  // error, including a failed write, returns failure and leaves out unchanged.
  if (r == ERROR_FILE_NOT_FOUND) {
    v = 1;
    r = key.SetDWORD(1, name);
  }
  if (r != 0) return Fail(r, "Failed to setValue.");
  out = static_cast<int>(v);
  return S_OK;
}

// The parameter tool client writes its window's station into this key
// before a print, so on a computer that never printed the key can exist
// with nothing of the print server's in it: that is still a first use.
bool HoldsNoSettingGroup(CReg& key) {
  for (const char* name : kGroupNames) {
    DWORD v = 0;
    // Any other result, errors included, counts as present, so only a key missing all four names
    // is a first use.
    if (key.QueryDWORD(v, name) != ERROR_FILE_NOT_FOUND) return false;
  }
  return true;
}

}  // namespace

HRESULT LoadPaths(std::string& environmentPath, std::string& layoutPath) {
  CReg key;
  // Both values are required; the first failure is returned.
  if (LONG r = key.Open(kQmtBaseKey); r != 0) return Fail(r, "Failed to open key.");
  if (LONG r = key.QueryString(environmentPath, "EnvironmentPath"); r != 0) return Fail(r, "Failed to get path.");
  if (LONG r = key.QueryString(layoutPath, "PagelayoutPath"); r != 0) return Fail(r, "Failed to get path.");
  return S_OK;
}

HRESULT LoadPrintSettings(PrintChoices& choices, bool& firstUse) {
  CReg key;
  DWORD disposition = 0;
  if (LONG r = key.Create(kPrintKey, &disposition); r != 0) return Fail(r, "Failed to create key.");
  // First use writes the PrintChoices defaults, groups 1, 0, 0, 0 and 1 for both kinds, and
  // returns them without reading.
  if (disposition == REG_CREATED_NEW_KEY || HoldsNoSettingGroup(key)) {
    firstUse = true;
    PrintChoices defaults;
    for (int g = 0; g < 4; ++g) {
      if (LONG r = key.SetDWORD(static_cast<DWORD>(defaults.setGroups[g]), kGroupNames[g]); r != 0)
        return Fail(r, "Failed to setValue.");
    }
    if (LONG r = key.SetDWORD(1, "QmtCheck"); r != 0) return Fail(r, "Failed to setValue.");
    if (LONG r = key.SetDWORD(1, "TermCheck"); r != 0) return Fail(r, "Failed to setValue.");
    choices = defaults;
    return S_OK;
  }
  // On a later use every Set value must exist and a missing one is an error; missing kinds are
  // created by ReadCheck instead.
  firstUse = false;
  PrintChoices read;
  for (int g = 0; g < 4; ++g) {
    DWORD v = 0;
    if (LONG r = key.QueryDWORD(v, kGroupNames[g]); r != 0) return Fail(r, "Failed to query Value.");
    read.setGroups[g] = static_cast<int>(v);
  }
  if (HRESULT hr = ReadCheck(key, "QmtCheck", read.qmtValues); FAILED(hr)) return hr;
  if (HRESULT hr = ReadCheck(key, "TermCheck", read.terminalValues); FAILED(hr)) return hr;
  // choices is assigned only after all reads succeed, so on failure the caller's value is
  // untouched.
  choices = read;
  return S_OK;
}

HRESULT SavePrintSettings(const PrintChoices* choices, const PrinterNames& printer) {
  CReg key;
  if (LONG r = key.Open(kPrintKey); r != 0) return Fail(r, "Failed to open key.");
  // A null choices writes only the printer names. The value "DriveName" holds the driver name.
  if (choices) {
    if (HRESULT hr = WriteChoices(key, *choices); FAILED(hr)) return hr;
  }
  if (LONG r = key.SetString(printer.driver, "DriveName"); r != 0) return Fail(r, "Failed to set value.");
  if (LONG r = key.SetString(printer.device, "DeviceName"); r != 0) return Fail(r, "Failed to set value.");
  if (LONG r = key.SetString(printer.port, "PortName"); r != 0) return Fail(r, "Failed to set value.");
  return S_OK;
}

HRESULT SaveSetupDialogSettings(const PrintChoices& choices) {
  CReg key;
  if (LONG r = key.Open(kPrintKey); r != 0) return Fail(r, "Failed to open key.");
  return WriteChoices(key, choices);
}

HRESULT LoadPrinterNames(PrinterNames& printer) {
  CReg key;
  if (LONG r = key.Open(kPrintKey); r != 0) return Fail(r, "Failed to open key.");
  PrinterNames read;
  if (LONG r = key.QueryString(read.driver, "DriveName"); r != 0) return Fail(r, "Failed to get value.");
  if (LONG r = key.QueryString(read.device, "DeviceName"); r != 0) return Fail(r, "Failed to get value.");
  if (LONG r = key.QueryString(read.port, "PortName"); r != 0) return Fail(r, "Failed to get value.");
  // Assigned only after all three reads succeed.
  printer = read;
  return S_OK;
}

HRESULT SaveDevMode(const DEVMODEA& source) {
  // The copy forces landscape without changing the caller's mode.
  DEVMODEA mode = source;
  mode.dmOrientation = DMORIENT_LANDSCAPE;
  CReg key;
  if (LONG r = key.Create(kDevmodeKey); r != 0) return Fail(r, "Failed to create key.");
  // The device name is written first; the form name is written where the table's null entry sits,
  // keeping the store's order.
  if (LONG r = key.SetString(FixedText(mode.dmDeviceName, CCHDEVICENAME), "dmDeviceName"); r != 0)
    return Fail(r, "Failed to set value.");
  for (const DevModeField& f : kDevModeFields) {
    LONG r = f.name ? key.SetDWORD(FieldValue(mode, f), f.name)
                    : key.SetString(FixedText(mode.dmFormName, CCHFORMNAME), "dmFormName");
    if (r != 0) return Fail(r, "Failed to set value.");
  }
  return S_OK;
}

HRESULT LoadDevMode(DEVMODEA& out) {
  CReg key;
  if (LONG r = key.Open(kDevmodeKey); r != 0) return Fail(r, "Failed to open key.");
  DEVMODEA mode;
  // Zeroing first leaves every byte that no field sets at zero. The names are copied in at most
  // one byte short of their arrays, so a terminator always stays.
  std::memset(static_cast<void*>(&mode), 0, sizeof mode);
  for (const DevModeField& f : kDevModeFields) {
    // The form name is read separately below. dmPosition.x and .y are set after the four paper
    // fields and cover the same bytes.
    if (!f.name) continue;
    DWORD v = 0;
    if (LONG r = key.QueryDWORD(v, f.name); r != 0) return Fail(r, "Failed to query value.");
    SetField(mode, f, v);
  }
  std::string device, form;
  if (LONG r = key.QueryString(device, "dmDeviceName"); r != 0) return Fail(r, "Failed to query value.");
  if (LONG r = key.QueryString(form, "dmFormName"); r != 0) return Fail(r, "Failed to query value.");
  std::memcpy(mode.dmDeviceName, device.data(), std::min<size_t>(device.size(), CCHDEVICENAME - 1));
  std::memcpy(mode.dmFormName, form.data(), std::min<size_t>(form.size(), CCHFORMNAME - 1));
  out = mode;
  return S_OK;
}

HRESULT LoadPrintToFile(DWORD& flag, std::string& fileName) {
  CReg key;
  // Any failure to open, not only a missing key, is taken as no request and success.
  if (key.Open(kPrintToFileKey) != 0) {
    flag = kNoFileRequest;
    return S_OK;
  }
  DWORD f = 0;
  if (LONG r = key.QueryDWORD(f, "FileFlag"); r != 0) return Fail(r, "Failed to get value.");
  std::string name;
  // With no request, fileName is left as the caller passed it.
  if (f != kNoFileRequest) {
    if (LONG r = key.QueryString(name, "FileName"); r != 0) return Fail(r, "Failed to get value.");
    fileName = name;
  }
  flag = f;
  return S_OK;
}

HRESULT ResetPrintToFile() {
  CReg key;
  if (LONG r = key.Create(kPrintToFileKey); r != 0) return Fail(r, "Failed to create key.");
  if (LONG r = key.SetDWORD(kNoFileRequest, "FileFlag"); r != 0) return Fail(r, "Failed to set value.");
  // After a reset, a later load sees flag 0 and so no request.
  if (LONG r = key.SetString("", "FileName"); r != 0) return Fail(r, "Failed to set value.");
  return S_OK;
}

HRESULT SavePrintToFile(DWORD flag, const std::string& fileName) {
  CReg key;
  if (LONG r = key.Create(kPrintToFileKey); r != 0) return Fail(r, "Failed to create key.");
  if (LONG r = key.SetDWORD(flag, "FileFlag"); r != 0) return Fail(r, "Failed to set value.");
  if (LONG r = key.SetString(fileName, "FileName"); r != 0) return Fail(r, "Failed to set value.");
  return S_OK;
}

HRESULT DeletePrintSettings() {
  CReg key;
  // A missing QmtPrint key makes the open fail, and that is returned as an error.
  if (LONG r = key.Open(kPrintSettingsKey); r != 0) return Fail(r, "Failed to open key.");
  if (LONG r = key.DeleteKey(); r != 0) return Fail(r, "Failed to delete key.");
  return S_OK;
}

std::string ReadStationBayTerminal(bool* found) {
  // found is optional. It is set false first and true only after both the open and the query
  // succeed; any failure returns an empty string.
  if (found) *found = false;
  CReg key;
  std::string value;
  if (key.Open(kPrintKey) != 0 || key.QueryString(value, "StationBayTerminal") != 0) return std::string();
  if (found) *found = true;
  return value;
}

}  // namespace inkwell
