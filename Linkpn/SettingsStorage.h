#pragma once
// The communication settings storage: one stream per setting in the root of
// a structured storage, each holding one text record (a 32-bit
// little-endian byte count N, then N bytes of UTF-16LE text with its
// terminating zero; N = 0 is an absent text). Numbers are decimal text,
// written as %d writes them and read as atoi reads them.
#include <string_view>

#include "Linkpn/CommSettings.h"
#include "platform/storage/storage_interfaces.h"

namespace linkpane {

// Reads the record of one stream (opened for reading, share-exclusive). A
// count beyond the bytes there fails with STG_E_READFAULT; the text ends at
// its first zero.
HRESULT ReadTextRecord(IStorage* storage, std::u16string_view name, Text& text);
// Overwrites the record of an existing stream (opened for writing,
// share-exclusive) and gives the stream the record's size.
HRESULT WriteTextRecord(IStorage* storage, std::u16string_view name, const Text& text);

// The number a text gives as atoi reads it (white space, sign, digits).
long NumberOf(const Text& text);
// The text of a number as %d writes it.
std::u16string NumberText(long value);

// Takes the settings from the streams in their fixed order; the first stream
// that cannot be opened or read ends it with its failure, the settings read
// before it keep their new values.
HRESULT ReadSettings(IStorage* storage, CommSettings& settings);
// Writes the settings into the streams (which must exist) in their fixed
// order; the first failure ends it.
HRESULT WriteSettings(IStorage* storage, const CommSettings& settings);
// The NodeNumber record GetData writes for the protocol and connection.
Text NodeNumberRecord(const CommSettings& settings);

// Every stream name, in the order SetData reads them.
inline constexpr std::u16string_view kAllStreams[] = {
    u"SupportedProtocols", u"QRBConnections", u"LONConnections", u"SelectedProtocol", u"SelectedConnection",
    u"NodeNumber",         u"ModemNodeNumber", u"ApplicationNumber", u"TelephoneNumber", u"COMPort",
    u"ModemCOMPort",       u"FlowControl",    u"ModemFlowControl",  u"StopBits",         u"ModemStopBits",
    u"Developer",          u"BaudRate",       u"ModemBaudRate",     u"DataBits",         u"ModemDataBits",
    u"Parity",             u"ModemParity",    u"UnlockTerminal"};

}  // namespace linkpane
