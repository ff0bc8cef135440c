/*
 * Maps the settings streams to CommSettings and back. ReadTextRecord and WriteTextRecord turn one
 * stream into an optional text, and NumberOf and NumberText convert numbers. ReadSettings walks
 * the streams in kAllStreams order and checks protocol, connection and COM port values before
 * taking them. WriteSettings writes in its own order, takes the node number from NodeNumberRecord,
 * and skips SupportedProtocols, QRBConnections and LONConnections.
 */
#include "Linkpn/SettingsStorage.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/storage/string_stream.h"

namespace linkpane {

namespace {

using tqv::com::ComPtr;
using tqv::storage::StringStreamText;

// The copy gives OpenStream a zero-terminated name, which a string view does not promise.
std::u16string Z(std::u16string_view name) { return std::u16string(name); }

// "COM1".."COM8" (exact case), or the bare number "1".."8" that GetData
// writes, so a stored port survives the next SetData.
bool ParseComPort(const Text& text, long& port) {
  if (!text) return false;
  std::u16string_view t = *text;
  // "COM3" becomes "3" and then port 3. "com3", "COM9" and "COM12" fail and leave the port as it
  // was.
  if (t.size() == 4 && t.substr(0, 3) == u"COM") t.remove_prefix(3);
  if (t.size() != 1 || t[0] < u'1' || t[0] > u'8') return false;
  port = t[0] - u'0';
  return true;
}

// A null text matches nothing.
bool Is(const Text& text, std::u16string_view value) { return text && *text == value; }

}  // namespace

HRESULT ReadTextRecord(IStorage* storage, std::u16string_view name, Text& text) {
  StringStreamText got;
  HRESULT hr = tqv::storage::ReadStringStream(storage, name, got);
  if (FAILED(hr)) return hr;
  // A missing count or a text cut short fails the whole read. Here, as on any failure, text keeps
  // its old value.
  if (got.shape == StringStreamText::kNoCount || got.shape == StringStreamText::kCut) return STG_E_READFAULT;
  if (got.shape == StringStreamText::kNull) {
    text.reset();
  } else {
    text = std::move(got.text);
  }
  return S_OK;
}

HRESULT WriteTextRecord(IStorage* storage, std::u16string_view name, const Text& text) {
  ComPtr<IStream> stream;
  // OpenStream does not create the stream, so a missing one fails here.
  HRESULT hr = storage->OpenStream(Z(name).c_str(), nullptr, STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, stream.Put());
  if (FAILED(hr)) return hr;
  hr = tqv::storage::WriteStringStream(stream.Get(), text ? std::optional<std::u16string_view>(*text) : std::nullopt);
  if (FAILED(hr)) return hr;
  // A longer earlier record must not stay behind the new one.
  std::uint64_t end = 0;
  // A zero move from the current position reports where the record ends. An earlier 40-byte record
  // overwritten by a 20-byte one leaves the stream 20 bytes long.
  hr = stream->Seek(0, STREAM_SEEK_CUR, &end);
  return FAILED(hr) ? hr : stream->SetSize(end);
}

// " -42x" skips the space, reads the sign and 42, stops at 'x' and gives -42; a null text gives 0.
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
    // The cap keeps the value from growing without bound. "-99999999999" gives -2147483648, and
    // "99999999999" is capped again below, to 2147483647.
    if (value > 0x80000000LL) value = 0x80000000LL;  // saturates like the C library
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
  return long(value);
}

// Digits and '-' are ASCII, so widening each char keeps the text unchanged.
std::u16string NumberText(long value) {
  std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

HRESULT ReadSettings(IStorage* storage, CommSettings& s) {
  Text t;
  HRESULT hr = S_OK;
  // Each result is stored in hr so that a failure can return it. t is reused, so each setting must
  // be taken before the next read.
  auto read = [&](std::u16string_view name) { return hr = ReadTextRecord(storage, name, t); };
  if (FAILED(read(u"SupportedProtocols"))) return hr;
  s.general.supportedProtocols = t;
  if (FAILED(read(u"QRBConnections"))) return hr;
  s.qrb.connectionList = t;
  if (FAILED(read(u"LONConnections"))) return hr;
  s.lon.connectionList = t;
  if (FAILED(read(u"SelectedProtocol"))) return hr;
  // An absent or unknown protocol name leaves the selection as it was.
  if (t) {
    long code = ProtocolCode(*t);
    if (code != kUnknownCode) s.general.selectedProtocol = code;
  }
  if (FAILED(read(u"SelectedConnection"))) return hr;
  // This is read after SelectedProtocol because the connection is checked against that protocol.
  // LON with a modem connection is dropped, and Moru stores its connection in the QRB group.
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
  // One record feeds the QRB, Trimora and LON nodes; an absent record gives 0.
  s.qrb.node = s.trimora.node = s.lon.node = NumberOf(t);
  if (FAILED(read(u"ModemNodeNumber"))) return hr;
  s.modem.node = NumberOf(t);
  if (FAILED(read(u"ApplicationNumber"))) return hr;
  s.trimora.applicationNumber = NumberOf(t);
  if (FAILED(read(u"TelephoneNumber"))) return hr;
  s.modem.telephoneNumber = t;
  if (FAILED(read(u"COMPort"))) return hr;
  // A port text that does not parse leaves the stored port unchanged.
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
  // Only an exact "Yes" or "No" changes the flag.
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

// QRB over TQV710 or Trimora gives the Trimora node, and QRB over direct or modem gives the QRB
// node.
Text NodeNumberRecord(const CommSettings& s) {
  const long connection = s.general.currentConnection;
  const bool viaTrimora = connection == kConnectionTrimora || connection == kConnectionTQV710;
  switch (s.general.selectedProtocol) {
    case kProtocolQRB:
      if (connection == kConnectionDirect || connection == kConnectionModem) return NumberText(s.qrb.node);
      if (viaTrimora) return NumberText(s.trimora.node);
      // This text is present but empty, which the record format keeps apart from an absent Text().
      return u"";
    case kProtocolLON:
      // The node number edited in the Trimora dialog is the one of a Trimora line.
      return NumberText(viaTrimora ? s.trimora.node : s.lon.node);
    default:
      return u"";
  }
}

HRESULT WriteSettings(IStorage* storage, const CommSettings& s) {
  // A developer value other than 0 or 1 is written as an absent text.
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
  // Records written before a failure stay written.
  for (const auto& [name, text] : records) {
    HRESULT hr = WriteTextRecord(storage, name, text);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace linkpane
