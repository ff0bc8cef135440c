#include "common/AxSimpleStorage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/text/codepage.h"

namespace {

// Deeper nesting than this in a block is taken as a broken block.
constexpr std::size_t kMaxBlockDepth = 1000;
// Names in a block keep at most this many units, terminator included.
constexpr std::size_t kMaxNameUnits = 1024;

void Put32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

std::uint32_t Get32(const unsigned char* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

std::u16string_view View(LPCOLESTR s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return {s, n};
}

std::string AnsiName(LPCOLESTR name) { return tqv::text::WideToAnsi(View(name)); }

// A name in a block at *pos: UTF-16 units up to a NUL unit, which must lie
// inside the block; kept as its Windows-1252 form, at most the first
// kMaxNameUnits - 1 units. *pos moves past the NUL unit.
bool ReadName(const unsigned char* block, std::size_t size, std::size_t* pos, std::string* name) {
  std::size_t end = *pos;
  bool plain = true;  // every unit its own 8-bit value
  for (;; end += 2) {
    if (size - end < 2) return false;
    const char16_t c = static_cast<char16_t>(block[end] | (block[end + 1] << 8));
    if (c == 0) break;
    if (c >= 0x100 || (c >= 0x80 && c < 0xA0)) plain = false;
  }
  const std::size_t units = std::min((end - *pos) / 2, kMaxNameUnits - 1);
  if (plain) {
    name->resize(units);
    for (std::size_t i = 0; i < units; ++i) (*name)[i] = static_cast<char>(block[*pos + 2 * i]);
  } else {
    std::u16string wide(units, u'\0');
    for (std::size_t i = 0; i < units; ++i)
      wide[i] = static_cast<char16_t>(block[*pos + 2 * i] | (block[*pos + 2 * i + 1] << 8));
    *name = tqv::text::WideToAnsi(wide);
  }
  *pos = end + 2;
  return true;
}

}  // namespace

AxStreamData::~AxStreamData() { std::free(pData); }

// ---------------------------------------------------------------------------
// CAxSimpleStorage

HRESULT CAxSimpleStorage::CreateInstance(CAxSimpleStorage** out) {
  auto* storage = new (std::nothrow) CAxSimpleStorage;
  if (storage == nullptr) return E_OUTOFMEMORY;
  storage->m_pStorage = std::make_shared<AxStorageData>();
  storage->m_bOwner = true;
  *out = storage;
  return S_OK;
}

HRESULT CreateAxSimpleStorage(CAxSimpleStorage** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  CAxSimpleStorage* storage = nullptr;
  HRESULT hr = CAxSimpleStorage::CreateInstance(&storage);
  if (hr >= 0) *out = storage;
  return hr;
}

HRESULT CAxSimpleStorage::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_IStorage) return E_NOINTERFACE;
  *out = static_cast<IStorage*>(this);
  AddRef();
  return S_OK;
}

ULONG CAxSimpleStorage::AddRef() { return m_refs.fetch_add(1) + 1; }

ULONG CAxSimpleStorage::Release() {
  ULONG left = m_refs.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

std::size_t CAxSimpleStorage::LevelSize(const AxStorageData& level) {
  std::size_t size = 4;
  for (const auto& [name, element] : level.elements) {
    size += 2 * name.size() + 3;
    if (element.bStream) {
      size += 4 + (element.stream ? element.stream->nUsedBytes : 0);
    } else {
      size += element.storage ? LevelSize(*element.storage) : 4;
    }
  }
  return size;
}

std::size_t CAxSimpleStorage::GetSize() const { return m_pStorage ? LevelSize(*m_pStorage) : 0; }

unsigned char* CAxSimpleStorage::WriteName(const std::string& name, unsigned char* out) {
  // Windows-1252 gives one UTF-16 unit per byte; only 0x80..0x9F differ
  // from their own value.
  for (char ch : name) {
    const auto b = static_cast<unsigned char>(ch);
    char16_t c = b;
    if (b >= 0x80 && b < 0xA0) c = tqv::text::AnsiToWide(std::string_view(&ch, 1))[0];
    *out++ = static_cast<unsigned char>(c);
    *out++ = static_cast<unsigned char>(c >> 8);
  }
  *out++ = 0;
  *out++ = 0;
  return out;
}

unsigned char* CAxSimpleStorage::WriteStream(const AxStreamData& stream, unsigned char* out) {
  Put32(out, stream.nUsedBytes);
  out += 4;
  if (stream.nUsedBytes) std::memcpy(out, stream.pData, stream.nUsedBytes);
  return out + stream.nUsedBytes;
}

unsigned char* CAxSimpleStorage::WriteStorage(const AxStorageData& level, unsigned char* out) {
  Put32(out, static_cast<std::uint32_t>(level.elements.size()));
  out += 4;
  for (const auto& [name, element] : level.elements) {
    out = WriteName(name, out);
    *out++ = element.bStream ? 1 : 0;
    if (element.bStream) {
      static const AxStreamData empty;
      out = WriteStream(element.stream ? *element.stream : empty, out);
    } else {
      static const AxStorageData emptyLevel;
      out = WriteStorage(element.storage ? *element.storage : emptyLevel, out);
    }
  }
  return out;
}

void CAxSimpleStorage::Save(unsigned char* out) const {
  if (m_pStorage) WriteStorage(*m_pStorage, out);
}

HGLOBAL CAxSimpleStorage::GetHGlobal() {
  const std::size_t size = GetSize();
  // Save writes every byte of the block, so it is not zeroed first.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (h == nullptr) return nullptr;
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  if (p == nullptr) return h;
  Save(p);
  GlobalUnlock(h);
  return h;
}

void CAxSimpleStorage::AddElement(AxStorageData& level, std::string name, AxElement element) {
  // Blocks come in name order, so the new element usually goes last; a name
  // that occurs twice leaves the later element.
  auto& elements = level.elements;
  const std::size_t before = elements.size();
  auto it = elements.emplace_hint(elements.end(), std::move(name), element);
  if (elements.size() == before) it->second = std::move(element);
}

template <class Visit>
bool CAxSimpleStorage::ScanBlock(const unsigned char* block, std::size_t size, Visit&& visit) {
  // Every count and length is checked against the bytes given; nesting is
  // followed with an explicit stack.
  struct Frame {
    std::uint32_t level;  // 0 for the root, else the storage's entry + 1
    std::uint32_t left;   // elements still to read
  };
  std::size_t pos = 0;
  auto readCount = [&](std::uint32_t* n) {
    if (size - pos < 4) return false;
    std::int32_t v = static_cast<std::int32_t>(Get32(block + pos));
    pos += 4;
    *n = v < 0 ? 0 : static_cast<std::uint32_t>(v);
    return true;
  };

  std::vector<Frame> stack;
  std::uint32_t count = 0;
  if (!readCount(&count)) return false;
  stack.push_back(Frame{0, count});
  std::uint32_t met = 0;  // elements met so far
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.left == 0) {
      stack.pop_back();
      continue;
    }
    --top.left;
    const std::size_t depth = stack.size() - 1;
    BlockEntry entry;
    entry.level = top.level;
    if (!ReadName(block, size, &pos, &entry.name)) return false;
    if (size - pos < 1) return false;
    const unsigned char kind = block[pos++];
    entry.stream = kind == 1;
    ++met;
    if (entry.stream) {
      if (size - pos < 4) return false;
      entry.length = Get32(block + pos);
      pos += 4;
      if (size - pos < entry.length) return false;
      entry.bytes = block + pos;
      pos += entry.length;
      visit(entry, depth);
    } else {
      if (stack.size() >= kMaxBlockDepth) return false;
      std::uint32_t nested = 0;
      if (!readCount(&nested)) return false;
      visit(entry, depth);
      stack.push_back(Frame{met, nested});
    }
  }
  return true;
}

bool CAxSimpleStorage::ReadBlock(const unsigned char* block, std::size_t size, std::vector<BlockEntry>* entries) {
  // The block is checked and its elements counted first, so that the list is
  // made once at its size: grown step by step it would leave behind copies
  // of itself that together take more memory than the tree's streams.
  std::size_t count = 0;
  if (!ScanBlock(block, size, [&](BlockEntry&, std::size_t) { ++count; })) return false;
  entries->reserve(entries->size() + count);
  return ScanBlock(block, size, [&](BlockEntry& e, std::size_t) { entries->push_back(std::move(e)); });
}

std::shared_ptr<AxStorageData> CAxSimpleStorage::Load(const unsigned char* block, std::size_t size) {
  // Built as the block is read; levels[d] is the storage the elements of
  // depth d go into. A storage goes into its level when it starts: nothing
  // else of that level lies inside it, so a later element of the same name
  // still wins. What was built of a block that does not hold together goes.
  auto root = std::make_shared<AxStorageData>();
  std::vector<AxStorageData*> levels{root.get()};
  bool outOfMemory = false;
  const bool whole = ScanBlock(block, size, [&](BlockEntry& e, std::size_t depth) {
    levels.resize(depth + 1);
    if (outOfMemory) return;
    AxElement element;
    element.bStream = e.stream;
    if (e.stream) {
      auto stream = std::make_shared<AxStreamData>();
      if (e.length) {
        stream->pData = static_cast<unsigned char*>(std::malloc(e.length));
        if (stream->pData == nullptr) {
          outOfMemory = true;
          return;
        }
        std::memcpy(stream->pData, e.bytes, e.length);
      }
      stream->nAllocatedBytes = stream->nUsedBytes = e.length;
      element.stream = std::move(stream);
    } else {
      element.storage = std::make_shared<AxStorageData>();
      levels.push_back(element.storage.get());
    }
    AddElement(*levels[depth], std::move(e.name), std::move(element));
  });
  if (!whole || outOfMemory) return nullptr;
  return root;
}

HRESULT CAxSimpleStorage::CopyBlockTo(HGLOBAL h, IStorage* target) {
  if (target == nullptr) return E_POINTER;
  auto* p = static_cast<const unsigned char*>(GlobalLock(h));
  if (p == nullptr) return S_OK;
  const std::size_t size = GlobalSize(h);
  try {
    // The block is checked first (a block it refuses creates nothing). When
    // every level lists its elements in name order, as blocks are written,
    // the block's order is the order of CopyTo and the elements are created
    // as they are read; otherwise through the list of them, in name order.
    bool inOrder = true;
    std::vector<std::string> last;  // the name last met at each depth
    const bool whole = ScanBlock(p, size, [&](BlockEntry& e, std::size_t depth) {
      if (depth < last.size() && e.name < last[depth]) inOrder = false;
      last.resize(depth + 1);
      last[depth] = std::move(e.name);
    });
    if (!whole) {
      GlobalUnlock(h);
      return STG_E_DOCFILECORRUPT;
    }
    if (inOrder) {
      CopyInBlockOrder(p, size, target);
    } else {
      std::vector<BlockEntry> entries;
      ReadBlock(p, size, &entries);
      CopyEntriesTo(entries, LevelChains(entries), 0, target);
    }
  } catch (const std::bad_alloc&) {
    GlobalUnlock(h);
    return E_OUTOFMEMORY;
  }
  GlobalUnlock(h);
  return S_OK;
}

void CAxSimpleStorage::CopyInBlockOrder(const unsigned char* block, std::size_t size, IStorage* target) {
  // The storage each depth's elements go into; null below one that could
  // not be made (nothing of it is created).
  struct OpenStorages {
    std::vector<IStorage*> at;
    void Keep(std::size_t depth) {
      while (at.size() > depth) {
        if (at.back() != nullptr) at.back()->Release();
        at.pop_back();
      }
    }
    ~OpenStorages() { Keep(1); }
  } open;
  open.at.push_back(target);
  ScanBlock(block, size, [&](BlockEntry& e, std::size_t depth) {
    open.Keep(depth + 1);
    IStorage* made = open.at[depth] != nullptr ? CreateElementIn(open.at[depth], e) : nullptr;
    if (!e.stream) open.at.push_back(made);
  });
}

IStorage* CAxSimpleStorage::CreateElementIn(IStorage* target, const BlockEntry& e) {
  constexpr DWORD mode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
  const std::u16string wide = tqv::text::AnsiToWide(e.name);
  if (e.stream) {
    IStream* stream = nullptr;
    target->CreateStream(wide.c_str(), mode, 0, 0, &stream);
    if (stream == nullptr) return nullptr;
    if (e.length) stream->Write(e.bytes, e.length, nullptr);
    stream->Release();
    return nullptr;
  }
  IStorage* storage = nullptr;
  target->CreateStorage(wide.c_str(), mode, 0, 0, &storage);
  return storage;
}

CAxSimpleStorage::LevelChain CAxSimpleStorage::LevelChains(const std::vector<BlockEntry>& entries) {
  // Built from the end, so that each chain comes out in block order.
  LevelChain chains;
  chains.first.assign(entries.size() + 1, LevelChain::kEnd);
  chains.next.assign(entries.size(), LevelChain::kEnd);
  for (std::size_t i = entries.size(); i-- > 0;) {
    chains.next[i] = chains.first[entries[i].level];
    chains.first[entries[i].level] = static_cast<std::uint32_t>(i);
  }
  return chains;
}

void CAxSimpleStorage::CopyEntriesTo(const std::vector<BlockEntry>& entries, const LevelChain& chains,
                                     std::uint32_t level, IStorage* target) {
  // The level's elements in the order of a level of the tree (by name), as
  // CopyTo goes through them; of two with the same name the later is
  // created last and so replaces the other, as it does in the tree. Blocks
  // come in name order, so the sort seldom has anything to do.
  std::size_t count = 0;
  for (std::uint32_t i = chains.first[level]; i != LevelChain::kEnd; i = chains.next[i]) ++count;
  std::vector<std::uint32_t> kids;
  kids.reserve(count);
  for (std::uint32_t i = chains.first[level]; i != LevelChain::kEnd; i = chains.next[i]) kids.push_back(i);
  const auto byName = [&](std::uint32_t a, std::uint32_t b) { return entries[a].name < entries[b].name; };
  if (!std::is_sorted(kids.begin(), kids.end(), byName)) std::stable_sort(kids.begin(), kids.end(), byName);
  for (std::uint32_t i : kids) {
    IStorage* storage = CreateElementIn(target, entries[i]);
    if (storage == nullptr) continue;
    CopyEntriesTo(entries, chains, i + 1, storage);
    storage->Release();
  }
}

void CAxSimpleStorage::FreeData(AxStorageData& level) { level.elements.clear(); }

HRESULT CAxSimpleStorage::SetHGlobal(HGLOBAL h) {
  auto* p = static_cast<const unsigned char*>(GlobalLock(h));
  if (p == nullptr) return S_OK;
  std::shared_ptr<AxStorageData> loaded;
  try {
    loaded = Load(p, GlobalSize(h));
  } catch (const std::bad_alloc&) {
    GlobalUnlock(h);
    return E_OUTOFMEMORY;
  }
  GlobalUnlock(h);
  if (!loaded) return STG_E_DOCFILECORRUPT;
  if (!m_pStorage) m_pStorage = std::make_shared<AxStorageData>();
  // The level object stays: objects opened on this level see the new content.
  FreeData(*m_pStorage);
  m_pStorage->elements = std::move(loaded->elements);
  return S_OK;
}

HRESULT CAxSimpleStorage::CreateStream(LPCOLESTR name, DWORD, DWORD, DWORD, IStream** ppstm) {
  if (!m_pStorage) return E_NOTIMPL;
  if (name == nullptr || ppstm == nullptr) return STG_E_INVALIDPOINTER;
  auto data = std::make_shared<AxStreamData>();
  AxElement element;
  element.bStream = true;
  element.stream = data;
  m_pStorage->elements[AnsiName(name)] = std::move(element);
  CAxSimpleStream* stream = CAxSimpleStream::Attach(std::move(data));
  if (stream == nullptr) return E_OUTOFMEMORY;
  *ppstm = stream;
  return S_OK;
}

HRESULT CAxSimpleStorage::OpenStream(LPCOLESTR name, void*, DWORD, DWORD, IStream** ppstm) {
  if (!m_pStorage) return E_NOTIMPL;
  if (name == nullptr || ppstm == nullptr) return STG_E_INVALIDPOINTER;
  auto it = m_pStorage->elements.find(AnsiName(name));
  if (it == m_pStorage->elements.end()) return STG_E_FILENOTFOUND;
  if (!it->second.bStream) return E_FAIL;
  if (!it->second.stream) it->second.stream = std::make_shared<AxStreamData>();
  CAxSimpleStream* stream = CAxSimpleStream::Attach(it->second.stream);
  if (stream == nullptr) return E_OUTOFMEMORY;
  *ppstm = stream;
  return S_OK;
}

HRESULT CAxSimpleStorage::CreateStorage(LPCOLESTR name, DWORD, DWORD, DWORD, IStorage** ppstg) {
  if (!m_pStorage) return E_NOTIMPL;
  if (name == nullptr || ppstg == nullptr) return STG_E_INVALIDPOINTER;
  auto level = std::make_shared<AxStorageData>();
  AxElement element;
  element.bStream = false;
  element.storage = level;
  m_pStorage->elements[AnsiName(name)] = std::move(element);
  auto* storage = new (std::nothrow) CAxSimpleStorage;
  if (storage == nullptr) return E_OUTOFMEMORY;
  storage->m_pStorage = std::move(level);
  *ppstg = storage;
  return S_OK;
}

HRESULT CAxSimpleStorage::OpenStorage(LPCOLESTR name, IStorage*, DWORD, SNB, DWORD, IStorage** ppstg) {
  if (!m_pStorage) return E_NOTIMPL;
  if (name == nullptr || ppstg == nullptr) return STG_E_INVALIDPOINTER;
  auto it = m_pStorage->elements.find(AnsiName(name));
  if (it == m_pStorage->elements.end()) return STG_E_FILENOTFOUND;
  if (it->second.bStream) return E_FAIL;
  if (!it->second.storage) it->second.storage = std::make_shared<AxStorageData>();
  auto* storage = new (std::nothrow) CAxSimpleStorage;
  if (storage == nullptr) return E_OUTOFMEMORY;
  storage->m_pStorage = it->second.storage;
  *ppstg = storage;
  return S_OK;
}

void CAxSimpleStorage::CopyDataTo(const AxStorageData& level, IStorage* target) {
  constexpr DWORD mode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
  for (const auto& [name, element] : level.elements) {
    std::u16string wide = tqv::text::AnsiToWide(name);
    if (element.bStream) {
      IStream* stream = nullptr;
      target->CreateStream(wide.c_str(), mode, 0, 0, &stream);
      if (stream == nullptr) continue;
      if (element.stream && element.stream->nUsedBytes) {
        stream->Write(element.stream->pData, element.stream->nUsedBytes, nullptr);
      }
      stream->Release();
    } else {
      IStorage* storage = nullptr;
      target->CreateStorage(wide.c_str(), mode, 0, 0, &storage);
      if (storage == nullptr) continue;
      if (element.storage) CopyDataTo(*element.storage, storage);
      storage->Release();
    }
  }
}

HRESULT CAxSimpleStorage::CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* pstgDest) {
  if (ciidExclude != 0 || rgiidExclude != nullptr || snbExclude != nullptr) return STG_E_INVALIDPARAMETER;
  if (pstgDest == nullptr) return E_POINTER;
  if (!m_pStorage) return E_NOTIMPL;
  // A copy of the level's element list keeps it stable when the target is
  // this same tree.
  auto snapshot = std::make_shared<AxStorageData>(*m_pStorage);
  CopyDataTo(*snapshot, pstgDest);
  return S_OK;
}

HRESULT CAxSimpleStorage::SetClass(REFCLSID clsid) { return clsid == GUID_NULL ? S_OK : E_NOTIMPL; }

HRESULT CAxSimpleStorage::SetStateBits(DWORD grfStateBits, DWORD) {
  return grfStateBits != 0 ? STG_E_INVALIDFLAG : S_OK;
}

HRESULT CAxSimpleStorage::MoveElementTo(LPCOLESTR, IStorage*, LPCOLESTR, DWORD) { return E_NOTIMPL; }
HRESULT CAxSimpleStorage::Commit(DWORD) { return E_NOTIMPL; }
HRESULT CAxSimpleStorage::Revert() { return E_NOTIMPL; }
HRESULT CAxSimpleStorage::EnumElements(DWORD, void*, DWORD, IEnumSTATSTG**) { return E_NOTIMPL; }
HRESULT CAxSimpleStorage::DestroyElement(LPCOLESTR) { return E_NOTIMPL; }
HRESULT CAxSimpleStorage::RenameElement(LPCOLESTR, LPCOLESTR) { return E_NOTIMPL; }
HRESULT CAxSimpleStorage::SetElementTimes(LPCOLESTR, const FILETIME*, const FILETIME*, const FILETIME*) {
  return E_NOTIMPL;
}
HRESULT CAxSimpleStorage::Stat(STATSTG*, DWORD) { return E_NOTIMPL; }

// ---------------------------------------------------------------------------
// CAxSimpleStream

CAxSimpleStream* CAxSimpleStream::Attach(std::shared_ptr<AxStreamData> data) {
  auto* stream = new (std::nothrow) CAxSimpleStream;
  if (stream == nullptr) return nullptr;
  stream->m_pStream = std::move(data);
  stream->m_nPos = 0;
  return stream;
}

HRESULT CAxSimpleStream::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_IStream && iid != IID_ISequentialStream) return E_NOINTERFACE;
  *out = static_cast<IStream*>(this);
  AddRef();
  return S_OK;
}

ULONG CAxSimpleStream::AddRef() { return m_refs.fetch_add(1) + 1; }

ULONG CAxSimpleStream::Release() {
  ULONG left = m_refs.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT CAxSimpleStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (!m_pStream) return E_NOTIMPL;
  if (pv == nullptr) return STG_E_INVALIDPOINTER;
  if (pcbRead) *pcbRead = 0;
  const std::uint32_t pos = static_cast<std::uint32_t>(m_nPos);
  if (pos >= m_pStream->nUsedBytes || cb == 0) return S_FALSE;
  std::uint32_t n = std::min<std::uint32_t>(cb, m_pStream->nUsedBytes - pos);
  std::memcpy(pv, m_pStream->pData + pos, n);
  m_nPos = static_cast<std::int32_t>(pos + n);
  if (pcbRead) *pcbRead = n;
  return S_OK;
}

HRESULT CAxSimpleStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (!m_pStream) return E_NOTIMPL;
  if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
  AxStreamData& s = *m_pStream;
  const std::uint64_t pos = static_cast<std::uint32_t>(m_nPos);
  const std::uint64_t end = pos + cb;
  if (end > 0x7FFFFFFF) return E_OUTOFMEMORY;  // the position is a 32-bit signed value
  if (end >= s.nAllocatedBytes && end > 0) {
    auto* grown = static_cast<unsigned char*>(std::realloc(s.pData, static_cast<std::size_t>(end)));
    if (grown == nullptr) return E_OUTOFMEMORY;
    s.pData = grown;
    s.nAllocatedBytes = static_cast<std::uint32_t>(end);
  }
  // A write beyond the content (after SetSize cut it) leaves zeros in the gap,
  // never stale heap bytes.
  if (pos > s.nUsedBytes) std::memset(s.pData + s.nUsedBytes, 0, static_cast<std::size_t>(pos - s.nUsedBytes));
  if (cb) std::memcpy(s.pData + pos, pv, cb);
  s.nUsedBytes = static_cast<std::uint32_t>(end);
  m_nPos = static_cast<std::int32_t>(end);
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

HRESULT CAxSimpleStream::SetSize(std::uint64_t newSize) {
  if (!m_pStream) return E_NOTIMPL;
  AxStreamData& s = *m_pStream;
  const std::uint32_t size = static_cast<std::uint32_t>(newSize);
  if (size == 0) {
    std::free(s.pData);
    s.pData = nullptr;
  } else {
    auto* p = static_cast<unsigned char*>(std::realloc(s.pData, size));
    if (p == nullptr) return E_OUTOFMEMORY;
    s.pData = p;
  }
  s.nAllocatedBytes = size;
  if (s.nUsedBytes > size) s.nUsedBytes = size;
  return S_OK;
}

HRESULT CAxSimpleStream::Seek(std::int64_t, DWORD, std::uint64_t*) { return E_NOTIMPL; }
HRESULT CAxSimpleStream::CopyTo(IStream*, std::uint64_t, std::uint64_t*, std::uint64_t*) { return E_NOTIMPL; }
HRESULT CAxSimpleStream::Commit(DWORD) { return E_NOTIMPL; }
HRESULT CAxSimpleStream::Revert() { return E_NOTIMPL; }
HRESULT CAxSimpleStream::LockRegion(std::uint64_t, std::uint64_t, DWORD) { return E_NOTIMPL; }
HRESULT CAxSimpleStream::UnlockRegion(std::uint64_t, std::uint64_t, DWORD) { return E_NOTIMPL; }
HRESULT CAxSimpleStream::Stat(STATSTG*, DWORD) { return E_NOTIMPL; }
HRESULT CAxSimpleStream::Clone(IStream**) { return E_NOTIMPL; }
