// The relay header converted into the native header text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bundlex/header_convert.h"
#include "bundlex/tests/fixtures.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/text/textfile.h"
#include "zentrix/records/native_header.h"

namespace fsys = std::filesystem;
using namespace bundlex;

namespace {

// The text padded so that the comment starts at the column (1-based).
std::string Col(const std::string& text, const std::string& comment, size_t column) {
  // The column is 1-based, so padding is column-1 minus the text length; for example, the
  // 27-character "Time=21-03-05,14:05:33.123!" at column 30 gets 2 spaces.
  return text + std::string(column - 1 - text.size(), ' ') + comment;
}

// Restores the dot separator when the test ends, so the Comma set further down cannot leak into
// later tests.
struct SeparatorGuard {
  ~SeparatorGuard() { SetDecimalSeparator(DecimalSeparator::Dot); }
};

// Expected results show that only a digits.digits mantissa with an exponent is rewritten, rounded
// to three decimals. Some values come out shorter: "1.100000E-01" becomes "0.11" and
// "9.999990E-01" becomes "1". Plain numbers, "5E+01" and words pass through unchanged.
TEST(FormatNumber, OnlyExponentTextsChange) {
  SeparatorGuard guard;
  DecimalSeparator sep;
  EXPECT_EQ(GetDecimalSeparator(sep), "OK");
  EXPECT_EQ(sep, DecimalSeparator::Dot);
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"5.000000E+01", "50.000"}, {"1.234500E+01", "12.345"}, {"-1.234567E+02", "-123.457"},
      {"1.100000E-01", "0.11"},   {"0.000000E+00", "0.000"},  {"2.000000E+03", "2000.000"},
      {"1500", "1500"},           {"12.5", "12.5"},           {"5E+01", "5E+01"},
      {"-1", "-1"},               {"EF START", "EF START"},   {"9.999990E-01", "1"},
  };
  for (const Case& c : cases) {
    std::string t = c.in;
    EXPECT_EQ(FormatNumber(t), "OK") << c.in;
    EXPECT_EQ(t, c.out) << c.in;
  }
  std::string bad = "A.E";
  // A malformed number fails with a status that starts with the function tag.
  EXPECT_EQ(FormatNumber(bad).rfind("Function 470: ", 0), 0u);
  std::string off = "5.000000E+01";
  // Passing false turns formatting off, so the text is left exactly as it was.
  EXPECT_EQ(FormatNumber(off, false), "OK");
  EXPECT_EQ(off, "5.000000E+01");

  // With the comma separator set, FormatNumber still produces a dot, while NumberToText uses the
  // comma.
  SetDecimalSeparator(DecimalSeparator::Comma);
  std::string comma = "1.234500E+01";
  EXPECT_EQ(FormatNumber(comma), "OK");
  EXPECT_EQ(comma, "12.345");
  EXPECT_EQ(NumberToText(12.5), "12,5");
}

TEST(SplitText, PartsAndMissingSeparator) {
  std::vector<std::string> parts;
  EXPECT_EQ(SplitText("21/03/2005", "/", parts), "OK");
  EXPECT_EQ(parts, (std::vector<std::string>{"21", "03", "2005"}));
  // With no separator, the call fails, yet parts still holds the whole text as its one element.
  EXPECT_EQ(SplitText("2005", "/", parts), "Identifier not found");
  EXPECT_EQ(parts, std::vector<std::string>{"2005"});
}

// Convert resets text_ and result_ before each conversion, so several conversions in one test
// never mix; status_ keeps the returned status.
class HeaderConvert : public ::testing::Test {
 protected:
  std::string Convert(const std::string& relay, HeaderIdentity id = {}) {
    RelayHeader h;
    h.SetLines(tqv::text::SplitLines(relay));
    text_.clear();
    result_ = HeaderResult{};
    status_ = ConvertHeaderText(h, id, text_, result_);
    return text_;
  }
  std::vector<std::string> Lines() { return tqv::text::SplitLines(text_); }
  std::string LineStarting(const std::string& prefix) {
    for (const auto& l : Lines())
      if (l.rfind(prefix, 0) == 0) return l;
    return "<none>";
  }
  std::string text_, status_;
  HeaderResult result_;
};

TEST_F(HeaderConvert, GeneralValuesWithTheirCommentColumns) {
  Convert(bundlex_testing::RelayHeader());
  ASSERT_EQ(status_, "OK");
  EXPECT_TRUE(result_.logged.empty());
  // The date prefix is YYMMDD taken from 21/03/2005, and the recording number comes from
  // SequenceNumber "7", not from RecordingNumber "112".
  EXPECT_EQ(result_.datePrefix, "050321");
  EXPECT_EQ(result_.recordingNumber, "7");
  auto lines = Lines();
  ASSERT_GE(lines.size(), 34u);
  // The first line's comment column is 30; every other general line uses column 40.
  EXPECT_EQ(lines[0], Col("Time=21-03-05,14:05:33.123!", "This disturbance is collected by MOVAN 2.0-02", 30));
  EXPECT_EQ(lines[1], Col("Trig=IL1 High!", "Trig signal", 40));
  EXPECT_EQ(LineStarting("CT-Earth="), Col("CT-Earth=-1!", "1 = In,  0 = Out, -1 = Not applicable", 40));
  EXPECT_EQ(LineStarting("FaultLocDist="),
            Col("FaultLocDist=12.345!", "Distance to fault (),  -1 = Not applicable", 40));
  EXPECT_EQ(LineStarting("LineLengthUnit="),
            Col("LineLengthUnit=0!", "Line length unit,  0 = km,  1 = mile,  -1 = Not applicable", 40));
  EXPECT_EQ(LineStarting("LineLength="),
            Col("LineLength=42.5!", "Line length (km or mile), -1 = Not applicable", 40));
  EXPECT_EQ(LineStarting("Kalmit=").substr(0, 9), "Kalmit=5!");
  EXPECT_EQ(LineStarting("LFreq=").substr(0, 8), "LFreq=0!");
  EXPECT_EQ(LineStarting("StationId=").substr(0, 21), "StationId=North Hill!");
  EXPECT_EQ(LineStarting("UnitId=").substr(0, 15), "UnitId=Relay A!");
  // Without a registry identity, no UnitDir line is written.
  EXPECT_EQ(LineStarting("UnitDir="), "<none>");
  // Fault locator lines come right before the line length unit; CT-Earth
  // right before DistRecInst.
  size_t ct = 0, unit = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("CT-Earth=", 0) == 0) ct = i;
    if (lines[i].rfind("LineLengthUnit=", 0) == 0) unit = i;
  }
  EXPECT_EQ(lines[ct + 1].rfind("DistRecInst=", 0), 0u);
  // FaultLocStat sits four lines above LineLengthUnit, so the fault locator lines form one block
  // ending just before it.
  EXPECT_EQ(lines[unit - 4].rfind("FaultLocStat=", 0), 0u);
}

TEST_F(HeaderConvert, ChannelAndEventSections) {
  Convert(bundlex_testing::RelayHeader());
  ASSERT_EQ(status_, "OK");
  // Trigger levels are given as a percentage of the primary rating: triglowsetting 500 over
  // primary 1000 gives Low=50, and 2.000000E+03 over 1000 gives High=200.
  EXPECT_EQ(LineStarting("#1,id=IL1"),
            "#1,id=IL1,InUse=1,Prim=1000,Sec=1,Type=1,TrigL=0,Low=50,EnabL=0,TrigH=1,High=200,EnabH=1,Val=1523,"
            "Res=0.005,prRMS=98.765,poRMS=1500.000,prAng=0.000,poAng=-123.457,CT-Earth=1,");
  // Same rule: 200 over 400 gives Low=50, and 440 over 400 gives High=110.
  EXPECT_EQ(LineStarting("#2,id=UL1"),
            "#2,id=UL1,InUse=1,Prim=400.000,Sec=0.11,Type=0,TrigL=1,Low=50,EnabL=1,TrigH=0,High=110,EnabH=0,"
            "Val=180,Res=0.005,prRMS=231.000,poRMS=180.5,prAng=120.000,poAng=118.5,CT-Earth=-1,");
  EXPECT_EQ(LineStarting("#1,id=TRIP"), "#1,id=TRIP,Setting=1,Enabled=1,Value=1,Trig=1,");
  EXPECT_EQ(LineStarting("#2,id=EF"), "#2,id=EF START,Setting=0,Enabled=0,Value=0,Trig=0,");
  // The event keeps its own date, 22/03/2005, written as 050322, not the trigger's date.
  EXPECT_EQ(LineStarting("#3,050322"), "#3,050322-00:00:01.005 EF START On!");

  // The native reader takes the text as a header.
  ZXnatHeader h;
  // Parsing the output with the native reader shows that the converted text is accepted as a real
  // header and its values read back.
  ZXnatParseHeader(text_, h);
  EXPECT_EQ(h.time, "21-03-05,14:05:33.123");
  EXPECT_EQ(h.recording, 7);
  EXPECT_EQ(h.kalmit, 5);
  EXPECT_EQ(h.lFreq, 0);
  EXPECT_EQ(h.stationId, "North Hill");
  EXPECT_EQ(h.sampleRate, 1000);
  EXPECT_EQ(h.ttot, 3000);
  EXPECT_EQ(h.tpre, 500);
  EXPECT_FLOAT_EQ(h.faultLocDist, 12.345f);
  ASSERT_EQ(h.analogue.size(), 3u);
  EXPECT_EQ(h.analogue[0].low, 50);
  EXPECT_EQ(h.analogue[1].high, 110);
  EXPECT_EQ(h.analogue[2].inUse, 0);
  ASSERT_EQ(h.digital.size(), 2u);
  EXPECT_EQ(h.digital[1].id, "EF START");
  ASSERT_EQ(h.events.size(), 3u);
  EXPECT_EQ(h.events[0], "050321-14:05:33.120 TRIP On");
}

TEST_F(HeaderConvert, MissingValuesAreLoggedAndWrittenAsABlank) {
  Convert(bundlex_testing::RelayHeaderWith({{"IEDid", "<absent>"}, {"LineLengthUnit", "<absent>"},
                                            {"SystemFreq", "6.000000E+01"}, {"TrigDateTime", "21/03/2005"}}));
  ASSERT_EQ(status_, "OK");
  // A missing value is written as one blank and logged; a missing LineLengthUnit still yields 0
  // and is not logged.
  EXPECT_EQ(LineStarting("UnitId=").substr(0, 9), "UnitId= !");
  EXPECT_EQ(LineStarting("LineLengthUnit=").substr(0, 17), "LineLengthUnit=0!");
  // SystemFreq 60 gives LFreq=1, where 50 gives 0.
  EXPECT_EQ(LineStarting("LFreq=").substr(0, 8), "LFreq=1!");
  EXPECT_EQ(LineStarting("Time=").substr(0, 16), "Time=21-03-05,! ");
  // Log entries are in the order of the failures met: the time split first, then IEDid.
  EXPECT_EQ(result_.logged,
            (std::vector<std::string>{"Identifier not found: ,", "Identifier not found\r\nIEDid"}));
}

TEST_F(HeaderConvert, TheConfigurationToolAddsTheRegistryIdentity) {
  HeaderIdentity id;
  // The krt740 flag changes the collector name on the first line; the identity's station and
  // object replace the relay's own, and an empty unitId writes a blank.
  id.krt740 = true;
  id.stationId = "Station 9";
  id.objectId = "Bay 3";
  id.unitId = "";
  id.unitDir = "C:\\Units\\U1";
  Convert(bundlex_testing::RelayHeader(), id);
  ASSERT_EQ(status_, "OK");
  EXPECT_EQ(Lines()[0], Col("Time=21-03-05,14:05:33.123!", "This disturbance is collected by KRT 740 1.3-01", 30));
  EXPECT_EQ(LineStarting("StationId=").substr(0, 20), "StationId=Station 9!");
  EXPECT_EQ(LineStarting("ObjectId=").substr(0, 15), "ObjectId=Bay 3!");
  EXPECT_EQ(LineStarting("UnitId=").substr(0, 9), "UnitId= !");
  EXPECT_EQ(LineStarting("UnitDir="), Col("UnitDir=C:\\Units\\U1!", "Terminal directory", 40));
  auto lines = Lines();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("UnitDir=", 0) == 0) {
      // The UnitDir line must be directly followed by StationNr.
      EXPECT_EQ(lines[i + 1].rfind("StationNr=", 0), 0u);
    }
}

// When the value runs past column 40, the comment moves to the next line, indented 39 spaces so
// that it still starts at column 40.
TEST_F(HeaderConvert, ALongValuePutsItsCommentOnTheNextLine) {
  Convert(bundlex_testing::RelayHeaderWith({{"IEDsourceType", "A very long terminal type name, too long"}}));
  ASSERT_EQ(status_, "OK");
  auto lines = Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("SrcType=", 0) != 0) continue;
    EXPECT_EQ(lines[i], "SrcType=A very long terminal type name, too long!");
    EXPECT_EQ(lines[i + 1], std::string(39, ' ') + "Terminal type");
  }
}

// Because trigger levels divide by the primary rating, a rating of 0 or a non-numeric one fails
// the whole header, and the status names the channel.
TEST_F(HeaderConvert, AChannelWithoutPrimaryValueFailsTheHeader) {
  std::string relay = bundlex_testing::RelayHeader();
  relay.replace(relay.find("primarytransformerrating=\"200\""), 30, "primarytransformerrating=\"0\"");
  Convert(relay);
  EXPECT_EQ(status_, "Function 439: Division by zero\r\nAnalogue channel 3");
  relay = bundlex_testing::RelayHeader();
  relay.replace(relay.find("primarytransformerrating=\"200\""), 30, "primarytransformerrating=\"n/a\"");
  Convert(relay);
  EXPECT_EQ(status_, "Function 439: Type mismatch\r\nAnalogue channel 3");
}

// ReadBlock stops at the section's closing line: asking for a fourth item where three exist gives
// "Item not found" instead of reading into the next section. On lines that lack the section, the
// status names the identifier it searched for.
TEST_F(HeaderConvert, ListsEndAtTheirClosingLine) {
  RelayHeader h;
  h.SetLines(tqv::text::SplitLines(bundlex_testing::RelayHeader()));
  std::vector<std::string> v;
  EXPECT_EQ(h.ReadBlock(1, 19, 3, v), "OK");
  EXPECT_EQ(v[2], "IN");
  EXPECT_EQ(h.ReadBlock(1, 19, 4, v), "Item not found");
  EXPECT_EQ(h.ReadBlock(2, 7, 3, v), "Item not found");
  h.SetLines({"<general>", "</general>"});
  EXPECT_EQ(h.ReadBlock(3, 4, 1, v), "Identifier not found: event channelno=");
}

class HeaderFile : public tqv::testing::MachineTest {};

// An existing output file holding "old" is replaced by the full converted header.
TEST_F(HeaderFile, WrittenWholeOrNotAtAll) {
  const auto dir = machine_.root();
  std::ofstream(dir / "Dist.hdr", std::ios::binary) << bundlex_testing::RelayHeader();
  std::ofstream(dir / "Dist.zth") << "old";
  HeaderResult r;
  EXPECT_EQ(WriteEvaluatorHeader((dir / "Dist.hdr").string(), (dir / "Dist.zth").string(), {}, r), "OK");
  std::ifstream in(dir / "Dist.zth", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("Time=21-03-05", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 9), "-Event!\r\n");

  // A conversion that ends at a channel writes the header up to there and
  // returns its status; the recording's number and date are known.
  std::string bad = bundlex_testing::RelayHeader();
  // A failure at analogue channel 3 leaves the output holding everything before that channel's
  // line, and the result still carries the number and date.
  bad.replace(bad.find("primarytransformerrating=\"200\""), 30, "primarytransformerrating=\"0\"");
  std::ofstream(dir / "Dist.hdr", std::ios::binary | std::ios::trunc) << bad;
  HeaderResult cut;
  EXPECT_EQ(WriteEvaluatorHeader((dir / "Dist.hdr").string(), (dir / "Dist.zth").string(), {}, cut),
            "Function 439: Division by zero\r\nAnalogue channel 3");
  const std::string upTo = tqv::testing::ReadFile(dir / "Dist.zth");
  EXPECT_EQ(upTo, text.substr(0, text.find("#3,id=IN,")));
  EXPECT_EQ(cut.recordingNumber, "7");
  EXPECT_EQ(cut.datePrefix, "050321");

  // A relay header that cannot be read writes nothing.
  EXPECT_EQ(WriteEvaluatorHeader((dir / "none.hdr").string(), (dir / "Dist.zth").string(), {}, r),
            "Path/File not found\r\n" + (dir / "none.hdr").string());
  // The Dist.zth written by the previous call is gone, so an unreadable input leaves no output
  // file at all.
  EXPECT_FALSE(fsys::exists(dir / "Dist.zth"));

  // One larger than any relay header (sparse) is refused unread, saying so.
  fsys::resize_file(dir / "Dist.hdr", std::uintmax_t{64} << 20);
  EXPECT_EQ(WriteEvaluatorHeader((dir / "Dist.hdr").string(), (dir / "Dist.zth").string(), {}, r),
            "File too large: " + (dir / "Dist.hdr").string() +
                " holds 67108864 bytes, more than such a file can (16777216)");
  EXPECT_FALSE(fsys::exists(dir / "Dist.zth"));
}

}  // namespace
