/*
 * Exercises StgCreateDocfile, StgOpenStorage and StgIsStorageFile, and the storage, stream and
 * enumerator objects they hand out, on a test machine whose C: drive is a native folder. The
 * Docfile tests share C:\Data\tree.stg, reached by its Windows name or its native path, and check
 * results, listed trees and stream contents through the testutil helpers. They cover create and
 * open modes, locking within and across processes, named pipes, temporary and delete-on-release
 * files, element names, destroying and renaming, stream calls, copying and moving, transacted mode
 * and objects that outlive their root. A last test enumerates a storage held in memory.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/fs/path.h"
#include "platform/storage/storage_interfaces.h"
#include "platform/storage/tests/storage_test_util.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/wait_until.h"
#include "platform/text/codepage.h"

namespace tqv::storage {
namespace {

using namespace testutil;
namespace stdfs = std::filesystem;

class Docfile : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    // The folder must exist before creation; each test makes the file itself.
    stdfs::create_directories(machine_.driveC() / "Data");
    path_ = u"C:\\Data\\tree.stg";
  }
  stdfs::path Native() const { return machine_.driveC() / "Data" / "tree.stg"; }
  std::u16string path_;
};

TEST_F(Docfile, TreeWrittenOnReleaseIsReadBack) {
  {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path_.c_str(), kCreateRW, 0, root.Put()), S_OK);
    ASSERT_EQ(PutStream(root.Get(), u"Info", "info text"), S_OK);
    ASSERT_EQ(PutStream(root.Get(), u"Large", Pattern(20000, 3)), S_OK);
    auto sub = SubStorage(root.Get(), u"Element", true);
    ASSERT_TRUE(sub);
    ASSERT_EQ(PutStream(sub.Get(), u"Contains", "a\nb\n"), S_OK);
    CLSID clsid{0xAABBCCDD, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    ASSERT_EQ(root->SetClass(clsid), S_OK);
  }
  // The file must now hold a compound-file image.
  ASSERT_EQ(StgIsStorageFile(path_.c_str()), S_OK);
  ComPtr<IStorage> root;
  ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenR, nullptr, 0, root.Put()), S_OK);
  std::vector<std::string> tree;
  ListTree(root.Get(), "", tree);
  // The listing follows the format's name order: Info (4 units), then Large (5), then Element (7),
  // with a storage's elements right after its own line.
  EXPECT_EQ(tree, (std::vector<std::string>{"Info:9", "Large:20000", "Element/", "Element/Contains:4"}));
  EXPECT_EQ(GetStream(root.Get(), u"LARGE"), Pattern(20000, 3)) << "names are found in any case";
  STATSTG st;
  ASSERT_EQ(root->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(st.type, STGTY_STORAGE);
  EXPECT_EQ(st.clsid.Data1, 0xAABBCCDDu);
  ASSERT_NE(st.pwcsName, nullptr);
  // Stat on the root gives the path the file was created and opened with.
  EXPECT_EQ(text::WideToAnsi(st.pwcsName), "C:\\Data\\tree.stg");
  CoTaskMemFree(st.pwcsName);
}

TEST_F(Docfile, CreateAndOpenModes) {
  ComPtr<IStorage> root;
  // A plain file sits at the path. It is not a storage file, it is refused when opened, and it is
  // refused when created without STGM_CREATE or STGM_CONVERT.
  std::ofstream(Native()) << "plain text, no compound file";
  EXPECT_EQ(StgIsStorageFile(path_.c_str()), S_FALSE);
  EXPECT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenR, nullptr, 0, root.Put()), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(StgCreateDocfile(path_.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, root.Put()),
            STG_E_FILEALREADYEXISTS);
  // STGM_CREATE with read-only access is an invalid flag combination.
  EXPECT_EQ(StgCreateDocfile(path_.c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, root.Put()),
            STG_E_INVALIDFLAG);
  // STGM_CONVERT keeps the old bytes as a CONTENTS stream and reports STG_S_CONVERTED.
  ASSERT_EQ(StgCreateDocfile(path_.c_str(), STGM_CONVERT | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, root.Put()),
            STG_S_CONVERTED);
  EXPECT_EQ(GetStream(root.Get(), u"CONTENTS"), "plain text, no compound file");
  root.Reset();
  ASSERT_EQ(StgCreateDocfile(path_.c_str(), kCreateRW, 0, root.Put()), S_OK);
  std::vector<std::string> tree;
  ListTree(root.Get(), "", tree);
  EXPECT_TRUE(tree.empty()) << "STGM_CREATE starts over";
  root.Reset();

  // A missing file and a missing folder give different errors.
  EXPECT_EQ(StgOpenStorage(u"C:\\Data\\none.stg", nullptr, kOpenR, nullptr, 0, root.Put()), STG_E_FILENOTFOUND);
  EXPECT_EQ(StgOpenStorage(u"C:\\Nowhere\\none.stg", nullptr, kOpenR, nullptr, 0, root.Put()), STG_E_PATHNOTFOUND);
  EXPECT_EQ(StgIsStorageFile(u"C:\\Data\\none.stg"), STG_E_FILENOTFOUND);
  // Windows names find the file in any letter case; native paths work too.
  ASSERT_EQ(StgOpenStorage(u"c:\\DATA\\TREE.STG", nullptr, kOpenR, nullptr, 0, root.Put()), S_OK);
  root.Reset();
  std::u16string native = text::AnsiToWide(Native().string());
  ASSERT_EQ(StgOpenStorage(native.c_str(), nullptr, kOpenR, nullptr, 0, root.Put()), S_OK);
}

// Runs call on a thread of its own; true when it ended within the bound.
// A call the pipe holds is let go (a writer comes and goes) before this
// returns, so that the thread always ends.
template <typename Call>
bool EndsWithoutAWriter(const stdfs::path& pipe, Call call) {
  std::atomic<bool> done{false};
  std::thread thread([&] {
    call();
    done = true;
  });
  // The first wait decides the result; the loop after it only frees a thread that is still
  // blocked.
  const bool ended = tqv::testing::WaitUntil([&] { return done.load(); }, 20000);
  while (!done) {
    // Opening a pipe's write end without blocking succeeds only while a reader is there, and that
    // opening releases a reader blocked in open. With no reader it fails and nothing happens.
    const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
    tqv::testing::WaitUntil([&] { return done.load(); }, 1000);
  }
  // The thread reads this function's locals by reference, so it must end before this returns.
  thread.join();
  return ended;
}

// A pipe named as a compound file is no file: it is refused at once, as a
// folder or a device is, and never waited on (a pipe nobody writes to would
// hold the opening, and the program, for ever).
TEST_F(Docfile, APipeNamedAsTheFileIsRefusedWithoutWaitingForAWriter) {
  ASSERT_EQ(mkfifo(Native().c_str(), 0600), 0);
  // Read, read-write and shared read each get STG_E_ACCESSDENIED, and none of them waits.
  for (DWORD mode : {kOpenR, kOpenRW, DWORD(STGM_READ | STGM_SHARE_DENY_WRITE)}) {
    SCOPED_TRACE(mode);
    HRESULT opened = S_OK;
    EXPECT_TRUE(EndsWithoutAWriter(Native(), [&] {
      ComPtr<IStorage> root;
      opened = StgOpenStorage(path_.c_str(), nullptr, mode, nullptr, 0, root.Put());
    }));
    EXPECT_EQ(opened, STG_E_ACCESSDENIED);
  }
  HRESULT looked = S_OK;
  EXPECT_TRUE(EndsWithoutAWriter(Native(), [&] { looked = StgIsStorageFile(path_.c_str()); }));
  EXPECT_EQ(looked, S_FALSE);
  // Refusal leaves the pipe in place rather than replacing it with a compound file.
  EXPECT_TRUE(stdfs::is_fifo(Native())) << "the pipe stays as it was";
}

TEST_F(Docfile, SecondExclusiveOpenFailsHereAndInAnotherProcess) {
  ComPtr<IStorage> first;
  ASSERT_EQ(StgCreateDocfile(path_.c_str(), kCreateRW, 0, first.Put()), S_OK);
  ComPtr<IStorage> second;
  // While one object holds the file exclusively, exclusive opens, non-exclusive opens and a new
  // creation all meet a share violation.
  EXPECT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenRW, nullptr, 0, second.Put()), STG_E_SHAREVIOLATION);
  EXPECT_EQ(StgOpenStorage(path_.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, second.Put()),
            STG_E_SHAREVIOLATION);
  EXPECT_EQ(StgCreateDocfile(path_.c_str(), kCreateRW, 0, second.Put()), STG_E_SHAREVIOLATION);

  // The child tries the same open and reports by exit status, 0 meaning it saw a share violation.
  // _exit skips the child's at-exit handlers and static destructors, which belong to the parent's
  // test run.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    IStorage* other = nullptr;
    HRESULT hr = StgOpenStorage(path_.c_str(), nullptr, kOpenRW, nullptr, 0, &other);
    _exit(hr == STG_E_SHAREVIOLATION ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // A commit replaces the file and keeps it locked.
  ASSERT_EQ(PutStream(first.Get(), u"s", "x"), S_OK);
  // After Commit the file is still held, so a reader is refused until first is released.
  ASSERT_EQ(first->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenR, nullptr, 0, second.Put()), STG_E_SHAREVIOLATION);
  first.Reset();
  ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenRW, nullptr, 0, second.Put()), S_OK);
  EXPECT_EQ(GetStream(second.Get(), u"s"), "x");
}

TEST_F(Docfile, ReadersDenyingWriteShareTheFile) {
  { ComPtr<IStorage> root; ASSERT_EQ(StgCreateDocfile(path_.c_str(), kCreateRW, 0, root.Put()), S_OK); }
  const DWORD reader = STGM_READ | STGM_SHARE_DENY_WRITE;
  ComPtr<IStorage> a, b, c;
  // Two readers that deny writing may share the file; a writer is then refused.
  ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, reader, nullptr, 0, a.Put()), S_OK);
  ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, reader, nullptr, 0, b.Put()), S_OK);
  EXPECT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenRW, nullptr, 0, c.Put()), STG_E_SHAREVIOLATION);
  // A read-only root refuses changes.
  ComPtr<IStream> s;
  EXPECT_EQ(a->CreateStream(u"s", kCreateRW, 0, 0, s.Put()), STG_E_ACCESSDENIED);
}

TEST_F(Docfile, TemporaryDocfileGoesWithItsRoot) {
  ComPtr<IStorage> root;
  // A null name makes a temporary file under C:\Temp\. It is deleted when the root is released,
  // even after a commit.
  ASSERT_EQ(StgCreateDocfile(nullptr, kCreateRW, 0, root.Put()), S_OK);
  STATSTG st;
  ASSERT_EQ(root->Stat(&st, STATFLAG_DEFAULT), S_OK);
  std::string name = text::WideToAnsi(st.pwcsName);
  CoTaskMemFree(st.pwcsName);
  EXPECT_EQ(name.rfind("C:\\Temp\\", 0), 0u) << name;
  auto native = fs::ToNative(name);
  ASSERT_TRUE(native);
  EXPECT_TRUE(stdfs::exists(*native));
  ASSERT_EQ(PutStream(root.Get(), u"s", "x"), S_OK);
  ASSERT_EQ(root->Commit(0), S_OK);
  root.Reset();
  EXPECT_FALSE(stdfs::exists(*native));

  // A named file asked to go on release.
  ASSERT_EQ(StgCreateDocfile(path_.c_str(), kCreateRW | STGM_DELETEONRELEASE, 0, root.Put()), S_OK);
  EXPECT_TRUE(stdfs::exists(Native()));
  root.Reset();
  EXPECT_FALSE(stdfs::exists(Native()));
}

TEST_F(Docfile, ElementNamesAndModes) {
  ComPtr<IStorage> root;
  ASSERT_EQ(StgCreateDocfile(path_.c_str(), kCreateRW, 0, root.Put()), S_OK);
  ComPtr<IStream> s;
  const std::u16string longest(31, u'n');
  EXPECT_EQ(root->CreateStream(longest.c_str(), kCreateRW, 0, 0, s.Put()), S_OK);
  s.Reset();
  for (const char16_t* bad : {u"a/b", u"a\\b", u"a:b", u"a!b", u"", u"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"}) {
    EXPECT_EQ(root->CreateStream(bad, kCreateRW, 0, 0, s.Put()), STG_E_INVALIDNAME) << text::WideToAnsi(bad);
    ComPtr<IStorage> g;
    EXPECT_EQ(root->CreateStorage(bad, kCreateRW, 0, 0, g.Put()), STG_E_INVALIDNAME);
  }
  // A stream cannot be created with STGM_SHARE_DENY_NONE; streams here are opened share-exclusive.
  EXPECT_EQ(root->CreateStream(u"x", STGM_CREATE | STGM_READWRITE | STGM_SHARE_DENY_NONE, 0, 0, s.Put()),
            STG_E_INVALIDFLAG);
  ASSERT_EQ(root->CreateStream(u"Data", kCreateRW, 0, 0, s.Put()), S_OK);
  ComPtr<IStream> again;
  // Names match in any case, so DATA finds Data; without STGM_CREATE that match is
  // STG_E_FILEALREADYEXISTS.
  EXPECT_EQ(root->CreateStream(u"DATA", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, again.Put()),
            STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(root->OpenStream(u"data", nullptr, kOpenR, 0, again.Put()), STG_E_ACCESSDENIED) << "already open";
  EXPECT_EQ(root->CreateStream(u"data", kCreateRW, 0, 0, again.Put()), STG_E_ACCESSDENIED) << "already open";
  s.Reset();
  ASSERT_EQ(root->OpenStream(u"data", nullptr, kOpenR, 0, again.Put()), S_OK);
  // A stream opened for reading refuses writes.
  EXPECT_EQ(again->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
  again.Reset();
  ComPtr<IStorage> g;
  // Kinds are kept apart: a stream is not found as a storage, and below, a storage is not found as
  // a stream.
  EXPECT_EQ(root->OpenStorage(u"Data", nullptr, kOpenRW, nullptr, 0, g.Put()), STG_E_FILENOTFOUND);
  EXPECT_EQ(root->OpenStream(u"nothing", nullptr, kOpenR, 0, again.Put()), STG_E_FILENOTFOUND);
  ASSERT_EQ(root->CreateStorage(u"G", kCreateRW, 0, 0, g.Put()), S_OK);
  g.Reset();
  EXPECT_EQ(root->OpenStream(u"g", nullptr, kOpenR, 0, again.Put()), STG_E_FILENOTFOUND);
  // STGM_CREATE replaces an element of the other kind.
  ASSERT_EQ(root->CreateStream(u"g", kCreateRW, 0, 0, again.Put()), S_OK);
  again.Reset();
  std::vector<std::string> tree;
  ListTree(root.Get(), "", tree);
  // Name order puts the one-unit g first, then Data, then the 31-unit name. g is now a stream of 0
  // bytes.
  EXPECT_EQ(tree, (std::vector<std::string>{"g:0", "Data:0", std::string(31, 'n') + ":0"}));
}

TEST_F(Docfile, DestroyRenameAndRemovedElements) {
  ComPtr<IStorage> root;
  ASSERT_EQ(StgCreateDocfile(path_.c_str(), kCreateRW, 0, root.Put()), S_OK);
  ASSERT_EQ(PutStream(root.Get(), u"a", "1"), S_OK);
  ASSERT_EQ(PutStream(root.Get(), u"b", "2"), S_OK);
  // Renaming onto a name that differs only in case counts as a clash.
  EXPECT_EQ(root->RenameElement(u"a", u"B"), STG_E_FILEALREADYEXISTS);
  ASSERT_EQ(root->RenameElement(u"a", u"c"), S_OK);
  EXPECT_EQ(GetStream(root.Get(), u"c"), "1");
  EXPECT_EQ(root->RenameElement(u"a", u"d"), STG_E_FILENOTFOUND);
  ComPtr<IStream> open;
  ASSERT_EQ(root->OpenStream(u"b", nullptr, kOpenRW, 0, open.Put()), S_OK);
  // An element that is open elsewhere cannot be renamed, yet it can be destroyed. The open stream
  // then answers STG_E_REVERTED.
  EXPECT_EQ(root->RenameElement(u"b", u"e"), STG_E_ACCESSDENIED);
  ASSERT_EQ(root->DestroyElement(u"b"), S_OK);
  EXPECT_EQ(open->Write("x", 1, nullptr), STG_E_REVERTED);
  EXPECT_EQ(root->DestroyElement(u"b"), STG_E_FILENOTFOUND);
  auto sub = SubStorage(root.Get(), u"sub", true);
  ASSERT_EQ(PutStream(sub.Get(), u"in", "x"), S_OK);
  // Destroying a storage reaches its open objects too: sub itself now refuses creations with
  // STG_E_REVERTED.
  ASSERT_EQ(root->DestroyElement(u"sub"), S_OK);
  ComPtr<IStream> s;
  EXPECT_EQ(sub->CreateStream(u"more", kCreateRW, 0, 0, s.Put()), STG_E_REVERTED);
  std::vector<std::string> tree;
  ListTree(root.Get(), "", tree);
  EXPECT_EQ(tree, (std::vector<std::string>{"c:1"}));
}

TEST_F(Docfile, StreamOperations) {
  ComPtr<IStorage> root;
  ASSERT_EQ(StgCreateDocfile(path_.c_str(), kCreateRW, 0, root.Put()), S_OK);
  ComPtr<IStream> s;
  ASSERT_EQ(root->CreateStream(u"s", kCreateRW, 0, 0, s.Put()), S_OK);
  ASSERT_EQ(s->Write("hello world", 11, nullptr), S_OK);
  std::uint64_t pos = 0;
  // Of 11 bytes, 5 back from the end is position 6, so the read returns "world".
  ASSERT_EQ(s->Seek(-5, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos, 6u);
  char buf[16] = {};
  ULONG got = 0;
  ASSERT_EQ(s->Read(buf, sizeof buf, &got), S_OK);
  EXPECT_EQ(std::string(buf, got), "world");
  // Moving back 100 from position 11 would give a negative position, so the seek is refused.
  EXPECT_EQ(s->Seek(-100, STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
  ASSERT_EQ(s->Seek(20, STREAM_SEEK_SET, &pos), S_OK);
  ASSERT_EQ(s->Write("!", 1, nullptr), S_OK);  // the gap fills with zeros
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  // Writing 1 byte at position 20 gives a size of 21.
  EXPECT_EQ(st.cbSize, 21u);
  EXPECT_EQ(st.pwcsName, nullptr);
  // SetSize(5) cuts the data to "hello", which the clone then reads from its start.
  ASSERT_EQ(s->SetSize(5), S_OK);
  ComPtr<IStream> clone;
  ASSERT_EQ(s->Clone(clone.Put()), S_OK);
  ASSERT_EQ(clone->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(clone->Read(buf, sizeof buf, &got), S_OK);
  EXPECT_EQ(std::string(buf, got), "hello");
  // CopyTo into a stream on global memory.
  ComPtr<IStream> target;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, target.Put()), S_OK);
  ASSERT_EQ(clone->Seek(1, STREAM_SEEK_SET, nullptr), S_OK);
  std::uint64_t read = 0, written = 0;
  // From position 1 only 4 bytes remain, so asking for 100 reads and writes 4.
  ASSERT_EQ(clone->CopyTo(target.Get(), 100, &read, &written), S_OK);
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(written, 4u);
  // Region locks are not offered.
  EXPECT_EQ(s->LockRegion(0, 1, 1), STG_E_INVALIDFUNCTION);
}

TEST_F(Docfile, CopyToWithExclusionsAndMoveElementTo) {
  ComPtr<IStorage> root;
  ASSERT_EQ(StgCreateDocfile(path_.c_str(), kCreateRW, 0, root.Put()), S_OK);
  auto src = SubStorage(root.Get(), u"src", true);
  ASSERT_EQ(PutStream(src.Get(), u"keep", "k"), S_OK);
  ASSERT_EQ(PutStream(src.Get(), u"skip", "s"), S_OK);
  auto inner = SubStorage(src.Get(), u"inner", true);
  ASSERT_EQ(PutStream(inner.Get(), u"deep", "d"), S_OK);
  inner.Reset();
  auto dst = SubStorage(root.Get(), u"dst", true);
  ASSERT_EQ(PutStream(dst.Get(), u"keep", "old and longer"), S_OK);

  OLECHAR skip[] = u"SKIP";
  OLECHAR* snb[] = {skip, nullptr};
  // The exclusion SKIP matches skip in any case. The existing keep in dst is overwritten, so its
  // size is 1, not 14.
  ASSERT_EQ(src->CopyTo(0, nullptr, snb, dst.Get()), S_OK);
  std::vector<std::string> tree;
  ListTree(dst.Get(), "", tree);
  EXPECT_EQ(tree, (std::vector<std::string>{"keep:1", "inner/", "inner/deep:1"}));

  auto onlyStorages = SubStorage(root.Get(), u"st", true);
  // Excluding IID_IStream leaves out only the streams at the copied storage's own level; deep,
  // inside inner, is still copied.
  ASSERT_EQ(src->CopyTo(1, &IID_IStream, nullptr, onlyStorages.Get()), S_OK);
  tree.clear();
  ListTree(onlyStorages.Get(), "", tree);
  EXPECT_EQ(tree, (std::vector<std::string>{"inner/", "inner/deep:1"}));

  // Into its own subtree: refused.
  auto inside = SubStorage(src.Get(), u"inner", false);
  ASSERT_TRUE(inside);
  EXPECT_EQ(src->CopyTo(0, nullptr, nullptr, inside.Get()), STG_E_ACCESSDENIED);
  inside.Reset();

  // STGMOVE_MOVE removes the source element; STGMOVE_COPY below keeps it.
  ASSERT_EQ(src->MoveElementTo(u"keep", dst.Get(), u"moved", STGMOVE_MOVE), S_OK);
  EXPECT_EQ(GetStream(src.Get(), u"keep"), "<missing>");
  EXPECT_EQ(GetStream(dst.Get(), u"moved"), "k");
  ASSERT_EQ(src->MoveElementTo(u"inner", root.Get(), u"copied", STGMOVE_COPY), S_OK);
  auto copied = SubStorage(root.Get(), u"copied", false);
  ASSERT_TRUE(copied);
  EXPECT_EQ(GetStream(copied.Get(), u"deep"), "d");
  // A target name already in use fails the move and leaves the source where it was.
  EXPECT_EQ(src->MoveElementTo(u"skip", dst.Get(), u"moved", STGMOVE_MOVE), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(GetStream(src.Get(), u"skip"), "s");
}

TEST_F(Docfile, TransactedModeKeepsOnlyWhatWasCommitted) {
  const DWORD mode = kCreateRW | STGM_TRANSACTED;
  {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path_.c_str(), mode, 0, root.Put()), S_OK);
    ASSERT_EQ(PutStream(root.Get(), u"kept", "1"), S_OK);
    // What was committed survives, what was reverted is gone at once, and what was written after
    // the last commit and released without one is dropped.
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    ASSERT_EQ(PutStream(root.Get(), u"reverted", "2"), S_OK);
    ASSERT_EQ(root->Revert(), S_OK);
    EXPECT_EQ(GetStream(root.Get(), u"reverted"), "<missing>");
    ASSERT_EQ(PutStream(root.Get(), u"dropped", "3"), S_OK);
  }
  ComPtr<IStorage> root;
  ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenR, nullptr, 0, root.Put()), S_OK);
  std::vector<std::string> tree;
  ListTree(root.Get(), "", tree);
  EXPECT_EQ(tree, (std::vector<std::string>{"kept:1"}));
}

TEST_F(Docfile, ObjectsOutliveTheRootAndTheFileIsWrittenAtTheEnd) {
  ComPtr<IStream> s;
  {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path_.c_str(), kCreateRW, 0, root.Put()), S_OK);
    ASSERT_EQ(root->CreateStream(u"late", kCreateRW, 0, 0, s.Put()), S_OK);
  }
  // The stream still works after the root's release, and its write reaches the file once the
  // stream is released too.
  ASSERT_EQ(s->Write("after", 5, nullptr), S_OK);
  s.Reset();
  ComPtr<IStorage> root;
  ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenR, nullptr, 0, root.Put()), S_OK);
  EXPECT_EQ(GetStream(root.Get(), u"late"), "after");
}

}  // namespace
}  // namespace tqv::storage

namespace tqv::storage {
namespace {

using namespace testutil;

TEST(DocfileEnum, NextSkipResetAndClone) {
  // A storage held in memory rather than in a file.
  ComPtr<IStorage> root = MemoryStorage();
  ASSERT_NE(root.Get(), nullptr);
  for (const char16_t* n : {u"c", u"a", u"bb"}) ASSERT_EQ(PutStream(root.Get(), n, "x"), S_OK);
  IEnumSTATSTG* e = nullptr;
  ASSERT_EQ(root->EnumElements(0, nullptr, 0, &e), S_OK);
  ComPtr<IEnumSTATSTG> en = ComPtr<IEnumSTATSTG>::Adopt(e);
  STATSTG st[4];
  ULONG got = 0;
  // Asking for more than one element needs a count pointer.
  EXPECT_EQ(en->Next(2, st, nullptr), STG_E_INVALIDPARAMETER);
  ASSERT_EQ(en->Skip(1), S_OK);
  ComPtr<IEnumSTATSTG> clone;
  ASSERT_EQ(en->Clone(clone.Put()), S_OK);
  // Elements come in name order a, c, bb. After skipping a, asking for four yields two and
  // S_FALSE.
  ASSERT_EQ(en->Next(4, st, &got), S_FALSE);
  ASSERT_EQ(got, 2u);
  EXPECT_EQ(std::u16string(st[0].pwcsName), u"c");
  EXPECT_EQ(std::u16string(st[1].pwcsName), u"bb");
  EXPECT_EQ(st[1].cbSize, 1u);
  // Each name comes with its element and is freed by the caller.
  for (ULONG i = 0; i < got; ++i) CoTaskMemFree(st[i].pwcsName);
  ASSERT_EQ(clone->Next(1, st, &got), S_OK);
  EXPECT_EQ(std::u16string(st[0].pwcsName), u"c") << "a clone goes on from the same place";
  CoTaskMemFree(st[0].pwcsName);
  ASSERT_EQ(en->Reset(), S_OK);
  ASSERT_EQ(en->Next(1, st, &got), S_OK);
  EXPECT_EQ(std::u16string(st[0].pwcsName), u"a");
  CoTaskMemFree(st[0].pwcsName);
  // Skipping past the end gives S_FALSE.
  EXPECT_EQ(en->Skip(5), S_FALSE);
}

}  // namespace
}  // namespace tqv::storage
