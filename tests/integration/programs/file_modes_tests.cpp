// Files and folders of a machine get modes of their own, whatever the
// umask of the programs that make them: under umask 000 nothing a program
// of the suite makes is writable by others, and the private folders (the
// machine, its session, Temp) stay the owner's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/gdi/gdi.h"
#include "platform/log/log_file.h"
#include "platform/print/print.h"
#include "platform/testing/fresh_machine.h"
#include "tests/integration/programs/run_program.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace {

namespace fs = std::filesystem;

// Sets umask 000 before the machine of the test is made, and restores it.
struct UmaskZero {
  UmaskZero() : previous(::umask(0)) {}
  ~UmaskZero() { ::umask(previous); }
  mode_t previous;
};

class FileModesTest : public ::testing::Test, private UmaskZero {
 protected:
  tqv::testing::FreshMachine machine_;
};

unsigned ModeOf(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

TEST_F(FileModesTest, NothingTakesItsModeFromTheUmask) {
  const fs::path root = machine_.root();
  ASSERT_EQ(tqv::testing::RunSetup(root), 0u);
  const auto demo = tqv::testing::RunProgram("qmd-demo", {}, {{"TQV_MACHINE", root.string()}});
  ASSERT_EQ(demo.exitCode, 0) << demo.output;

  // What programs make in this process: a printed document, a log, files.
  HDC dc = CreateDCA("WINSPOOL", tqv::print::DefaultPrinterName().c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOA info;
  info.lpszDocName = "modes";
  ASSERT_GT(StartDocA(dc, &info), 0);
  StartPage(dc);
  EndPage(dc);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  tqv::log::LogFile log;
  ASSERT_TRUE(log.Open("C:\\Logs\\deep\\run.log", tqv::log::LogFile::Mode::Append));
  log.WriteLine("x");
  ASSERT_TRUE(tqv::fs::WriteFileAtomic("C:\\Logs\\data.txt", "x"));
  ASSERT_TRUE(CreateDirectoryA("C:\\Made", nullptr));
  char temp[MAX_PATH];
  ASSERT_NE(GetTempFileNameA("C:\\Temp", "t", 0, temp), 0u);

  int seen = 0, pdfs = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_symlink() || it->is_socket()) continue;
    ++seen;
    pdfs += it->path().extension() == ".pdf";
    EXPECT_EQ(ModeOf(it->path()) & 022, 0u) << it->path() << " mode " << std::oct << ModeOf(it->path());
  }
  EXPECT_GT(seen, 30);
  EXPECT_EQ(pdfs, 1);
  for (const fs::path& own : {root, machine_.driveC() / "Temp", root / "session"})
    EXPECT_EQ(ModeOf(own), 0700u) << own;
}

}  // namespace
