#include "movan/tests/planted_work_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <system_error>

#include <gtest/gtest.h>

#include "platform/testing/test_files.h"

namespace movan::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kOwnBytes[] = "the user's own file\n";
constexpr char kKeptName[] = "kept.txt";
constexpr char kKeptBytes[] = "kept in the folder\n";

}  // namespace

std::vector<Planted> EveryPlanted() { return {Planted::kLinkToFile, Planted::kPipe, Planted::kFolder}; }

const char* PlantedName(Planted kind) {
  switch (kind) {
    case Planted::kLinkToFile: return "a link to a file";
    case Planted::kPipe: return "a pipe";
    case Planted::kFolder: return "a folder";
  }
  return "";
}

const char* PlantedNoun(Planted kind) {
  switch (kind) {
    case Planted::kLinkToFile: return "a symbolic link";
    case Planted::kPipe: return "a pipe";
    case Planted::kFolder: return "a folder";
  }
  return "";
}

PlantedWorkFile::PlantedWorkFile(Planted kind, fs::path at, const fs::path& elsewhere)
    : kind_(kind), at_(std::move(at)) {
  std::error_code ec;
  fs::remove_all(at_, ec);
  switch (kind_) {
    case Planted::kLinkToFile:
      target_ = elsewhere / ("own-" + at_.filename().string());
      tqv::testing::WriteFile(target_, kOwnBytes);
      fs::create_symlink(target_, at_, ec);
      break;
    case Planted::kPipe:
      if (::mkfifo(at_.c_str(), 0600) != 0) ec.assign(errno, std::generic_category());
      break;
    case Planted::kFolder:
      fs::create_directory(at_, ec);
      if (!ec) tqv::testing::WriteFile(at_ / kKeptName, kKeptBytes);
      break;
  }
  if (ec) error_ = "cannot plant " + std::string(PlantedName(kind_)) + " at " + at_.string() + ": " + ec.message();
}

PlantedWorkFile::~PlantedWorkFile() {
  std::error_code ec;
  if (!target_.empty()) fs::remove(target_, ec);
}

int PlantedWorkFile::RunAtOnce(const std::function<int()>& writer) {
  auto done = std::async(std::launch::async, writer);
  if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return done.get();
  ADD_FAILURE() << "the writer waits on " << PlantedName(kind_) << " at " << at_;
  // A reader lets the writer's open go on; it stays until the writer is
  // done (a pipe without one would end the test with SIGPIPE).
  const int reader = ::open(at_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  char buffer[4096];
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    for (ssize_t n; reader >= 0 && (n = ::read(reader, buffer, sizeof buffer)) > 0;) readFromPipe_.append(buffer, n);
  }
  for (ssize_t n; reader >= 0 && (n = ::read(reader, buffer, sizeof buffer)) > 0;) readFromPipe_.append(buffer, n);
  if (reader >= 0) ::close(reader);
  return done.get();
}

std::string PlantedWorkFile::Harm() const {
  std::error_code ec;
  switch (kind_) {
    case Planted::kLinkToFile: {
      const std::string now = tqv::testing::ReadFile(target_);
      return now == kOwnBytes ? std::string() : "the link's file was written: \"" + now.substr(0, 60) + "\"";
    }
    case Planted::kPipe:
      return readFromPipe_.empty() ? std::string() : "written into the pipe: \"" + readFromPipe_.substr(0, 60) + "\"";
    case Planted::kFolder:
      for (const auto& entry : fs::directory_iterator(at_.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name != at_.filename().string() && name.rfind(at_.filename().string() + ".aside-", 0) != 0) continue;
        if (entry.is_directory(ec) && tqv::testing::ReadFile(entry.path() / kKeptName) == kKeptBytes) return {};
      }
      return "the folder's file is gone";
  }
  return {};
}

}  // namespace movan::testing
