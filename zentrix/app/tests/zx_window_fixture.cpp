#include "zentrix/app/tests/zx_window_fixture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "platform/fs/file_api.h"
#include "platform/print/print.h"
#include "platform/testing/test_files.h"
#include "platform/ui/automation.h"
#include "zentrix/app/zx_draw.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_main.h"
#include "zentrix/app/zx_wincmd.h"
#include "zentrix/records/zx_record.h"

extern "C" char** environ;

namespace zxtest {

std::string RunProgram(const std::vector<std::string>& argv) {
  int pipes[2];
  if (pipe(pipes) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipes[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipes[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while (rc == 0 && (n = read(pipes[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(pipes[0]);
  if (rc == 0) waitpid(pid, nullptr, 0);
  return out;
}

void PrintTest::SetUp() {
  WindowTest::SetUp();
  ASSERT_TRUE(tqv::print::InstallPrinter("PDF", "WINSPOOL", "FILE:", true));
  CreateDirectoryA(tqv::print::SpoolDir().substr(0, tqv::print::SpoolDir().rfind('\\')).c_str(), nullptr);
  CreateDirectoryA(tqv::print::SpoolDir().c_str(), nullptr);
  MarkJobs();
}

size_t PrintTest::Jobs() const { return tqv::print::FinishedJobs().size(); }

std::string PrintTest::LastPdf() const {
  auto jobs = tqv::print::FinishedJobs();
  return jobs.size() > jobsBefore_ ? jobs.back().file : std::string();
}

TestRecording SineRecording(int samples) {
  TestRecording rec;
  rec.segments = {{1000, samples}};
  rec.analogue.push_back({"IL1", "A", 1.0, [](int s) {
                            return static_cast<int>(std::lround(1000 * std::sin(2 * M_PI * 50 * (s - 1) / 1000.0)));
                          }});
  rec.digital.push_back({"TRIP", [](int s) { return s >= 20 ? 1 : 0; }});
  return rec;
}

void WriteComtrade(const std::filesystem::path& folder, const std::string& base, const TestRecording& rec) {
  std::string cfg = rec.station + "," + rec.device + ",1999\n";
  const size_t na = rec.analogue.size(), nd = rec.digital.size();
  cfg += std::to_string(na + nd) + "," + std::to_string(na) + "A," + std::to_string(nd) + "D\n";
  char line[256];
  for (size_t i = 0; i < na; ++i) {
    const TestChannel& c = rec.analogue[i];
    std::snprintf(line, sizeof line, "%zu,%s,,,%s,%.9g,%.9g,0,-99999,99999,1,1,P\n", i + 1, c.name.c_str(),
                  c.unit.c_str(), c.multiplier, c.offset);
    cfg += line;
  }
  for (size_t i = 0; i < nd; ++i) cfg += std::to_string(i + 1) + "," + rec.digital[i].name + ",,,0\n";
  cfg += std::to_string(rec.frequency) + "\n" + std::to_string(rec.segments.size()) + "\n";
  for (const auto& [rate, last] : rec.segments) cfg += std::to_string(rate) + "," + std::to_string(last) + "\n";
  const int ms = 240 + rec.triggerMs;
  std::snprintf(line, sizeof line, "12/03/2004,10:05:07.240000\n12/03/2004,10:05:%02d.%06d\nASCII\n1\n", 7 + ms / 1000,
                (ms % 1000) * 1000);
  cfg += line;
  std::string dat;
  double t = 0;
  int sample = 1;
  for (const auto& [rate, last] : rec.segments) {
    for (; sample <= last; ++sample) {
      dat += std::to_string(sample) + "," + std::to_string(static_cast<long long>(std::llround(t)));
      for (const TestChannel& c : rec.analogue) dat += "," + std::to_string(c.value(sample));
      for (const TestDigital& d : rec.digital) dat += "," + std::to_string(d.value(sample));
      dat += "\n";
      t += 1e6 / rate;
    }
  }
  tqv::testing::WriteFile(folder / (base + ".CFG"), cfg);
  tqv::testing::WriteFile(folder / (base + ".DAT"), dat);
}

void WindowTest::SetUp() {
  AppTest::SetUp();
  ZXappReset();
  std::filesystem::copy_file(tqv::testing::BuildBin() / "NORMAL.TPL", start_ / "NORMAL.TPL");
  ASSERT_NE(Start(), 0u);
}

long WindowTest::Open(int n, const std::string& base, const TestRecording& rec, const std::string& tmpl) {
  WriteComtrade(start_, base, rec);
  long r = DistWinOpen(n, base + ".CFG", Folder(), "CFG COMTRADE files (*.CFG)", tmpl, 0);
  if (r == 1) ZXkitSetBool(ZXwinObject(n), DM_Attr::visible, true);
  tqv::ui::automation::Pump();
  return r;
}

HWND WindowTest::WindowOf(DM_ID object) const {
  DM_ToolkitData d;
  DM_GetToolkitData(object, DM_ToolkitItem::Window, &d);
  return d.hwnd;
}

std::vector<tqv::gdi::Record> WindowTest::PaintRow(int n, int digital, int row) {
  const ZXchannelRow* r = ZXrowFind(n, digital, row);
  if (r == nullptr) return {};
  const int w = static_cast<int>(ZXkitGetInt(r->canvas, DM_Attr::realwidth));
  const int h = static_cast<int>(ZXkitGetInt(r->canvas, DM_Attr::realheight));
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  ZXpaintRow(n, digital, row, dc, w, h);
  std::vector<tqv::gdi::Record> out = tqv::gdi::TakeRecords(dc);
  DeleteDC(dc);
  return out;
}

std::vector<tqv::gdi::Record> WindowTest::PaintTimeScale(int n, int width, int height) {
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  ZXpaintTimeScale(n, dc, width, height);
  std::vector<tqv::gdi::Record> out = tqv::gdi::TakeRecords(dc);
  DeleteDC(dc);
  return out;
}

long long WindowTest::RowTop(int n, int digital, int row) const {
  const ZXchannelRow* r = ZXrowFind(n, digital, row);
  return r ? ZXkitGetInt(r->canvas, DM_Attr::ytop) : -999;
}

std::vector<tqv::gdi::Record> OfKind(const std::vector<tqv::gdi::Record>& records, tqv::gdi::Op op) {
  std::vector<tqv::gdi::Record> out;
  for (const auto& r : records)
    if (r.op == op) out.push_back(r);
  return out;
}

std::vector<std::string> Texts(const std::vector<tqv::gdi::Record>& records) {
  std::vector<std::string> out;
  for (const auto& r : records)
    if (r.op == tqv::gdi::Op::Text) out.push_back(r.text);
  return out;
}

std::vector<int> FullHeightLines(const std::vector<tqv::gdi::Record>& records, int h) {
  std::vector<int> out;
  for (const auto& r : records) {
    if (r.op != tqv::gdi::Op::Line || r.points.size() != 2) continue;
    const POINT a = r.points[0], b = r.points[1];
    if (a.x == b.x && std::min(a.y, b.y) == 0 && std::max(a.y, b.y) == h) out.push_back(a.x);
  }
  return out;
}

}  // namespace zxtest
