#include "platform/base/pages.h"

#include <gtest/gtest.h>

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

}  // namespace
