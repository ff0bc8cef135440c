/*
 * Tests global atoms and the clipboard against a session the fixture provides. Atom tests cover
 * case-insensitive lookup, reference counts, integer atoms and name length limits, and several
 * threads making their first session call at the same moment. Clipboard tests set text and binary
 * data while the clipboard is open, then read them back by value after reopening it.
 */
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/session/atoms.h"
#include "platform/session/clipboard.h"
#include "platform/session/tests/session_fixture.h"
#include "platform/session/window.h"

namespace {

using tqv::session::testing::SessionTest;

class AtomTest : public SessionTest {};

// Two adds give the atom two references: the first delete leaves it findable, the second removes
// it, and a third returns the atom itself as failure.
TEST_F(AtomTest, ReferenceCountedCaseInsensitive) {
  ATOM a = GlobalAddAtomA("Hello World");
  ASSERT_GE(a, MAXINTATOM);
  EXPECT_EQ(GlobalAddAtomA("HELLO world"), a);
  EXPECT_EQ(GlobalFindAtomA("hello WORLD"), a);
  char buf[64];
  EXPECT_EQ(GlobalGetAtomNameA(a, buf, sizeof buf), 11u);
  EXPECT_STREQ(buf, "Hello World");  // the first spelling is kept
  // A buffer of 6 holds five characters plus the terminator, so the name is cut and 5 is returned.
  EXPECT_EQ(GlobalGetAtomNameA(a, buf, 6), 5u);
  EXPECT_STREQ(buf, "Hello");
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtomA("Hello World"), a);  // one reference left
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtomA("Hello World"), 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GlobalGetAtomNameA(a, buf, sizeof buf), 0u);
  EXPECT_EQ(GlobalDeleteAtom(a), a);
}

// The first use of the session from several threads at once makes one
// connection that all of them use.
TEST_F(AtomTest, ThreadsThatFirstUseTheSessionAtOnceShareOneConnection) {
  constexpr int kThreads = 8;
  std::vector<ATOM> atoms(kThreads);
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      atoms[i] = GlobalAddAtomA(("Thread " + std::to_string(i)).c_str());
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_NE(atoms[i], 0) << i;
    // The lowercase spelling checks that every thread's atom is in the one case-insensitive table.
    EXPECT_EQ(GlobalFindAtomA(("thread " + std::to_string(i)).c_str()), atoms[i]) << i;
  }
}

TEST_F(AtomTest, IntegerAtomsAndLimits) {
  // "#123" is taken as integer atom 123, and its name reads back as "#123".
  EXPECT_EQ(GlobalAddAtomA("#123"), 123);
  EXPECT_EQ(GlobalAddAtomA(MAKEINTATOM(77)), 77);
  char buf[16];
  EXPECT_EQ(GlobalGetAtomNameA(123, buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "#123");
  EXPECT_EQ(GlobalDeleteAtom(123), 0);
  // 255 characters are the longest name accepted; 256 fail with ERROR_INVALID_PARAMETER, and an
  // empty name gives 0.
  std::string longest(255, 'x');
  EXPECT_NE(GlobalAddAtomA(longest.c_str()), 0);
  std::string tooLong(256, 'x');
  EXPECT_EQ(GlobalAddAtomA(tooLong.c_str()), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GlobalAddAtomA(""), 0);
  // "#49152" is not an integer atom: it is stored as a name.
  EXPECT_GE(GlobalAddAtomA("#49152"), MAXINTATOM);
}

class ClipboardTest : public SessionTest {};

HGLOBAL Text(const char* s) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::strlen(s) + 1);
  std::memcpy(GlobalLock(h), s, std::strlen(s) + 1);
  GlobalUnlock(h);
  return h;
}

TEST_F(ClipboardTest, TextAndDibByValue) {
  // SetClipboardData fails before OpenClipboard.
  EXPECT_EQ(SetClipboardData(CF_TEXT, Text("no")), nullptr);  // not open
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_NE(SetClipboardData(CF_TEXT, Text("Relay 7")), nullptr);
  // The array holds zero bytes, so it is copied by sizeof and compared with memcmp rather than as
  // a string.
  const char dib[] = "\x28\0\0\0bitmap";
  HGLOBAL d = GlobalAlloc(GMEM_MOVEABLE, sizeof dib);
  std::memcpy(GlobalLock(d), dib, sizeof dib);
  GlobalUnlock(d);
  EXPECT_NE(SetClipboardData(CF_DIB, d), nullptr);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  // Formats can be queried while the clipboard is closed, and exactly the two set ones are listed.
  EXPECT_EQ(CountClipboardFormats(), 2);
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // not open
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE t = GetClipboardData(CF_TEXT);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(static_cast<HGLOBAL>(t))), "Relay 7");
  GlobalUnlock(static_cast<HGLOBAL>(t));
  HANDLE b = GetClipboardData(CF_DIB);
  ASSERT_NE(b, nullptr);
  // The block comes back with its full size, zero bytes included.
  EXPECT_EQ(GlobalSize(static_cast<HGLOBAL>(b)), sizeof dib);
  EXPECT_EQ(std::memcmp(GlobalLock(static_cast<HGLOBAL>(b)), dib, sizeof dib), 0);
  GlobalUnlock(static_cast<HGLOBAL>(b));
  EXPECT_TRUE(CloseClipboard());
  // A second close fails once the clipboard is already closed.
  EXPECT_FALSE(CloseClipboard());
}

}  // namespace
