// Compound files checked against independent implementations: files written
// here are read by python3-olefile and libgsf's gsf tool; files written by a
// small independent writer (make_cfb.py, from the published format) are read
// here. Tests skip when a tool is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/storage/storage_interfaces.h"
#include "platform/storage/tests/storage_test_util.h"
#include "platform/testing/fresh_machine.h"
#include "platform/text/codepage.h"

namespace tqv::storage {
namespace {

using namespace testutil;
namespace stdfs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";

struct RunResult {
  int exitCode = -1;
  std::string out;
};

// Runs a program (argument vector, no shell) and collects its standard output.
RunResult RunProgram(const std::vector<std::string>& argv) {
  RunResult result;
  int fds[2];
  // If the pipe cannot be made, nothing runs and exitCode stays -1.
  if (pipe(fds) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    // The child's standard output goes to the pipe and its error output to /dev/null, so only the
    // tool's output is collected.
    dup2(fds[1], 1);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
    close(fds[0]);
    // The child closes both pipe ends after dup2 so that the parent sees end of file once the
    // program exits.
    close(fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does no PATH search, so argv[0] must be a full path; 127 reports that the program
    // could not be started.
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent closes its write end, or read would never see end of file.
  close(fds[1]);
  char buf[65536];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  // Output is read to end of file before waiting, so a child that writes more than the pipe holds
  // does not block.
  waitpid(pid, &status, 0);
  // A child killed by a signal also gives -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool HaveOlefile() {
  return access(kPython, X_OK) == 0 && RunProgram({kPython, "-c", "import olefile"}).exitCode == 0;
}
bool HaveGsf() { return access("/usr/bin/gsf", X_OK) == 0; }

// Computes Adler-32 as zlib.adler32 does, so lines match the script's output; for "a": a = 1 + 97
// = 98, b = 98, result 98 << 16 | 98 = 6422626.
std::uint32_t Adler32(const std::string& data) {
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// The tree both writers use: see make_cfb.py.
struct Expected {
  std::string path;
  bool stream;
  std::string data;
};
// Parents come before their children, so the first test can open each storage before creating
// entries in it; Tiny is an empty stream.
std::vector<Expected> SharedTree() {
  return {
      {"Small", true, "hello small"},
      {"Big", true, Pattern(10000, 7)},
      {"Sub", false, ""},
      {"Sub/Inner", true, "inner text"},
      {"Sub/Deeper", false, ""},
      {"Sub/Deeper/Huge", true, Pattern(70000, 3)},
      {"Sub/Deeper/Tiny", true, ""},
  };
}

class Interop : public tqv::testing::MachineTest {
 protected:
  // Creates driveC()/Interop, which the tests open through the machine as C:\Interop.
  stdfs::path Dir() {
    auto d = machine_.driveC() / "Interop";
    stdfs::create_directories(d);
    return d;
  }
};

TEST_F(Interop, FilesWrittenHereAreReadByOlefileAndGsf) {
  if (!HaveOlefile() && !HaveGsf()) GTEST_SKIP() << "neither python3-olefile nor gsf (libgsf-bin) is installed";
  const std::string vast = Pattern(8 * 1024 * 1024 + 123, 11);  // enough sectors for a DIFAT
  const std::string file = (Dir() / "here.stg").string();
  {
    ComPtr<IStorage> root;
    // Root is released when this scope closes, so the file is complete before any outside tool
    // reads it.
    ASSERT_EQ(StgCreateDocfile(u"C:\\Interop\\here.stg", kCreateRW, 0, root.Put()), S_OK);
    for (const Expected& e : SharedTree()) {
      auto slash = e.path.rfind('/');
      // Each level before a '/' is opened as an existing storage; the last part is created as a
      // stream or a storage.
      ComPtr<IStorage> parent = root;
      std::string rest = e.path;
      while ((slash = rest.find('/')) != std::string::npos) {
        std::string level = rest.substr(0, slash);
        parent = SubStorage(parent.Get(), std::u16string(level.begin(), level.end()), false);
        ASSERT_TRUE(parent) << e.path;
        rest = rest.substr(slash + 1);
      }
      std::u16string leaf(rest.begin(), rest.end());
      if (e.stream) {
        ASSERT_EQ(PutStream(parent.Get(), leaf, e.data), S_OK);
      } else {
        ASSERT_TRUE(SubStorage(parent.Get(), leaf, true));
      }
    }
    ASSERT_EQ(PutStream(root.Get(), u"Vast", vast), S_OK);
  }

  if (HaveOlefile()) {
    const char* script =
        "import olefile, sys, zlib\n"
        "ole = olefile.OleFileIO(sys.argv[1])\n"
        "for e in sorted(ole.listdir(streams=True, storages=True)):\n"
        "    p = '/'.join(e)\n"
        "    if ole.get_type(e) == olefile.STGTY_STREAM:\n"
        "        d = ole.openstream(e).read()\n"
        "        print('S', p, len(d), zlib.adler32(d))\n"
        "    else:\n"
        "        print('D', p)\n";
    // The script prints "S path length checksum" for each stream and "D path" for each storage;
    // the test builds the same lines from SharedTree plus Vast.
    RunResult r = RunProgram({kPython, "-c", script, file});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::string> lines;
    auto add = [&](const Expected& e) {
      std::ostringstream line;
      if (e.stream) {
        line << "S " << e.path << " " << e.data.size() << " " << Adler32(e.data);
      } else {
        line << "D " << e.path;
      }
      lines.push_back(line.str());
    };
    for (const Expected& e : SharedTree()) add(e);
    add({"Vast", true, vast});
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
      return a.substr(2) < b.substr(2);  // by path, as the script sorts
    });
    std::string expected;
    for (const auto& l : lines) expected += l + "\n";
    EXPECT_EQ(r.out, expected);
  }
  if (HaveGsf()) {
    // gsf must list the deepest stream and return the exact bytes of two streams.
    RunResult list = RunProgram({"/usr/bin/gsf", "list", file});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("Sub/Deeper/Huge"), std::string::npos) << list.out;
    RunResult huge = RunProgram({"/usr/bin/gsf", "cat", file, "Sub/Deeper/Huge"});
    EXPECT_EQ(huge.exitCode, 0);
    // Comparing with == keeps a failure message to the size instead of printing 70000 bytes.
    EXPECT_TRUE(huge.out == Pattern(70000, 3)) << "Huge differs, " << huge.out.size() << " bytes";
    RunResult small = RunProgram({"/usr/bin/gsf", "cat", file, "Sub/Inner"});
    EXPECT_EQ(small.out, "inner text");
  }
}

TEST_F(Interop, FilesOfAnIndependentWriterAreReadHere) {
  const stdfs::path writer = tqv::testing::SourceDir() / "platform/storage/tests/make_cfb.py";
  if (access(kPython, X_OK) != 0 || !stdfs::exists(writer)) GTEST_SKIP() << "python3 or make_cfb.py missing";
  for (const char* version : {"3", "4"}) {
    const std::string name = std::string("foreign") + version + ".cfb";
    // make_cfb.py writes one file for each version argument it is given.
    RunResult r = RunProgram({kPython, writer.string(), (Dir() / name).string(), version});
    ASSERT_EQ(r.exitCode, 0) << "version " << version;
    const std::u16string path = text::AnsiToWide("C:\\Interop\\" + name);
    ASSERT_EQ(StgIsStorageFile(path.c_str()), S_OK);
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, root.Put()), S_OK)
        << "version " << version;
    std::vector<std::string> tree;
    ListTree(root.Get(), "", tree);
    // In the expected order, shorter names come first at each level (Big and Sub before Small,
    // Inner before Deeper), with names of equal length in name order.
    EXPECT_EQ(tree, (std::vector<std::string>{"Big:10000", "Sub/", "Sub/Inner:10", "Sub/Deeper/",
                                              "Sub/Deeper/Huge:70000", "Sub/Deeper/Tiny:0", "Small:11"}))
        << "version " << version;
    for (const Expected& e : SharedTree()) {
      if (!e.stream) continue;
      ComPtr<IStorage> parent = root;
      std::string rest = e.path;
      std::size_t slash;
      while ((slash = rest.find('/')) != std::string::npos) {
        std::string level = rest.substr(0, slash);
        ComPtr<IStorage> next;
        std::u16string wide(level.begin(), level.end());
        // Each level is opened read-only with STGM_SHARE_EXCLUSIVE.
        ASSERT_EQ(parent->OpenStorage(wide.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, next.Put()),
                  S_OK);
        parent = next;
        rest = rest.substr(slash + 1);
      }
      EXPECT_TRUE(GetStream(parent.Get(), std::u16string(rest.begin(), rest.end())) == e.data)
          << e.path << " version " << version;
    }
  }
}

}  // namespace
}  // namespace tqv::storage
