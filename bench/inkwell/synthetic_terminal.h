#pragma once
// A synthetic terminal for the print server's benchmarks: a parameter
// storage tree in memory as the parameter module hands it out, with
// bays of elements of 25 parameters each; every other element carries one
// value per setting group, every fifth parameter has an enumeration, every
// twentieth is a label. Also the page layout file the set-up installs.
#include <filesystem>
#include <string>

#include "inkwell/PersistedString.h"
#include "platform/com/com_ptr.h"
#include "platform/storage/storage_interfaces.h"
#include "platform/text/codepage.h"
#include "platform/testing/memory_storage.h"

namespace inkbench {

using tqv::com::ComPtr;

inline void Put(IStorage* s, const std::string& name, const std::string& text) {
  ComPtr<IStream> stream;
  s->CreateStream(tqv::text::AnsiToWide(name).c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                  stream.Put());
  if (stream) inkwell::WritePersistedString(stream.Get(), tqv::text::AnsiToWide(text));
}

inline ComPtr<IStorage> Sub(IStorage* parent, const std::string& id) {
  ComPtr<IStorage> sub;
  parent->CreateStorage(tqv::text::AnsiToWide(id).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                        sub.Put());
  return sub;
}

// parameters: a multiple of 100 (bays of four elements of 25).
inline ComPtr<IStorage> MakeSyntheticTerminal(int parameters) {
  ComPtr<IStorage> root = tqv::testing::MemoryStorage();
  const int bays = parameters / 100;
  std::string bayList;
  int number = 0;
  for (int b = 0; b < bays; ++b) {
    const std::string bayId = std::to_string(1000 + b);
    bayList += bayId + "\n";
    auto bay = Sub(root.Get(), bayId);
    std::string elements;
    for (int e = 0; e < 4; ++e) {
      const std::string elementId = bayId + std::to_string(e);
      elements += elementId + "\n";
      auto element = Sub(bay.Get(), elementId);
      const bool perGroup = e % 2 == 1;
      std::string params;
      for (int p = 0; p < 25; ++p, ++number) {
        const std::string id = elementId + "-" + std::to_string(p);
        params += id + "\n";
        const bool label = number % 20 == 0;
        const bool enumerated = number % 5 == 1;
        std::string values = perGroup ? "1\t2\t3\t4\t" : "1\t";
        Put(element.Get(), id,
            "Parameter " + std::to_string(number) + "\nA\nSetting number " + std::to_string(number) +
                " of the synthetic terminal\n0-100\n1\n" + (label ? "Lbl" : "INT") + "\nRW\n" +
                (enumerated ? "0=Off\t1=On\t2=Alarm\t3=Trip\t" : "") + "\n" + values + "\n" + values + "\n0\n");
      }
      Put(element.Get(), "Info", "Element " + elementId + "\nPAR_LEVEL\n" + (perGroup ? "A" : "") + "\n0\n\n");
      Put(element.Get(), "Contains", params);
    }
    Put(bay.Get(), "Info", "Bay " + bayId + "\nSUB_LEVEL\n\n0\n\n");
    Put(bay.Get(), "Contains", elements);
  }
  Put(root.Get(), "Info", "Synthetic terminal\nTERM_LEVEL\n\n0\n\n");
  Put(root.Get(), "Contains", bayList);
  Put(root.Get(), "PrintInfo", "ACME\tD-1\tSynthetic terminal\tStation\tPB\tAB\tRD\tA\tCustomer\tCR\tDoc\ten\t");
  return root;
}

// build/share/Print of the build this benchmark belongs to.
inline std::filesystem::path PrintShareDir() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "share" / "Print";
}

}  // namespace inkbench
