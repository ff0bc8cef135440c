// The SCADA stand-ins' objects in-process: what they answer by default and
// from the control file, and the transcript lines they write.
#include <gtest/gtest.h>

#include "common/InstanceId.h"
#include "outside/trimora/trimora_standins.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/fs/files.h"
#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"

namespace {

using tqv::com::Bstr;
using tqv::com::ComPtr;
using namespace tqv::trimora;

class TrimoraTest : public tqv::testing::MachineTest {
 protected:
  // Creates the trimora folder when needed and replaces the control file, so each case sees only
  // its own keys; an empty text clears every scripted answer.
  void Control(const std::string& text) {
    tqv::fs::MakeFolders(TrimoraFolder());
    ASSERT_TRUE(tqv::fs::WriteFileAtomic(ControlFile(), text));
  }
  // The whole transcript, or empty text when no call has written one.
  std::string Transcript() {
    std::string data;
    tqv::fs::ReadFileBytes(TranscriptFile(), data);
    return data;
  }
};

TEST_F(TrimoraTest, RunAnswersByTheInstanceKeyOrTheControlFile) {
  HKEY key = nullptr;
  // Registers instance T1 by creating its key; T2 stays absent so the defaults 0 and 1 can both be
  // seen.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kQmtInstancesKey) + "\\T1").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // The object is created in-process through its factory, with no local server.
  auto factory = ComPtr<IClassFactory>::Adopt(NewUpdateInstanceFactory());
  ComPtr<IUpdateQMTInstance> update;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUpdateQMTInstance, update.PutVoid()), S_OK);
  struct Case {
    const char* control;
    const char16_t* id;
    HRESULT hr;
    LONG result;
  };
  // -2147467259 is E_FAIL as a signed decimal; when the HRESULT key is set, result is never
  // written and keeps -99.
  const Case cases[] = {
      {"", u"T1", S_OK, 0},           // registered
      {"", u"T2", S_OK, 1},           // not registered
      {"", u"", S_OK, 1},             // no id
      {"Run=7\n", u"T1", S_OK, 7},    // scripted
      {"RunHresult=-2147467259\n", u"T1", E_FAIL, -99},
  };
  for (const Case& c : cases) {
    Control(c.control);
    // Run takes the id by pointer, so a detached BSTR is passed and freed here after the call.
    BSTR id = Bstr(c.id).Detach();
    LONG result = -99;
    EXPECT_EQ(update->Run(&id, &result), c.hr) << c.control;
    SysFreeString(id);
    EXPECT_EQ(result, c.result) << c.control;
  }
  // Lines accumulate across cases because each call appends; the failing call records the HRESULT
  // in place of a result.
  EXPECT_EQ(Transcript(),
            "UpdateQMTInstance.Run\tT1\t0\nUpdateQMTInstance.Run\tT2\t1\nUpdateQMTInstance.Run\t\t1\n"
            "UpdateQMTInstance.Run\tT1\t7\nUpdateQMTInstance.Run\tT1\tfailed -2147467259\n");
}

TEST_F(TrimoraTest, ReleaseBlockAnswersCodeAndFailedFromTheControlFile) {
  auto factory = ComPtr<IClassFactory>::Adopt(NewReleaseFactory());
  ComPtr<ITrimoraRelease> release;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITrimoraRelease, release.PutVoid()), S_OK);
  struct Case {
    const char* control;
    HRESULT hr;
    LONG code, failed;
  };
  // -2147024809 is E_INVALIDARG as a signed decimal; Code and Failed default to 0 when absent.
  const Case cases[] = {
      {"", S_OK, 0, 0},
      {"Code=-3\nFailed=1\n", S_OK, -3, 1},
      {"ReleaseHresult=-2147024809\n", E_INVALIDARG, -99, -99},
  };
  for (const Case& c : cases) {
    Control(c.control);
    // 12 and 34 appear only in the transcript; code and failed start at -99 to show whether the
    // call wrote them.
    LONG first = 12, second = 34, code = -99, failed = -99;
    EXPECT_EQ(release->ReleaseBlock(&first, &second, &code, &failed), c.hr) << c.control;
    EXPECT_EQ(code, c.code) << c.control;
    EXPECT_EQ(failed, c.failed) << c.control;
  }
  EXPECT_EQ(Transcript(),
            "TrimoraRelease.ReleaseBlock\t12\t34\t0\t0\nTrimoraRelease.ReleaseBlock\t12\t34\t-3\t1\n"
            "TrimoraRelease.ReleaseBlock\t12\t34\tfailed -2147024809\n");
}

}  // namespace
