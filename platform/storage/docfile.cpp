#include "platform/storage/docfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/fs/open_for_reading.h"
#include "platform/fs/path.h"
#include "platform/storage/cfb_format.h"
#include "platform/text/codepage.h"

namespace tqv::storage {
namespace {

HRESULT HrFromErrno(int err) {
  switch (err) {
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return STG_E_ACCESSDENIED;
    case EMFILE:
    case ENFILE: return STG_E_TOOMANYOPENFILES;
    case ENOSPC:
    case EDQUOT: return STG_E_MEDIUMFULL;
    case ENOMEM: return STG_E_INSUFFICIENTMEMORY;
    default: return STG_E_UNKNOWN;
  }
}

// Share modes as file locks: openings that deny others take the lock
// exclusively, the others share it, so an exclusive opening fails while any
// other is open and the other way round.
int LockOpFor(DWORD mode) {
  const DWORD share = mode & 0x70;
  const bool write = (mode & 3) != STGM_READ;
  if (share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_READ) return LOCK_EX;
  if (share == STGM_SHARE_DENY_WRITE && write) return LOCK_EX;
  return LOCK_SH;
}

// The refusal of the door of named files (its Win32 number) as the storage
// error an open gives.
HRESULT HrFromWin32(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return STG_E_FILENOTFOUND;
    case ERROR_PATH_NOT_FOUND: return STG_E_PATHNOTFOUND;
    case ERROR_ACCESS_DENIED: return STG_E_ACCESSDENIED;
    case ERROR_ALREADY_EXISTS: return STG_E_FILEALREADYEXISTS;  // a link where the file is missing
    case ERROR_TOO_MANY_OPEN_FILES: return STG_E_TOOMANYOPENFILES;
    case ERROR_DISK_FULL: return STG_E_MEDIUMFULL;
    case ERROR_NOT_ENOUGH_MEMORY: return STG_E_INSUFFICIENTMEMORY;
    default: return STG_E_UNKNOWN;
  }
}

bool WriteAll(int fd, const std::string& data, off_t offset) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = pwrite(fd, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAllFd(int fd, std::string* out) {
  out->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out->append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

HRESULT FileBacking::Open(const std::filesystem::path& path, DWORD mode, bool create, std::unique_ptr<FileBacking>* out,
                          std::string* bytes) {
  const bool write = (mode & 3) != STGM_READ;
  int flags = (write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  if (create) flags |= O_CREAT;
  const int lockOp = LockOpFor(mode);
  // The file may be replaced (renamed over) between opening and locking it;
  // then the lock is on the old file and the opening is repeated.
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Through the door of named files: only a regular file is opened (a
    // pipe is refused, never waited on for a writer).
    const int fd = fs::OpenRegularNative(path.string(), flags);
    if (fd < 0) return HrFromWin32(GetLastError());
    struct stat st {};
    if (fstat(fd, &st) != 0) {
      close(fd);
      return STG_E_ACCESSDENIED;
    }
    if (flock(fd, lockOp | LOCK_NB) != 0) {
      int err = errno;
      close(fd);
      return err == EWOULDBLOCK ? STG_E_SHAREVIOLATION : HrFromErrno(err);
    }
    struct stat now {};
    if (stat(path.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
      close(fd);
      continue;
    }
    if (bytes != nullptr && !ReadAllFd(fd, bytes)) {
      int err = errno;
      close(fd);
      return err == 0 ? STG_E_READFAULT : HrFromErrno(err);
    }
    out->reset(new FileBacking(path, fd, lockOp));
    return S_OK;
  }
  return STG_E_SHAREVIOLATION;
}

FileBacking::~FileBacking() {
  if (deleteOnRelease_) unlink(path_.c_str());
  close(fd_);
}

std::u16string FileBacking::Name() const { return text::AnsiToWide(fs::ToWindows(path_)); }

HRESULT FileBacking::Save(const std::string& image) {
  // The new image goes to a temporary file beside the target, which is locked
  // like the open file before it is renamed over it: other openers never see
  // a half-written file nor an unlocked one.
  std::string tmpl = (path_.parent_path() / ("." + path_.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int tmp = mkostemp(name.data(), O_CLOEXEC);
  if (tmp >= 0) {
    struct stat st {};
    bool ok = WriteAll(tmp, image, 0) && fsync(tmp) == 0 && flock(tmp, lockOp_ | LOCK_NB) == 0;
    if (ok && fstat(fd_, &st) == 0) fchmod(tmp, st.st_mode & 07777);
    if (ok && rename(name.data(), path_.c_str()) == 0) {
      close(fd_);
      fd_ = tmp;
      return S_OK;
    }
    int err = errno;
    close(tmp);
    unlink(name.data());
    return HrFromErrno(err) == STG_E_UNKNOWN ? STG_E_WRITEFAULT : HrFromErrno(err);
  }
  // A folder we may not create files in: write the file in place.
  if (!WriteAll(fd_, image, 0) || ftruncate(fd_, static_cast<off_t>(image.size())) != 0 || fsync(fd_) != 0) {
    int err = errno;
    return err == EBADF ? STG_E_ACCESSDENIED : (HrFromErrno(err) == STG_E_UNKNOWN ? STG_E_WRITEFAULT : HrFromErrno(err));
  }
  return S_OK;
}

HRESULT Backing::SaveTree(const Node& root) { return Save(WriteCfb(root)); }

HRESULT LockBytesBacking::SaveTree(const Node& root) {
  void* view = nullptr;
  if (lockBytes_->QueryInterface(IID_TqvHGlobalOwner, &view) != S_OK) return Backing::SaveTree(root);
  return static_cast<HGlobalOwner*>(view)->RawBuffer()->Replace(
      [&root](const HGlobalBuffer::Place& place) { return WriteCfb(root, place); });
}

bool LockBytesBacking::ImageWouldBeLost() const {
  void* view = nullptr;
  return lockBytes_->QueryInterface(IID_TqvHGlobalOwner, &view) == S_OK &&
         static_cast<HGlobalOwner*>(view)->ContentGoesWithLastReference();
}

HRESULT LockBytesBacking::Save(const std::string& image) {
  // Written first and cut to length after: growing by the writes themselves
  // spares the byte array zero-filling what is overwritten straight away.
  HRESULT hr = S_OK;
  std::size_t done = 0;
  while (done < image.size()) {
    ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(image.size() - done, 0x40000000));
    ULONG written = 0;
    hr = lockBytes_->WriteAt(done, image.data() + done, chunk, &written);
    if (hr < 0) return hr;
    if (written == 0) return STG_E_WRITEFAULT;
    done += written;
  }
  hr = lockBytes_->SetSize(image.size());
  if (hr < 0) return hr;
  return lockBytes_->Flush();
}

HRESULT LockBytesBacking::ReadAll(ILockBytes* lockBytes, std::string* bytes) {
  STATSTG st;
  HRESULT hr = lockBytes->Stat(&st, STATFLAG_NONAME);
  if (hr < 0) return hr;
  if (st.pwcsName) CoTaskMemFree(st.pwcsName);
  bytes->clear();
  if (st.cbSize > (std::uint64_t(1) << 40)) return STG_E_INSUFFICIENTMEMORY;
  std::string out(static_cast<std::size_t>(st.cbSize), '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 0x40000000));
    ULONG got = 0;
    hr = lockBytes->ReadAt(done, out.data() + done, chunk, &got);
    if (hr < 0) return hr;
    if (got == 0) break;
    done += got;
  }
  out.resize(done);
  *bytes = std::move(out);
  return S_OK;
}

std::shared_ptr<Node> CopyTree(const Node& node) {
  auto copy = std::make_shared<Node>();
  copy->name = node.name;
  copy->type = node.type;
  copy->clsid = node.clsid;
  copy->stateBits = node.stateBits;
  copy->ctime = node.ctime;
  copy->mtime = node.mtime;
  copy->atime = node.atime;
  copy->data = node.data;
  for (const auto& [name, child] : node.children) copy->children.emplace(name, CopyTree(*child));
  return copy;
}

Document::Document(std::shared_ptr<Node> root, std::unique_ptr<Backing> backing, DWORD mode)
    : root_(std::move(root)), backing_(std::move(backing)), mode_(mode) {
  transacted_ = (mode & STGM_TRANSACTED) != 0;
  if (transacted_) committed_ = CopyTree(*root_);
}

Document::~Document() {
  // Direct mode keeps what was written (unless nobody could ever read it: a
  // byte array on global memory freed with its last reference, which is
  // ours); transacted mode drops what was not committed.
  if (!transacted_ && !backing_->ImageWouldBeLost()) Save();
}

HRESULT Document::Save() {
  if (!dirty_ || !writable()) return S_OK;
  HRESULT hr = S_OK;
  try {
    hr = backing_->SaveTree(*root_);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  if (hr >= 0) dirty_ = false;
  return hr;
}

HRESULT Document::Commit() {
  std::lock_guard lock(mutex_);
  HRESULT hr = Save();
  if (hr >= 0 && transacted_) committed_ = CopyTree(*root_);
  return hr;
}

HRESULT Document::Revert() {
  std::lock_guard lock(mutex_);
  if (!transacted_) return S_OK;
  for (auto& [name, child] : root_->children) MarkRemoved(*child);
  auto fresh = CopyTree(*committed_);
  root_->children = std::move(fresh->children);
  root_->clsid = fresh->clsid;
  root_->stateBits = fresh->stateBits;
  dirty_ = false;
  return S_OK;
}

void Document::FlushToLockBytes() {
  std::lock_guard lock(mutex_);
  if (!transacted_) Save();
}

}  // namespace tqv::storage
