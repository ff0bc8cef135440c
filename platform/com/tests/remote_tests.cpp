// Generated proxies and stubs over a loopback channel that serialises every
// call to bytes: the same calls as in-process, plus by-value data, interface
// references both ways, events and error information.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/com/data_object.h"
#include "platform/com/dispatch_client.h"
#include "platform/com/error_info.h"
#include "platform/com/rpc.h"
#include "platform/com/tests/dispatch_checks.h"
#include "platform/com/tests/test_calc.h"

namespace {

using tqv::com::ComPtr;
using tqv::com::Object;
using tqv::com::rpc::LoopbackChannel;

// Creates TestCalc through its class factory and returns its IUnknown, the object every fixture
// wraps.
ComPtr<IUnknown> NewCalcObject() {
  ComPtr<IUnknown> u;
  ComPtr<IClassFactory> f = ComPtr<IClassFactory>::Adopt(tqv::com::testing::NewTestCalcFactory());
  EXPECT_EQ(f->CreateInstance(nullptr, IID_IUnknown, u.PutVoid()), S_OK);
  return u;
}

// Each test gets a fresh loopback channel, a fresh TestCalc and calc_, a proxy for ITestCalc on
// it.
class RemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    channel_ = LoopbackChannel::Create();
    object_ = NewCalcObject();
    // Wrap serves object_ through the channel and returns a proxy for ITestCalc.
    ASSERT_EQ(channel_->Wrap(object_.Get(), IID_ITestCalc, calc_.PutVoid()), S_OK);
  }
  // The proxy goes before the object; afterwards the channel must hold no live objects and no
  // module lock may remain, so a reference a test leaks fails here.
  void TearDown() override {
    calc_.Reset();
    object_.Reset();
    EXPECT_EQ(channel_->LiveObjects(), 0u);
    EXPECT_EQ(tqv::com::ModuleLockCount(), 0);
  }
  std::shared_ptr<LoopbackChannel> channel_;
  ComPtr<IUnknown> object_;
  ComPtr<ITestCalc> calc_;
};

TEST_F(RemoteTest, ProxyIsNotTheObjectAndCallsCrossAsBytes) {
  ComPtr<ITestCalc> direct;
  ASSERT_EQ(object_.As(IID_ITestCalc, direct), S_OK);
  // The proxy is a different pointer from the object's own ITestCalc.
  EXPECT_NE(calc_.Get(), direct.Get());
  // Each method call crosses the channel once: one Add raises the count by exactly one.
  std::size_t before = channel_->CallCount();
  LONG sum = 0;
  EXPECT_EQ(calc_->Add(2, 3, &sum), S_OK);
  EXPECT_EQ(sum, 5);
  EXPECT_EQ(channel_->CallCount(), before + 1);

  BSTR text = SysAllocString(u"in");
  // The [in, out] BSTR is replaced by the callee's result, "in" followed by "+out".
  EXPECT_EQ(calc_->Concat(tqv::com::Bstr(u"+out").Get(), &text), S_OK);
  EXPECT_EQ(tqv::com::BstrView(text), u"in+out");
  SysFreeString(text);

  LONG n = 1;
  tqv::com::Variant any = tqv::com::Variant::I4(77);
  // A long and a VARIANT by pointer both come back changed: 1 becomes 2, and the VARIANT holding
  // 77 becomes the text "<77>".
  EXPECT_EQ(calc_->Bump(&n, &any), S_OK);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(any.ToWide(), u"<77>");
}

TEST_F(RemoteTest, DispatchThroughProxyAndStub) {
  // The proxy of the dual interface answers IDispatch from the generated
  // table and sends the calls as ITestCalc calls.
  ComPtr<IDispatch> disp;
  ASSERT_EQ(calc_.As(IID_IDispatch, disp), S_OK);
  tqv::com::testing::CheckDispatchCalls(disp.Get());
}

TEST_F(RemoteTest, DispatchOnlyProxy) {
  // A plain IDispatch reference: GetIDsOfNames and Invoke themselves travel.
  ComPtr<IDispatch> disp;
  ASSERT_EQ(channel_->Wrap(object_.Get(), IID_IDispatch, disp.PutVoid()), S_OK);
  tqv::com::testing::CheckDispatchCalls(disp.Get());
}

TEST_F(RemoteTest, ErrorInformationTravelsWithTheReply) {
  // Fail returns the code it raises, and its error information arrives on this thread with the
  // reply.
  EXPECT_EQ(calc_->Fail(tqv::com::Bstr(u"remote failure").Get()), MakeHr(0x80040001u));
  tqv::com::ErrorDetails d;
  ASSERT_TRUE(tqv::com::TakeErrorDetails(&d));
  EXPECT_EQ(d.source, u"ComTest.TestCalc.1");
  EXPECT_EQ(d.description, u"remote failure");
  EXPECT_EQ(d.iid, IID_ITestCalc);
  // q and exact start non-zero so that the cleared out values show.
  double q = 1;
  VARIANT_BOOL exact = VARIANT_TRUE;
  EXPECT_EQ(calc_->Divide(1, 0, &q, &exact), DISP_E_OVERFLOW);
  EXPECT_EQ(exact, 0) << "out values are cleared on failure";
  LONG sum = 0;
  // A successful call after the failure leaves no error information behind.
  EXPECT_EQ(calc_->Add(1, 1, &sum), S_OK);
  EXPECT_FALSE(tqv::com::TakeErrorDetails(nullptr)) << "a success clears it";
}

TEST_F(RemoteTest, ArraysAndVariants) {
  tqv::com::Variant list;
  // The list comes back as a SAFEARRAY of BSTR and goes back in to CountCells: "x,y,z" gives 3
  // cells.
  ASSERT_EQ(calc_->Split(tqv::com::Bstr(u"x,y,z").Get(), &list), S_OK);
  ASSERT_EQ(list.vt, VT_ARRAY | VT_BSTR);
  LONG count = 0;
  ASSERT_EQ(calc_->CountCells(list.parray, &count), S_OK);
  EXPECT_EQ(count, 3);
  // Two dimensions keep their bounds.
  SAFEARRAYBOUND b[2] = {{2, 1}, {3, 0}};
  // Each SAFEARRAYBOUND is element count then lower bound, so 2 by 3 gives the 6 cells CountCells
  // reports.
  SAFEARRAY* grid = SafeArrayCreate(VT_BSTR, 2, b);
  EXPECT_EQ(calc_->CountCells(grid, &count), S_OK);
  EXPECT_EQ(count, 6);
  SafeArrayDestroy(grid);
  SHORT echoed = 0;
  // An enum value goes in and comes back as a SHORT.
  EXPECT_EQ(calc_->Level(TestLevelHigh, &echoed), S_OK);
  EXPECT_EQ(echoed, 5);
  // A VARIANT holding an array of variants, in by pointer and back.
  SAFEARRAY* mixed = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  // The array holds a long and a string, so both kinds of VARIANT cross inside it.
  tqv::com::Variant first = tqv::com::Variant::I4(1), second = tqv::com::Variant::Str(u"two");
  LONG idx = 0;
  SafeArrayPutElement(mixed, &idx, &first);
  idx = 1;
  SafeArrayPutElement(mixed, &idx, &second);
  tqv::com::Variant in = tqv::com::Variant::Array(mixed, VT_VARIANT), out;
  ASSERT_EQ(calc_->Echo(&in, &out), S_OK);
  ASSERT_EQ(out.vt, VT_ARRAY | VT_VARIANT);
  tqv::com::Variant back;
  // After the two puts idx is still 1, so the element read back is the second, "two".
  ASSERT_EQ(SafeArrayGetElement(out.parray, &idx, &back), S_OK);
  EXPECT_EQ(back.ToWide(), u"two");
}

TEST_F(RemoteTest, InterfacesCrossAsReferences) {
  // Out: a new object comes back as a proxy.
  ComPtr<ITestCalc> child;
  // Child makes a new object on the callee's side; it arrives here as a proxy that can be called.
  ASSERT_EQ(calc_->Child(child.Put()), S_OK);
  tqv::com::Bstr name;
  ASSERT_EQ(child->get_Name(name.Put()), S_OK);
  EXPECT_EQ(name.View(), u"child");
  // In: an object of the caller is called back by the callee.
  ComPtr<ITestBlob> blob;
  ASSERT_EQ(calc_.As(IID_ITestBlob, blob), S_OK) << "QueryInterface reaches the remote object";
  LONG sum = 0;
  // The child proxy goes back across as an argument, and the callee calls it through the channel.
  ASSERT_EQ(blob->Peer(child.Get(), &sum), S_OK);
  EXPECT_EQ(sum, 42);
  // Both references are dropped in the test body; TearDown then checks that the channel has no
  // live objects left.
  child.Reset();
  blob.Reset();
}

TEST_F(RemoteTest, GlobalMemoryAndGuidsTravelByValue) {
  ComPtr<ITestBlob> blob;
  ASSERT_EQ(calc_.As(IID_ITestBlob, blob), S_OK);
  // A 5-byte moveable block holding "hello", sent with a GUID.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 5);
  std::memcpy(GlobalLock(h), "hello", 5);
  GlobalUnlock(h);
  ULONG size = 0;
  ASSERT_EQ(blob->Store(h, IID_ITestBlob, &size), S_OK);
  EXPECT_EQ(size, 5u);
  // The callee took its own copy, so the caller still owns h and frees it.
  GlobalFree(h);
  HGLOBAL back = nullptr;
  GUID tag{};
  // Fetch returns a new block that the caller now owns and frees, together with the stored GUID.
  ASSERT_EQ(blob->Fetch(&back, &tag), S_OK);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(GlobalSize(back), 5u);
  EXPECT_EQ(std::memcmp(GlobalLock(back), "hello", 5), 0);
  GlobalUnlock(back);
  GlobalFree(back);
  EXPECT_EQ(tag, IID_ITestBlob);
}

// An event sink of the client.
class Sink : public Object<tqv::com::DispatchImpl<_ITestCalcEvents>> {
 public:
  // Records the event's arguments and counts each call, so the test sees whether and how often an
  // event arrived.
  HRESULT Fired(LONG value, BSTR text) override {
    last = value;
    lastText = std::u16string(tqv::com::BstrView(text));
    ++count;
    return S_OK;
  }
  LONG last = 0;
  int count = 0;
  std::u16string lastText;
};

TEST_F(RemoteTest, EventsReachAnAdvisedSinkThroughConnectionPoints) {
  ComPtr<IConnectionPointContainer> cpc;
  ASSERT_EQ(calc_.As(IID_IConnectionPointContainer, cpc), S_OK);
  ComPtr<IConnectionPoint> cp;
  ASSERT_EQ(cpc->FindConnectionPoint(DIID__ITestCalcEvents, cp.Put()), S_OK);
  IID iid{};
  EXPECT_EQ(cp->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, DIID__ITestCalcEvents);
  // An IID with no connection point gives CONNECT_E_NOCONNECTION; the events point is then looked
  // up again so that cp holds it whatever the failed call left there.
  EXPECT_EQ(cpc->FindConnectionPoint(IID_ITestBlob, cp.Put()), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(cpc->FindConnectionPoint(DIID__ITestCalcEvents, cp.Put()), S_OK);

  Sink* sink = nullptr;
  ComPtr<IUnknown> sinkUnk;
  ASSERT_EQ(Object<tqv::com::DispatchImpl<_ITestCalcEvents>>::Create<Sink>(nullptr, IID_IUnknown, sinkUnk.PutVoid()),
            S_OK);
  // sinkUnk owns the reference; sink is a plain pointer to the same object, used only to read its
  // fields.
  sink = static_cast<Sink*>(static_cast<tqv::com::DispatchImpl<_ITestCalcEvents>*>(sinkUnk.Get()));
  DWORD cookie = 0;
  // Advise hands the sink to the remote object; a non-zero cookie names the connection.
  ASSERT_EQ(cp->Advise(sinkUnk.Get(), &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  // Fire sends the current name with its value, so the sink should see 12 and "eventful".
  ASSERT_EQ(calc_->put_Name(tqv::com::Bstr(u"eventful").Get()), S_OK);
  ASSERT_EQ(calc_->Fire(12), S_OK);
  EXPECT_EQ(sink->count, 1);
  EXPECT_EQ(sink->last, 12);
  EXPECT_EQ(sink->lastText, u"eventful");
  ComPtr<IEnumConnections> en;
  ASSERT_EQ(cp->EnumConnections(en.Put()), S_OK);
  // One sink is connected, so the first Skip(1) succeeds and the second runs past the end.
  EXPECT_EQ(en->Skip(1), S_OK);
  EXPECT_EQ(en->Skip(1), S_FALSE);
  // Unadvise removes the connection, so the same cookie fails the second time.
  EXPECT_EQ(cp->Unadvise(cookie), S_OK);
  EXPECT_EQ(cp->Unadvise(cookie), CONNECT_E_NOCONNECTION);
  // With no sink connected Fire still succeeds, and the count stays at 1.
  ASSERT_EQ(calc_->Fire(13), S_OK);
  EXPECT_EQ(sink->count, 1);
}

// A data object handing out and taking global memory.
// A data object of class T in this process and its proxy through channel.
template <class T, class Channel>
void WrapNewData(Channel& channel, ComPtr<IDataObject>& local, ComPtr<IDataObject>& remote) {
  // Uses ASSERT, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test on failure.
  ASSERT_EQ(T::template Create<T>(nullptr, IID_IDataObject, local.PutVoid()), S_OK);
  ASSERT_EQ(channel->Wrap(local.Get(), IID_IDataObject, remote.PutVoid()), S_OK);
}

// Stores bytes through SetData and hands them out again through GetData; the other IDataObject
// methods answer E_NOTIMPL or OLE_E_ADVISENOTSUPPORTED.
class Data : public Object<IDataObject> {
 public:
  HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (!f || !m) return E_POINTER;
    // Only clipboard format 1 in global memory is served; anything else gives DV_E_FORMATETC.
    if (f->cfFormat != 1 || !(f->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
    m->tymed = TYMED_HGLOBAL;
    // A fresh block of stored.size() bytes; with pUnkForRelease null, the receiver frees it
    // through ReleaseStgMedium.
    m->hGlobal = GlobalAlloc(GMEM_MOVEABLE, stored.size());
    if (!stored.empty()) std::memcpy(GlobalLock(m->hGlobal), stored.data(), stored.size());
    GlobalUnlock(m->hGlobal);
    m->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT SetData(FORMATETC* f, STGMEDIUM* m, BOOL release) override {
    if (!f || !m || m->tymed != TYMED_HGLOBAL) return DV_E_TYMED;
    // Copies the whole block, GlobalSize bytes; the block is locked once for each end pointer, so
    // it is unlocked twice.
    stored.assign(static_cast<char*>(GlobalLock(m->hGlobal)), static_cast<char*>(GlobalLock(m->hGlobal)) + GlobalSize(m->hGlobal));
    GlobalUnlock(m->hGlobal);
    GlobalUnlock(m->hGlobal);
    // With release set, the callee frees the medium it was handed.
    if (release) ReleaseStgMedium(m);
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
  std::string stored;
};

TEST(RemoteDataTest, DataObjectMovesGlobalMemory) {
  auto channel = LoopbackChannel::Create();
  ComPtr<IDataObject> local, remote;
  ASSERT_NO_FATAL_FAILURE(WrapNewData<Data>(channel, local, remote));

  FORMATETC fmt;
  fmt.cfFormat = 1;
  fmt.tymed = TYMED_HGLOBAL;
  STGMEDIUM in;
  in.tymed = TYMED_HGLOBAL;
  in.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memcpy(GlobalLock(in.hGlobal), "abc", 3);
  GlobalUnlock(in.hGlobal);
  // Sent through the proxy with release TRUE, so the callee takes the medium over.
  ASSERT_EQ(remote->SetData(&fmt, &in, TRUE), S_OK);
  EXPECT_EQ(in.hGlobal, nullptr) << "released: the callee took the medium over";
  // local is the Data object itself, so its stored bytes can be read directly.
  EXPECT_EQ(static_cast<Data*>(local.Get())->stored, "abc");

  STGMEDIUM out;
  ASSERT_EQ(remote->GetData(&fmt, &out), S_OK);
  EXPECT_EQ(out.tymed, TYMED_HGLOBAL);
  EXPECT_EQ(GlobalSize(out.hGlobal), 3u);
  // out holds a 3-byte block that the caller must free.
  ReleaseStgMedium(&out);
  // Format 2 isn't served; that failure and the advise refusal both cross back unchanged.
  fmt.cfFormat = 2;
  EXPECT_EQ(remote->GetData(&fmt, &out), DV_E_FORMATETC);
  EXPECT_EQ(remote->DAdvise(&fmt, 0, nullptr, nullptr), OLE_E_ADVISENOTSUPPORTED);
  remote.Reset();
  // Releasing the only proxy leaves the channel with no live objects.
  EXPECT_EQ(channel->LiveObjects(), 0u);
}

// A data object handing out a storage tree ("Element/Info", and a stream
// "Big" of bigSize bytes when that is set).
class TreeData : public Data {
 public:
  // Size of the extra "Big" stream; static and shared by every TreeData, so the test that sets it
  // puts it back to 0.
  static inline std::size_t bigSize = 0;
  static std::string Big() {
    std::string big(bigSize, '\0');
    // Each byte depends on its index, so a shifted, cut or repeated part of the stream fails the
    // comparison.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + i / 509);
    return big;
  }
  HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (!f || !m || !(f->tymed & TYMED_ISTORAGE)) return DV_E_TYMED;
    ComPtr<ILockBytes> bytes;
    // The compound file lives in an in-memory block that is freed when its last user releases it,
    // as TRUE asks.
    HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put());
    if (FAILED(hr)) return hr;
    IStorage* root = nullptr;
    // root keeps the lock bytes alive after bytes is released at the end of this call; root's own
    // reference goes to the medium below.
    hr = StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root);
    if (FAILED(hr)) return hr;
    ComPtr<IStorage> sub;
    ComPtr<IStream> stream;
    // Builds "Element/Info" holding "data" and, when bigSize is set, a stream "Big" at the root.
    root->CreateStorage(u"Element", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, sub.Put());
    sub->CreateStream(u"Info", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Put());
    ULONG written = 0;
    stream->Write("data", 4, &written);
    if (bigSize > 0) {
      const std::string big = Big();
      root->CreateStream(u"Big", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Put());
      stream->Write(big.data(), static_cast<ULONG>(big.size()), &written);
    }
    m->tymed = TYMED_ISTORAGE;
    // The caller gets root's reference and, with pUnkForRelease null, releases it through
    // ReleaseStgMedium.
    m->pstg = root;
    m->pUnkForRelease = nullptr;
    return S_OK;
  }
};

// The tree TreeData hands out, read from what arrived.
void ExpectTree(IStorage* storage, std::size_t big) {
  ASSERT_NE(storage, nullptr);
  ComPtr<IStorage> sub;
  ASSERT_EQ(storage->OpenStorage(u"Element", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, sub.Put()), S_OK);
  ComPtr<IStream> stream;
  ASSERT_EQ(sub->OpenStream(u"Info", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put()), S_OK);
  char buf[8] = {};
  ULONG read = 0;
  // Reads up to 8 bytes, more than the 4 written, so a longer stream would fail the comparison.
  ASSERT_EQ(stream->Read(buf, sizeof buf, &read), S_OK);
  EXPECT_EQ(std::string(buf, read), "data");
  // Released before stream is reused, while the storage is read on.
  stream.Reset();
  sub.Reset();
  if (big > 0) {
    ASSERT_EQ(storage->OpenStream(u"Big", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put()), S_OK);
    // One byte more than expected is asked for, so any extra bytes would show in the read size and
    // fail the comparison.
    std::string bytes(big + 1, '\0');
    ASSERT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
    bytes.resize(read);
    EXPECT_TRUE(bytes == TreeData::Big());
    stream.Reset();
  }
  // What arrived is the receiver's own and can be written.
  ASSERT_EQ(storage->CreateStream(u"Added", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Put()),
            S_OK);
  // A write into the arrived storage must succeed.
  ULONG written = 0;
  EXPECT_EQ(stream->Write("more", 4, &written), S_OK);
}

// A storage crosses by value, small or as large as a module's tree (whose
// image is then read where it arrived), and arrives writable.
TEST(RemoteDataTest, StoragesTravelByValue) {
  // 0 gives only Element/Info; 3 << 20 adds a 3 MiB stream.
  for (std::size_t big : {std::size_t{0}, std::size_t{3} << 20}) {
    SCOPED_TRACE(big);
    // Read by TreeData::GetData when the call reaches the object behind the channel.
    TreeData::bigSize = big;
    auto channel = LoopbackChannel::Create();
    ComPtr<IDataObject> local, remote;
    ASSERT_NO_FATAL_FAILURE(WrapNewData<TreeData>(channel, local, remote));
    FORMATETC fmt;
    fmt.cfFormat = 1;
    fmt.tymed = TYMED_ISTORAGE;
    STGMEDIUM m;
    ASSERT_EQ(remote->GetData(&fmt, &m), S_OK);
    ASSERT_NO_FATAL_FAILURE(ExpectTree(m.pstg, big));
    ReleaseStgMedium(&m);
  }
  // Reset so later users of TreeData don't inherit the large stream.
  TreeData::bigSize = 0;
}

// A block's encoding: present byte, 32-bit size, its bytes, whatever its
// size; a message cut short anywhere in it gives no block and fails.
TEST(RemoteDataTest, GlobalMemoryEncodesAsSizeAndBytes) {
  // Sizes 0, 5 and 3 MiB; only the largest is above the 64 KiB threshold checked below.
  for (std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    auto* bytes = static_cast<BYTE*>(GlobalLock(h));
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i * 7 + i / 251);
    // Present byte 1, the size in four little-endian bytes, then the data: for size 5 that is 1,
    // 5, 0, 0, 0 and five data bytes.
    std::vector<BYTE> expected = {1, BYTE(size), BYTE(size >> 8), BYTE(size >> 16), BYTE(size >> 24)};
    expected.insert(expected.end(), bytes, bytes + size);
    GlobalUnlock(h);
    tqv::com::rpc::Message out(nullptr);
    // A byte ahead of the block shows that Write appends to what is there.
    out.Put<BYTE>(0x5A);  // what came before stays
    tqv::com::rpc::Write(out, h);
    GlobalFree(h);
    ASSERT_TRUE(out.Ok());
    // One byte for 0x5A plus the block's encoding.
    ASSERT_EQ(out.Bytes().size(), 1 + expected.size());
    EXPECT_EQ(std::memcmp(expected.data(), out.Bytes().data() + 1, expected.size()), 0);

    tqv::com::rpc::Message in(nullptr, out.Bytes());
    EXPECT_EQ(in.Get<BYTE>(), 0x5A);
    // The data starts after 0x5A, the present byte and the four size bytes: offset 6.
    const char* arrived = in.Bytes().data() + 6;
    HGLOBAL back = nullptr;
    tqv::com::rpc::Read(in, back);
    ASSERT_TRUE(in.Ok());
    // Reading consumes exactly the encoding and nothing more.
    EXPECT_TRUE(in.AtEnd());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(GlobalSize(back), size);
    EXPECT_TRUE(size == 0 || std::memcmp(GlobalLock(back), expected.data() + 5, size) == 0);
    GlobalUnlock(back);
    // A large block that ends the message keeps the bytes where they arrived.
    if (size >= (std::size_t{64} << 10)) {
      // The returned block points at the data inside the message's own bytes instead of a copy.
      EXPECT_EQ(GlobalLock(back), arrived);
    }
    GlobalFree(back);

    // A cut after 3 bytes breaks the size field, one short of the end breaks the data; for size 0,
    // expected has 5 bytes and the cut at 4 drops the last size byte.
    for (std::size_t cut : {std::size_t{3}, expected.size() - 1}) {
      if (cut >= expected.size()) continue;
      tqv::com::rpc::Message shortened(nullptr, std::string(expected.begin(), expected.begin() + cut));
      // Starts non-null so the test sees Read clear it on failure.
      HGLOBAL none = reinterpret_cast<HGLOBAL>(0x1);
      tqv::com::rpc::Read(shortened, none);
      EXPECT_FALSE(shortened.Ok()) << cut;
      EXPECT_EQ(none, nullptr) << cut;
    }
  }
  // No block: the present byte alone.
  tqv::com::rpc::Message none(nullptr);
  // A null handle writes a single 0 byte and reads back as null, with the message still good.
  tqv::com::rpc::Write(none, HGLOBAL{nullptr});
  EXPECT_EQ(none.Bytes(), std::string(1, '\0'));
  tqv::com::rpc::Message back(nullptr, none.Bytes());
  HGLOBAL h = reinterpret_cast<HGLOBAL>(0x1);
  tqv::com::rpc::Read(back, h);
  EXPECT_TRUE(back.Ok());
  EXPECT_EQ(h, nullptr);
}

// A message read from the middle of the bytes a transport received (what
// comes before is the transport's); a block before other values is copied
// and the values after it still read.
TEST(RemoteDataTest, MessageReadsFromWhereTheTransportsBytesEnd) {
  // A 2 MiB block of 0x33 followed by a LONG, so the block doesn't end the message.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::size_t{2} << 20);
  std::memset(GlobalLock(h), 0x33, GlobalSize(h));
  GlobalUnlock(h);
  tqv::com::rpc::Message out(nullptr);
  tqv::com::rpc::Write(out, h);
  out.Put<LONG>(77);
  GlobalFree(h);
  const std::string transport = "transport header";
  // The third argument starts reading right after the transport's header.
  tqv::com::rpc::Message in(nullptr, transport + out.Bytes(), transport.size());
  HGLOBAL back = nullptr;
  tqv::com::rpc::Read(in, back);
  // The LONG after the block still reads, and nothing is left over.
  EXPECT_EQ(in.Get<LONG>(), 77);
  EXPECT_TRUE(in.Ok());
  EXPECT_TRUE(in.AtEnd());
  ASSERT_EQ(GlobalSize(back), std::size_t{2} << 20);
  auto* p = static_cast<const BYTE*>(GlobalLock(back));
  // With a value after it the block is copied: its data isn't where it arrived, 5 bytes (present
  // byte and size) past the header.
  EXPECT_NE(static_cast<const void*>(p), static_cast<const void*>(in.Bytes().data() + transport.size() + 5));
  EXPECT_EQ(p[0], 0x33);
  EXPECT_EQ(p[(std::size_t{2} << 20) - 1], 0x33);
  GlobalUnlock(back);
  GlobalFree(back);
}

TEST(RemoteDataTest, WithoutAStorageFunctionAStorageCannotCross) {
  // Only the third hook is set, to a function that fails with E_NOTIMPL; writing a stream must
  // then leave the message failed with that code.
  tqv::com::rpc::SetValueHooks({nullptr, nullptr, [](IStream*, std::vector<BYTE>*) -> HRESULT { return E_NOTIMPL; },
                                nullptr});
  tqv::com::rpc::Message m(nullptr);
  // The hook ignores its stream argument, so any non-null pointer serves.
  IStream* fake = reinterpret_cast<IStream*>(0x10);
  tqv::com::rpc::Write(m, fake);
  EXPECT_FALSE(m.Ok());
  EXPECT_EQ(m.Failure(), E_NOTIMPL);
  // Empty hooks are put back for later tests; only EXPECTs come before, so this line always runs.
  tqv::com::rpc::SetValueHooks({});
}

}  // namespace

namespace {

// An object that says which of its interfaces report error information.
class Reporting : public Object<IDataObject, ISupportErrorInfo> {
 public:
  // Reports error information for IDataObject only.
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == IID_IDataObject ? S_OK : S_FALSE; }
  HRESULT GetData(FORMATETC*, STGMEDIUM*) override {
    // Fails with E_FAIL and stores the source, text and IDataObject's IID as error information.
    return tqv::com::RaiseErrorAnsi(E_FAIL, "Reporting", "No data today.", IID_IDataObject);
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

}  // namespace

// A caller in another process asks, as callers do after a failure, whether
// the interface reports error information, and then takes it.
TEST(RemoteErrorInfoTest, SupportErrorInfoCrossesToo) {
  auto channel = LoopbackChannel::Create();
  ComPtr<IDataObject> local, remote;
  ASSERT_NO_FATAL_FAILURE(WrapNewData<Reporting>(channel, local, remote));
  // Format 1 in global memory, aspect 1 and lindex -1.
  FORMATETC fmt{1, nullptr, 1, -1, TYMED_HGLOBAL};
  STGMEDIUM out;
  // The reply carries the failure code and the error information.
  EXPECT_EQ(remote->GetData(&fmt, &out), E_FAIL);
  ComPtr<IErrorInfo> info;
  // Taken straight after the failing call, before the QueryInterface that follows it.
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  ComPtr<ISupportErrorInfo> support;
  // The query goes through the proxy to the remote object, and its answers come back: S_OK for
  // IDataObject, S_FALSE for IDispatch.
  ASSERT_EQ(remote.As(IID_ISupportErrorInfo, support), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDataObject), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  tqv::com::Bstr description;
  ASSERT_EQ(info->GetDescription(description.Put()), S_OK);
  EXPECT_EQ(description.View(), u"No data today.");
  // Both proxies go before the channel is checked for live objects.
  support.Reset();
  remote.Reset();
  EXPECT_EQ(channel->LiveObjects(), 0u);
}
