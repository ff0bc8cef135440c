/*
 * Reads a compound file image into a Node tree and writes a Node tree back as a version 3 image.
 * Parse checks the header, gathers the FAT's sector numbers from the header and the DIFAT chain,
 * loads the FAT, then the directory, mini FAT and mini stream, and builds nodes by walking the
 * directory's sibling trees from the root's child; one used-sector bitmap is shared by every chain
 * it follows through the FAT. ReadCfb turns the CorruptError that Parse throws into an HRESULT.
 * WriteCfb lists entries storage by storage, lays out sectors, sizes FAT and DIFAT, then fills the
 * buffer that place returns.
 */
#include "platform/storage/cfb_format.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace tqv::storage {
namespace {

// Parse refuses a DIFAT link at or above this value.
constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
// Marks an absent left, right or child link in a directory entry.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// Streams shorter than this many bytes live in the mini stream, in 64-byte mini sectors, both when
// reading and when writing.
constexpr std::uint32_t kMiniCutoff = 4096;
constexpr std::uint32_t kMiniSector = 64;
// Four entries fit in a 512-byte sector and 32 in a 4096-byte one.
constexpr std::size_t kEntrySize = 128;

// Directory entry types at byte 66; Parse reads any other value as an unused entry.
constexpr unsigned char kTypeStorage = 1;
constexpr unsigned char kTypeStream = 2;
constexpr unsigned char kTypeRoot = 5;

// Little-endian field access byte by byte, so neither alignment nor host byte order matters.
std::uint16_t Get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const unsigned char* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
void Put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Thrown inside Parse with the HRESULT that ReadCfb hands back.
struct CorruptError {
  HRESULT hr;
};

// Reading side: the image with its sector geometry.
class Image {
 public:
  Image(const unsigned char* bytes, std::size_t size, std::uint32_t sectorSize)
      : bytes_(bytes), size_(size), sectorSize_(sectorSize) {
    // Sector 0 starts right after the first sectorSize bytes, which hold the header; the rest is
    // rounded up. Example: 1500 bytes with 512-byte sectors gives (1500 - 512 + 511) / 512 = 2
    // sectors, the second only 476 bytes long.
    sectorCount_ = size <= sectorSize ? 0 : (size - sectorSize + sectorSize - 1) / sectorSize;
  }
  std::uint32_t sectorSize() const { return sectorSize_; }
  std::size_t sectorCount() const { return sectorCount_; }

  // Copies one sector; a last sector cut short reads as zero-filled.
  void ReadSector(std::uint32_t id, unsigned char* out) const {
    if (id >= sectorCount_) throw CorruptError{STG_E_DOCFILECORRUPT};
    // An id below sectorCount_ keeps offset below size_, so size_ - offset cannot wrap.
    std::size_t offset = (std::size_t(id) + 1) * sectorSize_;
    std::size_t n = std::min<std::size_t>(sectorSize_, size_ - offset);
    std::memcpy(out, bytes_ + offset, n);
    if (n < sectorSize_) std::memset(out + n, 0, sectorSize_ - n);
  }
  // Appends the first `want` bytes of a sector (at most one sector) to out,
  // with the same zeros past a short last sector.
  void AppendSector(std::uint32_t id, std::size_t want, std::vector<unsigned char>& out) const {
    if (id >= sectorCount_) throw CorruptError{STG_E_DOCFILECORRUPT};
    std::size_t offset = (std::size_t(id) + 1) * sectorSize_;
    std::size_t n = std::min({std::size_t(sectorSize_), want, size_ - offset});
    out.insert(out.end(), bytes_ + offset, bytes_ + offset + n);
    // n falls short of want only when the image ends first; zeros make up the rest, capped at one
    // sector.
    if (n < want) out.resize(out.size() + (std::min<std::size_t>(want, sectorSize_) - n), 0);
  }

 private:
  const unsigned char* bytes_;
  std::size_t size_;
  std::uint32_t sectorSize_;
  std::size_t sectorCount_;
};

// Follows a chain through a table; a chain that loops, leaves the table,
// does not end properly or runs through a sector another chain already holds
// makes the image corrupt. (The last rule also keeps a small hostile file
// from making many streams out of the same sectors.)
std::vector<std::uint32_t> Chain(std::uint32_t start, const std::vector<std::uint32_t>& table, std::size_t limit,
                                 std::vector<bool>& used) {
  std::vector<std::uint32_t> out;
  // A start of kEndOfChain gives an empty chain; every other marker fails the bounds check below.
  std::uint32_t id = start;
  while (id != kEndOfChain) {
    // used is shared across calls, so a sector held by an earlier chain fails here just like one
    // met twice in this chain, and the loop takes at most used.size() steps; limit bounds ids to
    // real sectors even where the table holds more entries.
    if (id >= table.size() || id >= limit || id >= used.size() || used[id]) throw CorruptError{STG_E_DOCFILECORRUPT};
    used[id] = true;
    out.push_back(id);
    id = table[id];
  }
  return out;
}

// Reads size bytes of a stream kept in regular sectors by following the FAT from start; a zero
// size follows no chain and marks no sectors.
std::vector<unsigned char> ReadChainBytes(const Image& image, const std::vector<std::uint32_t>& fat,
                                          std::uint32_t start, std::uint64_t size, std::vector<bool>& used) {
  std::vector<unsigned char> out;
  if (size == 0) return out;
  auto chain = Chain(start, fat, image.sectorCount(), used);
  // The chain must be able to carry size bytes: 3 sectors of 512 carry up to 1536.
  if (std::uint64_t(chain.size()) * image.sectorSize() < size) throw CorruptError{STG_E_DOCFILECORRUPT};
  // Filled sector by sector without zeroing first; every sector of the
  // chain is still checked, even those past the stream's size.
  out.reserve(static_cast<std::size_t>(size));
  for (std::uint32_t id : chain) {
    // left drops to zero once size bytes are in, so later sectors append nothing.
    const std::size_t left = static_cast<std::size_t>(size) - out.size();
    image.AppendSector(id, left, out);
  }
  return out;
}

// One parsed directory entry; left, right and child index the entry list, whose order is the order
// of slots in the directory.
struct DirEntry {
  std::u16string name;
  unsigned char type = 0;
  std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  CLSID clsid{};
  DWORD stateBits = 0;
  FILETIME ctime{}, mtime{};
  std::uint32_t start = 0;
  std::uint64_t size = 0;
};

// Decodes one 128-byte directory entry at the same offsets PutEntry writes.
DirEntry ParseEntry(const unsigned char* p, bool version4) {
  DirEntry e;
  std::uint16_t nameBytes = Get16(p + 64);
  if (nameBytes > 64 || nameBytes % 2 != 0) throw CorruptError{STG_E_DOCFILECORRUPT};
  // The byte length counts the terminating zero: 22 bytes gives 10 characters, as in "Root Entry";
  // 0 gives an empty name, and an earlier zero ends the name too.
  std::size_t units = nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
  for (std::size_t i = 0; i < units; ++i) {
    char16_t c = Get16(p + 2 * i);
    if (c == 0) break;
    e.name.push_back(c);
  }
  e.type = p[66];
  e.left = Get32(p + 68);
  e.right = Get32(p + 72);
  e.child = Get32(p + 76);
  e.clsid.Data1 = Get32(p + 80);
  e.clsid.Data2 = Get16(p + 84);
  e.clsid.Data3 = Get16(p + 86);
  std::memcpy(e.clsid.Data4, p + 88, 8);
  e.stateBits = Get32(p + 96);
  e.ctime = FILETIME{Get32(p + 100), Get32(p + 104)};
  e.mtime = FILETIME{Get32(p + 108), Get32(p + 112)};
  e.start = Get32(p + 116);
  e.size = Get32(p + 120);
  // Only version 4 adds the high 32 bits of the size; version 3 uses the low word alone.
  if (version4) e.size |= std::uint64_t(Get32(p + 124)) << 32;
  return e;
}

// Builds the tree or throws CorruptError; the image bytes are only read, and each stream node gets
// its own copy of its data.
std::shared_ptr<Node> Parse(const unsigned char* bytes, std::size_t size) {
  // Too short or without the signature means not a compound file, reported as
  // STG_E_FILEALREADYEXISTS.
  if (size < 512 || !HasCfbSignature(bytes, size)) throw CorruptError{STG_E_FILEALREADYEXISTS};
  const unsigned char* h = bytes;
  std::uint16_t major = Get16(h + 0x1A);
  std::uint16_t byteOrder = Get16(h + 0x1C);
  std::uint16_t sectorShift = Get16(h + 0x1E);
  std::uint16_t miniShift = Get16(h + 0x20);
  if (byteOrder != 0xFFFE || miniShift != 6) throw CorruptError{STG_E_INVALIDHEADER};
  // Only 512-byte sectors with major version 3 and 4096-byte sectors with version 4 are accepted,
  // and mini sectors must be 64 bytes (shift 6).
  if (!((major == 3 && sectorShift == 9) || (major == 4 && sectorShift == 12))) throw CorruptError{STG_E_INVALIDHEADER};
  const bool version4 = major == 4;
  const std::uint32_t ss = 1u << sectorShift;
  Image image(bytes, size, ss);
  // FAT, mini FAT and DIFAT sectors hold 32-bit entries: 128 per 512-byte sector.
  const std::uint32_t perSector = ss / 4;

  std::uint32_t fatCount = Get32(h + 0x2C);
  std::uint32_t firstDir = Get32(h + 0x30);
  std::uint32_t firstMiniFat = Get32(h + 0x3C);
  std::uint32_t miniFatCount = Get32(h + 0x40);
  std::uint32_t firstDifat = Get32(h + 0x44);
  std::uint32_t difatCount = Get32(h + 0x48);
  (void)miniFatCount;
  // There cannot be more FAT sectors than image sectors, which also caps the vectors sized from
  // fatCount.
  if (fatCount > image.sectorCount()) throw CorruptError{STG_E_DOCFILECORRUPT};

  // The sector numbers of the FAT: 109 in the header, the rest in DIFAT sectors.
  std::vector<std::uint32_t> fatSectors;
  for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i) fatSectors.push_back(Get32(h + 0x4C + 4 * i));
  std::vector<unsigned char> sector(ss);
  std::uint32_t difat = firstDifat;
  std::size_t difatSeen = 0;
  while (fatSectors.size() < fatCount) {
    // difatSeen bounds the walk by the header's DIFAT count and by the image's sector count, so a
    // looping DIFAT chain still ends.
    if (difat >= kMaxRegSect || difatSeen >= difatCount || difatSeen > image.sectorCount())
      throw CorruptError{STG_E_DOCFILECORRUPT};
    image.ReadSector(difat, sector.data());
    ++difatSeen;
    // The last slot of each DIFAT sector links to the next one, so a 512-byte DIFAT sector gives
    // 127 FAT sector numbers.
    for (std::uint32_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i)
      fatSectors.push_back(Get32(sector.data() + 4 * i));
    difat = Get32(sector.data() + 4 * (perSector - 1));
  }
  std::vector<std::uint32_t> fat;
  fat.reserve(fatSectors.size() * perSector);
  // The FAT is the entries of its sectors in order: with 512-byte sectors, FAT sector k covers
  // file sectors 128k to 128k + 127.
  for (std::uint32_t id : fatSectors) {
    image.ReadSector(id, sector.data());
    for (std::uint32_t i = 0; i < perSector; ++i) fat.push_back(Get32(sector.data() + 4 * i));
  }

  // Sectors held by a chain so far.
  std::vector<bool> used(image.sectorCount(), false);

  // Directory.
  auto dirChain = Chain(firstDir, fat, image.sectorCount(), used);
  // An empty directory chain leaves no root entry.
  if (dirChain.empty()) throw CorruptError{STG_E_DOCFILECORRUPT};
  std::vector<DirEntry> entries;
  for (std::uint32_t id : dirChain) {
    image.ReadSector(id, sector.data());
    // Every slot of a directory sector becomes an entry, so an entry's index is its position in
    // the directory and links can index entries directly.
    for (std::uint32_t off = 0; off + kEntrySize <= ss; off += kEntrySize) {
      const unsigned char* p = sector.data() + off;
      unsigned char type = p[66];
      if (type == kTypeStorage || type == kTypeStream || type == kTypeRoot) {
        entries.push_back(ParseEntry(p, version4));
      } else {
        entries.push_back(DirEntry{});  // unused: type 0
      }
    }
  }
  // Entry 0 must be the root; its start and size describe the mini stream.
  if (entries.empty() || entries[0].type != kTypeRoot) throw CorruptError{STG_E_DOCFILECORRUPT};

  // Mini stream and its table.
  const DirEntry& rootEntry = entries[0];
  std::vector<std::uint32_t> miniFat;
  // Either an end or a free marker as the mini FAT start means there is no mini FAT; otherwise its
  // chain is marked in used like any other.
  if (firstMiniFat != kEndOfChain && firstMiniFat != kFreeSect) {
    for (std::uint32_t id : Chain(firstMiniFat, fat, image.sectorCount(), used)) {
      image.ReadSector(id, sector.data());
      for (std::uint32_t i = 0; i < perSector; ++i) miniFat.push_back(Get32(sector.data() + 4 * i));
    }
  }
  std::vector<unsigned char> miniStream;
  if (rootEntry.size > 0) {
    // A size larger than the whole image is refused before any chain is followed or memory
    // reserved.
    if (rootEntry.size > size) throw CorruptError{STG_E_DOCFILECORRUPT};
    miniStream = ReadChainBytes(image, fat, rootEntry.start, rootEntry.size, used);
  }
  // Rounded down, so a mini sector id that passes Chain always has 64 bytes inside miniStream.
  // Example: a 200-byte mini stream has 3 mini sectors.
  const std::size_t miniSectors = miniStream.size() / kMiniSector;
  // Mini sectors get their own bitmap, since mini ids count positions in the mini stream, not file
  // sectors.
  std::vector<bool> usedMini(miniSectors, false);

  // Reads a stream from regular sectors when its size is at least 4096 bytes, otherwise from the
  // mini stream through the mini FAT.
  auto streamBytes = [&](const DirEntry& e) {
    std::vector<unsigned char> out;
    if (e.size == 0) return out;
    if (e.size > size) throw CorruptError{STG_E_DOCFILECORRUPT};
    if (e.size >= kMiniCutoff) return ReadChainBytes(image, fat, e.start, e.size, used);
    auto chain = Chain(e.start, miniFat, miniSectors, usedMini);
    if (chain.size() * std::uint64_t(kMiniSector) < e.size) throw CorruptError{STG_E_DOCFILECORRUPT};
    out.resize(static_cast<std::size_t>(e.size));
    std::size_t done = 0;
    for (std::uint32_t id : chain) {
      // The copy stops once size bytes are in; the remaining mini sectors were still
      // bounds-checked by Chain.
      std::size_t n = std::min<std::size_t>(kMiniSector, out.size() - done);
      std::memcpy(out.data() + done, miniStream.data() + std::size_t(id) * kMiniSector, n);
      done += n;
      if (done == out.size()) break;
    }
    return out;
  };

  // Every type other than stream, the root included, becomes a storage node; only streams read
  // data.
  auto makeNode = [&](const DirEntry& e) {
    auto node = std::make_shared<Node>();
    node->name = e.name;
    node->type = e.type == kTypeStream ? STGTY_STREAM : STGTY_STORAGE;
    node->clsid = e.clsid;
    node->stateBits = e.stateBits;
    node->ctime = e.ctime;
    node->mtime = e.mtime;
    if (e.type == kTypeStream) node->data = streamBytes(e);
    return node;
  };

  auto root = makeNode(rootEntry);
  // The root is always named "Root Entry", whatever name it has in the image.
  root->name = u"Root Entry";
  root->data.clear();
  // Walk the sibling trees without recursion; every entry may be met once.
  std::vector<bool> seen(entries.size(), false);
  seen[0] = true;
  // Each item pairs an entry index with the node it goes into: siblings keep their parent, while a
  // storage's child tree goes under the storage's own node.
  std::vector<std::pair<std::uint32_t, Node*>> todo;
  if (rootEntry.child != kNoStream) todo.emplace_back(rootEntry.child, root.get());
  while (!todo.empty()) {
    auto [id, parent] = todo.back();
    todo.pop_back();
    if (id >= entries.size() || seen[id]) throw CorruptError{STG_E_DOCFILECORRUPT};
    seen[id] = true;
    const DirEntry& e = entries[id];
    // Only storages and streams can be linked; a link to the root, or to a slot read as unused, is
    // corrupt.
    if (e.type != kTypeStorage && e.type != kTypeStream) throw CorruptError{STG_E_DOCFILECORRUPT};
    if (e.left != kNoStream) todo.emplace_back(e.left, parent);
    if (e.right != kNoStream) todo.emplace_back(e.right, parent);
    // An entry with an empty name still passes its siblings on, but gets no node, and its own
    // child tree is not visited.
    if (e.name.empty()) continue;
    auto node = makeNode(e);
    // The raw pointer is taken before node is moved into the map, which then owns the node and
    // keeps it alive for children added later.
    Node* raw = node.get();
    // Names are unique in a storage (compared without case): a second
    // element of a name would be dropped here, and with it a storage whose
    // elements are still to be read into it.
    if (!parent->children.emplace(node->name, std::move(node)).second) throw CorruptError{STG_E_DOCFILECORRUPT};
    if (e.type == kTypeStorage && e.child != kNoStream) todo.emplace_back(e.child, raw);
  }
  return root;
}

// Writing side.

struct OutEntry {
  // One directory entry to write: node points into the caller's tree, the links index the entry
  // list, and start and size are filled in during layout.
  const Node* node;
  std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  unsigned char color = 1;  // black
  std::uint32_t start = kEndOfChain;
  std::uint64_t size = 0;
};

// Links entries [first, first + count) (sorted) as a balanced binary tree and
// gives the root's index. Nodes on an incomplete lowest level are red, all
// others black, which keeps the black height the same on every path.
std::uint32_t LinkBalanced(std::vector<OutEntry>& entries, std::uint32_t first, std::uint32_t count) {
  if (count == 0) return kNoStream;
  std::uint32_t height = 0;  // levels of a tree of count nodes
  while ((std::uint64_t(1) << height) - 1 < count) ++height;
  // Example with count 5 from first 0: height 3 and the last level is not full; entry 2 is the
  // root, 1 and 4 are its children, and 0 and 3 sit on the lowest level as red.
  const bool lastLevelFull = (std::uint64_t(1) << height) - 1 == count;
  struct Range {
    std::uint32_t lo, hi, depth, parent;
    bool isLeft;
  };
  std::uint32_t rootIndex = kNoStream;
  std::vector<Range> todo{{first, first + count, 0, kNoStream, false}};
  while (!todo.empty()) {
    Range r = todo.back();
    todo.pop_back();
    // Empty halves are pushed too and dropped here, which leaves their links as kNoStream.
    if (r.lo >= r.hi) continue;
    // The middle of each range becomes the subtree root, so an in-order walk of the tree gives the
    // entries in their list order.
    std::uint32_t mid = r.lo + (r.hi - r.lo) / 2;
    OutEntry& e = entries[mid];
    e.color = (!lastLevelFull && r.depth == height - 1) ? 0 : 1;
    if (r.parent == kNoStream) {
      rootIndex = mid;
    } else if (r.isLeft) {
      entries[r.parent].left = mid;
    } else {
      entries[r.parent].right = mid;
    }
    todo.push_back({r.lo, mid, r.depth + 1, mid, true});
    todo.push_back({mid + 1, r.hi, r.depth + 1, mid, false});
  }
  return rootIndex;
}

// Writes one entry into a slot the caller has zeroed, so any field it skips stays zero.
void PutEntry(unsigned char* p, const OutEntry& e, bool isRoot) {
  const Node& n = *e.node;
  std::u16string name = isRoot ? std::u16string(u"Root Entry") : n.name;
  // 31 characters plus the terminating zero fill the 64-byte name field; a longer name is cut.
  if (name.size() > 31) name.resize(31);
  for (std::size_t i = 0; i < name.size(); ++i) Put16(p + 2 * i, name[i]);
  Put16(p + 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
  p[66] = isRoot ? kTypeRoot : (n.type == STGTY_STREAM ? kTypeStream : kTypeStorage);
  p[67] = e.color;
  Put32(p + 68, e.left);
  Put32(p + 72, e.right);
  Put32(p + 76, e.child);
  Put32(p + 80, n.clsid.Data1);
  Put16(p + 84, n.clsid.Data2);
  Put16(p + 86, n.clsid.Data3);
  std::memcpy(p + 88, n.clsid.Data4, 8);
  Put32(p + 96, n.stateBits);
  // Only storages other than the root get times written; stream and root times stay zero.
  if (n.type != STGTY_STREAM && !isRoot) {
    Put32(p + 100, n.ctime.dwLowDateTime);
    Put32(p + 104, n.ctime.dwHighDateTime);
    Put32(p + 108, n.mtime.dwLowDateTime);
    Put32(p + 112, n.mtime.dwHighDateTime);
  }
  // Storages carry no data: start sector and size stay zero.
  const bool hasData = isRoot || n.type == STGTY_STREAM;
  Put32(p + 116, hasData ? e.start : 0);
  // Only the low 32 bits of the size are written, the part version 3 uses.
  Put32(p + 120, hasData ? static_cast<std::uint32_t>(e.size) : 0);
}

}  // namespace

// Compares the first 8 bytes; shorter input never matches.
bool HasCfbSignature(const unsigned char* bytes, std::size_t size) {
  return size >= sizeof kCfbSignature && std::memcmp(bytes, kCfbSignature, sizeof kCfbSignature) == 0;
}

// Maps CorruptError to its code, a failed allocation to STG_E_INSUFFICIENTMEMORY and a
// std::length_error to STG_E_DOCFILECORRUPT; any other exception passes through.
std::shared_ptr<Node> ReadCfb(const unsigned char* bytes, std::size_t size, HRESULT* hr) {
  try {
    auto root = Parse(bytes, size);
    *hr = S_OK;
    return root;
  } catch (const CorruptError& e) {
    *hr = e.hr;
  } catch (const std::bad_alloc&) {
    *hr = STG_E_INSUFFICIENTMEMORY;
  } catch (const std::length_error&) {
    *hr = STG_E_DOCFILECORRUPT;
  }
  return nullptr;
}

// place resizes the string to the image size and returns its buffer, so the string ends up holding
// the whole image.
std::string WriteCfb(const Node& root) {
  std::string out;
  WriteCfb(root, [&out](std::size_t size) {
    out.resize(size);
    return reinterpret_cast<unsigned char*>(out.data());
  });
  return out;
}

bool WriteCfb(const Node& root, const std::function<unsigned char*(std::size_t size)>& place) {
  // The writer always produces version 3 with 512-byte sectors.
  constexpr std::uint32_t ss = 512;
  constexpr std::uint32_t perSector = ss / 4;

  // Directory entries: the root first, then each storage's elements together,
  // level by level.
  std::vector<OutEntry> entries;
  entries.push_back(OutEntry{&root});
  // Storages are taken first in, first out, and each one's children are appended together, so they
  // form the contiguous range LinkBalanced needs; indexes are used instead of references because
  // push_back can move the entries.
  std::deque<std::uint32_t> storages{0};
  while (!storages.empty()) {
    std::uint32_t parent = storages.front();
    storages.pop_front();
    const Node* p = entries[parent].node;
    std::uint32_t first = static_cast<std::uint32_t>(entries.size());
    for (const auto& [name, child] : p->children) entries.push_back(OutEntry{child.get()});
    std::uint32_t count = static_cast<std::uint32_t>(entries.size()) - first;
    // The storage's child link is the root of its children's balanced tree, or kNoStream when it
    // has none.
    entries[parent].child = LinkBalanced(entries, first, count);
    for (std::uint32_t i = first; i < first + count; ++i)
      if (entries[i].node->type != STGTY_STREAM) storages.push_back(i);
  }

  // Small streams go to the mini stream, the others to whole sectors.
  std::vector<std::uint32_t> miniFat;
  // Sector layout: large streams from sector 0 in entry order, then the mini stream, the mini FAT,
  // the directory, the FAT and finally the DIFAT.
  std::uint32_t nextSector = 0;
  // These pointers into entries stay valid, since nothing is added to entries after this point.
  std::vector<std::pair<std::uint32_t, const OutEntry*>> bigStreams;  // first sector
  for (OutEntry& e : entries) {
    // The root gets no stream of its own; its entry describes the mini stream.
    if (e.node->type != STGTY_STREAM || e.node == &root) continue;
    e.size = e.node->data.size();
    if (e.size == 0) {
      // An empty stream owns no sector; its start is the end-of-chain marker.
      e.start = kEndOfChain;
    } else if (e.size < kMiniCutoff) {
      // Example: a 100-byte stream takes 2 mini sectors; if the mini FAT already held 5 entries,
      // it starts at 5 and gets the links 6 and end-of-chain.
      std::uint32_t n = static_cast<std::uint32_t>((e.size + kMiniSector - 1) / kMiniSector);
      e.start = static_cast<std::uint32_t>(miniFat.size());
      for (std::uint32_t i = 0; i < n; ++i)
        miniFat.push_back(i + 1 < n ? e.start + i + 1 : kEndOfChain);
    } else {
      // Example: 5000 bytes take 10 sectors of 512, as one run of consecutive sectors.
      std::uint32_t n = static_cast<std::uint32_t>((e.size + ss - 1) / ss);
      e.start = nextSector;
      bigStreams.emplace_back(nextSector, &e);
      nextSector += n;
    }
  }
  // Mini sectors are handed out one after another, so the mini stream is the mini FAT's length
  // times 64 bytes.
  const std::uint64_t miniStreamSize = std::uint64_t(miniFat.size()) * kMiniSector;
  const std::uint32_t miniStreamSectors = static_cast<std::uint32_t>((miniStreamSize + ss - 1) / ss);
  const std::uint32_t miniStreamStart = miniStreamSectors ? nextSector : kEndOfChain;
  nextSector += miniStreamSectors;
  const std::uint32_t miniFatSectors = static_cast<std::uint32_t>((miniFat.size() + perSector - 1) / perSector);
  const std::uint32_t miniFatStart = miniFatSectors ? nextSector : kEndOfChain;
  nextSector += miniFatSectors;
  // Four 128-byte entries fit per sector, so 9 entries need 3 sectors.
  const std::uint32_t dirSectors = static_cast<std::uint32_t>((entries.size() * kEntrySize + ss - 1) / ss);
  const std::uint32_t dirStart = nextSector;
  nextSector += dirSectors;
  // The root entry carries the mini stream's start and size; with no small streams these are
  // end-of-chain and 0.
  entries[0].start = miniStreamStart;
  entries[0].size = miniStreamSize;

  // FAT and DIFAT sectors cover everything, themselves included.
  std::uint32_t fatSectors = 0, difatSectors = 0;
  for (;;) {
    // Beyond the header's 109 FAT numbers each DIFAT sector holds 127, so 110 FAT sectors need 1
    // DIFAT sector and 237 need 2.
    std::uint32_t difatNeeded = fatSectors <= 109 ? 0 : (fatSectors - 109 + perSector - 2) / (perSector - 1);
    std::uint64_t total = std::uint64_t(nextSector) + fatSectors + difatNeeded;
    // Stops once the FAT's entries cover every sector, its own and the DIFAT's included, and the
    // DIFAT count has settled; fatSectors grows by at most one per round. Example: 300 other
    // sectors end at 3 FAT sectors, as 3 * 128 = 384 covers 303.
    if (std::uint64_t(fatSectors) * perSector >= total && difatNeeded == difatSectors) break;
    difatSectors = difatNeeded;
    if (std::uint64_t(fatSectors) * perSector < total) ++fatSectors;
  }
  const std::uint32_t fatStart = nextSector;
  const std::uint32_t difatStart = fatStart + fatSectors;
  const std::uint32_t totalSectors = difatStart + difatSectors;

  // Everything the image needs is worked out before it is placed, so that
  // nothing below can fail halfway through the target.
  std::vector<std::uint32_t> fat(std::size_t(fatSectors) * perSector, kFreeSect);
  // The image is the 512-byte header followed by every sector.
  const std::size_t imageSize = 512 + std::size_t(totalSectors) * ss;
  unsigned char* base = place(imageSize);
  if (base == nullptr) return false;
  // Zeroing first lets each later step write only what it sets, whatever content place handed
  // back.
  std::memset(base, 0, imageSize);
  auto sectorAt = [&](std::uint32_t id) { return base + 512 + std::size_t(id) * ss; };

  // Header.
  std::memcpy(base, kCfbSignature, 8);
  // Header fields sit at the offsets Parse reads: major version 3, byte order 0xFFFE, sector shift
  // 9 and mini sector shift 6.
  Put16(base + 0x18, 0x003E);
  Put16(base + 0x1A, 3);
  Put16(base + 0x1C, 0xFFFE);
  Put16(base + 0x1E, 9);
  Put16(base + 0x20, 6);
  Put32(base + 0x2C, fatSectors);
  Put32(base + 0x30, dirStart);
  Put32(base + 0x38, kMiniCutoff);
  Put32(base + 0x3C, miniFatStart);
  Put32(base + 0x40, miniFatSectors);
  Put32(base + 0x44, difatSectors ? difatStart : kEndOfChain);
  Put32(base + 0x48, difatSectors);
  // Header DIFAT slots past the last FAT sector are marked free.
  for (std::uint32_t i = 0; i < 109; ++i) Put32(base + 0x4C + 4 * i, i < fatSectors ? fatStart + i : kFreeSect);

  // DIFAT sectors: the FAT sector numbers beyond the first 109.
  for (std::uint32_t d = 0; d < difatSectors; ++d) {
    unsigned char* p = sectorAt(difatStart + d);
    for (std::uint32_t i = 0; i + 1 < perSector; ++i) {
      // DIFAT sector d holds the FAT sector numbers from 109 + 127 * d onward.
      std::uint32_t fatIndex = 109 + d * (perSector - 1) + i;
      Put32(p + 4 * i, fatIndex < fatSectors ? fatStart + fatIndex : kFreeSect);
    }
    Put32(p + 4 * (perSector - 1), d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
  }

  // FAT.
  auto chainRun = [&](std::uint32_t start, std::uint32_t n) {
    // Each run is a block of consecutive sectors, so every link is the next sector number and the
    // last is end-of-chain.
    for (std::uint32_t i = 0; i < n; ++i) fat[start + i] = i + 1 < n ? start + i + 1 : kEndOfChain;
  };
  for (const auto& [start, e] : bigStreams) chainRun(start, static_cast<std::uint32_t>((e->size + ss - 1) / ss));
  if (miniStreamSectors) chainRun(miniStreamStart, miniStreamSectors);
  if (miniFatSectors) chainRun(miniFatStart, miniFatSectors);
  chainRun(dirStart, dirSectors);
  // FAT and DIFAT sectors get their own markers instead of chain links.
  for (std::uint32_t i = 0; i < fatSectors; ++i) fat[fatStart + i] = kFatSect;
  for (std::uint32_t i = 0; i < difatSectors; ++i) fat[difatStart + i] = kDifSect;
  // The FAT sectors are consecutive, so the whole table is written in one pass from the first of
  // them.
  for (std::size_t i = 0; i < fat.size(); ++i) Put32(sectorAt(fatStart) + 4 * i, fat[i]);

  // Stream contents.
  for (const auto& [start, e] : bigStreams) std::memcpy(sectorAt(start), e->node->data.data(), e->node->data.size());
  for (const OutEntry& e : entries) {
    if (e.node->type != STGTY_STREAM || e.size == 0 || e.size >= kMiniCutoff) continue;
    // The mini stream's sectors are consecutive in the file, so mini sector e.start lies e.start *
    // 64 bytes past its first sector.
    std::memcpy(sectorAt(miniStreamStart) + std::size_t(e.start) * kMiniSector, e.node->data.data(),
                e.node->data.size());
  }
  // Mini FAT (its unused tail stays free).
  if (miniFatSectors) {
    unsigned char* p = sectorAt(miniFatStart);
    // 0xFF bytes turn every slot into the free marker before the real links are written.
    std::memset(p, 0xFF, std::size_t(miniFatSectors) * ss);
    for (std::size_t i = 0; i < miniFat.size(); ++i) Put32(p + 4 * i, miniFat[i]);
  }
  // Directory (unused entries have no siblings and no child).
  unsigned char* dir = sectorAt(dirStart);
  for (std::size_t i = 0; i < std::size_t(dirSectors) * (ss / kEntrySize); ++i) {
    unsigned char* p = dir + i * kEntrySize;
    if (i < entries.size()) {
      PutEntry(p, entries[i], i == 0);
    } else {
      Put32(p + 68, kNoStream);
      Put32(p + 72, kNoStream);
      Put32(p + 76, kNoStream);
    }
  }
  return true;
}

}  // namespace tqv::storage
