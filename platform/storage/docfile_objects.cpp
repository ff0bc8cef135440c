// The storage, stream and enumerator objects of an open compound file.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/storage/cfb_format.h"
#include "platform/storage/com_object.h"
#include "platform/storage/docfile.h"
#include "platform/storage/stream_copy.h"

namespace tqv::storage {
namespace {

// {5E0C3D0B-7F1E-4C58-B0C1-7D2E9A4F6B21}: lets a storage of this layer be
// recognised as a copy target (copying into one's own subtree is refused).
constexpr IID IID_TqvDocStorage = {0x5E0C3D0B, 0x7F1E, 0x4C58, {0xB0, 0xC1, 0x7D, 0x2E, 0x9A, 0x4F, 0x6B, 0x21}};

// The share-mode bits of grfMode; CheckChildMode requires exactly STGM_SHARE_EXCLUSIVE in them.
constexpr DWORD kShareMask = 0x70;
// The mode used when copying creates elements in a target. It includes STGM_CREATE, so an existing
// stream of the same name is replaced rather than refused.
constexpr DWORD kChildMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// Streams are kept within the 32-bit size range; Write and SetSize past it give STG_E_MEDIUMFULL.
constexpr std::uint64_t kMaxStreamSize = 0xFFFFFFFFull;

// Any access value other than STGM_READ counts as writing; value 3 is refused before modes reach
// here.
bool Writes(DWORD mode) { return (mode & 3) != STGM_READ; }

// A name is allocated with CopyName only when STATFLAG_NONAME is absent, and the caller owns it.
// Streams report their data size, storages report 0.
STATSTG MakeStat(const Node& node, std::u16string_view name, DWORD grfStatFlag, DWORD mode) {
  STATSTG st{};
  if ((grfStatFlag & STATFLAG_NONAME) == 0) st.pwcsName = CopyName(name.data(), name.size());
  st.type = node.type;
  st.cbSize = node.type == STGTY_STREAM ? node.data.size() : 0;
  st.mtime = node.mtime;
  st.ctime = node.ctime;
  st.atime = node.atime;
  st.grfMode = mode;
  st.clsid = node.clsid;
  st.grfStateBits = node.stateBits;
  return st;
}

// Works on a snapshot taken when EnumElements ran, so later changes to the storage are not seen.
// Clones share the same vector through shared_ptr but each keeps its own position.
class DocEnum final : public IEnumSTATSTG, RefCounted<DocEnum> {
 public:
  struct Item {
    std::u16string name;
    STATSTG stat;  // without a name
  };
  DocEnum(std::shared_ptr<std::vector<Item>> items, std::size_t pos) : items_(std::move(items)), pos_(pos) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IEnumSTATSTG) return E_NOINTERFACE;
    *out = static_cast<IEnumSTATSTG*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }

  // Each returned entry gets its own copied name for the caller to free. Asking for more than one
  // entry needs pceltFetched. With 3 items at position 2, Next(2) fetches one, moves to the end
  // and answers S_FALSE.
  HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) override {
    if (pceltFetched) *pceltFetched = 0;
    if (rgelt == nullptr) return STG_E_INVALIDPOINTER;
    if (celt > 1 && pceltFetched == nullptr) return STG_E_INVALIDPARAMETER;
    ULONG n = 0;
    while (n < celt && pos_ < items_->size()) {
      const Item& item = (*items_)[pos_++];
      rgelt[n] = item.stat;
      rgelt[n].pwcsName = CopyName(item.name.data(), item.name.size());
      ++n;
    }
    if (pceltFetched) *pceltFetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  // Clamped to what is left: with 2 left, Skip(5) moves to the end and answers S_FALSE, while
  // Skip(2) answers S_OK.
  HRESULT Skip(ULONG celt) override {
    std::size_t left = items_->size() - pos_;
    pos_ += std::min<std::size_t>(celt, left);
    return celt <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    pos_ = 0;
    return S_OK;
  }
  // The clone starts with the one reference RefCounted gives its creator, and that reference
  // passes to the caller.
  HRESULT Clone(IEnumSTATSTG** ppenum) override {
    if (ppenum == nullptr) return STG_E_INVALIDPOINTER;
    *ppenum = new DocEnum(items_, pos_);
    return S_OK;
  }

 private:
  friend class RefCounted<DocEnum>;
  // Private, so objects are deleted only by ReleaseImpl, through the friend declaration.
  ~DocEnum() = default;
  std::shared_ptr<std::vector<Item>> items_;
  std::size_t pos_;
};

// Keeps an element counted as open while an object is on it.
class OpenMark {
 public:
  // Holding the document keeps the whole tree alive as long as this object. The count lets
  // CreateElement, OpenElement and RenameElement refuse an element that is open.
  OpenMark(std::shared_ptr<Document> doc, std::shared_ptr<Node> node) : doc_(std::move(doc)), node_(std::move(node)) {
    std::lock_guard lock(doc_->mutex());
    ++node_->openCount;
  }
  // Counts are changed only under the document's mutex, the same one that CreateElement,
  // OpenElement and RenameElement hold when they read them.
  ~OpenMark() {
    std::lock_guard lock(doc_->mutex());
    --node_->openCount;
  }
  OpenMark(const OpenMark&) = delete;
  OpenMark& operator=(const OpenMark&) = delete;

 protected:
  std::shared_ptr<Document> doc_;
  std::shared_ptr<Node> node_;
};

// The bytes live in the shared tree node, while the position is per object, so a clone can move on
// independently.
class DocStream final : public IStream, OpenMark, RefCounted<DocStream> {
 public:
  DocStream(std::shared_ptr<Document> doc, std::shared_ptr<Node> node, DWORD mode, std::uint64_t pos = 0)
      : OpenMark(std::move(doc), std::move(node)), mode_(mode), pos_(pos) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IStream && iid != IID_ISequentialStream) return E_NOINTERFACE;
    *out = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }

  // A position at or past the end reads nothing and still answers S_OK. With size 10, pos 8 and cb
  // 5, n is 2 and pos becomes 10.
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(doc_->mutex());
    if (node_->removed) return STG_E_REVERTED;
    const auto& data = node_->data;
    if (pos_ >= data.size()) return S_OK;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(cb, data.size() - pos_));
    if (n) std::memcpy(pv, data.data() + pos_, n);
    pos_ += n;
    if (pcbRead) *pcbRead = static_cast<ULONG>(n);
    return S_OK;
  }
  // An element destroyed or reverted away answers STG_E_REVERTED before access is checked.
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(doc_->mutex());
    if (node_->removed) return STG_E_REVERTED;
    if (!Writes(mode_)) return STG_E_ACCESSDENIED;
    if (cb == 0) return S_OK;
    // pos_ may lie past the end after a Seek, so the limit is checked on the end of the write, not
    // on the current size.
    if (pos_ + cb > kMaxStreamSize) return STG_E_MEDIUMFULL;
    auto& data = node_->data;
    const auto* bytes = static_cast<const unsigned char*>(pv);
    try {
      // Writing away from the end zero-fills any gap first. With size 4, pos 6 and cb 2, data
      // grows to 8, bytes 4 and 5 are zero, and the new bytes go to 6 and 7.
      if (pos_ == data.size()) {
        data.insert(data.end(), bytes, bytes + cb);  // appended: nothing zeroed first
      } else {
        if (pos_ + cb > data.size()) data.resize(static_cast<std::size_t>(pos_ + cb));
        std::memcpy(data.data() + pos_, bytes, cb);
      }
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    pos_ += cb;
    doc_->MarkDirty();
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) override {
    std::lock_guard lock(doc_->mutex());
    if (node_->removed) return STG_E_REVERTED;
    return SeekStream(pos_, node_->data.size(), move, origin, newPosition);
  }
  // Growing zero-fills and shrinking cuts. The position is left as it is, even past the new end.
  HRESULT SetSize(std::uint64_t newSize) override {
    std::lock_guard lock(doc_->mutex());
    if (node_->removed) return STG_E_REVERTED;
    if (!Writes(mode_)) return STG_E_ACCESSDENIED;
    if (newSize > kMaxStreamSize) return STG_E_MEDIUMFULL;
    try {
      node_->data.resize(static_cast<std::size_t>(newSize));
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    doc_->MarkDirty();
    return S_OK;
  }
  // The copy reads back through this object's own Read, so it starts at the current position and
  // moves it.
  HRESULT CopyTo(IStream* target, std::uint64_t cb, std::uint64_t* pcbRead, std::uint64_t* pcbWritten) override {
    return CopyStreamBytes(this, target, cb, pcbRead, pcbWritten);
  }
  // Nothing is written for a stream; the tree is written by a storage's Commit, which commits the
  // whole document.
  HRESULT Commit(DWORD) override {
    std::lock_guard lock(doc_->mutex());
    return node_->removed ? STG_E_REVERTED : S_OK;
  }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(std::uint64_t, std::uint64_t, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(std::uint64_t, std::uint64_t, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT Stat(STATSTG* statstg, DWORD grfStatFlag) override {
    if (statstg == nullptr) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(doc_->mutex());
    if (node_->removed) return STG_E_REVERTED;
    *statstg = MakeStat(*node_, node_->name, grfStatFlag, mode_);
    return S_OK;
  }
  // The clone is a second object on the node with its own OpenMark, so the open count also counts
  // clones.
  HRESULT Clone(IStream** ppstm) override {
    if (ppstm == nullptr) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    std::lock_guard lock(doc_->mutex());
    if (node_->removed) return STG_E_REVERTED;
    *ppstm = new DocStream(doc_, node_, mode_, pos_);
    return S_OK;
  }

 private:
  friend class RefCounted<DocStream>;
  ~DocStream() = default;
  DWORD mode_;
  std::uint64_t pos_;
};

class DocStorage final : public IStorage, OpenMark, RefCounted<DocStorage> {
 public:
  DocStorage(std::shared_ptr<Document> doc, std::shared_ptr<Node> node, DWORD mode, bool isRoot)
      : OpenMark(std::move(doc), std::move(node)), mode_(mode), isRoot_(isRoot) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // An internal view without AddRef, used only while the caller holds its own reference to this
    // object.
    if (iid == IID_TqvDocStorage) {
      *out = this;  // an internal view, no reference
      return S_OK;
    }
    if (iid != IID_IUnknown && iid != IID_IStorage) return E_NOINTERFACE;
    *out = static_cast<IStorage*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }

  // The compound file image of the tree as it stands now (a root only).
  HRESULT WriteImage(const std::function<unsigned char*(std::size_t size)>& place) {
    // Only a root can write an image. It writes the tree as it stands, committed or not, and a
    // failing WriteCfb is reported as E_OUTOFMEMORY.
    if (!isRoot_) return E_NOINTERFACE;
    std::lock_guard lock(doc_->mutex());
    return WriteCfb(*node_, place) ? S_OK : E_OUTOFMEMORY;
  }

  // The reserved arguments are ignored; HandOut picks stream or storage from the interface type it
  // is given.
  HRESULT CreateStream(LPCOLESTR name, DWORD grfMode, DWORD, DWORD, IStream** ppstm) override {
    return HandOut(name, grfMode, true, ppstm);
  }

  HRESULT OpenStream(LPCOLESTR name, void*, DWORD grfMode, DWORD, IStream** ppstm) override {
    return HandOut(name, grfMode, false, ppstm);
  }

  HRESULT CreateStorage(LPCOLESTR name, DWORD grfMode, DWORD, DWORD, IStorage** ppstg) override {
    return HandOut(name, grfMode, true, ppstg);
  }

  HRESULT OpenStorage(LPCOLESTR name, IStorage*, DWORD grfMode, SNB, DWORD, IStorage** ppstg) override {
    return HandOut(name, grfMode, false, ppstg);
  }

  // Among the exclusion IIDs, only IStream and IStorage have an effect; any others are ignored.
  HRESULT CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* pstgDest) override {
    if (pstgDest == nullptr) return STG_E_INVALIDPOINTER;
    if (ciidExclude != 0 && rgiidExclude == nullptr) return STG_E_INVALIDPOINTER;
    bool skipStreams = false, skipStorages = false;
    for (DWORD i = 0; i < ciidExclude; ++i) {
      if (rgiidExclude[i] == IID_IStream) skipStreams = true;
      if (rgiidExclude[i] == IID_IStorage) skipStorages = true;
    }
    std::lock_guard lock(doc_->mutex());
    if (node_->removed) return STG_E_REVERTED;
    void* view = nullptr;
    // Copying into this storage or anything below it, in the same document, is refused; otherwise
    // the copy would walk into what it is writing.
    if (pstgDest->QueryInterface(IID_TqvDocStorage, &view) == S_OK) {
      auto* dest = static_cast<DocStorage*>(view);
      if (dest->doc_ == doc_ && IsWithin(*dest->node_, *node_)) return STG_E_ACCESSDENIED;
    }
    // Class and state bits are copied only when set, and the results of SetClass and SetStateBits
    // are not checked.
    if (!(node_->clsid == GUID_NULL)) pstgDest->SetClass(node_->clsid);
    if (node_->stateBits) pstgDest->SetStateBits(node_->stateBits, 0xFFFFFFFF);
    return CopyChildren(*node_, pstgDest, snbExclude, skipStreams, skipStorages);
  }

  HRESULT MoveElementTo(LPCOLESTR name, IStorage* pstgDest, LPCOLESTR newName, DWORD grfFlags) override {
    if (pstgDest == nullptr) return STG_E_INVALIDPOINTER;
    if (grfFlags != STGMOVE_MOVE && grfFlags != STGMOVE_COPY) return STG_E_INVALIDFLAG;
    std::u16string key, newKey;
    HRESULT hr = CheckElementName(name, &key);
    if (hr < 0) return hr;
    hr = CheckElementName(newName, &newKey);
    if (hr < 0) return hr;
    std::lock_guard lock(doc_->mutex());
    if (node_->removed) return STG_E_REVERTED;
    // A read-only storage may copy an element out but not move it.
    if (grfFlags == STGMOVE_MOVE && !Writes(mode_)) return STG_E_ACCESSDENIED;
    auto it = node_->children.find(key);
    if (it == node_->children.end()) return STG_E_FILENOTFOUND;
    std::shared_ptr<Node> element = it->second;
    if (element->type == STGTY_STORAGE) {
      void* view = nullptr;
      if (pstgDest->QueryInterface(IID_TqvDocStorage, &view) == S_OK) {
        auto* dest = static_cast<DocStorage*>(view);
        if (dest->doc_ == doc_ && IsWithin(*dest->node_, *element)) return STG_E_ACCESSDENIED;
      }
    }
    // Without STGM_CREATE, a name already taken in the destination makes CreateStream or
    // CreateStorage fail, so nothing there is overwritten.
    const DWORD newMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;  // the new name must be free
    if (element->type == STGTY_STREAM) {
      IStream* target = nullptr;
      hr = pstgDest->CreateStream(newName, newMode, 0, 0, &target);
      if (hr < 0) return hr;
      hr = WriteBytes(target, element->data);
      target->Release();
    } else {
      IStorage* target = nullptr;
      hr = pstgDest->CreateStorage(newName, newMode, 0, 0, &target);
      if (hr < 0) return hr;
      if (!(element->clsid == GUID_NULL)) target->SetClass(element->clsid);
      if (element->stateBits) target->SetStateBits(element->stateBits, 0xFFFFFFFF);
      hr = CopyChildren(*element, target, nullptr, false, false);
      target->Release();
    }
    if (hr < 0) return hr;
    // The element is looked up again and compared by pointer. The copy went through the
    // destination's methods, which can be this very storage, so the map may have changed
    // meanwhile.
    if (grfFlags == STGMOVE_MOVE) {
      auto again = node_->children.find(key);
      if (again != node_->children.end() && again->second == element) {
        MarkRemoved(*element);
        node_->children.erase(again);
        Touch();
      }
    }
    return S_OK;
  }

  // The removed check holds the lock only briefly; Document::Commit takes it again itself. Every
  // storage commits the whole document, not only its own subtree.
  HRESULT Commit(DWORD) override {
    {
      std::lock_guard lock(doc_->mutex());
      if (node_->removed) return STG_E_REVERTED;
    }
    return doc_->Commit();
  }

  // Only the root reverts; on a sub-storage this does nothing and answers S_OK.
  HRESULT Revert() override {
    if (!isRoot_) return S_OK;
    return doc_->Revert();
  }

  // The snapshot stats carry no names and mode 0; DocEnum adds a copied name to each entry as it
  // hands it out.
  HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** ppenum) override {
    if (ppenum == nullptr) return STG_E_INVALIDPOINTER;
    *ppenum = nullptr;
    std::lock_guard lock(doc_->mutex());
    if (node_->removed) return STG_E_REVERTED;
    auto items = std::make_shared<std::vector<DocEnum::Item>>();
    items->reserve(node_->children.size());
    for (const auto& [name, child] : node_->children)
      items->push_back(DocEnum::Item{child->name, MakeStat(*child, {}, STATFLAG_NONAME, 0)});
    *ppenum = new DocEnum(std::move(items), 0);
    return S_OK;
  }

  // An invalid name is reported as STG_E_FILENOTFOUND. Unlike a rename, an open element may be
  // destroyed: MarkRemoved makes objects still on it answer STG_E_REVERTED.
  HRESULT DestroyElement(LPCOLESTR name) override {
    std::u16string key;
    HRESULT hr = CheckElementName(name, &key);
    if (hr < 0) return hr == STG_E_INVALIDNAME ? STG_E_FILENOTFOUND : hr;
    std::lock_guard lock(doc_->mutex());
    if (node_->removed) return STG_E_REVERTED;
    if (!Writes(mode_)) return STG_E_ACCESSDENIED;
    auto it = node_->children.find(key);
    if (it == node_->children.end()) return STG_E_FILENOTFOUND;
    MarkRemoved(*it->second);
    node_->children.erase(it);
    Touch();
    return S_OK;
  }

  // Renaming to the same key finds clash == it and is allowed. The entry is erased and reinserted
  // because a map key cannot change in place.
  HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) override {
    std::u16string oldKey, newKey;
    HRESULT hr = CheckElementName(oldName, &oldKey);
    if (hr < 0) return hr == STG_E_INVALIDNAME ? STG_E_FILENOTFOUND : hr;
    hr = CheckElementName(newName, &newKey);
    if (hr < 0) return hr;
    std::lock_guard lock(doc_->mutex());
    if (node_->removed) return STG_E_REVERTED;
    if (!Writes(mode_)) return STG_E_ACCESSDENIED;
    auto it = node_->children.find(oldKey);
    if (it == node_->children.end()) return STG_E_FILENOTFOUND;
    auto clash = node_->children.find(newKey);
    if (clash != node_->children.end() && clash != it) return STG_E_FILEALREADYEXISTS;
    if (it->second->openCount > 0) return STG_E_ACCESSDENIED;
    std::shared_ptr<Node> element = it->second;
    node_->children.erase(it);
    element->name = newKey;
    node_->children.emplace(newKey, std::move(element));
    Touch();
    return S_OK;
  }

  // A null name targets this storage itself, and each null time pointer leaves that time
  // unchanged. The parent's mtime is not touched.
  HRESULT SetElementTimes(LPCOLESTR name, const FILETIME* pctime, const FILETIME* patime,
                          const FILETIME* pmtime) override {
    std::lock_guard lock(doc_->mutex());
    if (node_->removed) return STG_E_REVERTED;
    if (!Writes(mode_)) return STG_E_ACCESSDENIED;
    Node* target = node_.get();
    if (name != nullptr) {
      std::u16string key;
      HRESULT hr = CheckElementName(name, &key);
      if (hr < 0) return hr;
      auto it = node_->children.find(key);
      if (it == node_->children.end()) return STG_E_FILENOTFOUND;
      target = it->second.get();
    }
    if (pctime) target->ctime = *pctime;
    if (patime) target->atime = *patime;
    if (pmtime) target->mtime = *pmtime;
    doc_->MarkDirty();
    return S_OK;
  }

  HRESULT SetClass(REFCLSID clsid) override {
    std::lock_guard lock(doc_->mutex());
    if (node_->removed) return STG_E_REVERTED;
    if (!Writes(mode_)) return STG_E_ACCESSDENIED;
    node_->clsid = clsid;
    doc_->MarkDirty();
    return S_OK;
  }

  HRESULT SetStateBits(DWORD grfStateBits, DWORD grfMask) override {
    std::lock_guard lock(doc_->mutex());
    if (node_->removed) return STG_E_REVERTED;
    if (!Writes(mode_)) return STG_E_ACCESSDENIED;
    // Only the bits in the mask change: for stateBits 0b1100, grfStateBits 0b0110 and grfMask
    // 0b0011, the result is 0b1100 | 0b0010 = 0b1110.
    node_->stateBits = (node_->stateBits & ~grfMask) | (grfStateBits & grfMask);
    doc_->MarkDirty();
    return S_OK;
  }

  HRESULT Stat(STATSTG* statstg, DWORD grfStatFlag) override {
    if (statstg == nullptr) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(doc_->mutex());
    if (node_->removed) return STG_E_REVERTED;
    // The root reports the backing's name, which is empty for a byte array; other storages report
    // their element name.
    std::u16string name = isRoot_ ? doc_->name() : node_->name;
    *statstg = MakeStat(*node_, name, grfStatFlag, mode_);
    return S_OK;
  }

 private:
  friend class RefCounted<DocStorage>;
  ~DocStorage() = default;

  // Used when the set of children changes: this storage's mtime is updated and the document is
  // marked dirty.
  void Touch() {
    node_->mtime = FileTimeNow();
    doc_->MarkDirty();
  }

  // True when inner is node or lies below it.
  static bool IsWithin(const Node& inner, const Node& node) {
    if (&inner == &node) return true;
    // Depth-first search with an explicit stack. Only storages are pushed, since streams have no
    // children.
    std::vector<const Node*> todo{&node};
    while (!todo.empty()) {
      const Node* n = todo.back();
      todo.pop_back();
      for (const auto& [name, child] : n->children) {
        if (child.get() == &inner) return true;
        if (child->type == STGTY_STORAGE) todo.push_back(child.get());
      }
    }
    return false;
  }

  // Child elements must be opened exclusively, and access value 3 is refused.
  static HRESULT CheckChildMode(DWORD grfMode) {
    if ((grfMode & kShareMask) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
    if ((grfMode & 3) == 3) return STG_E_INVALIDFLAG;
    return S_OK;
  }

  // Creates or opens the element `name` (a stream for an IStream, a
  // storage for an IStorage) and hands out a new object for it.
  template <class I>
  HRESULT HandOut(LPCOLESTR name, DWORD grfMode, bool create, I** out) {
    if (out == nullptr) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    constexpr bool kStream = std::is_same_v<I, IStream>;
    const DWORD type = kStream ? STGTY_STREAM : STGTY_STORAGE;
    std::shared_ptr<Node> node;
    // The lookup runs under the lock inside the helper. The new object's OpenMark takes the lock
    // again to count itself.
    HRESULT hr = create ? CreateElement(name, grfMode, type, &node) : OpenElement(name, grfMode, type, &node);
    if (hr < 0) return hr;
    if constexpr (kStream) {
      *out = new DocStream(doc_, node, grfMode);
    } else {
      *out = new DocStorage(doc_, node, grfMode, false);
    }
    return S_OK;
  }

  HRESULT CreateElement(LPCOLESTR name, DWORD grfMode, DWORD type, std::shared_ptr<Node>* out) {
    std::u16string key;
    HRESULT hr = CheckElementName(name, &key);
    if (hr < 0) return hr;
    hr = CheckChildMode(grfMode);
    if (hr < 0) return hr;
    std::lock_guard lock(doc_->mutex());
    if (node_->removed) return STG_E_REVERTED;
    if (!Writes(mode_)) return STG_E_ACCESSDENIED;
    auto& children = node_->children;
    auto it = children.lower_bound(key);  // one search: the new element goes here
    // Equality under CompareNames is what the map treats as the same name. An existing element is
    // replaced only with STGM_CREATE and only while nothing is open on it, whatever its type.
    if (it != children.end() && CompareNames(it->first, key) == 0) {
      if ((grfMode & STGM_CREATE) == 0) return STG_E_FILEALREADYEXISTS;
      if (it->second->openCount > 0) return STG_E_ACCESSDENIED;
      MarkRemoved(*it->second);
      // erase returns the following iterator, which is still the right insertion hint for the key.
      it = children.erase(it);
    }
    auto node = std::make_shared<Node>();
    node->name = key;
    node->type = type;
    // Only storages get creation and modification times; new streams keep default times.
    if (type == STGTY_STORAGE) node->ctime = node->mtime = FileTimeNow();
    children.emplace_hint(it, std::move(key), node);
    Touch();
    *out = std::move(node);
    return S_OK;
  }

  HRESULT OpenElement(LPCOLESTR name, DWORD grfMode, DWORD type, std::shared_ptr<Node>* out) {
    std::u16string key;
    HRESULT hr = CheckElementName(name, &key);
    // An invalid name is reported as STG_E_FILENOTFOUND, and an element of the other type is not
    // found either. An element already open is refused, so each element has at most one object
    // open on it at a time.
    if (hr < 0) return hr == STG_E_INVALIDNAME ? STG_E_FILENOTFOUND : hr;
    hr = CheckChildMode(grfMode);
    if (hr < 0) return hr;
    if ((grfMode & (STGM_CREATE | STGM_CONVERT | STGM_DELETEONRELEASE)) != 0) return STG_E_INVALIDFLAG;
    std::lock_guard lock(doc_->mutex());
    if (node_->removed) return STG_E_REVERTED;
    // Opening for writing needs a writable parent; a read-only open under a writable parent is
    // allowed.
    if (Writes(grfMode) && !Writes(mode_)) return STG_E_ACCESSDENIED;
    auto it = node_->children.find(key);
    if (it == node_->children.end() || it->second->type != type) return STG_E_FILENOTFOUND;
    if (it->second->openCount > 0) return STG_E_ACCESSDENIED;
    *out = it->second;
    return S_OK;
  }

  static HRESULT WriteBytes(IStream* target, const std::vector<unsigned char>& data) {
    std::size_t done = 0;
    while (done < data.size()) {
      // Write takes a ULONG count, so the data goes in chunks of at most 0x40000000 bytes. A write
      // taking nothing gives STG_E_WRITEFAULT instead of looping without end.
      ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(data.size() - done, 0x40000000));
      ULONG written = 0;
      HRESULT hr = target->Write(data.data() + done, chunk, &written);
      if (hr < 0) return hr;
      if (written == 0) return STG_E_WRITEFAULT;
      done += written;
    }
    return S_OK;
  }

  static bool Excluded(SNB snb, const std::u16string& name) {
    if (snb == nullptr) return false;
    // The SNB is a null-terminated array of names, each compared with the map's own CompareNames.
    for (OLECHAR** p = snb; *p != nullptr; ++p)
      if (CompareNames(*p, name) == 0) return true;
    return false;
  }

  // Copies the elements of a level into the target: streams replace streams
  // of the same name, storages are merged into existing ones.
  static HRESULT CopyChildren(const Node& from, IStorage* dest, SNB snbExclude, bool skipStreams, bool skipStorages) {
    // A snapshot: the target may be in this same file.
    std::vector<std::shared_ptr<Node>> children;
    children.reserve(from.children.size());
    for (const auto& [name, child] : from.children) children.push_back(child);
    for (const auto& child : children) {
      if (Excluded(snbExclude, child->name)) continue;
      if (child->type == STGTY_STREAM) {
        if (skipStreams) continue;
        IStream* target = nullptr;
        // kChildMode includes STGM_CREATE, so a stream of the same name in the target is replaced.
        HRESULT hr = dest->CreateStream(child->name.c_str(), kChildMode, 0, 0, &target);
        if (hr < 0) return hr;
        hr = target ? WriteBytes(target, child->data) : E_POINTER;
        if (target) target->Release();
        if (hr < 0) return hr;
      } else {
        if (skipStorages) continue;
        IStorage* target = nullptr;
        // An existing storage is opened first so the copy merges into it; only when that fails is
        // a new one created.
        HRESULT hr = dest->OpenStorage(child->name.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr,
                                       0, &target);
        if (hr < 0 || target == nullptr) {
          hr = dest->CreateStorage(child->name.c_str(), kChildMode, 0, 0, &target);
          if (hr < 0) return hr;
          if (target == nullptr) return E_POINTER;
        }
        if (!(child->clsid == GUID_NULL)) target->SetClass(child->clsid);
        if (child->stateBits) target->SetStateBits(child->stateBits, 0xFFFFFFFF);
        // Exclusions and skips apply only to the top level; deeper levels are copied whole.
        hr = CopyChildren(*child, target, nullptr, false, false);
        target->Release();
        if (hr < 0) return hr;
      }
    }
    return S_OK;
  }

  DWORD mode_;
  bool isRoot_;
};

}  // namespace

HRESULT WriteRootImage(IStorage* root, const std::function<unsigned char*(std::size_t size)>& place) {
  void* view = nullptr;
  // Anything other than a storage of this layer, or a null pointer, answers E_NOINTERFACE;
  // WriteImage then refuses non-root storages.
  if (root == nullptr || root->QueryInterface(IID_TqvDocStorage, &view) != S_OK) return E_NOINTERFACE;
  return static_cast<DocStorage*>(view)->WriteImage(place);
}

IStorage* NewRootStorage(std::shared_ptr<Document> doc) {
  auto root = doc->root();
  DWORD mode = doc->mode();
  // The root object gets the document's mode and is the only storage built with isRoot true.
  return new DocStorage(std::move(doc), std::move(root), mode, true);
}

}  // namespace tqv::storage
