#pragma once
// An open compound file: its tree in memory, where it is kept (a file or a
// byte array) and how it was opened. Every object opened on the file (root,
// sub-storages, streams, enumerators) shares the document, so the tree lives
// as long as any of them; the document writes itself out on Commit and when
// the last of them goes.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/storage/hglobal_buffer.h"
#include "platform/storage/storage_tree.h"

namespace tqv::storage {

// Where the image of a compound file is kept.
class Backing {
 public:
  virtual ~Backing() = default;
  // Replaces the whole image.
  virtual HRESULT Save(const std::string& image) = 0;
  // Replaces the whole image with that of the tree (made here, then Save).
  virtual HRESULT SaveTree(const Node& root);
  // The name the root storage reports (empty for a byte array).
  virtual std::u16string Name() const { return {}; }
  // True when an image saved now could never be read (the backing holds the
  // last reference to memory that is freed with it).
  virtual bool ImageWouldBeLost() const { return false; }
};

// A file, locked for the share mode it was opened with.
class FileBacking final : public Backing {
 public:
  // Opens (create: creating when missing) and locks the file. Existing
  // content is returned in *bytes when bytes is not null.
  static HRESULT Open(const std::filesystem::path& path, DWORD mode, bool create, std::unique_ptr<FileBacking>* out,
                      std::string* bytes);
  ~FileBacking() override;

  HRESULT Save(const std::string& image) override;
  std::u16string Name() const override;
  void SetDeleteOnRelease(bool v) { deleteOnRelease_ = v; }

 private:
  FileBacking(std::filesystem::path path, int fd, int lockOp) : path_(std::move(path)), fd_(fd), lockOp_(lockOp) {}

  std::filesystem::path path_;
  int fd_;
  int lockOp_;
  bool deleteOnRelease_ = false;
};

// A byte array (ILockBytes) the caller gave.
class LockBytesBacking final : public Backing {
 public:
  explicit LockBytesBacking(ILockBytes* lockBytes) : lockBytes_(lockBytes) { lockBytes_->AddRef(); }
  ~LockBytesBacking() override { lockBytes_->Release(); }
  HRESULT Save(const std::string& image) override;
  // Global memory of ours gets the image written into it directly.
  HRESULT SaveTree(const Node& root) override;
  bool ImageWouldBeLost() const override;
  // The whole content of the byte array.
  static HRESULT ReadAll(ILockBytes* lockBytes, std::string* bytes);

 private:
  ILockBytes* lockBytes_;
};

class Document final : public FlushHook, public std::enable_shared_from_this<Document> {
 public:
  Document(std::shared_ptr<Node> root, std::unique_ptr<Backing> backing, DWORD mode);
  ~Document() override;

  std::recursive_mutex& mutex() { return mutex_; }
  const std::shared_ptr<Node>& root() const { return root_; }
  DWORD mode() const { return mode_; }
  bool writable() const { return (mode_ & 3) != STGM_READ; }
  std::u16string name() const { return backing_->Name(); }

  void MarkDirty() { dirty_ = true; }
  // Writes the tree out when it changed (and keeps it as the state Revert
  // returns to in transacted mode).
  HRESULT Commit();
  // Transacted mode: back to the last committed state. Direct mode: nothing.
  HRESULT Revert();

  void FlushToLockBytes() override;

 private:
  HRESULT Save();

  std::recursive_mutex mutex_;
  std::shared_ptr<Node> root_;
  std::unique_ptr<Backing> backing_;
  DWORD mode_;
  bool dirty_ = false;
  bool transacted_ = false;
  std::shared_ptr<Node> committed_;  // transacted mode: the last committed tree
};

// A deep copy of a tree (without open counts).
std::shared_ptr<Node> CopyTree(const Node& node);

// The root storage object of a document.
IStorage* NewRootStorage(std::shared_ptr<Document> doc);

// The image of a compound file's tree as it stands, whatever was committed,
// written through `place` (as WriteCfb does); E_NOINTERFACE unless root is
// the root storage of a compound file opened here.
HRESULT WriteRootImage(IStorage* root, const std::function<unsigned char*(std::size_t size)>& place);

}  // namespace tqv::storage
