#pragma once
// Disturbance window tests: the started dialog with NORMAL.TPL in the
// template folder (the start folder), small COMTRADE recordings written by
// the test, windows opened as the dialog opens them, and a row's or the
// time scale's drawing recorded on a context of its own.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/record.h"
#include "platform/testing/pdf_info.h"
#include "zentrix/app/tests/zx_app_fixture.h"
#include "zentrix/app/zx_window.h"

namespace zxtest {

// A signal row's canvas in pixels: the label width (the row canvas is 98
// units, the time scale 86 units of 8 pixels) and the whole width.
inline constexpr int kL = 96;
inline constexpr int kW = 784;

struct TestChannel {
  std::string name;
  std::string unit = "A";
  double multiplier = 1.0;
  std::function<int(int sample)> value;  // sample counts from 1
  double offset = 0.0;
};
struct TestDigital {
  std::string name;
  std::function<int(int sample)> value;
};
// A COMTRADE ASCII recording: station and device (bay), channels, rate
// segments (rate, last sample number), frequency, trigger after the first
// sample.
struct TestRecording {
  std::string station = "NORTH";
  std::string device = "BAY4";
  std::vector<TestChannel> analogue;
  std::vector<TestDigital> digital;
  std::vector<std::pair<int, int>> segments = {{1000, 100}};
  int frequency = 50;
  int triggerMs = 10;
};
// A recording of `samples` samples at 1000/s: a 50 Hz sine of amplitude
// 1000 on one current channel, one digital channel that is 1 from sample 20.
TestRecording SineRecording(int samples);
// Writes <base>.CFG and <base>.DAT into the folder.
void WriteComtrade(const std::filesystem::path& folder, const std::string& base, const TestRecording& rec);

class WindowTest : public AppTest {
 protected:
  void SetUp() override;

  // Writes the recording into the start folder and opens it into window n
  // as the dialog does (DistWinOpen, then the window shown); its result.
  long Open(int n, const std::string& base, const TestRecording& rec, const std::string& tmpl = "");
  // Draws a row (or the time scale: row 0 of kind -1) on a recording
  // context of the canvas's size and returns what was drawn.
  std::vector<tqv::gdi::Record> PaintRow(int n, int digital, int row);
  std::vector<tqv::gdi::Record> PaintTimeScale(int n, int width, int height);
  HWND WindowOf(DM_ID object) const;
  // ytop of a row's canvas.
  long long RowTop(int n, int digital, int row) const;
  std::string Folder() const { return start_.string() + "/"; }
};

// Runs a program with arguments (no shell) and gives its standard output.
std::string RunProgram(const std::vector<std::string>& argv);
// The text of each page of a PDF file (pdftotext).
using tqv::testing::PdfPageTexts;

// A window test with a PDF printer "PDF" as the default printer.
class PrintTest : public WindowTest {
 protected:
  void SetUp() override;
  // The file of the last finished print job, "" when none.
  std::string LastPdf() const;
  size_t JobsBefore() const { return jobsBefore_; }
  size_t Jobs() const;
  void MarkJobs() { jobsBefore_ = Jobs(); }

 private:
  size_t jobsBefore_ = 0;
};

// Records of one kind (lines, texts ...) and texts drawn.
std::vector<tqv::gdi::Record> OfKind(const std::vector<tqv::gdi::Record>& records, tqv::gdi::Op op);
std::vector<std::string> Texts(const std::vector<tqv::gdi::Record>& records);
// Vertical lines over the whole height h: their x.
std::vector<int> FullHeightLines(const std::vector<tqv::gdi::Record>& records, int h);

}  // namespace zxtest
