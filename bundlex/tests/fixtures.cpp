/*
 * Builds in-memory text for one relay recording: an XML disturbance header with CRLF line ends, a
 * COMTRADE configuration declaring BINARY data, and the matching data in binary and in ASCII form.
 * RelayHeaderWith walks a fixed, ordered table of general parameters, applies caller overrides or
 * drops a key, and then appends fixed channel and event sections. BinaryDat packs four sample
 * records into little-endian bytes through Le. AsciiDat spells out the same four records as
 * comma-separated lines, so a converted BinaryDat can be compared with it byte for byte.
 */
#include "bundlex/tests/fixtures.h"

namespace bundlex_testing {

namespace {

// Table order fixes the order of parameter lines in every generated header; an override whose key
// is not listed here has no effect, because only these keys are emitted.
const std::vector<std::pair<std::string, std::string>> kGeneral = {
    {"TrigDateTime", "21/03/2005,14:05:33.123"},
    {"TrigChannel", "IL1 High"},
    {"TrigWhileIEDinTestMode", "0"},
    {"SequenceNumber", "7"},
    {"RecordingNumber", "112"},
    {"TypeOfTimeSync", "1"},
    {"DistRecInst", "1"},
    {"EventRecInst", "1"},
    {"FaultLocInst", "1"},
    {"FaultLocCalculationStatus", "0"},
    {"FaultLocFaultedLoop", "1"},
    {"FaultLocDistanceToFault", "1.234500E+01"},
    {"FaultLocDirectionToFault", "1"},
    {"LineLengthUnit", "0"},
    {"LineLength", "4.250000E+01"},
    {"KalmitPlatform", "Kalmit 5a"},
    {"ThreePhaseIED", "1"},
    {"SystemFreq", "5.000000E+01"},
    {"TotalRecordingTime", "3000"},
    {"PreTrigRecordingTime", "500"},
    {"PostFaultRecordingTime", "1000"},
    {"RecordingTimeLimitSetting", "5000"},
    {"SamplingFrequency", "1000"},
    {"IEDsourceType", "REX 5"},
    {"IEDmodVersionNo", "2"},
    {"StationId", "North Hill"},
    {"ObjectId", "Line 4"},
    {"IEDid", "Relay A"},
    {"StationNumber", "12"},
    {"ObjectNumber", "4"},
    {"IEDnumber", "1"},
    {"ActiveSettingGroup", "2"},
};

}  // namespace

std::string RelayHeaderWith(const std::vector<std::pair<std::string, std::string>>& values) {
  std::string h = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<disturbanceheader>\r\n  <general>\r\n";
  // Binding by value copies each pair, so an override can replace value without touching the
  // shared table.
  for (auto [key, value] : kGeneral) {
    bool skip = false;
    // Every matching pair is applied in turn, so the last value for a key wins; once "<absent>" is
    // seen, skip stays true and the key's line is dropped even if a later pair gives it a value.
    for (const auto& [k, v] : values) {
      if (k != key) continue;
      if (v == "<absent>") skip = true;
      value = v;
    }
    if (skip) continue;
    // Values are inserted exactly as given, with no quoting or escaping.
    h += "    <parameter name=\"" + key + "\" value=\"" + value + "\" />\r\n";
  }
  h += "  </general>\r\n  <analoguechannels>\r\n";
  h += "    <analoguechannel channelno=\"1\" cfgindex=\"1\" channelid=\"IL1\" channelinuse=\"1\" "
       "primarytransformerrating=\"1000\" secondarytransformerrating=\"1\" ctdirection=\"1\" channeltype=\"1\" "
       "triglowstatus=\"0\" triglowsetting=\"500\" triglowenable=\"0\" trighighstatus=\"1\" "
       "trighighsetting=\"2.000000E+03\" trighighenable=\"1\" valueattrig=\"1523\" pretrigrmsvalue=\"9.876543E+01\" "
       "faultrmsvalue=\"1.500000E+03\" pretrigangle=\"0.000000E+00\" faultangle=\"-1.234567E+02\" />\r\n";
  h += "    <analoguechannel channelno=\"2\" cfgindex=\"2\" channelid=\"UL1\" channelinuse=\"1\" "
       "primarytransformerrating=\"4.000000E+02\" secondarytransformerrating=\"1.100000E-01\" ctdirection=\"-1\" "
       "channeltype=\"0\" triglowstatus=\"1\" triglowsetting=\"2.000000E+02\" triglowenable=\"1\" "
       "trighighstatus=\"0\" trighighsetting=\"440\" trighighenable=\"0\" valueattrig=\"180\" "
       "pretrigrmsvalue=\"2.310000E+02\" faultrmsvalue=\"1.805000E+02\" pretrigangle=\"1.200000E+02\" "
       "faultangle=\"1.185000E+02\" />\r\n";
  // Tests find the exact 30-character text primarytransformerrating="200" and replace it; channels
  // 1 and 2 use other values, so this spelling must stay unique and unchanged.
  h += "    <analoguechannel channelno=\"3\" cfgindex=\"3\" channelid=\"IN\" channelinuse=\"0\" "
       "primarytransformerrating=\"200\" secondarytransformerrating=\"5\" ctdirection=\"0\" channeltype=\"1\" "
       "triglowstatus=\"0\" triglowsetting=\"0\" triglowenable=\"0\" trighighstatus=\"0\" trighighsetting=\"300\" "
       "trighighenable=\"0\" valueattrig=\"0\" pretrigrmsvalue=\"0\" faultrmsvalue=\"0\" pretrigangle=\"0\" "
       "faultangle=\"0\" />\r\n";
  h += "  </analoguechannels>\r\n  <binarychannels>\r\n";
  h += "    <binarychannel channelno=\"1\" cfgindex=\"4\" channelid=\"TRIP\" triglevelsetting=\"1\" "
       "trigenable=\"1\" valueattrig=\"1\" trigstatus=\"1\" />\r\n";
  h += "    <binarychannel channelno=\"2\" cfgindex=\"5\" channelid=\"EF START\" triglevelsetting=\"0\" "
       "trigenable=\"0\" valueattrig=\"0\" trigstatus=\"0\" />\r\n";
  h += "  </binarychannels>\r\n  <events>\r\n";
  // The third event falls on the next day, 22/03/2005, so converters must take each event's own
  // date rather than the trigger date.
  h += "    <event channelno=\"1\" datetime=\"21/03/2005,14:05:33.120\" channelid=\"TRIP\" statuschange=\"On\" />\r\n";
  h += "    <event channelno=\"2\" datetime=\"21/03/2005,14:05:33.180\" channelid=\"TRIP\" statuschange=\"Off\" />\r\n";
  h += "    <event channelno=\"3\" datetime=\"22/03/2005,00:00:01.005\" channelid=\"EF START\" "
       "statuschange=\"On\" />\r\n";
  h += "  </events>\r\n</disturbanceheader>\r\n";
  return h;
}

// Empty override list: every table value is written unchanged.
std::string RelayHeader() { return RelayHeaderWith({}); }

std::string BinaryCfg() {
  // The second line declares 21 channels, 3 analogue and 18 digital, matching the three analogue
  // lines and the loop below.
  std::string c = "North Hill,Relay A,1999\r\n21,3A,18D\r\n";
  c += "1,IL1,L1,,A,0.5,0,0,-32767,32767,1000,1,P\r\n";
  c += "2,UL1,L1,,kV,0.01,0,0,-32767,32767,400,0.11,P\r\n";
  c += "3,IN,N,,A,0.1,0,0,-32767,32767,200,5,P\r\n";
  // Digital channels are D1 to D18, except that channel 5 is named BINARY, so a converter must
  // change only the data type line and not every occurrence of the word.
  for (int i = 1; i <= 18; ++i) c += std::to_string(i) + "," + (i == 5 ? "BINARY" : "D" + std::to_string(i)) + ",,,0\r\n";
  // Per the COMTRADE layout, "1000,4" is one rate ending at sample 4, matching the four records of
  // BinaryDat; the BINARY line that follows is the data type.
  c += "50\r\n1\r\n1000,4\r\n21/03/2005,14:05:32.623000\r\n21/03/2005,14:05:33.123000\r\nBINARY\r\n1\r\n";
  return c;
}

// Appends the low `bytes` bytes of v, least significant first; for example, Le(b, 0x8001, 2)
// appends 0x01 then 0x80, and bytes of 0 appends nothing.
void Le(std::string& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Each record is 18 bytes: a 4-byte sample number (1 to 4), a 4-byte timestamp (0, 1000, 2000,
// 3000), three 2-byte analogue values and two 16-bit words of digital states.
std::string BinaryDat() {
  std::string d;
  const int a[4][3] = {{-2, 100, 0}, {-32768, 32767, 1}, {7, -7, -1}, {0, 0, 0}};
  const std::uint16_t w1[4] = {0, 0x8001, 0x0010, 0xFFFF};
  const std::uint16_t w2[4] = {0, 0, 0x0002, 0x0003};
  for (int s = 0; s < 4; ++s) {
    Le(d, s + 1, 4);
    Le(d, s * 1000, 4);
    // The cast to uint16 stores negatives as two's complement; for example, -2 becomes 0xFFFE and
    // is written as FE FF.
    for (int c = 0; c < 3; ++c) Le(d, static_cast<std::uint16_t>(a[s][c]), 2);
    // Bit i of w1 holds digital channel i+1, and bits 0 and 1 of w2 hold channels 17 and 18. For
    // example, record 3 has w1 0x0010 and w2 0x0002, which sets channels 5 and 18, as the third
    // AsciiDat line shows.
    Le(d, w1[s], 2);
    Le(d, w2[s], 2);
  }
  return d;
}

// Each line holds the sample number, the timestamp, the three analogue values, then 18 digital
// values as 0 or 1, in the same order as BinaryDat.
std::string AsciiDat() {
  return "1,0,-2,100,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
         "2,1000,-32768,32767,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0\r\n"
         "3,2000,7,-7,-1,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,1\r\n"
         "4,3000,0,0,0,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\r\n";
}

}  // namespace bundlex_testing
