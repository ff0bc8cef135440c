// Storage trees: the block form (GetHGlobal / SetHGlobal) and a round trip
// through a compound file, on a tree of 5,000 streams of 200 bytes in three
// levels (10 storages x 10 storages x 50 streams). Rates are in MB/s of block
// bytes, and each is given as a fraction of a plain memcpy of the same size
// measured in the same run ("x_memcpy"). StorageByValue1MB is the part of a
// call between processes that carries a storage of one 1 MB stream by value:
// the storage made into bytes and a storage made again from them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "common/AxSimpleStorage.h"
#include "platform/storage/storage_interfaces.h"
#include "platform/storage/value_form.h"
#include "platform/text/codepage.h"

namespace {

constexpr DWORD kMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

CAxSimpleStorage* BuildTree() {
  CAxSimpleStorage* root = nullptr;
  CreateAxSimpleStorage(&root);
  std::string payload(200, 'p');
  for (int a = 0; a < 10; ++a) {
    IStorage* l1 = nullptr;
    std::u16string n1 = u"Level1_" + std::u16string(1, char16_t(u'A' + a));
    root->CreateStorage(n1.c_str(), kMode, 0, 0, &l1);
    for (int b = 0; b < 10; ++b) {
      IStorage* l2 = nullptr;
      std::u16string n2 = u"Level2_" + std::u16string(1, char16_t(u'A' + b));
      l1->CreateStorage(n2.c_str(), kMode, 0, 0, &l2);
      for (int c = 0; c < 50; ++c) {
        IStream* s = nullptr;
        std::u16string n3 = u"Param" + std::u16string(1, char16_t(u'A' + c / 26)) + std::u16string(1, char16_t(u'a' + c % 26));
        l2->CreateStream(n3.c_str(), kMode, 0, 0, &s);
        payload[0] = static_cast<char>(a + b + c);
        s->Write(payload.data(), static_cast<ULONG>(payload.size()), nullptr);
        s->Release();
      }
      l2->Release();
    }
    l1->Release();
  }
  return root;
}

CAxSimpleStorage* Tree() {
  static CAxSimpleStorage* tree = BuildTree();
  return tree;
}

// Bytes per second of memcpy on a block of the given size.
double MemcpyRate(std::size_t size) {
  static double rate = 0;
  if (rate > 0) return rate;
  std::vector<char> from(size, 'x'), to(size);
  auto start = std::chrono::steady_clock::now();
  int rounds = 0;
  double seconds = 0;
  do {
    std::memcpy(to.data(), from.data(), size);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    ++rounds;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (seconds < 0.3);
  rate = double(size) * rounds / seconds;
  return rate;
}

void Report(benchmark::State& state, std::size_t bytes, std::chrono::steady_clock::duration spent) {
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  double seconds = std::chrono::duration<double>(spent).count();
  double rate = double(bytes) * state.iterations() / seconds;
  state.counters["MB_per_s"] = rate / 1e6;
  state.counters["x_memcpy"] = rate / MemcpyRate(bytes);
}

void BM_Memcpy(benchmark::State& state) {
  const std::size_t size = Tree()->GetSize();
  std::vector<char> from(size, 'x'), to(size);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), size);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  Report(state, size, std::chrono::steady_clock::now() - start);
}

void BM_GetHGlobal(benchmark::State& state) {
  CAxSimpleStorage* tree = Tree();
  const std::size_t size = tree->GetSize();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    HGLOBAL h = tree->GetHGlobal();
    benchmark::DoNotOptimize(h);
    GlobalFree(h);
  }
  Report(state, size, std::chrono::steady_clock::now() - start);
}

void BM_SetHGlobal(benchmark::State& state) {
  HGLOBAL block = Tree()->GetHGlobal();
  const std::size_t size = GlobalSize(block);
  CAxSimpleStorage* target = nullptr;
  CreateAxSimpleStorage(&target);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (target->SetHGlobal(block) != S_OK) state.SkipWithError("SetHGlobal failed");
  }
  Report(state, size, std::chrono::steady_clock::now() - start);
  target->Release();
  GlobalFree(block);
}

// Copies a reopened compound file back into an in-memory tree, checks it
// holds all the bytes, and releases both.
void ReadBack(benchmark::State& state, IStorage* reopened, std::size_t size) {
  CAxSimpleStorage* back = nullptr;
  CreateAxSimpleStorage(&back);
  reopened->CopyTo(0, nullptr, nullptr, back);
  if (back->GetSize() != size) state.SkipWithError("round trip lost data");
  back->Release();
  reopened->Release();
}

// In-memory tree -> compound file on global memory -> in-memory tree.
void BM_CompoundFileOnHGlobalRoundTrip(benchmark::State& state) {
  CAxSimpleStorage* tree = Tree();
  const std::size_t size = tree->GetSize();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ILockBytes* bytes = nullptr;
    CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes);
    IStorage* docfile = nullptr;
    StgCreateDocfileOnILockBytes(bytes, kMode, 0, &docfile);
    tree->CopyTo(0, nullptr, nullptr, docfile);
    docfile->Commit(STGC_DEFAULT);
    docfile->Release();
    IStorage* reopened = nullptr;
    StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &reopened);
    ReadBack(state, reopened, size);
    bytes->Release();
  }
  Report(state, size, std::chrono::steady_clock::now() - start);
}

// The same through a compound file on disk.
void BM_CompoundFileOnDiskRoundTrip(benchmark::State& state) {
  CAxSimpleStorage* tree = Tree();
  const std::size_t size = tree->GetSize();
  tqv::bench::BenchMachine machine;
  const std::u16string file = tqv::text::AnsiToWide((machine.work() / "tree.stg").string());
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    IStorage* docfile = nullptr;
    if (StgCreateDocfile(file.c_str(), kMode, 0, &docfile) != S_OK) {
      state.SkipWithError("cannot create the compound file");
      break;
    }
    tree->CopyTo(0, nullptr, nullptr, docfile);
    docfile->Release();
    IStorage* reopened = nullptr;
    StgOpenStorage(file.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &reopened);
    ReadBack(state, reopened, size);
  }
  Report(state, size, std::chrono::steady_clock::now() - start);
}

void BM_StorageByValue1MB(benchmark::State& state) {
  ILockBytes* lockBytes = nullptr;
  CreateILockBytesOnHGlobal(nullptr, TRUE, &lockBytes);
  IStorage* source = nullptr;
  StgCreateDocfileOnILockBytes(lockBytes, kMode, 0, &source);
  IStream* stream = nullptr;
  source->CreateStream(u"Data", kMode, 0, 0, &stream);
  const std::vector<char> payload(std::size_t(1) << 20, 'x');
  stream->Write(payload.data(), static_cast<ULONG>(payload.size()), nullptr);
  stream->Release();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::vector<BYTE> bytes;
    IStorage* copy = nullptr;
    if (tqv::storage::StorageToBytes(source, &bytes) != S_OK ||
        tqv::storage::BytesToStorage(bytes.data(), bytes.size(), &copy) != S_OK) {
      state.SkipWithError("the storage did not cross");
      break;
    }
    copy->Release();
  }
  Report(state, payload.size(), std::chrono::steady_clock::now() - start);
  source->Release();
  lockBytes->Release();
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_GetHGlobal);
BENCHMARK(BM_SetHGlobal);
BENCHMARK(BM_CompoundFileOnHGlobalRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompoundFileOnDiskRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorageByValue1MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
