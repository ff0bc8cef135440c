#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/test_files.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

// The machine a program takes without a home folder or TQV_MACHINE.
enum class Home { kKept, kNone };

class TqvRegTest : public tqv::testing::MachineTest {
 protected:
  // Runs tqv-reg on this test's machine with the given standard input.
  Result Reg(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--machine", machine_.root().string()});
    return Run(std::move(args), input, Home::kKept);
  }
  // Runs tqv-reg with the given arguments; with Home::kNone, without HOME,
  // XDG_DATA_HOME and TQV_MACHINE, as a service or a cron job may start it.
  Result Run(std::vector<std::string> args, const std::string& input, Home home) {
    args.insert(args.begin(), (tqv::testing::BuildBin() / "tqv-reg").string());
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
      if (home == Home::kNone)
        for (const char* name : {"HOME", "XDG_DATA_HOME", "TQV_MACHINE"}) ::unsetenv(name);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (!input.empty()) {
      EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    }
    ::close(in[1]);
    Result r;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && ::poll(fds, 2, 10000) > 0) {
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n <= 0) {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        } else {
          (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
        }
      }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }
};

TEST_F(TqvRegTest, AddQueryExportImportRoundTrip) {
  const std::string key = "HKLM\\SOFTWARE\\Tqv\\C:/Projects/Station 1";
  EXPECT_EQ(Reg({"add", key, "/v", "Bay", "/d", "Feeder \"7\" caf\xc3\xa9", "/f"}).code, 0);
  EXPECT_EQ(Reg({"add", key, "/v", "Count", "/t", "REG_DWORD", "/d", "42", "/f"}).code, 0);
  EXPECT_EQ(Reg({"add", key, "/v", "Lines", "/t", "REG_MULTI_SZ", "/d", "a\\0b", "/f"}).code, 0);
  EXPECT_EQ(Reg({"add", key, "/ve", "/d", "station", "/f"}).code, 0);
  EXPECT_EQ(Reg({"add", key + "\\Sub", "/v", "Raw", "/t", "REG_BINARY", "/d", "00ff7f", "/f"}).code, 0);

  // The values are in the registry as a program reads them.
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tqv\\C:/Projects/Station 1", 0, KEY_READ, &k), 0);
  BYTE data[64];
  DWORD cb = sizeof data, type = 0;
  ASSERT_EQ(RegQueryValueExA(k, "Bay", nullptr, &type, data, &cb), 0);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), cb), std::string("Feeder \"7\" caf\xe9\0", 16));
  cb = sizeof data;
  ASSERT_EQ(RegQueryValueExA(k, "Count", nullptr, &type, data, &cb), 0);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), cb), std::string("\x2a\0\0\0", 4));
  RegCloseKey(k);

  Result q = Reg({"query", key});
  EXPECT_EQ(q.code, 0);
  EXPECT_EQ(q.out,
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Tqv\\C:/Projects/Station 1\n"
            "    Bay    REG_SZ    Feeder \"7\" caf\xc3\xa9\n"
            "    Count    REG_DWORD    0x2a\n"
            "    Lines    REG_MULTI_SZ    a\\0b\n"
            "    (Default)    REG_SZ    station\n"
            "\n"
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tqv\\C:/Projects/Station 1\\Sub\n");
  Result one = Reg({"query", key + "\\sub", "/v", "RAW"});
  EXPECT_EQ(one.out, "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Tqv\\C:/Projects/Station 1\\sub\n    Raw    REG_BINARY    00FF7F\n");

  std::string file = (machine_.root() / "station.reg").string();
  ASSERT_EQ(Reg({"export", "HKLM\\SOFTWARE\\Tqv", file}).code, 0);
  std::string before = Reg({"query", "HKLM\\SOFTWARE\\Tqv", "/s"}).out;
  ASSERT_EQ(Reg({"delete", "HKLM\\SOFTWARE\\Tqv", "/f"}).code, 0);
  EXPECT_EQ(Reg({"query", "HKLM\\SOFTWARE\\Tqv"}).code, 1);
  Result imported = Reg({"import", file});
  EXPECT_EQ(imported.code, 0) << imported.err;
  EXPECT_EQ(Reg({"query", "HKLM\\SOFTWARE\\Tqv", "/s"}).out, before);

  // Exporting over an existing file asks; /y does not.
  Result refused = Reg({"export", "HKLM\\SOFTWARE\\Tqv", file}, "no\n");
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(Reg({"export", "HKLM\\SOFTWARE\\Tqv", file, "/y"}).code, 0);
}

TEST_F(TqvRegTest, ErrorsExitWithOneAndAMessage) {
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\Tqv", "/v", "Mode", "/d", "Auto", "/f"}).code, 0);

  // Without /f an existing value is kept unless the answer is yes.
  Result no = Reg({"add", "HKCU\\Software\\Tqv", "/v", "Mode", "/d", "Manual"}, "n\n");
  EXPECT_EQ(no.code, 1);
  EXPECT_NE(no.out.find("Value Mode exists, overwrite (Yes/No)?"), std::string::npos);
  EXPECT_EQ(Reg({"add", "HKCU\\Software\\Tqv", "/v", "Mode", "/d", "Manual"}, "yes\n").code, 0);
  EXPECT_NE(Reg({"query", "HKCU\\Software\\Tqv", "/v", "Mode"}).out.find("Manual"), std::string::npos);

  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"query", "HKCU\\Software\\Tqv", "/v", "Missing"}, "unable to find"},
      {{"query", "HKCU\\Software\\Nothing"}, "unable to find"},
      {{"query", "HKXX\\Software"}, "Invalid key name"},
      {{"query", "\\\\FARAWAY\\HKLM\\SOFTWARE"}, "network path was not found"},
      {{"add", "HKCU\\Software\\Tqv", "/v", "N", "/t", "REG_DWORD", "/d", "0x100000000", "/f"}, "Invalid value"},
      {{"add", "HKCU\\Software\\Tqv", "/v", "N", "/t", "REG_TEXT", "/f"}, "Invalid syntax"},
      {{"delete", "HKCU\\Software\\Tqv", "/v", "Missing", "/f"}, "unable to find"},
      {{"delete", "HKCU", "/f"}, "root key"},
      // The roots of the machine and of the users hold no values.
      {{"add", "HKLM", "/v", "Stray", "/d", "x", "/f"}, "Access is denied"},
      {{"add", "HKU", "/v", "Stray", "/d", "x", "/f"}, "Access is denied"},
      {{"add", "HKLM", "/ve", "/d", "x", "/f"}, "Access is denied"},
      {{"import", "/nonexistent/x.reg"}, "Cannot read"},
      {{"frobnicate"}, "Invalid syntax"},
  };
  for (const auto& c : cases) {
    Result r = Reg(c.args);
    EXPECT_EQ(r.code, 1) << c.args[0] << " " << c.args[1];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
  }

  // A read-only key refuses changes from the tool.
  ASSERT_EQ(tqv::registry::SetKeyReadOnly(HKEY_CURRENT_USER, "Software\\Tqv", true), 0);
  Result denied = Reg({"add", "HKCU\\Software\\Tqv", "/v", "Mode", "/d", "x", "/f"});
  EXPECT_EQ(denied.code, 1);
  EXPECT_NE(denied.err.find("Access is denied"), std::string::npos);
}


// "--machine" chooses the machine only before the command: after it, a
// value's name or data (or a file's name) that reads so is what was typed,
// and the change stays in the machine the command line began with.
TEST_F(TqvRegTest, AMachineSwitchAfterTheCommandIsAnArgumentAsTyped) {
  tqv::testing::FreshMachine other;
  const std::string elsewhere = "--machine=" + other.root().string();
  struct Case {
    std::vector<std::string> args;
    const char* name;
    std::string data;
  } cases[] = {
      {{"add", "HKCU\\Software\\Tqv", "/v", "Note", "/d", elsewhere, "/f"}, "Note", elsewhere},
      {{"add", "HKCU\\Software\\Tqv", "/v", "--machine", "/d", other.root().string(), "/f"}, "--machine",
       other.root().string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = Reg(c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    Result here = Reg({"query", "HKCU\\Software\\Tqv", "/v", c.name});
    EXPECT_EQ(here.out,
              "\nHKEY_CURRENT_USER\\Software\\Tqv\n    " + std::string(c.name) + "    REG_SZ    " + c.data + "\n")
        << here.err;
    Result there = Run({"--machine", other.root().string(), "query", "HKCU\\Software\\Tqv"}, "", Home::kKept);
    EXPECT_EQ(there.code, 1) << "the other machine was written: " << there.out;
  }
}

// An empty "--machine" (a script's unset variable) names no folder: it is
// refused, and the machine the program would take without one (here the
// one under XDG_DATA_HOME) is not changed.
TEST_F(TqvRegTest, AnEmptyMachineFolderIsRefusedAndTheDefaultMachineIsLeftAlone) {
  tqv::testing::FreshMachine fallback;
  const fs::path dataHome = machine_.root() / "data-home";
  fs::create_directories(dataHome / "tqv");
  fs::create_directory_symlink(fallback.root(), dataHome / "tqv" / "machine");
  tqv::testing::ScopedEnvironment xdg("XDG_DATA_HOME", dataHome.string());
  const std::vector<std::string> add{"add", "HKCU\\Software\\Tqv", "/v", "Mode", "/d", "x", "/f"};
  for (std::vector<std::string> machine : {std::vector<std::string>{"--machine", ""}, {"--machine="}}) {
    SCOPED_TRACE(machine[0]);
    std::vector<std::string> args = machine;
    args.insert(args.end(), add.begin(), add.end());
    Result r = Run(args, "", Home::kKept);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("ERROR: --machine needs a folder.\n", 0), 0u) << r.err;
    Result there = Run({"--machine", fallback.root().string(), "query", "HKCU\\Software\\Tqv"}, "", Home::kKept);
    EXPECT_EQ(there.code, 1) << "the default machine was written: " << there.out;
  }
}

// An export keeps what its name stands for: a link to a person's file stays
// a link and the file gets the export (asked for first, as any file); a pipe
// with a reader and "-" get it as a stream (the word of success then goes
// to standard error); what takes no bytes is refused with the name and why,
// and stays as it was.
TEST_F(TqvRegTest, AnExportKeepsWhatItsNameStandsFor) {
  ASSERT_EQ(Reg({"add", "HKLM\\SOFTWARE\\Tqv", "/v", "Bay", "/d", "Feeder 7", "/f"}).code, 0);
  const fs::path dir = machine_.root() / "exports";
  fs::create_directories(dir);
  ASSERT_EQ(Reg({"export", "HKLM\\SOFTWARE\\Tqv", (dir / "plain.reg").string()}).code, 0);
  const std::string exported = tqv::testing::ReadFile(dir / "plain.reg");
  ASSERT_FALSE(exported.empty());

  tqv::testing::WriteFile(dir / "person.reg", "a person's old export");
  fs::create_symlink("person.reg", dir / "link.reg");
  EXPECT_EQ(Reg({"export", "HKLM\\SOFTWARE\\Tqv", (dir / "link.reg").string()}, "no\n").code, 1);
  EXPECT_EQ(tqv::testing::ReadFile(dir / "person.reg"), "a person's old export");
  Result linked = Reg({"export", "HKLM\\SOFTWARE\\Tqv", (dir / "link.reg").string(), "/y"});
  EXPECT_EQ(linked.code, 0) << linked.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link.reg"));
  EXPECT_EQ(fs::read_symlink(dir / "link.reg"), "person.reg");
  EXPECT_EQ(tqv::testing::ReadFile(dir / "person.reg"), exported);
  EXPECT_EQ(tqv::testing::FileNames(dir), (std::set<std::string>{"plain.reg", "person.reg", "link.reg"}));

  const fs::path fifo = dir / "reader.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  Result piped = Reg({"export", "HKLM\\SOFTWARE\\Tqv", fifo.string()});
  EXPECT_EQ(piped.code, 0) << piped.err;
  EXPECT_EQ(piped.err, "The operation completed successfully.\n");
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
  ::close(reader);
  EXPECT_EQ(got, exported);
  EXPECT_TRUE(fs::is_fifo(fifo));

  Result dash = Reg({"export", "HKLM\\SOFTWARE\\Tqv", "-"});
  EXPECT_EQ(dash.code, 0) << dash.err;
  EXPECT_EQ(dash.out, exported);

  fs::create_directories(dir / "folder.reg");
  const struct {
    fs::path name;
    std::string why;
  } refused[] = {
      {fifo, "it is a pipe that nobody reads"},
      {dir / "folder.reg", "it is a folder, not a file"},
  };
  for (const auto& r : refused) {
    Result result = Reg({"export", "HKLM\\SOFTWARE\\Tqv", r.name.string(), "/y"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "ERROR: Cannot write the file " + r.name.string() + ": " + r.why + ".\n");
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(dir / "folder.reg"));
}

// An import reads a .reg piped in ("-", /dev/stdin) as a stream; a device is
// refused with why.
TEST_F(TqvRegTest, AnImportReadsAPipeAsAStream) {
  const std::string reg =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Piped]\r\n\"Bay\"=\"Feeder 7\"\r\n";
  for (const char* name : {"-", "/dev/stdin"}) {
    SCOPED_TRACE(name);
    Reg({"delete", "HKLM\\SOFTWARE\\Piped", "/f"});
    Result imported = Reg({"import", name}, reg);
    EXPECT_EQ(imported.code, 0) << imported.err;
    EXPECT_NE(Reg({"query", "HKLM\\SOFTWARE\\Piped", "/v", "Bay"}).out.find("Feeder 7"), std::string::npos);
  }
  Result device = Reg({"import", "/dev/zero"});
  EXPECT_EQ(device.code, 1);
  EXPECT_EQ(device.err, "ERROR: Cannot read the file /dev/zero: it is a device, not a file.\n");
}

// Without a home folder, a program's machine is /tmp/tqv-machine-<uid>: a
// name in a folder every user may write in, so another user can make it
// first. What is there is taken only when it is this user's own folder that
// nobody else may write in; a link to another machine, another user's
// folder or one others may write in is refused with why, and nothing of
// its registry is read.
TEST_F(TqvRegTest, AMachineAnotherUserMayHaveMadeInTmpIsRefused) {
  const fs::path shared = "/tmp/tqv-machine-" + std::to_string(::getuid());
  if (fs::exists(fs::symlink_status(shared))) GTEST_SKIP() << shared << " exists already (this user's machine)";
  // A machine whose registry names a server.
  ASSERT_EQ(Reg({"add", "HKLM\\SOFTWARE\\Planted", "/v", "Server", "/d", "/srv/planted-server", "/f"}).code, 0);
  const auto copyWithMode = [&](fs::perms mode) {
    fs::copy(machine_.root(), shared, fs::copy_options::recursive);
    fs::permissions(shared, mode);
    return true;
  };
  const struct {
    const char* name;
    std::function<bool()> plant;  // false: this user cannot plant it (no other user's folder without root)
    std::string why;  // "": the machine is taken
  } cases[] = {
      {"this user's own folder", [&] { return copyWithMode(fs::perms::owner_all); }, ""},
      {"a link to another machine", [&] { fs::create_symlink(machine_.root(), shared); return true; },
       "it is a symbolic link in a folder every user may write in"},
      {"a folder others may write in", [&] { return copyWithMode(fs::perms::all); },
       "other users may write in it (mode 0777) in a folder every user may write in"},
      {"another user's folder",
       [&] { return copyWithMode(fs::perms::owner_all) && ::geteuid() == 0 && ::lchown(shared.c_str(), 65534, 65534) == 0; },
       "it belongs to another user (user id 65534) in a folder every user may write in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool planted = c.plant();
    const Result r = planted ? Run({"query", "HKLM\\SOFTWARE\\Planted"}, "", Home::kNone) : Result{};
    if (planted && c.why.empty()) {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_NE(r.out.find("/srv/planted-server"), std::string::npos) << r.out;
    } else if (planted) {
      EXPECT_EQ(r.code, 2) << r.out << r.err;
      EXPECT_EQ(r.out.find("planted-server"), std::string::npos) << r.out;
      EXPECT_NE(r.err.find(shared.string() + " is not a machine folder (" + c.why + ")"), std::string::npos) << r.err;
    } else {
      std::cout << "[ skipped ] " << c.name << ": only root can give a folder to another user\n";
    }
    std::error_code ec;
    fs::remove_all(shared, ec);
  }
  EXPECT_TRUE(fs::is_regular_file(machine_.root() / "drives.map"));
}

}  // namespace
