#include <gtest/gtest.h>

#include <cstring>

#include "platform/dde/dde.h"
#include "platform/session/atoms.h"
#include "platform/session/marshal.h"

namespace {

TEST(DdeParams, PackUnpackFreeReuse) {
  LPARAM lp = PackDDElParam(WM_DDE_DATA, 0x12345678ABCDull, 0xC123);
  UINT_PTR lo = 0, hi = 0;
  EXPECT_TRUE(UnpackDDElParam(WM_DDE_DATA, lp, &lo, &hi));
  EXPECT_EQ(lo, 0x12345678ABCDull);
  EXPECT_EQ(hi, 0xC123u);
  LPARAM ack = ReuseDDElParam(lp, WM_DDE_DATA, WM_DDE_ACK, 0x8000, 0xC123);
  EXPECT_FALSE(FreeDDElParam(WM_DDE_DATA, lp));  // reused: gone
  EXPECT_TRUE(UnpackDDElParam(WM_DDE_ACK, ack, &lo, &hi));
  EXPECT_EQ(lo, 0x8000u);
  EXPECT_TRUE(FreeDDElParam(WM_DDE_ACK, ack));
  // A plain pair of words unpacks to its words.
  EXPECT_TRUE(UnpackDDElParam(WM_DDE_ACK, MAKELPARAM(0xC001, 0xC002), &lo, &hi));
  EXPECT_EQ(lo, 0xC001u);
  EXPECT_EQ(hi, 0xC002u);
}

// Only acknowledgements, advise, data and poke messages carry a packed
// pair; the others carry their words, and unpacking and freeing agree.
TEST(DdeParams, OnlyTheFourPackingMessagesArePacked) {
  struct Case {
    UINT msg;
    bool packs;
  } cases[] = {{WM_DDE_ACK, true},        {WM_DDE_ADVISE, true},  {WM_DDE_DATA, true},
               {WM_DDE_POKE, true},       {WM_DDE_INITIATE, false}, {WM_DDE_TERMINATE, false},
               {WM_DDE_REQUEST, false},   {WM_DDE_UNADVISE, false}};
  for (const Case& c : cases) {
    LPARAM lp = PackDDElParam(c.msg, 1, 0xC077);
    if (!c.packs) { EXPECT_EQ(lp, static_cast<LPARAM>(MAKELPARAM(1, 0xC077))) << std::hex << c.msg; }
    UINT_PTR lo = 0, hi = 0;
    EXPECT_TRUE(UnpackDDElParam(c.msg, lp, &lo, &hi)) << std::hex << c.msg;
    EXPECT_EQ(lo, 1u) << std::hex << c.msg;
    EXPECT_EQ(hi, 0xC077u) << std::hex << c.msg;
    EXPECT_TRUE(FreeDDElParam(c.msg, lp)) << std::hex << c.msg;
  }
  // WM_DDE_EXECUTE carries its command handle itself.
  LPARAM execute = PackDDElParam(WM_DDE_EXECUTE, 0, 0x5000);
  EXPECT_EQ(execute, 0x5000);
  UINT_PTR lo = 9, hi = 0;
  EXPECT_TRUE(UnpackDDElParam(WM_DDE_EXECUTE, execute, &lo, &hi));
  EXPECT_EQ(lo, 0u);
  EXPECT_EQ(hi, 0x5000u);
}

// A request built the documented way reaches the other process with its
// format and item atom.
TEST(DdeParams, RequestCrossesWithItsItemAtom) {
  using namespace tqv::session::detail;
  LPARAM lp = PackDDElParam(WM_DDE_REQUEST, 1, 0xC0DE);
  WireMsg w = ToWire(WM_DDE_REQUEST, 42, lp);
  EXPECT_EQ(w.atoms, std::vector<std::uint16_t>{0xC0DE});
  Unpacked u;
  FromWire(w, 1234, &u);
  UINT_PTR format = 0, item = 0;
  ASSERT_TRUE(UnpackDDElParam(WM_DDE_REQUEST, u.lParam, &format, &item));
  EXPECT_EQ(format, 1u);
  EXPECT_EQ(item, 0xC0DEu);
  AfterHandOver(WM_DDE_REQUEST, 42, lp);
  EXPECT_TRUE(FreeDDElParam(WM_DDE_REQUEST, u.lParam));
}

TEST(DdeParams, DataBlockLayout) {
  HGLOBAL h = tqv::dde::MakeDataBlock(DDE_FRESPONSE | DDE_FRELEASE, 1, "\x01", 2);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(GlobalSize(h), 6u);
  auto* p = static_cast<const unsigned char*>(GlobalLock(h));
  const unsigned char expected[] = {0x00, 0x30, 0x01, 0x00, 0x01, 0x00};
  EXPECT_EQ(std::memcmp(p, expected, 6), 0);
  auto* d = reinterpret_cast<const DDEDATA*>(p);
  EXPECT_EQ(d->fResponse, 1);
  EXPECT_EQ(d->fRelease, 1);
  EXPECT_EQ(d->fAckReq, 0);
  EXPECT_EQ(d->cfFormat, 1);
  GlobalUnlock(h);
  WORD flags = 0;
  short fmt = 0;
  std::string value;
  EXPECT_TRUE(tqv::dde::ReadDataBlock(h, &flags, &fmt, &value));
  EXPECT_EQ(flags, 0x3000);
  EXPECT_EQ(value, std::string("\x01\x00", 2));
  GlobalFree(h);
}

// What a DDE message looks like on the receiving side of a process boundary.
TEST(DdeParams, DataCrossesByValueWithANewHandle) {
  using namespace tqv::session::detail;
  HGLOBAL data = tqv::dde::MakeDataBlock(DDE_FRESPONSE, 1, "abc", 3);
  LPARAM lp = PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(data), 0xC042);
  WireMsg w = ToWire(WM_DDE_DATA, 77, lp);
  Unpacked u;
  FromWire(w, 1234, &u);
  EXPECT_EQ(u.wParam, 77u);
  UINT_PTR lo = 0, hi = 0;
  ASSERT_TRUE(UnpackDDElParam(WM_DDE_DATA, u.lParam, &lo, &hi));
  EXPECT_EQ(hi, 0xC042u);
  HGLOBAL copy = reinterpret_cast<HGLOBAL>(lo);
  EXPECT_NE(copy, data);
  std::string value;
  ASSERT_TRUE(tqv::dde::ReadDataBlock(copy, nullptr, nullptr, &value));
  EXPECT_EQ(value, "abc");
  AfterHandOver(WM_DDE_DATA, 77, lp);
  EXPECT_FALSE(FreeDDElParam(WM_DDE_DATA, lp));  // the sender's pair is let go
  FreeDDElParam(WM_DDE_DATA, u.lParam);
  GlobalFree(copy);
  GlobalFree(data);
}

TEST(DdeParams, ExecuteAckHandsTheCommandsBack) {
  using namespace tqv::session::detail;
  HGLOBAL cmds = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 8);
  std::memcpy(GlobalLock(cmds), "[open()]", 8);
  GlobalUnlock(cmds);
  WireMsg w = ToWire(WM_DDE_EXECUTE, 5, reinterpret_cast<LPARAM>(cmds));
  Unpacked u;
  FromWire(w, 99, &u);
  ASSERT_NE(u.lParam, 0);
  EXPECT_NE(reinterpret_cast<HGLOBAL>(u.lParam), cmds);
  EXPECT_EQ(GlobalSize(reinterpret_cast<HGLOBAL>(u.lParam)), 8u);
  // The server acknowledges with its copy; the client sees its own handle.
  LPARAM ack = PackDDElParam(WM_DDE_ACK, DDE_FACK, static_cast<UINT_PTR>(u.lParam));
  WireMsg back = ToWire(WM_DDE_ACK, 6, ack);
  AfterHandOver(WM_DDE_ACK, 6, ack);
  Unpacked u2;
  FromWire(back, 98, &u2);
  UINT_PTR lo = 0, hi = 0;
  UnpackDDElParam(WM_DDE_ACK, u2.lParam, &lo, &hi);
  EXPECT_EQ(lo, DDE_FACK);
  EXPECT_EQ(reinterpret_cast<HGLOBAL>(hi), cmds);
  FreeDDElParam(WM_DDE_ACK, u2.lParam);
  GlobalFree(cmds);
}

}  // namespace
