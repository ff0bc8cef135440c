// Creating and opening compound files on files and on byte arrays.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>

#include "platform/fs/open_for_reading.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/storage/cfb_format.h"
#include "platform/storage/docfile.h"
#include "platform/text/codepage.h"

namespace tqv::storage {
namespace {

// The access value sits in the low two bits of grfMode; 3 is no valid access value and
// CheckRootMode refuses it.
constexpr DWORD kAccessMask = 3;

// Counts UTF-16 code units up to the terminating zero, so s must not be null; each caller rules
// out a null name before it gets here.
std::u16string_view View(LPCOLESTR s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return {s, n};
}

// The wide name goes through the ANSI code page and then to a native path. An empty conversion
// result gives STG_E_INVALIDNAME, and a name with no native mapping gives STG_E_PATHNOTFOUND.
HRESULT NativePath(LPCOLESTR name, std::filesystem::path* out) {
  std::string ansi = text::WideToAnsi(View(name));
  if (ansi.empty()) return STG_E_INVALIDNAME;
  auto native = fs::ToNative(ansi);
  if (!native) return STG_E_PATHNOTFOUND;
  *out = *native;
  return S_OK;
}

// A new, empty file with a unique name in the machine's temporary folder.
HRESULT MakeTempFile(std::filesystem::path* out) {
  machine::EnsureLayout();
  auto dir = fs::ToNative(machine::TempDir());
  if (!dir) return STG_E_PATHNOTFOUND;
  std::random_device rd;
  std::mt19937 gen(rd());
  // Up to 100 random names are tried. O_EXCL makes a taken name fail with EEXIST, and then the
  // next name is tried. Any other error ends the search at once: ENOENT becomes
  // STG_E_PATHNOTFOUND, and everything else becomes STG_E_ACCESSDENIED.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    // Eight hex digits of one 32-bit draw, zero-padded; a draw of 0x1A2B gives "~DF00001A2B.tmp".
    std::snprintf(name, sizeof name, "~DF%08X.tmp", static_cast<unsigned>(gen()));
    auto path = std::filesystem::path(*dir) / name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // Only the name is reserved here. The descriptor is closed, and FileBacking::Open reopens
      // and locks the file.
      close(fd);
      *out = path;
      return S_OK;
    }
    if (errno != EEXIST) return errno == ENOENT ? STG_E_PATHNOTFOUND : STG_E_ACCESSDENIED;
  }
  return STG_E_TOOMANYOPENFILES;
}

// An empty storage with default times and no class, the starting point for every newly created or
// converted document.
std::shared_ptr<Node> NewRoot() {
  auto root = std::make_shared<Node>();
  root->name = u"Root Entry";
  root->type = STGTY_STORAGE;
  return root;
}

// A root holding earlier non-compound content in a stream "CONTENTS".
std::shared_ptr<Node> ConvertedRoot(std::string bytes) {
  auto root = NewRoot();
  auto contents = std::make_shared<Node>();
  contents->name = u"CONTENTS";
  contents->type = STGTY_STREAM;
  contents->data.assign(bytes.begin(), bytes.end());
  root->children.emplace(contents->name, contents);
  return root;
}

// Shared by every create and open entry point: access value 3 is refused, and so is CREATE
// combined with CONVERT.
HRESULT CheckRootMode(DWORD grfMode) {
  if ((grfMode & kAccessMask) == 3) return STG_E_INVALIDFLAG;
  if ((grfMode & STGM_CREATE) && (grfMode & STGM_CONVERT)) return STG_E_INVALIDFLAG;
  return S_OK;
}

// DELETEONRELEASE is taken out of the document's mode because the file backing carries it instead.
// With writeNow, the tree is marked dirty and committed, so the backing holds a compound image
// before any object is handed out. If that commit fails, *ppstg stays null and the document is
// dropped here.
HRESULT Finish(std::shared_ptr<Node> root, std::unique_ptr<Backing> backing, DWORD grfMode, bool writeNow,
               IStorage** ppstg, std::shared_ptr<Document>* docOut = nullptr) {
  auto doc = std::make_shared<Document>(std::move(root), std::move(backing), grfMode & ~STGM_DELETEONRELEASE);
  if (writeNow) {
    doc->MarkDirty();
    HRESULT hr = doc->Commit();
    if (hr < 0) return hr;
  }
  // docOut takes its reference before doc is moved into the root storage, which then owns the
  // other reference.
  if (docOut) *docOut = doc;
  *ppstg = NewRootStorage(std::move(doc));
  return S_OK;
}

// Only a byte array on global memory of this layer accepts the hook. It can then call the
// document's FlushToLockBytes, which saves in direct mode. Any other byte array is left alone.
void HookLockBytes(ILockBytes* lockBytes, const std::shared_ptr<Document>& doc) {
  void* view = nullptr;
  if (lockBytes->QueryInterface(IID_TqvHGlobalOwner, &view) == S_OK)
    static_cast<HGlobalOwner*>(view)->SetFlushHook(doc);
}

}  // namespace
}  // namespace tqv::storage

using namespace tqv::storage;

// The reserved third argument is ignored. *ppstg is cleared right after its null check, so every
// later failure leaves it null.
HRESULT StgCreateDocfile(LPCOLESTR name, DWORD grfMode, DWORD, IStorage** ppstg) {
  if (ppstg == nullptr) return STG_E_INVALIDPOINTER;
  *ppstg = nullptr;
  HRESULT hr = CheckRootMode(grfMode);
  if (hr < 0) return hr;
  if ((grfMode & kAccessMask) == STGM_READ) return STG_E_INVALIDFLAG;
  std::filesystem::path path;
  bool deleteOnRelease = (grfMode & STGM_DELETEONRELEASE) != 0;
  // A null name makes a temporary file, which is always deleted when the document goes, whatever
  // grfMode says.
  if (name == nullptr) {
    hr = MakeTempFile(&path);
    if (hr < 0) return hr;
    deleteOnRelease = true;
  } else {
    hr = NativePath(name, &path);
    if (hr < 0) return hr;
    std::error_code ec;
    // Without CREATE or CONVERT, an existing file is refused. When exists reports an error through
    // ec, it returns false and the open goes ahead.
    if (std::filesystem::exists(path, ec) && (grfMode & (STGM_CREATE | STGM_CONVERT)) == 0)
      return STG_E_FILEALREADYEXISTS;
  }
  std::unique_ptr<FileBacking> file;
  std::string existing;
  // Earlier content matters only when it is to be converted.
  hr = FileBacking::Open(path, grfMode, true, &file, (grfMode & STGM_CONVERT) ? &existing : nullptr);
  if (hr < 0) return hr;
  file->SetDeleteOnRelease(deleteOnRelease);
  std::shared_ptr<Node> root;
  HRESULT ok = S_OK;
  // CONVERT on a non-empty file wraps the old bytes in a CONTENTS stream and answers
  // STG_S_CONVERTED. CONVERT on an empty file, and CREATE, both start from an empty root.
  if ((grfMode & STGM_CONVERT) && !existing.empty()) {
    root = ConvertedRoot(std::move(existing));
    ok = STG_S_CONVERTED;
  } else {
    root = NewRoot();
  }
  // writeNow replaces any earlier content of the file with the new tree at once.
  hr = Finish(std::move(root), std::move(file), grfMode, true, ppstg);
  return hr < 0 ? hr : ok;
}

HRESULT StgOpenStorage(LPCOLESTR name, IStorage*, DWORD grfMode, SNB, DWORD, IStorage** ppstg) {
  if (ppstg == nullptr) return STG_E_INVALIDPOINTER;
  *ppstg = nullptr;
  if (name == nullptr) return STG_E_INVALIDNAME;
  HRESULT hr = CheckRootMode(grfMode);
  if (hr < 0) return hr;
  // Opening never creates or converts, so these flags are refused here rather than ignored.
  if (grfMode & (STGM_CREATE | STGM_CONVERT)) return STG_E_INVALIDFLAG;
  std::filesystem::path path;
  hr = NativePath(name, &path);
  if (hr < 0) return hr;
  std::unique_ptr<FileBacking> file;
  std::string bytes;
  hr = FileBacking::Open(path, grfMode, false, &file, &bytes);
  if (hr < 0) return hr;
  // A null result means the bytes are no compound file; ReadCfb has put the reason in hr.
  auto root = ReadCfb(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &hr);
  if (!root) return hr;
  // Set only after parsing succeeds, so a file that fails to parse is closed without being
  // deleted.
  file->SetDeleteOnRelease((grfMode & STGM_DELETEONRELEASE) != 0);
  return Finish(std::move(root), std::move(file), grfMode, false, ppstg);
}

HRESULT StgIsStorageFile(LPCOLESTR name) {
  if (name == nullptr) return STG_E_INVALIDNAME;
  std::filesystem::path path;
  HRESULT hr = NativePath(name, &path);
  if (hr < 0) return hr;
  // Through the door of named files: what is no regular file (a folder, a
  // pipe, never waited on for a writer) is no storage file.
  tqv::fs::ReadRefusal why;
  int fd = tqv::fs::OpenRegularNative(path.string(), O_RDONLY, {}, &why);
  if (fd < 0) {
    // A folder or pipe answers S_FALSE, not an error. A missing file gives STG_E_FILENOTFOUND, and
    // every other refusal gives STG_E_ACCESSDENIED.
    if (why.kind == tqv::fs::ReadRefusal::Kind::kNotAFile) return S_FALSE;
    return why.kind == tqv::fs::ReadRefusal::Kind::kMissing ? STG_E_FILENOTFOUND : STG_E_ACCESSDENIED;
  }
  unsigned char head[8] = {};
  // One read only; a file shorter than 8 bytes, or a short read, answers S_FALSE.
  ssize_t n = read(fd, head, sizeof head);
  close(fd);
  return n == 8 && HasCfbSignature(head, 8) ? S_OK : S_FALSE;
}

HRESULT StgCreateDocfileOnILockBytes(ILockBytes* lockBytes, DWORD grfMode, DWORD, IStorage** ppstg) {
  if (ppstg == nullptr) return STG_E_INVALIDPOINTER;
  *ppstg = nullptr;
  if (lockBytes == nullptr) return STG_E_INVALIDPOINTER;
  HRESULT hr = CheckRootMode(grfMode);
  if (hr < 0) return hr;
  if ((grfMode & kAccessMask) == STGM_READ) return STG_E_INVALIDFLAG;
  std::string existing;
  // The whole content is read even when CREATE will discard it, because whether it is empty
  // decides the case below.
  hr = LockBytesBacking::ReadAll(lockBytes, &existing);
  if (hr < 0) return hr;
  std::shared_ptr<Node> root;
  HRESULT ok = S_OK;
  // Empty content, or CREATE, starts a new root. Non-empty content without CREATE needs CONVERT,
  // which wraps it into CONTENTS; otherwise it is refused as already existing.
  if (!existing.empty() && (grfMode & STGM_CREATE) == 0) {
    if ((grfMode & STGM_CONVERT) == 0) return STG_E_FILEALREADYEXISTS;
    root = ConvertedRoot(std::move(existing));
    ok = STG_S_CONVERTED;
  } else {
    root = NewRoot();
  }
  std::shared_ptr<Document> doc;
  hr = Finish(std::move(root), std::make_unique<LockBytesBacking>(lockBytes), grfMode, true, ppstg, &doc);
  if (hr < 0) return hr;
  // Hooked only after Finish succeeded, so a failed creation leaves no hook on the byte array.
  HookLockBytes(lockBytes, doc);
  return ok;
}

HRESULT StgOpenStorageOnILockBytes(ILockBytes* lockBytes, IStorage*, DWORD grfMode, SNB, DWORD, IStorage** ppstg) {
  if (ppstg == nullptr) return STG_E_INVALIDPOINTER;
  *ppstg = nullptr;
  if (lockBytes == nullptr) return STG_E_INVALIDPOINTER;
  HRESULT hr = CheckRootMode(grfMode);
  if (hr < 0) return hr;
  if (grfMode & (STGM_CREATE | STGM_CONVERT)) return STG_E_INVALIDFLAG;
  std::shared_ptr<Node> root;
  void* view = nullptr;
  // ReadCfb's error lands in hr through the capture, while readHr is the result of Peek itself;
  // both are checked.
  if (lockBytes->QueryInterface(IID_TqvHGlobalOwner, &view) == S_OK) {
    // A byte array on global memory of ours is read where it lies.
    HRESULT readHr = static_cast<HGlobalOwner*>(view)->RawBuffer()->Peek(
        [&](const unsigned char* bytes, std::size_t size) { root = ReadCfb(bytes, size, &hr); });
    if (readHr < 0) return readHr;
  } else {
    std::string bytes;
    hr = LockBytesBacking::ReadAll(lockBytes, &bytes);
    if (hr < 0) return hr;
    root = ReadCfb(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &hr);
  }
  if (!root) return hr;
  std::shared_ptr<Document> doc;
  hr = Finish(std::move(root), std::make_unique<LockBytesBacking>(lockBytes), grfMode, false, ppstg, &doc);
  if (hr < 0) return hr;
  HookLockBytes(lockBytes, doc);
  return S_OK;
}

// Reads 8 bytes at offset 0. A failing ReadAt passes its error on, and fewer than 8 bytes answer
// S_FALSE.
HRESULT StgIsStorageILockBytes(ILockBytes* lockBytes) {
  if (lockBytes == nullptr) return STG_E_INVALIDPOINTER;
  unsigned char head[8] = {};
  ULONG got = 0;
  HRESULT hr = lockBytes->ReadAt(0, head, sizeof head, &got);
  if (hr < 0) return hr;
  return got == 8 && HasCfbSignature(head, 8) ? S_OK : S_FALSE;
}
