// ASCII and DADiSP value exports, byte for byte, the value formats of
// zentrix.ini (only one conversion of the right kind is taken) and the
// export options dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/machine/machine.h"
#include "platform/testing/test_files.h"
#include "platform/ui/automation.h"
#include "zentrix/app/tests/zx_window_fixture.h"
#include "zentrix/app/zx_export.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_signal.h"
#include "zentrix/app/zx_value_format.h"
#include "zentrix/app/zx_wincmd.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_settings.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_time.h"

namespace zxtest {
namespace {

namespace fs = std::filesystem;
namespace automation = tqv::ui::automation;

TestRecording TwoSignals(int samples) {
  TestRecording rec = SineRecording(samples);
  rec.analogue.clear();
  rec.digital.clear();
  rec.analogue.push_back({"IL1", "A", 0.5, [](int s) { return 10 * s; }});
  rec.analogue.push_back({"IL2", "kV", 1.0, [](int s) { return -s; }});
  return rec;
}

class ExportTest : public WindowTest {
 protected:
  std::string Ascii(int rowChoice, int valueChoice, const std::string& rowText = "", const std::string& valueText = "") {
    EXPECT_EQ(DistWinAsciiSaveFile(1, "OUT.TXT", Folder(), rowChoice, valueChoice, rowText, valueText), 1);
    return tqv::testing::ReadFile(start_ / "OUT.TXT");
  }
};

TEST(ExportSeparators, ComeFromTheChoiceOrTheTypedText) {
  struct Case {
    int choice;
    const char* typed;
    char sep;
  };
  for (const Case& c : {Case{0, "", '?'}, Case{1, "", '\t'}, Case{2, "", ' '}, Case{3, "", ';'}, Case{4, "", '\n'},
                        Case{5, "|x", '|'}, Case{5, "", '?'}, Case{9, "", '?'}})
    EXPECT_EQ(ZXexportSeparator(c.choice, c.typed), c.sep) << c.choice;
}

TEST(ExportNames, ADadispDatasetNameHasNoExtensionPoint) {
  struct Case {
    const char* name;
    const char* dataset;
  };
  for (const Case& c : {Case{"REC01.ZTX", "REC01_ZTX"}, Case{"A.B", "A_B"}, Case{"AB.", "AB_"}, Case{".", "_"},
                        Case{"x.y.z.long", "x.y.z.long"}, Case{"a.bc", "a_bc"}})
    EXPECT_EQ(ZXdadispName(c.name), c.dataset) << c.name;
}

TEST(ValueFormats, TakeOnlyOneConversionOfTheirKind) {
  using K = ZXvalueFormat::Kind;
  struct Case {
    const char* format;
    K kind;
    const char* used;
    double value;
    const char* text;
  };
  for (const Case& c : {Case{"%.3f", K::Physical, "%.3f", 12.5, "12.500"},
                        Case{"%f", K::Physical, "%f", -0.25, "-0.250000"},
                        Case{"%10.2f", K::Physical, "%10.2f", 1.005, "      1.00"},
                        Case{"%e", K::Physical, "%e", 1500, "1.500000e+03"},
                        Case{"v=%.1f%%", K::Physical, "v=%.1f%%", 2.25, "v=2.2%"},
                        Case{"%s", K::Physical, "%f", 1, "1.000000"},
                        Case{"%n", K::Physical, "%f", 1, "1.000000"},
                        Case{"%f %f", K::Physical, "%f", 1, "1.000000"},
                        Case{"%d", K::Physical, "%f", 1, "1.000000"},
                        Case{"%1000f", K::Physical, "%f", 1, "1.000000"},
                        Case{"%ld", K::Raw, "%ld", -42, "-42"},
                        Case{"%5d", K::Raw, "%5d", 42, "   42"},
                        Case{"%x", K::Raw, "%x", 255, "ff"},
                        Case{"%s", K::Raw, "%ld", 7, "7"},
                        Case{"%f", K::Raw, "%ld", 7, "7"},
                        Case{"no conversion", K::Raw, "%ld", 7, "7"}}) {
    ZXvalueFormat f(c.format, c.kind, c.kind == K::Physical ? "%f" : "%ld");
    EXPECT_EQ(f.format(), c.used) << c.format;
    std::string out;
    if (c.kind == K::Physical) f.Append(out, c.value);
    else f.Append(out, static_cast<long long>(c.value));
    EXPECT_EQ(out, c.text) << c.format;
  }
}

TEST(ValueFormats, FixedPointTextIsWhatPrintfGives) {
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.0000005, 0.0000005, 2.5e-7, -1e-9, 58.750001430511475,
                                123456.7890125, 9999999.9999995, 1e7, 1e12, -3.14159265358979, 0.125, 1.0 / 3,
                                // whole numbers near the ends of the exact arithmetic's room
                                123456789012345.0, 1e18, 4611686018427387904.0, 9223372036854775808.0, 0.1, 1e-7};
  std::uint64_t seed = 88172645463325252ull;
  for (int i = 0; i < 20000; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    const double scale = std::pow(10.0, static_cast<int>(seed % 14) - 6);
    values.push_back((static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5) * scale);
    values.push_back(static_cast<int>(seed % 200001 - 100000) * 0.01f);
    // Raw units times a decimal scale, as physical values are worked out:
    // full mantissas in the common range.
    values.push_back(static_cast<int>(seed % 65536 - 32768) * 0.01 + static_cast<int>(seed % 7) * 0.001);
  }
  for (int precision : {0, 1, 3, 6, 9, 12}) {
    const std::string format = "%." + std::to_string(precision) + "f";
    ZXvalueFormat f(format, ZXvalueFormat::Kind::Physical, "%f");
    for (double v : values) {
      char expected[512];
      std::snprintf(expected, sizeof expected, format.c_str(), v);
      std::string out;
      f.Append(out, v);
      ASSERT_EQ(out, expected) << format << " of " << v;
    }
  }
}

TEST_F(ExportTest, AsciiByValueWithRawValuesTabsAndNames) {
  ASSERT_EQ(Open(1, "REC", TwoSignals(3)), 1);
  ZXiniSet("TYPE OF VALUE", "raw values");
  ZXiniSet("INCLUDE SIGNAL NAME", "yes");
  ZXiniSet("SAVE SIGNALS", "by value");
  EXPECT_EQ(Ascii(4, 1), "IL1\tIL2\n10\t-1\n20\t-2\n30\t-3\n");
  // Physical values with a format of three decimals.
  ZXiniSet("TYPE OF VALUE", "primary values");
  ZXiniSet("PRIM_FMT", "%.3f");
  EXPECT_EQ(Ascii(5, 2, "|", ""), "IL1 IL2|5.000 -1.000|10.000 -2.000|15.000 -3.000|");
}

// A value the recording gives with two decimals (raw units of 0.01) comes
// back with them, not as the single-precision multiplier widened would
// give it (199.999996, 61.799999); in the ASCII export and the DADiSP one.
TEST_F(ExportTest, PhysicalValuesAreTheDecimalsTheRecordingGives) {
  TestRecording rec = TwoSignals(3);
  rec.analogue.resize(1);
  rec.analogue[0].multiplier = 0.01;
  rec.analogue[0].value = [](int s) { return s == 1 ? 20000 : s == 2 ? 6180 : -33333; };
  ASSERT_EQ(Open(1, "REC", rec), 1);
  ZXiniSet("TYPE OF VALUE", "primary values");
  ZXiniSet("SAVE SIGNALS", "by value");
  EXPECT_EQ(Ascii(4, 1), "200.000000\n61.800000\n-333.330000\n");
  ZXiniSet("PRIM_FMT", "%.2f");
  EXPECT_EQ(Ascii(4, 1), "200.00\n61.80\n-333.33\n");
  ASSERT_EQ(DistWinSaveDadisp(1, "D.DAT", Folder()), 1);
  const std::string dadisp = tqv::testing::ReadFile(start_ / "D.DAT");
  EXPECT_NE(dadisp.find("DATA\n200.00\n61.80\n-333.33\n"), std::string::npos) << dadisp;
}

// Channels with an offset come out as recorded, sample for sample: a
// frequency of raw units of 0.001 Hz on 50 Hz (raw 0 is 50.000, not
// 49.999) and a current of 0.001 A on -5 A (6.920, not 6.921): the offset
// in raw units is rounded, not cut.
TEST_F(ExportTest, ChannelsWithAnOffsetAreExportedAsRecorded) {
  constexpr int kSamples = 1000;
  TestRecording rec = TwoSignals(kSamples);
  rec.segments = {{1000, kSamples}};
  const auto frequency = [](int s) { return s == 1 ? 0 : (s * 37) % 2001 - 1000; };
  const auto current = [](int s) { return s == 1 ? 11920 : (s * 53) % 20001 - 10000; };
  rec.analogue = {{"F", "Hz", 0.001, frequency, 50.0}, {"I", "A", 0.001, current, -5.0}};
  ASSERT_EQ(Open(1, "REC", rec), 1);
  ZXdistWin* w = ZXwinFind(1);
  w->first = 1;
  w->width = kSamples;
  ZXiniSet("TYPE OF VALUE", "primary values");
  ZXiniSet("SAVE SIGNALS", "by value");
  ZXiniSet("PRIM_FMT", "%.3f");
  // The recorded value b + a x in thousandths, as the file's decimals say it.
  const auto thousandths = [](long long v) {
    char text[40];
    std::snprintf(text, sizeof text, "%s%lld.%03lld", v < 0 ? "-" : "", std::llabs(v) / 1000, std::llabs(v) % 1000);
    return std::string(text);
  };
  std::string expected;
  for (int s = 1; s <= kSamples; ++s)
    expected += thousandths(50000 + frequency(s)) + "\t" + thousandths(-5000 + current(s)) + "\n";
  const std::string written = Ascii(4, 1);
  EXPECT_EQ(written.substr(0, written.find('\n')), "50.000\t6.920");
  EXPECT_TRUE(written == expected) << written.substr(0, 200);
}

TEST_F(ExportTest, AsciiBySignalGivesALinePerSignal) {
  ASSERT_EQ(Open(1, "REC", TwoSignals(3)), 1);
  ZXiniSet("TYPE OF VALUE", "raw values");
  ZXiniSet("SAVE SIGNALS", "by signal");
  EXPECT_EQ(Ascii(4, 3), "10;20;30;\n-1;-2;-3;\n");
  ZXiniSet("INCLUDE SIGNAL NAME", "yes");
  EXPECT_EQ(Ascii(4, 3), "IL1;10;20;30;\nIL2;-1;-2;-3;\n");
}

// A name that holds the character between the fields of its row, a line
// end or a double quote is written between double quotes, its quotes
// doubled, as a reader of such files takes a field; other names stay as
// they are (before: "I;L1" with ";" between the values gave two names, and
// every name after it stood above the wrong column).
TEST_F(ExportTest, ANameHoldingTheSeparatorIsQuoted) {
  TestRecording rec = TwoSignals(2);
  rec.analogue[0].name = "I;L1";
  rec.analogue[1].name = "U \"N\"";
  rec.analogue.push_back({"IL3", "A", 1.0, [](int s) { return 7 * s; }});
  ASSERT_EQ(Open(1, "REC", rec), 1);
  ZXiniSet("TYPE OF VALUE", "raw values");
  ZXiniSet("INCLUDE SIGNAL NAME", "yes");
  const struct {
    const char* saved;
    int row, value;
    const char* text;
  } cases[] = {
      {"by value", 4, 3, "\"I;L1\";\"U \"\"N\"\"\";IL3\n10;-1;7\n20;-2;14\n"},
      {"by value", 4, 2, "I;L1 \"U \"\"N\"\"\" IL3\n10 -1 7\n20 -2 14\n"},
      {"by value", 4, 1, "I;L1\t\"U \"\"N\"\"\"\tIL3\n10\t-1\t7\n20\t-2\t14\n"},
      {"by signal", 4, 3, "\"I;L1\";10;20;\n\"U \"\"N\"\"\";-1;-2;\nIL3;7;14;\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.saved) + " " + std::to_string(c.value));
    ZXiniSet("SAVE SIGNALS", c.saved);
    EXPECT_EQ(Ascii(c.row, c.value), c.text);
  }
}

TEST_F(ExportTest, TheShownSamplesAreExportedWhateverTheZoomStep) {
  TestRecording rec = TwoSignals(300);
  rec.analogue[0].value = [](int s) { return s; };
  ASSERT_EQ(Open(1, "REC", rec), 1);
  ZXsigSetVisible(1, 0, 2, 0);  // hidden signals are not exported
  ZXdistWin* w = ZXwinFind(1);
  w->first = 101;
  w->width = 97;
  w->step = 3;
  ZXiniSet("TYPE OF VALUE", "raw values");
  ZXiniSet("SAVE SIGNALS", "by value");
  std::string expected;
  for (int s = 101; s <= 197; ++s) expected += std::to_string(s) + "\n";
  EXPECT_EQ(Ascii(4, 1), expected);
  // The old file is replaced whole; nothing is left beside it.
  for (const auto& e : fs::directory_iterator(start_)) EXPECT_EQ(e.path().filename().string().find("OUT.TXT."), std::string::npos);
}

// An export of several megabytes goes out in pieces while the rest is
// made: it comes out whole and in order.
TEST_F(ExportTest, ALargeExportComesOutWholeAndInOrder) {
  constexpr int kSamples = 250000;
  ASSERT_EQ(Open(1, "REC", TwoSignals(kSamples)), 1);
  ZXdistWin* w = ZXwinFind(1);
  w->first = 1;
  w->width = kSamples;
  ZXiniSet("TYPE OF VALUE", "raw values");
  ZXiniSet("SAVE SIGNALS", "by value");
  std::string expected;
  for (int s = 1; s <= kSamples; ++s) expected += std::to_string(10 * s) + "\t" + std::to_string(-s) + "\n";
  ASSERT_GT(expected.size(), 3u << 20);
  EXPECT_TRUE(Ascii(4, 1) == expected);
}

TEST_F(ExportTest, ADadispDatasetOfANativeRecording) {
  TestRecording rec = TwoSignals(3);
  rec.digital.push_back({"TRIP", [](int s) { return s >= 2 ? 1 : 0; }});
  ASSERT_EQ(Open(1, "SRC", rec), 1);
  ASSERT_EQ(ZXsetSaveAs(1, "REC01.ZTH", Folder(), 1), 0);
  ASSERT_EQ(DistWinClose(1), 1);
  ASSERT_EQ(DistWinOpen(1, "REC01.ZTX", Folder(), "ZTX native files (*.ZTH)", "", 0), 1);
  ZXsigSetVisible(1, 0, 2, 0);
  // The native file keeps digital channels in groups of 16: the others are hidden.
  for (int d = 2; ZXsigFind(1, 1, d) != nullptr; ++d) ZXsigSetVisible(1, 1, d, 0);
  ZXtime trigger;
  ASSERT_EQ(ZXsetGetTrigger(1, trigger), 0);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  ZXtimeSplit(trigger, year, month, day, hour, minute, second, ms);
  char hundredths[12];
  std::snprintf(hundredths, sizeof hundredths, "%02d", ms / 10);
  const std::string time = std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second) + "." +
                           hundredths;
  ASSERT_EQ(DistWinSaveDadisp(1, "REC01.DAT", Folder()), 1);
  EXPECT_EQ(tqv::testing::ReadFile(start_ / "REC01.DAT"),
            "DATASET REC01_ZTX\nDATE 3-12-2004\nTIME " + time + "\nINTERVAL 0.001000\nNUM_SERIES 2\n"
            "SERIES IL1,TRIP,\nVERT_UNITS A,Bit,\nHORZ_UNITS mSec\nDATA\n"
            "5.000000 0\n10.000000 1\n15.000000 1\n");
  // Names lose the characters DADiSP does not take; an analogue channel
  // without a unit is "NU".
  ZXiniSet("PRIM_FMT", "%.1f");
  TestRecording odd = TwoSignals(1);
  odd.analogue[0].name = "I-L1:a b";
  odd.analogue[0].unit = "";
  ASSERT_EQ(Open(2, "ODD", odd), 1);
  ASSERT_EQ(DistWinSaveDadisp(2, "ODD.DAT", Folder()), 1);
  const std::string odd_ = tqv::testing::ReadFile(start_ / "ODD.DAT");
  EXPECT_NE(odd_.find("SERIES IL1ab,IL2,\nVERT_UNITS NU,kV,\n"), std::string::npos) << odd_;
  EXPECT_NE(odd_.find("DATA\n5.0 -1.0\n"), std::string::npos) << odd_;
}

// The trigger's time of day in a DADiSP dataset keeps its hundredths in
// their place: 10:05:08.050 is "8.05" (read as 8.5 seconds it would be 450
// ms late), 10:05:08.007 is "8.00".
TEST_F(ExportTest, ADadispTimeKeepsTheHundredthsOfASecondInTheirPlace) {
  struct Case {
    int triggerMs;     // after the start at 10:05:07.240
    const char* time;  // the trigger's time of day as the dataset says it
  };
  int n = 0;
  for (const Case& c : {Case{10, "10:5:7.25"}, Case{810, "10:5:8.05"}, Case{767, "10:5:8.00"}, Case{769, "10:5:8.00"},
                        Case{860, "10:5:8.10"}, Case{1759, "10:5:8.99"}}) {
    TestRecording rec = TwoSignals(2000);
    rec.segments = {{1000, 2000}};
    rec.triggerMs = c.triggerMs;
    const std::string base = "T" + std::to_string(++n);
    ASSERT_EQ(Open(1, base, rec), 1) << c.triggerMs;
    ZXtime trigger;
    ASSERT_EQ(ZXsetGetTrigger(1, trigger), 0);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    ZXtimeSplit(trigger, year, month, day, hour, minute, second, ms);
    ASSERT_EQ(ms, (240 + c.triggerMs) % 1000) << "the recording as written";
    ASSERT_EQ(DistWinSaveDadisp(1, base + ".DAT", Folder()), 1);
    const std::string text = tqv::testing::ReadFile(start_ / (base + ".DAT"));
    EXPECT_NE(text.find(std::string("\nTIME ") + c.time + "\n"), std::string::npos) << c.triggerMs << "\n" << text.substr(0, 80);
    ASSERT_EQ(DistWinClose(1), 1);
  }
}

TEST_F(ExportTest, TheOptionsDialogReadsAndStoresTheSettings) {
  ASSERT_EQ(Open(1, "REC", TwoSignals(3)), 1);
  DM_ID names = Id("CbIncludeNames"), raw = Id("RbRaw"), primary = Id("RbPrimary"), byValue = Id("RbByValue"),
        bySignal = Id("RbBySignal");
  EXPECT_EQ(DistWinInitSaveOptions(names, raw, primary, byValue, bySignal), 0);
  EXPECT_FALSE(ZXkitGetBool(names, DM_Attr::active));
  EXPECT_TRUE(ZXkitGetBool(primary, DM_Attr::active));
  EXPECT_TRUE(ZXkitGetBool(bySignal, DM_Attr::active));
  EXPECT_EQ(ZXkitGetText(Id("EdRowSep"), DM_Attr::content), ",");
  EXPECT_EQ(ZXkitGetText(Id("EdValueSep"), DM_Attr::content), ";");
  ZXkitSetBool(names, DM_Attr::active, true);
  ZXkitSetBool(raw, DM_Attr::active, true);
  ZXkitSetBool(byValue, DM_Attr::active, true);
  ZXkitSetText(Id("EdRowSep"), DM_Attr::content, "|");
  EXPECT_EQ(DistWinStoreOptions(names, raw, byValue, 5, 1), 1);
  const std::string ini = tqv::testing::ReadFile(start_ / "zentrix.ini");
  for (const char* line : {"INCLUDE SIGNAL NAME=yes", "TYPE OF VALUE=raw values", "SAVE SIGNALS=by value",
                           "ROW SEPARATOR=5", "VALUE SEPARATOR=1", "ROW SEP=|", "VALUE SEP=;"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
  DM_ID rate = Id("StExportRate");
  EXPECT_EQ(DistWinPresentSampleFreq(1, rate), 0);
  EXPECT_EQ(ZXkitGetText(rate, DM_Attr::text), "1000 Hz");
}

// The export options as a person uses them: separators chosen or typed in
// the options dialog count for the next Save after OK; after Cancel or the
// close box the export keeps the separators it had, and the dialog shows
// them again.
TEST_F(ExportTest, SeparatorsChangedInTheOptionsAndCancelledAreNotUsed) {
  ASSERT_EQ(Open(1, "REC", TwoSignals(2)), 1);
  ZXiniSet("TYPE OF VALUE", "raw values");
  ZXiniSet("SAVE SIGNALS", "by value");
  const std::string kept = "10\t-1\n20\t-2\n";  // the dialog file's choices: new line and tab
  auto hwnd = [&](const char* path) { return WindowOf(Id(path)); };
  auto exportAs = [&](const std::string& name) {
    EXPECT_TRUE(automation::PickMenuPath(hwnd("WiDist1"), "File|Export values..."));
    EXPECT_TRUE(IsWindowVisible(hwnd("WiExport")));
    SetWindowTextA(hwnd("EdExportName"), name.c_str());
    automation::Click(hwnd("PbExportOK"));
    EXPECT_FALSE(IsWindowVisible(hwnd("WiExport"))) << name;
    return tqv::testing::ReadFile(start_ / (name + ".TXT"));
  };
  auto typeSeparator = [&](const char* edit, const char* text) {
    SetWindowTextA(hwnd(edit), "");
    automation::TypeText(hwnd(edit), text);
    EXPECT_EQ(ZXkitGetText(Id(edit), DM_Attr::content), text);
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    bool viaCloseBox;
  };
  const Case cases[] = {
      {"a blank between values", [&] { ASSERT_TRUE(automation::SelectListItem(hwnd("LbValueSep"), "Blank")); }, false},
      {"a typed row end",
       [&] {
         ASSERT_TRUE(automation::SelectListItem(hwnd("LbRowSep"), "Typed:"));
         typeSeparator("EdRowSep", "|");
       },
       false},
      {"both typed, closed by the close box",
       [&] {
         ASSERT_TRUE(automation::SelectListItem(hwnd("LbRowSep"), "Typed:"));
         ASSERT_TRUE(automation::SelectListItem(hwnd("LbValueSep"), "Typed:"));
         typeSeparator("EdRowSep", "|");
         typeSeparator("EdValueSep", "!");
       },
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(automation::PickMenuPath(hwnd("WiDist1"), "File|Export values..."));
    automation::Click(hwnd("PbExportOptions"));
    ASSERT_TRUE(IsWindowVisible(hwnd("WiExportOptions")));
    c.change();
    if (c.viaCloseBox) SendMessageA(hwnd("WiExportOptions"), WM_CLOSE, 0, 0);
    else automation::Click(hwnd("PbOptionsCancel"));
    automation::Pump();
    EXPECT_FALSE(IsWindowVisible(hwnd("WiExportOptions")));
    EXPECT_EQ(ZXkitGetInt(Id("LbRowSep"), DM_Attr::activeitem), 5) << "New line";
    EXPECT_EQ(ZXkitGetInt(Id("LbValueSep"), DM_Attr::activeitem), 2) << "Tab";
    EXPECT_EQ(ZXkitGetText(Id("EdRowSep"), DM_Attr::content), ",");
    EXPECT_EQ(ZXkitGetText(Id("EdValueSep"), DM_Attr::content), ";");
    automation::Click(hwnd("PbExportCancel"));
    EXPECT_EQ(exportAs("cancelled" + std::to_string(++n)), kept);
  }
  // OK takes what was chosen and typed.
  EXPECT_TRUE(automation::PickMenuPath(hwnd("WiDist1"), "File|Export values..."));
  automation::Click(hwnd("PbExportOptions"));
  ASSERT_TRUE(automation::SelectListItem(hwnd("LbRowSep"), "Typed:"));
  typeSeparator("EdRowSep", "|");
  ASSERT_TRUE(automation::SelectListItem(hwnd("LbValueSep"), "Blank"));
  automation::Click(hwnd("PbOptionsOK"));
  automation::Click(hwnd("PbExportCancel"));
  EXPECT_EQ(exportAs("taken"), "10 -1|20 -2|");
  // A later Cancel keeps what OK took.
  EXPECT_TRUE(automation::PickMenuPath(hwnd("WiDist1"), "File|Export values..."));
  automation::Click(hwnd("PbExportOptions"));
  ASSERT_TRUE(automation::SelectListItem(hwnd("LbValueSep"), "Tab"));
  typeSeparator("EdRowSep", "#");
  automation::Click(hwnd("PbOptionsCancel"));
  automation::Click(hwnd("PbExportCancel"));
  EXPECT_EQ(exportAs("kept"), "10 -1|20 -2|");
}

// A typed separator the settings file cannot keep ("=" ends a value
// there, so it would read back as no value) is refused on OK with the
// reason: the dialog stays with what was typed and the settings are as
// they were. Any other character is kept and shown again.
TEST_F(ExportTest, ATypedSeparatorIsKeptOrRefusedOnOkWithTheReason) {
  ASSERT_EQ(Open(1, "REC", TwoSignals(2)), 1);
  auto hwnd = [&](const char* path) { return WindowOf(Id(path)); };
  struct Case {
    const char* field;
    const char* typed;
    bool refused;
  };
  const Case cases[] = {
      {"EdValueSep", "=", true}, {"EdRowSep", "=", true}, {"EdValueSep", " ", false}, {"EdRowSep", ":", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " \"" + c.typed + "\"");
    ZXiniSet("ROW SEP", ",");
    ZXiniSet("VALUE SEP", ";");
    ASSERT_TRUE(automation::PickMenuPath(hwnd("WiDist1"), "File|Export values..."));
    automation::Click(hwnd("PbExportOptions"));
    ASSERT_TRUE(IsWindowVisible(hwnd("WiExportOptions")));
    SetWindowTextA(hwnd(c.field), "");
    automation::TypeText(hwnd(c.field), c.typed);
    const size_t boxes = automation::Transcript().size();
    if (c.refused) automation::AnswerMessageBox(IDOK);
    automation::Click(hwnd("PbOptionsOK"));
    automation::Pump();
    if (c.refused) {
      const auto shown = automation::Transcript();
      ASSERT_EQ(shown.size(), boxes + 1);
      EXPECT_EQ(shown.back().text, ZXformatText(ZXtext("StErrSeparatorKept"), {std::string(c.typed)}));
      EXPECT_TRUE(IsWindowVisible(hwnd("WiExportOptions"))) << "the dialog stays";
      EXPECT_EQ(ZXkitGetText(Id(c.field), DM_Attr::content), c.typed) << "what was typed stays";
      automation::Click(hwnd("PbOptionsCancel"));
    } else {
      EXPECT_EQ(automation::Transcript().size(), boxes) << "no box";
      EXPECT_FALSE(IsWindowVisible(hwnd("WiExportOptions")));
    }
    automation::Click(hwnd("PbExportCancel"));
    // Opened again, the dialog shows what the settings file kept.
    ASSERT_TRUE(automation::PickMenuPath(hwnd("WiDist1"), "File|Export values..."));
    automation::Click(hwnd("PbExportOptions"));
    const bool row = std::string(c.field) == "EdRowSep";
    EXPECT_EQ(ZXkitGetText(Id(c.field), DM_Attr::content), c.refused ? (row ? "," : ";") : c.typed);
    std::string other;
    ZXiniGet(row ? "VALUE SEP" : "ROW SEP", other, "");
    EXPECT_EQ(other, row ? ";" : ",");
    automation::Click(hwnd("PbOptionsCancel"));
    automation::Click(hwnd("PbExportCancel"));
  }
}

// Where an export goes: a name that holds a folder writes into that folder
// (from a drive or the root: that folder; else below the folder shown), a
// name without an extension gets the export type's, one with an extension
// keeps it.
TEST_F(ExportTest, ANameThatHoldsAFolderWritesThereAndAPlainNameGetsTheTypesExtension) {
  ASSERT_EQ(Open(1, "REC", TwoSignals(3)), 1);
  const fs::path c = *tqv::machine::DriveRoot('C');
  fs::create_directories(c / "Records");
  fs::create_directories(start_ / "sub");
  const size_t boxes = automation::Transcript().size();
  struct Case {
    bool dadisp;
    std::string name;
    fs::path written;
  };
  for (const Case& e : {Case{false, "C:\\Records\\exp4", c / "Records" / "exp4.TXT"},
                        Case{true, "C:\\Records\\exp5", c / "Records" / "exp5.DAT"},
                        Case{false, "values", start_ / "values.TXT"},
                        Case{true, "dataset", start_ / "dataset.DAT"},
                        Case{false, "sub\\inner", start_ / "sub" / "inner.TXT"},
                        Case{false, "kept.csv", start_ / "kept.csv"},
                        Case{false, (c / "Records" / "native").string(), c / "Records" / "native.TXT"}}) {
    const long rc = e.dadisp ? DistWinSaveDadisp(1, e.name, Folder())
                             : DistWinAsciiSaveFile(1, e.name, Folder(), 4, 1, "", "");
    EXPECT_EQ(rc, 1) << e.name;
    EXPECT_TRUE(fs::exists(e.written)) << e.name << " -> " << e.written;
  }
  EXPECT_EQ(automation::Transcript().size(), boxes) << "no box";
  EXPECT_FALSE(fs::exists(start_ / "C:\\Records\\exp4"));
}

// A file that cannot be written is never passed over in silence: a box
// names the file as given and says why, the callback gives 0 (the export
// window stays for another name), and nothing is left behind.
TEST_F(ExportTest, AFileThatCannotBeWrittenIsSaidInABox) {
  ASSERT_EQ(Open(1, "REC", TwoSignals(3)), 1);
  fs::create_directories(start_ / "taken");
  struct Case {
    bool dadisp;
    const char* name;
    std::string shown;   // the file as the box names it
    std::string reason;  // the text that says why
  };
  const std::string folder = Folder();
  for (const Case& e : {Case{false, "C:\\Missing\\exp4", "C:\\Missing\\exp4.TXT", "The system cannot find the path specified."},
                        Case{true, "C:\\Missing\\exp4", "C:\\Missing\\exp4.DAT", "The system cannot find the path specified."},
                        Case{false, "Q:\\exp4", "Q:\\exp4.TXT", "The system cannot find the path specified."},
                        Case{false, "taken.d", folder + "taken.d", ZXtext("StExportIsFolder")}}) {
    fs::create_directories(start_ / "taken.d");
    automation::AnswerMessageBox(IDOK);
    const long rc = e.dadisp ? DistWinSaveDadisp(1, e.name, folder)
                             : DistWinAsciiSaveFile(1, e.name, folder, 4, 1, "", "");
    EXPECT_EQ(rc, 0) << e.name;
    auto shown = automation::Transcript();
    ASSERT_FALSE(shown.empty()) << e.name;
    EXPECT_EQ(shown.back().caption, ZXtext("StOpMessage"));
    EXPECT_EQ(shown.back().text, ZXformatText(ZXtext("StErrExportFile"), {e.shown, e.reason})) << e.name;
    EXPECT_FALSE(ZXtext("StErrExportFile").empty());
  }
  EXPECT_TRUE(fs::is_directory(start_ / "taken.d"));
  EXPECT_FALSE(fs::exists(start_ / "exp4.TXT"));
}

}  // namespace
}  // namespace zxtest
