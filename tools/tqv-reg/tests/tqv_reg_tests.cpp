#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"

namespace {

struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

class TqvRegTest : public tqv::testing::MachineTest {
 protected:
  // Runs tqv-reg on this test's machine with the given standard input.
  Result Reg(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {(tqv::testing::BuildBin() / "tqv-reg").string(), "--machine", machine_.root().string()});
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

}  // namespace
