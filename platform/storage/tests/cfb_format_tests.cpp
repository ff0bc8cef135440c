/*
 * Tests of the compound-file image code. Trees of Node are written to a byte image with WriteCfb
 * and read back with ReadCfb, and image fields are inspected or overwritten at their format
 * offsets. The checks cover round trips, writing into a caller's buffer, a file large enough to
 * need DIFAT sectors, and the red-black shape of every directory sibling tree. They also cover a
 * set of broken images with their exact error codes and seeded random damage.
 */
#include "platform/storage/cfb_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tqv::storage {
namespace {

std::uint32_t Get32(const std::string& s, std::size_t off) {
  std::uint32_t v = 0;
  // memcpy reads the field at any byte offset without alignment trouble; the value comes out in
  // host order.
  std::memcpy(&v, s.data() + off, 4);
  return v;
}
void Set32(std::string& s, std::size_t off, std::uint32_t v) { std::memcpy(s.data() + off, &v, 4); }

std::shared_ptr<Node> AddChild(Node& parent, std::u16string name, DWORD type) {
  auto n = std::make_shared<Node>();
  n->name = name;
  n->type = type;
  parent.children.emplace(name, n);
  return n;
}

std::vector<unsigned char> BytePattern(std::size_t n, unsigned seed) {
  std::vector<unsigned char> v(n);
  // Values repeat every 251 bytes, a period that divides neither a 64-byte nor a 512-byte sector.
  // Data taken from the wrong sector or offset therefore shows as a mismatch.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>((i * seed + 11) % 251);
  return v;
}

std::shared_ptr<Node> Read(const std::string& image, HRESULT* hr) {
  return ReadCfb(reinterpret_cast<const unsigned char*>(image.data()), image.size(), hr);
}

// Both trees hold the same names, kinds, classes, state bits and bytes.
void ExpectSameTree(const Node& a, const Node& b, const std::string& path = "") {
  EXPECT_EQ(a.type, b.type) << path;
  EXPECT_TRUE(a.clsid == b.clsid) << path;
  EXPECT_EQ(a.stateBits, b.stateBits) << path;
  EXPECT_EQ(a.data, b.data) << path;
  ASSERT_EQ(a.children.size(), b.children.size()) << path;
  // Both children maps are ordered by NameLess, so walking them in step pairs elements of the same
  // name when the trees agree.
  auto ia = a.children.begin();
  auto ib = b.children.begin();
  for (; ia != a.children.end(); ++ia, ++ib) {
    EXPECT_EQ(ia->second->name, ib->second->name);
    ExpectSameTree(*ia->second, *ib->second, path + "/" + std::string(ia->first.begin(), ia->first.end()));
  }
}

std::shared_ptr<Node> SampleTree() {
  auto root = std::make_shared<Node>();
  root->clsid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  // Sizes sit on both sides of 64 and 4096 and reach 100000, so streams of one, several and many
  // sectors are written. Each name is "s", a letter taken from the size, then the size's digits:
  // 65 gives "sN65".
  for (std::size_t size : {0, 1, 63, 64, 65, 4095, 4096, 4097, 100000}) {
    const std::string digits = std::to_string(size);
    auto s = AddChild(*root, u"s" + std::u16string(1, static_cast<char16_t>(u'A' + size % 26)) +
                                 std::u16string(digits.begin(), digits.end()),
                      STGTY_STREAM);
    s->data = BytePattern(size, static_cast<unsigned>(size % 13 + 1));
  }
  auto sub = AddChild(*root, u"Sub", STGTY_STORAGE);
  sub->stateBits = 0x55;
  sub->clsid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  AddChild(*sub, u"Inner", STGTY_STREAM)->data = BytePattern(300, 3);
  auto deeper = AddChild(*sub, u"Deeper", STGTY_STORAGE);
  AddChild(*deeper, u"Huge", STGTY_STREAM)->data = BytePattern(70000, 5);
  AddChild(*root, u"EmptyStorage", STGTY_STORAGE);
  for (int i = 0; i < 40; ++i) {  // a wide level
    // i*7919 % 1000 steps by 919 modulo 1000, which shares no factor with 1000, so the 40 names
    // are all distinct (i = 1 gives "n919").
    std::string n = "n" + std::to_string(i * 7919 % 1000);
    AddChild(*deeper, std::u16string(n.begin(), n.end()), STGTY_STREAM)->data = BytePattern(i * 10, 7);
  }
  return root;
}

TEST(CfbFormat, EmptyTreeIsThreeSectors) {
  Node root;
  std::string image = WriteCfb(root);
  // Three 512-byte sectors in all, the header included.
  EXPECT_EQ(image.size(), 1536u);
  EXPECT_TRUE(HasCfbSignature(reinterpret_cast<const unsigned char*>(image.data()), image.size()));
  HRESULT hr = E_FAIL;
  auto back = Read(image, &hr);
  ASSERT_EQ(hr, S_OK);
  EXPECT_TRUE(back->children.empty());
}

TEST(CfbFormat, WriteThenReadGivesTheSameTree) {
  auto root = SampleTree();
  std::string image = WriteCfb(*root);
  HRESULT hr = E_FAIL;
  auto back = Read(image, &hr);
  ASSERT_EQ(hr, S_OK);
  ExpectSameTree(*root, *back);
}

// Written in place, the image is the same byte for byte whatever the target
// held before; a target that cannot be had fails the write.
TEST(CfbFormat, InPlaceImageMatchesOverAnyEarlierContent) {
  auto root = SampleTree();
  const std::string expected = WriteCfb(*root);
  std::vector<unsigned char> target;
  // The target is pre-filled with 0xA5, so any byte the writer left unset would differ from the
  // plain image.
  ASSERT_TRUE(WriteCfb(*root, [&](std::size_t size) {
    target.assign(size, 0xA5);
    return target.data();
  }));
  EXPECT_EQ(std::string(target.begin(), target.end()), expected);
  EXPECT_FALSE(WriteCfb(*root, [](std::size_t) -> unsigned char* { return nullptr; }));
}

TEST(CfbFormat, BigFileUsesDifatSectors) {
  Node root;
  AddChild(root, u"big", STGTY_STREAM)->data = BytePattern(8 * 1024 * 1024, 3);
  std::string image = WriteCfb(root);
  // The 8 MiB stream needs more FAT sectors than the header's 109 slots can list, so the rest must
  // be listed in DIFAT sectors.
  EXPECT_GT(Get32(image, 0x2C), 109u);  // FAT sectors
  EXPECT_GE(Get32(image, 0x48), 1u);    // DIFAT sectors
  HRESULT hr = E_FAIL;
  auto back = Read(image, &hr);
  ASSERT_EQ(hr, S_OK);
  ExpectSameTree(root, *back);
}

// Checks every sibling tree of the directory: in-order by the format's name
// order, no red node with a red child, the same number of black nodes on
// every path.
TEST(CfbFormat, DirectoryTreesAreOrderedRedBlackTrees) {
  auto root = SampleTree();
  std::string image = WriteCfb(*root);
  // Sector n starts after the 512-byte header. The entry count up to the image's end serves only
  // as a bound on the ids.
  const std::size_t dirOffset = 512 + std::size_t(Get32(image, 0x30)) * 512;
  const std::size_t entries = (image.size() - dirOffset) / 128;
  auto at = [&](std::uint32_t id) { return dirOffset + std::size_t(id) * 128; };
  auto nameOf = [&](std::uint32_t id) {
    std::u16string n;
    // The field at 64 is the name's size in bytes, terminator included: "Sub" stores 8, which
    // gives 3 units.
    std::size_t len = (static_cast<unsigned char>(image[at(id) + 64]) | (image[at(id) + 65] << 8)) / 2 - 1;
    for (std::size_t i = 0; i < len; ++i) {
      char16_t c;
      std::memcpy(&c, image.data() + at(id) + 2 * i, 2);
      n.push_back(c);
    }
    return n;
  };
  std::function<int(std::uint32_t, bool, std::vector<std::u16string>&)> check =
      [&](std::uint32_t id, bool parentRed, std::vector<std::u16string>& order) -> int {
    // 0xFFFFFFFF marks "no sibling". An empty subtree counts as one black node, so the left and
    // right heights can be compared.
    if (id == 0xFFFFFFFF) return 1;
    EXPECT_LT(id, entries);
    // Colour byte 67 is 0 for red and 1 for black. The left and right siblings are at 68 and 72,
    // and the root of the child tree is at 76.
    bool red = image[at(id) + 67] == 0;
    EXPECT_FALSE(red && parentRed);
    int left = check(Get32(image, at(id) + 68), red, order);
    order.push_back(nameOf(id));
    int right = check(Get32(image, at(id) + 72), red, order);
    EXPECT_EQ(left, right);
    std::uint32_t child = Get32(image, at(id) + 76);
    if (child != 0xFFFFFFFF) {
      std::vector<std::u16string> inner;
      EXPECT_EQ(image[at(child) + 67], 1) << "a tree's root is black";
      check(child, false, inner);
      // Each storage's children form a tree of their own. It is checked with a fresh name list, so
      // the orders of different levels never mix.
      for (std::size_t i = 1; i < inner.size(); ++i) EXPECT_LT(CompareNames(inner[i - 1], inner[i]), 0);
    }
    // Returns the black height of this subtree, for the parent's left-right comparison.
    return left + (red ? 0 : 1);
  };
  std::vector<std::u16string> top;
  std::uint32_t rootChild = Get32(image, at(0) + 76);
  check(rootChild, false, top);
  for (std::size_t i = 1; i < top.size(); ++i) EXPECT_LT(CompareNames(top[i - 1], top[i]), 0);
  EXPECT_EQ(top.size(), root->children.size());
}

// The image of a small tree: a short and a long stream at the top, a
// storage holding one more.
std::string SmallTreeImage() {
  Node root;
  AddChild(root, u"a", STGTY_STREAM)->data = BytePattern(100, 1);
  AddChild(root, u"b", STGTY_STREAM)->data = BytePattern(9000, 2);
  AddChild(*AddChild(root, u"s", STGTY_STORAGE), u"c", STGTY_STREAM)->data = BytePattern(10, 3);
  return WriteCfb(root);
}

// Gives the directory entry whose one-letter name is from the name to.
void RenameEntry(std::string& image, std::size_t dirOffset, char from, char to) {
  // Skips the root entry and matches a one-unit name: the name's high byte and the terminator's
  // low byte must both be zero.
  for (std::size_t at = dirOffset + 128; at + 128 <= image.size(); at += 128)
    if (image[at] == from && image[at + 1] == 0 && image[at + 2] == 0) image[at] = to;
}

TEST(CfbFormat, HostileImagesAreRefusedCleanly) {
  const std::string good = SmallTreeImage();
  const std::uint32_t dirStart = Get32(good, 0x30);
  const std::uint32_t fatSector = Get32(good, 0x4C);
  const std::size_t fatOffset = 512 + std::size_t(fatSector) * 512;
  const std::size_t dirOffset = 512 + std::size_t(dirStart) * 512;
  const std::uint32_t rootChild = Get32(good, dirOffset + 76);

  struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;
    HRESULT expected;
  };
  std::vector<Case> cases = {
      {"not a compound file", [](std::string& s) { s = std::string(2000, 'x'); }, STG_E_FILEALREADYEXISTS},
      {"shorter than a header", [](std::string& s) { s.resize(300); }, STG_E_FILEALREADYEXISTS},
      {"wrong byte order mark", [](std::string& s) { Set32(s, 0x1C, 0x0009FFFF); }, STG_E_INVALIDHEADER},
      {"unknown sector size", [](std::string& s) { s[0x1E] = 10; }, STG_E_INVALIDHEADER},
      {"FAT count beyond the file", [](std::string& s) { Set32(s, 0x2C, 0x7FFFFFFF); }, STG_E_DOCFILECORRUPT},
      {"directory chain loops", [&](std::string& s) { Set32(s, fatOffset + 4 * dirStart, dirStart); },
       STG_E_DOCFILECORRUPT},
      {"directory beyond the file", [](std::string& s) { Set32(s, 0x30, 0x00FFFFFF); }, STG_E_DOCFILECORRUPT},
      {"sibling tree loops", [&](std::string& s) { Set32(s, dirOffset + 128 * rootChild + 68, rootChild); },
       STG_E_DOCFILECORRUPT},
      {"stream longer than its chain", [&](std::string& s) {
         // The 9000-byte stream b gets a size of 90000, more than the sectors its chain holds.
         for (std::uint32_t id = 1; id < 8; ++id)
           if (s[dirOffset + 128 * id] == 'b') Set32(s, dirOffset + 128 * id + 120, 90000);
       }, STG_E_DOCFILECORRUPT},
      {"two streams on the same sectors", [&](std::string& s) {
         std::size_t a = 0, b = 0;
         for (std::uint32_t id = 1; id < 8; ++id) {
           if (s[dirOffset + 128 * id] == 'a') a = dirOffset + 128 * id;
           if (s[dirOffset + 128 * id] == 'b') b = dirOffset + 128 * id;
         }
         // a takes b's start sector and a size of 9000, so both entries claim the same sectors.
         Set32(s, a + 116, Get32(s, b + 116));
         Set32(s, a + 120, 9000);
       }, STG_E_DOCFILECORRUPT},
      {"cut in the middle", [](std::string& s) { s.resize(s.size() / 2); }, STG_E_DOCFILECORRUPT},
      // The names of a storage's elements are compared without case: "b"
      // renamed "a", the storage "s" renamed "A" beside the stream "a".
      {"two streams named alike", [&](std::string& s) { RenameEntry(s, dirOffset, 'b', 'a'); }, STG_E_DOCFILECORRUPT},
      {"a storage named like a stream", [&](std::string& s) { RenameEntry(s, dirOffset, 's', 'A'); },
       STG_E_DOCFILECORRUPT},
  };
  // Each case spoils a fresh copy of the good image and expects a null tree with its own error
  // code.
  for (const Case& c : cases) {
    std::string image = good;
    c.spoil(image);
    HRESULT hr = S_OK;
    EXPECT_EQ(Read(image, &hr), nullptr) << c.what;
    EXPECT_EQ(hr, c.expected) << c.what;
  }
}

TEST(CfbFormat, RandomDamageNeverCrashesOrHangs) {
  const std::string good = SmallTreeImage();
  // The fixed seed keeps the 3000 damaged images the same from run to run.
  std::mt19937 gen(1234);
  for (int round = 0; round < 3000; ++round) {
    std::string image = good;
    int flips = 1 + round % 8;
    for (int i = 0; i < flips; ++i) {
      std::size_t at = gen() % image.size();
      image[at] = static_cast<char>(gen());
    }
    // Every fifth round also truncates the image, possibly to nothing at all.
    if (round % 5 == 0) image.resize(gen() % image.size());
    HRESULT hr = S_OK;
    auto tree = Read(image, &hr);
    // The one rule checked: a tree comes back exactly when the result is not a failure.
    EXPECT_EQ(tree == nullptr, hr < 0);
  }
}

}  // namespace
}  // namespace tqv::storage
