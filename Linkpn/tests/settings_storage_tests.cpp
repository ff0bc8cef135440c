// The settings storage through CommObj's IDataObject in this process: what
// SetData takes, what GetData writes back byte for byte, the format checks
// in their order and the working copy's life.
#include <gtest/gtest.h>

#include "Linkpn/CommObj.h"
#include "Linkpn/tests/settings_fixture.h"
#include "platform/com/apartment.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"

namespace {

using namespace linkpane;
using namespace linkpane::testing;
using tqv::com::ComPtr;

// Each test gets a fresh CommObj from its class factory, held as IDataObject in data_, and obj_
// points into the same object so tests can read and change its settings directly.
class SettingsStorageTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    // The in-process broker is switched on before the apartment and the object exist. TearDown
    // undoes it with ResetForTests after CoUninitialize.
    tqv::session::UseInProcessBroker(true);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    MakeObject();
  }
  void MakeObject() {
    // Resetting data_ first releases the object of an earlier call, so RoundTrip and other callers
    // always start from the defaults.
    data_.Reset();
    auto factory = ComPtr<IClassFactory>::Adopt(NewCommObjFactory());
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDataObject, data_.PutVoid()), S_OK);
    // obj_ holds no reference. It is valid only while data_ holds the object, which is why
    // MakeObject renews both together.
    obj_ = static_cast<CommObj*>(data_.Get());
  }
  void TearDown() override {
    // The object is released while the apartment still exists; CoUninitialize comes only after.
    data_.Reset();
    CoUninitialize();
    tqv::session::ResetForTests();
  }
  // SetData of the streams on a new object, then GetData; the streams' bytes afterwards.
  std::map<std::u16string, std::string> RoundTrip(const Streams& streams) {
    // A new object per call keeps one case's settings from leaking into the next, so each round
    // trip starts from the defaults.
    MakeObject();
    auto storage = MakeStorage(streams);
    EXPECT_EQ(Hand(data_.Get(), storage.Get()), S_OK);
    ComPtr<IStorage> out;
    EXPECT_EQ(Take(data_.Get(), out), S_OK);
    std::map<std::u16string, std::string> bytes;
    // When GetData fails, out stays empty and the map comes back empty, so the caller's bytes.at()
    // throws instead of comparing.
    if (!out) return bytes;
    // Only the names in streams are read back. A stream GetData did not write shows up as
    // "<missing>" rather than as an absent record.
    for (const auto& [name, text] : streams) bytes[name] = StreamBytes(out.Get(), name);
    return bytes;
  }

  ComPtr<IDataObject> data_;
  CommObj* obj_ = nullptr;
};

// Each case changes only the listed streams of FullStreams and checks only those after the round
// trip. For example, COMPort "COM3" comes back as "3", while "COM9" and "com3" both leave the
// default port 1, written as "1".
TEST_F(SettingsStorageTest, GetDataWritesEachSettingAsTheStorageSpellsIt) {
  struct Case {
    const char* what;
    Streams changes;
    std::map<std::u16string, Text> expected;  // streams GetData writes
  } cases[] = {
      {"COM3 is written as the bare number", {{u"COMPort", u"COM3"}, {u"ModemCOMPort", u"COM7"}},
       {{u"COMPort", u"3"}, {u"ModemCOMPort", u"7"}}},
      {"a stored bare number is read again", {{u"COMPort", u"5"}}, {{u"COMPort", u"5"}}},
      {"a lower-case port leaves the old one", {{u"COMPort", u"com3"}}, {{u"COMPort", u"1"}}},
      {"COM9 leaves the old one", {{u"COMPort", u"COM9"}}, {{u"COMPort", u"1"}}},
      {"digits before letters", {{u"NodeNumber", u"12ab"}}, {{u"NodeNumber", u"12"}}},
      {"an empty node number is 0", {{u"NodeNumber", u""}}, {{u"NodeNumber", u"0"}}},
      {"an absent node number is 0", {{u"NodeNumber", std::nullopt}}, {{u"NodeNumber", u"0"}}},
      {"a lower-case protocol selects it", {{u"SelectedProtocol", u"lon"}, {u"NodeNumber", u"7"}},
       {{u"SelectedProtocol", u"LON"}, {u"NodeNumber", u"7"}}},
      {"an unknown protocol keeps QRB", {{u"SelectedProtocol", u"CAN"}}, {{u"SelectedProtocol", u"QRB"}}},
      {"Moru: an empty node number", {{u"SelectedProtocol", u"Moru"}, {u"SelectedConnection", u"Moru"}},
       {{u"SelectedProtocol", u"Moru"}, {u"NodeNumber", u""}}},
      {"texts as they came, absent ones absent",
       {{u"FlowControl", u"rts-idle"}, {u"Parity", std::nullopt}, {u"TelephoneNumber", u"0041 56 1234"}},
       {{u"FlowControl", u"rts-idle"}, {u"Parity", std::nullopt}, {u"TelephoneNumber", u"0041 56 1234"}}},
      {"developer and unlock", {{u"Developer", u"Yes"}, {u"UnlockTerminal", u"True"}},
       {{u"Developer", u"Yes"}, {u"UnlockTerminal", u"True"}}},
      {"an unknown developer text keeps the flag", {{u"Developer", u"maybe"}}, {{u"Developer", u"No"}}},
      {"numbers as %d writes them", {{u"BaudRate", u" +19200"}, {u"StopBits", u"-2"}},
       {{u"BaudRate", u"19200"}, {u"StopBits", u"-2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // For "an empty node number is 0": NodeNumber "" goes in with SelectedProtocol QRB, and
    // GetData writes the record for "0".
    const auto bytes = RoundTrip(FullStreams(c.changes));
    // The stream name is narrowed one char16_t at a time for the failure message, which works
    // because the names are ASCII.
    for (const auto& [name, text] : c.expected) EXPECT_EQ(bytes.at(name), RecordBytes(text)) << std::string(name.begin(), name.end());
  }
}

TEST_F(SettingsStorageTest, NodeNumberFollowsProtocolAndConnection) {
  CommSettings& s = obj_->Settings();
  // A SetData must come first: without a working copy, GetData answers E_UNEXPECTED, as the
  // defaults test shows.
  ASSERT_EQ(Hand(data_.Get(), MakeStorage(FullStreams()).Get()), S_OK);
  // These fields are changed after SetData, and each GetData below writes the NodeNumber from
  // them, not from the storage handed in.
  s.qrb.node = 5;
  s.trimora.node = 6;
  s.lon.node = 7;
  struct Case {
    long protocol, connection;
    Text node;
  } cases[] = {
      {kProtocolQRB, kConnectionDirect, u"5"},  {kProtocolQRB, kConnectionModem, u"5"},
      {kProtocolQRB, kConnectionTrimora, u"6"}, {kProtocolQRB, kConnectionTQV710, u"6"},
      {kProtocolQRB, kConnectionLONMark, u""},  {kProtocolLON, kConnectionDirect, u"7"},
      {kProtocolLON, kConnectionTrimora, u"6"}, {kProtocolLON, kConnectionTQV710, u"6"},
      {kProtocolMoru, kConnectionMoru, u""},
  };
  // One object serves every case. For example, LON over Trimora writes trimora.node "6", while LON
  // over Direct writes lon.node "7".
  for (const auto& c : cases) {
    s.general.selectedProtocol = c.protocol;
    s.general.currentConnection = c.connection;
    ComPtr<IStorage> out;
    ASSERT_EQ(Take(data_.Get(), out), S_OK);
    EXPECT_EQ(StreamBytes(out.Get(), u"NodeNumber"), RecordBytes(c.node)) << c.protocol << "/" << c.connection;
  }
  // 99 matches no connection code, and SelectedConnection is then written as an absent record.
  s.general.currentConnection = 99;
  ComPtr<IStorage> out;
  ASSERT_EQ(Take(data_.Get(), out), S_OK);
  EXPECT_EQ(StreamBytes(out.Get(), u"SelectedConnection"), RecordBytes(std::nullopt));
}

TEST_F(SettingsStorageTest, SelectedConnectionCountsOnlyForItsProtocol) {
  CommSettings& s = obj_->Settings();
  // The lower-case "modem" still selects Modem for QRB. It is stored in qrb.connection, and
  // currentConnection keeps Direct.
  ASSERT_EQ(Hand(data_.Get(), MakeStorage(FullStreams({{u"SelectedConnection", u"modem"}})).Get()), S_OK);
  EXPECT_EQ(s.qrb.connection, kConnectionModem);
  EXPECT_EQ(s.general.currentConnection, kConnectionDirect) << "only the setup dialog sets the current connection";
  ASSERT_EQ(Hand(data_.Get(), MakeStorage(FullStreams({{u"SelectedProtocol", u"LON"}, {u"SelectedConnection", u"Modem"}})).Get()),
            S_OK);
  // LON with "Modem" leaves lon.connection at Direct.
  EXPECT_EQ(s.lon.connection, kConnectionDirect) << "LON has no modem";
  ASSERT_EQ(Hand(data_.Get(), MakeStorage(FullStreams({{u"SelectedProtocol", u"LON"}, {u"SelectedConnection", u"LONMark"}})).Get()),
            S_OK);
  EXPECT_EQ(s.lon.connection, kConnectionLONMark);
  // The Moru selection lands in qrb.connection.
  ASSERT_EQ(Hand(data_.Get(), MakeStorage(FullStreams({{u"SelectedProtocol", u"Moru"}, {u"SelectedConnection", u"Moru"}})).Get()),
            S_OK);
  EXPECT_EQ(s.qrb.connection, kConnectionMoru);
}

// Dropping Developer makes SetData stop at that stream. Streams read before it are taken
// (SupportedProtocols, NodeNumber, TelephoneNumber, COMPort, StopBits). Those read after it keep
// their defaults (BaudRate 9600, Parity EVEN, no unlock request).
TEST_F(SettingsStorageTest, AMissingStreamEndsSetDataWithTheSettingsBeforeItTaken) {
  CommSettings& s = obj_->Settings();
  const auto storage = MakeStorage(FullStreams({{u"SupportedProtocols", u"LON"},
                                                {u"NodeNumber", u"42"},
                                                {u"TelephoneNumber", u"555"},
                                                {u"COMPort", u"COM4"},
                                                {u"StopBits", u"2"},
                                                {u"Developer", u"drop"},
                                                {u"BaudRate", u"1200"},
                                                {u"Parity", u"ODD"},
                                                {u"UnlockTerminal", u"True"}}));
  EXPECT_EQ(Hand(data_.Get(), storage.Get()), STG_E_FILENOTFOUND);
  EXPECT_EQ(s.general.supportedProtocols, Text(u"LON"));
  EXPECT_EQ(s.qrb.node, 42);
  // The one NodeNumber stream sets both the QRB and the LON node.
  EXPECT_EQ(s.lon.node, 42);
  EXPECT_EQ(s.modem.telephoneNumber, Text(u"555"));
  EXPECT_EQ(s.qrb.comPort, 4);
  EXPECT_EQ(s.qrb.stopBits, 2);
  EXPECT_EQ(s.qrb.baudRate, 9600) << "read after the missing stream";
  EXPECT_EQ(s.qrb.parity, Text(u"EVEN"));
  EXPECT_EQ(s.general.unlockRequest, std::nullopt);
  // The working copy stays, so GetData still answers (and fails on the missing stream).
  ComPtr<IStorage> out;
  // GetData still answers because the working copy stays. It fails on the same missing stream.
  EXPECT_EQ(Take(data_.Get(), out), STG_E_FILENOTFOUND);
}

// The checks run in a fixed order: clipboard format, then tymed, then lindex. Format 2 gives
// DV_E_FORMATETC even though lindex 0 is also wrong. SetData takes only TYMED_ISTORAGE, so a
// combined mask is refused. GetData lets TYMED_ISTREAM pass and then fails on lindex 0.
TEST_F(SettingsStorageTest, FormatChecksComeInTheirOrderAndDropTheWorkingCopy) {
  const auto storage = MakeStorage(FullStreams());
  struct Case {
    CLIPFORMAT format;
    DWORD tymed;
    LONG lindex;
    HRESULT set, get;
  } cases[] = {
      {2, TYMED_HGLOBAL, 0, DV_E_FORMATETC, DV_E_FORMATETC},
      {1, TYMED_HGLOBAL, 0, DV_E_TYMED, DV_E_TYMED},
      {1, TYMED_ISTORAGE | TYMED_HGLOBAL, -1, DV_E_TYMED, DV_E_TYMED},
      {1, TYMED_ISTREAM, 0, DV_E_TYMED, DV_E_LINDEX},
      {1, TYMED_ISTORAGE, 0, DV_E_LINDEX, DV_E_LINDEX},
  };
  for (const auto& c : cases) {
    // Each case starts from a good SetData, so that there is a working copy for the refused call
    // to drop.
    ASSERT_EQ(Hand(data_.Get(), storage.Get()), S_OK);
    EXPECT_EQ(Hand(data_.Get(), storage.Get(), c.tymed, c.lindex, c.format), c.set);
    ComPtr<IStorage> out;
    EXPECT_EQ(Take(data_.Get(), out, c.tymed, c.lindex, c.format), c.get);
    // After any refused SetData, a default GetData answers E_UNEXPECTED, the same as before the
    // first SetData.
    EXPECT_EQ(Take(data_.Get(), out), E_UNEXPECTED) << "the refused SetData dropped the working copy";
  }
  // GetData also takes a stream medium and answers with the storage.
  ASSERT_EQ(Hand(data_.Get(), storage.Get()), S_OK);
  ComPtr<IStorage> out;
  // Only the FORMATETC asks for a stream here; the medium handed back still holds the storage.
  EXPECT_EQ(Take(data_.Get(), out, TYMED_ISTREAM), S_OK);
}

// The telephone number stream is rewritten with a shorter text. It must then hold only the record
// for "12", with nothing left over from the sixteen digits.
TEST_F(SettingsStorageTest, GetDataHandsOutTheWorkingCopyWithShortenedStreams) {
  ASSERT_EQ(Hand(data_.Get(), MakeStorage(FullStreams({{u"TelephoneNumber", u"0123456789012345"}})).Get()), S_OK);
  obj_->Settings().modem.telephoneNumber = u"12";
  ComPtr<IStorage> first, second;
  ASSERT_EQ(Take(data_.Get(), first), S_OK);
  ASSERT_EQ(Take(data_.Get(), second), S_OK);
  // Both calls give the same IStorage. Each Take adopts the reference that GetData added for it.
  EXPECT_EQ(first.Get(), second.Get()) << "the same storage, each time with a reference for the caller";
  EXPECT_EQ(StreamBytes(first.Get(), u"TelephoneNumber"), RecordBytes(u"12"));
}

TEST_F(SettingsStorageTest, BeforeTheFirstSetDataTheSettingsAreQrbDirectWithDefaults) {
  const CommSettings& s = obj_->Settings();
  EXPECT_EQ(s.general.selectedProtocol, kProtocolQRB);
  EXPECT_EQ(s.general.currentConnection, kConnectionDirect);
  EXPECT_EQ(s.general.accessRight, 1);
  EXPECT_EQ(s.qrb.node, 1);
  EXPECT_EQ(s.qrb.comPort, 1);
  EXPECT_EQ(s.qrb.dataBits, 7);
  EXPECT_EQ(s.qrb.stopBits, 1);
  EXPECT_EQ(s.qrb.baudRate, 9600);
  EXPECT_EQ(s.qrb.flowControl, Text(u"RTS-IDLE"));
  EXPECT_EQ(s.qrb.parity, Text(u"EVEN"));
  ComPtr<IStorage> out;
  // No SetData has happened yet, so there is no working copy to hand out.
  EXPECT_EQ(Take(data_.Get(), out), E_UNEXPECTED);
  // This fixture registers no text server, and the factory still makes the object.
  EXPECT_FALSE(obj_->HasTextServer()) << "no text server on this machine; the object is made all the same";
}

TEST_F(SettingsStorageTest, ARecordLongerThanItsStreamCannotBeRead) {
  auto raw = std::map<std::u16string, std::string>{};
  for (const auto& [name, text] : FullStreams()) raw[name] = RecordBytes(text);
  // The record's count claims more characters than the six bytes of the stream hold.
  raw[u"SupportedProtocols"] = std::string("\x40\0\0\0Q\0", 6);
  EXPECT_EQ(Hand(data_.Get(), MakeRawStorage(raw).Get()), STG_E_READFAULT);
  // Two bytes are too few even for the count, and the read fails the same way.
  raw[u"SupportedProtocols"] = std::string("\x02\0", 2);
  EXPECT_EQ(Hand(data_.Get(), MakeRawStorage(raw).Get()), STG_E_READFAULT);
}

}  // namespace
