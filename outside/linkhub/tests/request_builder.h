#pragma once
// Request storages as the callers of the communication manager build them,
// and the reading of answers, for the tests.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "outside/linkhub/storage_text.h"
#include "platform/com/com_ptr.h"

namespace tqv::linkhub::testing {

using Items = std::vector<std::pair<std::u16string, std::u16string>>;

inline com::ComPtr<IStorage> MakeRequest(const Items& items) {
  com::ComPtr<IStorage> storage;
  if (FAILED(NewMemoryStorage(storage.Put()))) return {};
  if (FAILED(WriteItems(storage.Get(), items))) return {};
  return storage;
}

// Every item of an answer storage by name ("Contains" order kept in names).
inline std::map<std::u16string, std::u16string> ReadAnswer(IStorage* answer,
                                                           std::vector<std::u16string>* names = nullptr) {
  std::map<std::u16string, std::u16string> out;
  std::vector<std::u16string> listed;
  if (FAILED(ReadContains(answer, &listed))) return out;
  for (const auto& n : listed) {
    std::u16string text;
    ReadTextStream(answer, n, &text);
    out[n] = text;
  }
  if (names) *names = listed;
  return out;
}

// The handshake items of a read of group i (0-based) and of a write.
inline Items ReadHandshake(int group) {
  std::u16string code = group == 1 ? u"G002" : group == 2 ? u"G003" : group == 3 ? u"G004" : u"G001";
  return {{u"Update", code + u"\n5\n\n"}, {u"Check", u"G010\n5\n\n"}};
}
inline Items WriteHandshake(int group) {
  std::u16string g(1, static_cast<char16_t>(u'0' + group));
  std::u16string values = g + u"\t" + g + u"\t" + g + u"\t" + g + u"\t";
  return {{u"Update", u"L001\n5\n" + values + u"\n"}, {u"Check", u"L002\n5\n" + values + u"\n"}};
}

}  // namespace tqv::linkhub::testing
