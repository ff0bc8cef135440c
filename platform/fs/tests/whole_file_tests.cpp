// Whole files read through a mapping, read at once, and copied for scratch work.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/fs/mapped_file.h"
#include "platform/fs/read_only_file.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace fs = std::filesystem;

namespace {

using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

class WholeFile : public tqv::testing::MachineTest {
 protected:
  // Bytes of every value, long enough to span many pages.
  static std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    return s;
  }
};

TEST_F(WholeFile, MappedFilesShowTheirBytesAlsoAfterRelease) {
  const fs::path dir = machine_.driveC() / "Data";
  for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{300001}}) {
    const std::string bytes = Pattern(size);
    WriteFile(dir / "f.bin", bytes);
    tqv::fs::MappedFile m;
    ASSERT_TRUE(m.Open("C:\\Data\\F.BIN")) << size;
    EXPECT_TRUE(m.view() == bytes) << size;
    m.Release(size / 2);
    m.Release(size / 3);  // going back is nothing
    m.ReleaseRange(size / 4, size / 2 + 9000);
    m.ReleaseRange(size / 2, size / 4);  // nothing
    m.Release(size + 5000);
    EXPECT_TRUE(m.view() == bytes) << size;  // released pages read again
  }
  tqv::fs::MappedFile missing;
  EXPECT_FALSE(missing.Open("C:\\Data\\none.bin"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(missing.Open("C:\\Data"));
  EXPECT_TRUE(missing.view().empty());
}

TEST_F(WholeFile, ReadOnlyFilesReadAtAnyOffset) {
  const fs::path dir = machine_.driveC() / "Data";
  const std::string bytes = Pattern(300001);
  WriteFile(dir / "f.bin", bytes);
  tqv::fs::ReadOnlyFile f;
  ASSERT_TRUE(f.Open("C:\\Data\\F.BIN"));
  EXPECT_EQ(f.size(), bytes.size());
  struct Case {
    size_t offset, n;
    long long got;
  } cases[] = {{0, 10, 10}, {4090, 9000, 9000}, {300000, 10, 1}, {300001, 10, 0}, {400000, 10, 0}, {0, 300001, 300001}};
  for (const Case& c : cases) {
    std::string into(c.n, '?');
    ASSERT_EQ(f.ReadAt(c.offset, into.data(), c.n), c.got) << c.offset;
    EXPECT_EQ(into.substr(0, static_cast<size_t>(c.got)), bytes.substr(std::min(c.offset, bytes.size()), static_cast<size_t>(c.got)))
        << c.offset;
  }
  tqv::fs::ReadOnlyFile missing;
  EXPECT_FALSE(missing.Open("C:\\Data\\none.bin"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(missing.Open("C:\\Data"));
}

TEST_F(WholeFile, ReadAndScratchCopyKeepEveryByte) {
  const fs::path dir = machine_.driveC() / "Data";
  const std::string bytes = Pattern(1 << 20 | 17);
  WriteFile(dir / "big.bin", bytes);
  std::string read = "old";
  ASSERT_TRUE(tqv::fs::ReadFileBytes("C:\\Data\\big.bin", read));
  EXPECT_TRUE(read == bytes);

  ASSERT_TRUE(tqv::fs::CopyScratchFile("C:\\Data\\big.bin", "C:\\Data\\copy.bin"));
  EXPECT_TRUE(ReadFile(dir / "copy.bin") == bytes);
  // A file of its own (a clone or a copy, never a second name): the source
  // keeps its one name and its bytes when the copy is written.
  EXPECT_FALSE(fs::equivalent(dir / "big.bin", dir / "copy.bin"));
  EXPECT_EQ(fs::hard_link_count(dir / "big.bin"), 1u);
  std::ofstream(dir / "copy.bin", std::ios::binary | std::ios::in | std::ios::out) << "written";
  EXPECT_TRUE(ReadFile(dir / "big.bin") == bytes);
  // Never over an existing file, and nothing left of a failed copy.
  WriteFile(dir / "other.bin", "keep");
  EXPECT_FALSE(tqv::fs::CopyScratchFile("C:\\Data\\big.bin", "C:\\Data\\other.bin"));
  EXPECT_EQ(ReadFile(dir / "other.bin"), "keep");
  EXPECT_FALSE(tqv::fs::CopyScratchFile("C:\\Data\\none.bin", "C:\\Data\\new.bin"));
  EXPECT_FALSE(fs::exists(dir / "new.bin"));
  WriteFile(dir / "empty.bin", "");
  ASSERT_TRUE(tqv::fs::CopyScratchFile("C:\\Data\\empty.bin", "C:\\Data\\empty2.bin"));
  EXPECT_EQ(fs::file_size(dir / "empty2.bin"), 0u);
}

}  // namespace
