#include "platform/base/pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(Pages, ThePageSizeIsAPowerOfTwo) {
  const std::size_t page = tqv::base::PageSize();
  EXPECT_GE(page, 4096u);
  EXPECT_EQ(page & (page - 1), 0u);
}

// The hint keeps what the pages hold, and ranges without a whole page in
// them (empty, reversed, inside one page) are left alone.
TEST(Pages, MakingPagesPresentKeepsTheirBytes) {
  const std::size_t page = tqv::base::PageSize();
  std::vector<unsigned char> bytes(page * 6);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  const std::vector<unsigned char> before = bytes;
  unsigned char* b = bytes.data();
  struct Case {
    std::size_t from, to;
  };
  for (const Case c : {Case{1, bytes.size() - 1}, Case{0, bytes.size()}, Case{page + 3, page + 9}, Case{40, 40},
                       Case{page * 3, page}}) {
    tqv::base::MakePagesPresent(b + c.from, b + c.to);
    EXPECT_EQ(bytes, before) << c.from << ".." << c.to;
  }
}


// Whether the mapping holding address a is marked for large pages (the
// "hg" of its VmFlags in /proc/self/smaps); -1 when that cannot be read.
int MarkedForLargePages(const void* a) {
  std::ifstream smaps("/proc/self/smaps");
  if (!smaps) return -1;
  const auto at = reinterpret_cast<std::uintptr_t>(a);
  bool inside = false;
  std::string line;
  while (std::getline(smaps, line)) {
    unsigned long long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
      inside = from <= at && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line.find(" hg") != std::string::npos ? 1 : 0;
    }
  }
  return -1;
}

// The whole large pages of a range are marked for large pages and keep
// their bytes; a range without a whole large page in it, and the small
// pages before and after the large ones, are left as they were.
TEST(Pages, PreferringLargePagesMarksOnlyTheirWholeOnes) {
  constexpr std::size_t large = tqv::base::kLargePageBytes;
  void* mem = ::mmap(nullptr, 4 * large, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* base = static_cast<unsigned char*>(mem);
  // The first large page boundary after the mapping's start, with pages
  // of the mapping before it.
  unsigned char* aligned = reinterpret_cast<unsigned char*>(
      (reinterpret_cast<std::uintptr_t>(base) + large) & ~static_cast<std::uintptr_t>(large - 1));
  ASSERT_LE(aligned + 2 * large, base + 4 * large);
  for (std::size_t i = 0; i < 4 * large; i += 4096) base[i] = static_cast<unsigned char>(i / 4096 + 1);
  if (MarkedForLargePages(aligned) != 0) {
    ::munmap(mem, 4 * large);
    GTEST_SKIP() << "the mapping's flags cannot be read, or it is marked already";
  }
  // Less than a whole large page: nothing changes.
  tqv::base::PreferLargePages(aligned + 4096, aligned + large + 4096 * 100);
  EXPECT_EQ(MarkedForLargePages(aligned), 0);
  EXPECT_EQ(MarkedForLargePages(aligned + large), 0);
  // One whole large page from a start within the small page before it.
  tqv::base::PreferLargePages(aligned - 100, aligned + large + 100);
  if (MarkedForLargePages(aligned) != 1) {
    ::munmap(mem, 4 * large);
    GTEST_SKIP() << "this system keeps no large pages for this process";
  }
  EXPECT_EQ(MarkedForLargePages(aligned - 4096), 0) << "the small page before";
  EXPECT_EQ(MarkedForLargePages(aligned + large), 0) << "the part after the whole large page";
  for (std::size_t i = 0; i < 4 * large; i += 4096)
    ASSERT_EQ(base[i], static_cast<unsigned char>(i / 4096 + 1)) << i;
  ::munmap(mem, 4 * large);
}

}  // namespace
