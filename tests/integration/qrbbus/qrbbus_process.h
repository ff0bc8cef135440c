#pragma once
// QRBBus as a process for the process tests: the slave simulator programs on
// pseudo-terminals mapped as COM ports, the server with a configuration file
// on drive C:, and the DDE client program, whose printed lines the tests read.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/serial/port_map.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/test_files.h"

extern "C" char** environ;

namespace qrbbus_test {

namespace fs = std::filesystem;
using tqv::testing::BuildBin;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

// A program of build/bin with its standard output in a file and, when asked,
// its standard input on a pipe.
class Child {
 public:
  Child(const std::string& name, const std::vector<std::string>& args, const fs::path& out, bool pipeInput = false) {
    std::vector<std::string> all{(BuildBin() / name).string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (pipeInput && pipe(fds) == 0) {
      posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
      posix_spawn_file_actions_addclose(&actions, fds[1]);
      input_ = fds[1];
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    if (error != 0) {
      ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(error);
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (fds[0] >= 0) close(fds[0]);
  }
  ~Child() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGTERM);
      Wait(5000);
      if (!ended_) kill(pid_, SIGKILL);
      Wait(5000);
    }
  }
  void Say(const std::string& line) {
    std::string text = line + "\n";
    if (input_ >= 0) (void)!write(input_, text.data(), text.size());
  }
  // Waits for the end; the exit code, or -1 when it did not end in time.
  int Wait(int ms) {
    for (int i = 0; i <= ms / 10 && !ended_; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ended_ ? code_ : -1;
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Kills it with the signal (SIGKILL: no chance to say goodbye) and reaps it.
  void Kill(int signal) {
    if (pid_ > 0 && !ended_) kill(pid_, signal);
    Wait(10000);
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  bool ended_ = false;
  int code_ = -1;
};

inline std::string WaitForValue(const fs::path& file, const std::string& key) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ServerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = machine_.root() / "bus";
    fs::create_directories(dir_);
  }

  // A simulator with the script, mapped as the port.
  Child& StartSimulator(const std::string& port, const std::string& script) {
    std::string tag = port;
    WriteFile(dir_ / (tag + ".txt"), script);
    sims_.push_back(std::make_unique<Child>(
        "tqv-qrbsim",
        std::vector<std::string>{"--config", (dir_ / (tag + ".txt")).string(), "--transcript",
                                 (dir_ / (tag + ".transcript")).string(), "--info", (dir_ / (tag + ".info")).string()},
        dir_ / (tag + ".out"), true));
    std::string device = WaitForValue(dir_ / (tag + ".info"), "device");
    EXPECT_FALSE(device.empty());
    EXPECT_TRUE(tqv::serial::MapPort(device, port));
    simDevices_[tag] = device;
    return *sims_.back();
  }
  std::string Transcript(const std::string& port) { return ReadFile(dir_ / (port + ".transcript")); }

  fs::path ConfigFile() { return machine_.driveC() / "QRBBUS.INI"; }

  void StartServer(const std::string& config, const std::vector<std::string>& extra = {}) {
    WriteFile(ConfigFile(), config);
    std::vector<std::string> args{"/D:C:\\QRBBUS.INI"};
    args.insert(args.end(), extra.begin(), extra.end());
    setenv("TQV_DDEKIT_LOG", (dir_ / "server.log").c_str(), 1);
    server_ = std::make_unique<Child>("QRBBus", args, dir_ / "server.out");
    ASSERT_TRUE(server_->started());
  }
  std::string ServerLog() { return ReadFile(dir_ / "server.log"); }

  // Runs the client with the steps; its output, and its exit code in *code.
  std::string Client(const std::vector<std::string>& steps, int* code = nullptr) {
    fs::path out = dir_ / ("client" + std::to_string(++clients_) + ".out");
    Child client("tqv-ddeclient", steps, out);
    int rc = client.Wait(120000);
    if (code) *code = rc;
    return ReadFile(out);
  }

  tqv::testing::FreshMachine machine_;
  fs::path dir_;
  std::vector<std::unique_ptr<Child>> sims_;
  std::map<std::string, std::string> simDevices_;  // the simulators' devices by port
  std::unique_ptr<Child> server_;
  int clients_ = 0;
};

}  // namespace qrbbus_test
