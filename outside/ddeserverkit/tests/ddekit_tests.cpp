// The toolkit's CF_TEXT forms of point values, both ways.
#include <gtest/gtest.h>

#include "outside/ddeserverkit/ddekit.h"

namespace ddekit {
namespace {

class NoServer : public ProtServer {
 public:
  std::string ProtGetDriverName() override { return "TEST"; }
  BOOL ProtInit() override { return 1; }
  DWORD ProtGetValidDataTimeout() override { return 1000; }
  void ProtClose() override {}
  void ProtTimer(DWORD) override {}
  LRESULT ProtWndProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }
  HLOGDEV ProtAllocateLogicalDevice(const char*, IDLD) override { return nullptr; }
  BOOL ProtFreeLogicalDevice(HLOGDEV) override { return 1; }
  HPROT ProtCreatePoint(HLOGDEV, HDB, const char*, int*) override { return nullptr; }
  BOOL ProtActivatePoint(HLOGDEV, HPROT) override { return 1; }
  BOOL ProtNewValueForDevice(HLOGDEV, HPROT, PTVALUE) override { return 1; }
  BOOL ProtDeactivatePoint(HLOGDEV, HPROT) override { return 1; }
  BOOL ProtDeletePoint(HLOGDEV, HPROT) override { return 1; }
  BOOL ProtExecute(HLOGDEV, const char*) override { return 0; }
};

TEST(DdeKitValues, TextFormsRoundTripByPointType) {
  NoServer server;
  Kit kit(server);
  struct Case {
    int type;
    const char* text;
    const char* back;
  } cases[] = {
      {PT_DISCRETE, "1", "1"},  {PT_DISCRETE, "0", "0"},        {PT_DISCRETE, "7", "1"},
      {PT_INTEGER, "-42", "-42"}, {PT_INTEGER, "2147483647", "2147483647"},
      {PT_REAL, "1.5", "1.5"},  {PT_REAL, "-0.125", "-0.125"},  {PT_REAL, "123456.7", "123456.7"},
      {PT_MESSAGE, "Line A", "Line A"}, {PT_MESSAGE, "", ""},
  };
  for (const Case& c : cases) {
    PTVALUE v = kit.ParseValue(c.type, c.text);
    std::string text = Kit::FormatValue(c.type, v);
    if (c.type == PT_MESSAGE) { EXPECT_EQ(kit.TakeMessageValue(v), c.back); }
    EXPECT_EQ(text, c.back) << c.type << " " << c.text;
  }
}

}  // namespace
}  // namespace ddekit
