#include "Linkpn/SettingsStorage.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"

namespace linkpane {

namespace {

using tqv::com::ComPtr;

std::u16string Z(std::u16string_view name) { return std::u16string(name); }

// "COM1".."COM8" (exact case), or the bare number "1".."8" that GetData
// writes, so a stored port survives the next SetData.
bool ParseComPort(const Text& text, long& port) {
  if (!text) return false;
  std::u16string_view t = *text;
  if (t.size() == 4 && t.substr(0, 3) == u"COM") t.remove_prefix(3);
  if (t.size() != 1 || t[0] < u'1' || t[0] > u'8') return false;
  port = t[0] - u'0';
  return true;
}

bool Is(const Text& text, std::u16string_view value) { return text && *text == value; }

}  // namespace

HRESULT ReadTextRecord(IStorage* storage, std::u16string_view name, Text& text) {
  ComPtr<IStream> stream;
  HRESULT hr = storage->OpenStream(Z(name).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put());
  if (FAILED(hr)) return hr;
  unsigned char count[4] = {};
  ULONG got = 0;
  hr = stream->Read(count, 4, &got);
  if (FAILED(hr)) return hr;
  if (got != 4) return STG_E_READFAULT;
  const std::uint32_t n = count[0] | count[1] << 8 | count[2] << 16 | std::uint32_t(count[3]) << 24;
  if (n == 0) {
    text.reset();
    return S_OK;
  }
  STATSTG st{};
  if (SUCCEEDED(stream->Stat(&st, STATFLAG_NONAME)) && st.cbSize < 4u + n) return STG_E_READFAULT;
  std::vector<unsigned char> bytes(n);
  hr = stream->Read(bytes.data(), n, &got);
  if (FAILED(hr)) return hr;
  if (got != n) return STG_E_READFAULT;
  std::u16string value;
  for (std::uint32_t i = 0; i + 1 < n; i += 2) {
    char16_t c = char16_t(bytes[i] | bytes[i + 1] << 8);
    if (c == 0) break;
    value.push_back(c);
  }
  text = std::move(value);
  return S_OK;
}

HRESULT WriteTextRecord(IStorage* storage, std::u16string_view name, const Text& text) {
  ComPtr<IStream> stream;
  HRESULT hr = storage->OpenStream(Z(name).c_str(), nullptr, STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, stream.Put());
  if (FAILED(hr)) return hr;
  std::vector<unsigned char> bytes;
  const std::uint32_t n = text ? std::uint32_t(2 * (text->size() + 1)) : 0;
  bytes.reserve(4 + n);
  for (int i = 0; i < 4; ++i) bytes.push_back((n >> (8 * i)) & 0xFF);
  if (text) {
    for (char16_t c : *text) {
      bytes.push_back(c & 0xFF);
      bytes.push_back(c >> 8);
    }
    bytes.push_back(0);
    bytes.push_back(0);
  }
  ULONG written = 0;
  hr = stream->Write(bytes.data(), ULONG(bytes.size()), &written);
  if (FAILED(hr)) return hr;
  if (written != bytes.size()) return STG_E_WRITEFAULT;
  // A longer earlier record must not stay behind the new one.
  return stream->SetSize(bytes.size());
}

long NumberOf(const Text& text) {
  if (!text) return 0;
  const std::u16string& t = *text;
  size_t i = 0;
  while (i < t.size() && (t[i] == u' ' || (t[i] >= u'\t' && t[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  long long value = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    value = value * 10 + (t[i] - u'0');
    if (value > 0x80000000LL) value = 0x80000000LL;  // saturates like the C library
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
  return long(value);
}

std::u16string NumberText(long value) {
  std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

HRESULT ReadSettings(IStorage* storage, CommSettings& s) {
  Text t;
  HRESULT hr = S_OK;
  auto read = [&](std::u16string_view name) { return hr = ReadTextRecord(storage, name, t); };
  if (FAILED(read(u"SupportedProtocols"))) return hr;
  s.general.supportedProtocols = t;
  if (FAILED(read(u"QRBConnections"))) return hr;
  s.qrb.connectionList = t;
  if (FAILED(read(u"LONConnections"))) return hr;
  s.lon.connectionList = t;
  if (FAILED(read(u"SelectedProtocol"))) return hr;
  if (t) {
    long code = ProtocolCode(*t);
    if (code != kUnknownCode) s.general.selectedProtocol = code;
  }
  if (FAILED(read(u"SelectedConnection"))) return hr;
  if (t) {
    const long code = ConnectionCode(*t);
    switch (s.general.selectedProtocol) {
      case kProtocolQRB:
        if (code == kConnectionDirect || code == kConnectionTrimora || code == kConnectionTQV710 ||
            code == kConnectionModem)
          s.qrb.connection = code;
        break;
      case kProtocolLON:
        if (code == kConnectionDirect || code == kConnectionTrimora || code == kConnectionTQV710 ||
            code == kConnectionLONMark)
          s.lon.connection = code;
        break;
      case kProtocolMoru:
        if (code == kConnectionMoru) s.qrb.connection = kConnectionMoru;
        break;
    }
  }
  if (FAILED(read(u"NodeNumber"))) return hr;
  s.qrb.node = s.trimora.node = s.lon.node = NumberOf(t);
  if (FAILED(read(u"ModemNodeNumber"))) return hr;
  s.modem.node = NumberOf(t);
  if (FAILED(read(u"ApplicationNumber"))) return hr;
  s.trimora.applicationNumber = NumberOf(t);
  if (FAILED(read(u"TelephoneNumber"))) return hr;
  s.modem.telephoneNumber = t;
  if (FAILED(read(u"COMPort"))) return hr;
  ParseComPort(t, s.qrb.comPort);
  if (FAILED(read(u"ModemCOMPort"))) return hr;
  ParseComPort(t, s.modem.comPort);
  if (FAILED(read(u"FlowControl"))) return hr;
  s.qrb.flowControl = t;
  if (FAILED(read(u"ModemFlowControl"))) return hr;
  s.modem.flowControl = t;
  if (FAILED(read(u"StopBits"))) return hr;
  s.qrb.stopBits = NumberOf(t);
  if (FAILED(read(u"ModemStopBits"))) return hr;
  s.modem.stopBits = NumberOf(t);
  if (FAILED(read(u"Developer"))) return hr;
  if (Is(t, u"Yes")) s.general.developer = 1;
  if (Is(t, u"No")) s.general.developer = 0;
  if (FAILED(read(u"BaudRate"))) return hr;
  s.qrb.baudRate = NumberOf(t);
  if (FAILED(read(u"ModemBaudRate"))) return hr;
  s.modem.baudRate = NumberOf(t);
  if (FAILED(read(u"DataBits"))) return hr;
  s.qrb.dataBits = NumberOf(t);
  if (FAILED(read(u"ModemDataBits"))) return hr;
  s.modem.dataBits = NumberOf(t);
  if (FAILED(read(u"Parity"))) return hr;
  s.qrb.parity = t;
  if (FAILED(read(u"ModemParity"))) return hr;
  s.modem.parity = t;
  if (FAILED(read(u"UnlockTerminal"))) return hr;
  s.general.unlockRequest = t;
  return S_OK;
}

Text NodeNumberRecord(const CommSettings& s) {
  const long connection = s.general.currentConnection;
  const bool viaTrimora = connection == kConnectionTrimora || connection == kConnectionTQV710;
  switch (s.general.selectedProtocol) {
    case kProtocolQRB:
      if (connection == kConnectionDirect || connection == kConnectionModem) return NumberText(s.qrb.node);
      if (viaTrimora) return NumberText(s.trimora.node);
      return u"";
    case kProtocolLON:
      // The node number edited in the Trimora dialog is the one of a Trimora line.
      return NumberText(viaTrimora ? s.trimora.node : s.lon.node);
    default:
      return u"";
  }
}

HRESULT WriteSettings(IStorage* storage, const CommSettings& s) {
  const std::pair<std::u16string_view, Text> records[] = {
      {u"SelectedProtocol", ProtocolName(s.general.selectedProtocol)},
      {u"Developer",
       s.general.developer == 1 ? Text(u"Yes") : s.general.developer == 0 ? Text(u"No") : Text()},
      {u"SelectedConnection", ConnectionName(s.general.currentConnection)},
      {u"NodeNumber", NodeNumberRecord(s)},
      {u"ModemNodeNumber", NumberText(s.modem.node)},
      {u"ApplicationNumber", NumberText(s.trimora.applicationNumber)},
      {u"TelephoneNumber", s.modem.telephoneNumber},
      {u"COMPort", NumberText(s.qrb.comPort)},
      {u"ModemCOMPort", NumberText(s.modem.comPort)},
      {u"FlowControl", s.qrb.flowControl},
      {u"ModemFlowControl", s.modem.flowControl},
      {u"StopBits", NumberText(s.qrb.stopBits)},
      {u"ModemStopBits", NumberText(s.modem.stopBits)},
      {u"BaudRate", NumberText(s.qrb.baudRate)},
      {u"ModemBaudRate", NumberText(s.modem.baudRate)},
      {u"DataBits", NumberText(s.qrb.dataBits)},
      {u"ModemDataBits", NumberText(s.modem.dataBits)},
      {u"Parity", s.qrb.parity},
      {u"ModemParity", s.modem.parity},
      {u"UnlockTerminal", s.general.unlockRequest},
  };
  for (const auto& [name, text] : records) {
    HRESULT hr = WriteTextRecord(storage, name, text);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace linkpane
