// The toolkit's CF_TEXT forms of point values, both ways.
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "outside/ddeserverkit/ddekit.h"
#include "outside/ddeserverkit/kit_log.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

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
      {PT_DISCRETE, "1", "1"},  {PT_DISCRETE, "0", "0"},        {PT_DISCRETE, " 1 ", "1"},
      {PT_INTEGER, "-42", "-42"}, {PT_INTEGER, "2147483647", "2147483647"}, {PT_INTEGER, "+7", "7"},
      {PT_INTEGER, "-2147483648", "-2147483648"}, {PT_INTEGER, " 12\t", "12"},
      {PT_REAL, "1.5", "1.5"},  {PT_REAL, "-0.125", "-0.125"},  {PT_REAL, "123456.7", "123456.7"},
      {PT_REAL, "0.1", "0.1"},  {PT_REAL, "1e-5", "1e-05"},      {PT_REAL, "0.100", "0.1"},
      // Digits single precision holds beyond 7 are kept; what 7 hold is
      // written as before.
      {PT_REAL, "12345678", "12345678"}, {PT_REAL, "1234.5677", "1234.5677"},
      {PT_REAL, "0.12345678", "0.12345678"}, {PT_REAL, "3.4028235e38", "3.4028235e+38"},
      {PT_REAL, "10000000", "1e+07"},     {PT_REAL, "98765.432", "98765.43"},
      {PT_MESSAGE, "Line A", "Line A"}, {PT_MESSAGE, "", ""},
  };
  for (const Case& c : cases) {
    std::optional<PTVALUE> parsed = kit.ParseValue(c.type, c.text);
    ASSERT_TRUE(parsed) << c.type << " " << c.text;
    PTVALUE v = *parsed;
    std::string text = Kit::FormatValue(c.type, v);
    if (c.type == PT_MESSAGE) { EXPECT_EQ(kit.TakeMessageValue(v), c.back); }
    EXPECT_EQ(text, c.back) << c.type << " " << c.text;
  }
}

// A text is a value only when the whole of it is one, of the point's type
// and within its range.
TEST(DdeKitValues, TextsThatAreNotAWholeValueOfThePointsTypeAreRefused) {
  NoServer server;
  Kit kit(server);
  struct Case {
    int type;
    const char* text;
  } cases[] = {
      {PT_INTEGER, "abc"},         {PT_INTEGER, ""},           {PT_INTEGER, " "},
      {PT_INTEGER, "12abc"},       {PT_INTEGER, "1,5"},        {PT_INTEGER, "1.5"},
      {PT_INTEGER, "1e3"},         {PT_INTEGER, "2147483648"}, {PT_INTEGER, "-2147483649"},
      {PT_INTEGER, "99999999999999999999"}, {PT_INTEGER, "0x10"}, {PT_INTEGER, "--1"},
      {PT_REAL, "abc"},            {PT_REAL, ""},              {PT_REAL, "1e999"},
      {PT_REAL, "-1e999"},         {PT_REAL, "1e39"},          {PT_REAL, "nan"},
      {PT_REAL, "inf"},            {PT_REAL, "-infinity"},     {PT_REAL, "1,5"},
      {PT_REAL, "12abc"},          {PT_REAL, "1.5.2"},
      // Beyond the largest single-precision value.
      {PT_REAL, "3.5e38"},         {PT_REAL, "-3.5e38"},       {PT_REAL, "340282356779733661637539395458142568448"},
      {PT_DISCRETE, "abc"},        {PT_DISCRETE, ""},          {PT_DISCRETE, "2"},
      {PT_DISCRETE, "-1"},         {PT_DISCRETE, "1abc"},      {PT_DISCRETE, "nan"},
  };
  for (const Case& c : cases) EXPECT_FALSE(kit.ParseValue(c.type, c.text)) << c.type << " '" << c.text << "'";
  // Reals: a comma is no decimal separator, but an exponent is fine.
  ASSERT_TRUE(kit.ParseValue(PT_REAL, "1.5e2"));
  EXPECT_FLOAT_EQ(kit.ParseValue(PT_REAL, "1.5e2")->real, 150.0f);
  EXPECT_FLOAT_EQ(kit.ParseValue(PT_REAL, "12")->real, 12.0f);
}

// A real point keeps single precision: every finite number within its range
// is taken as the nearest single-precision value, the largest ones and
// those too small for it included.
TEST(DdeKitValues, ARealPointTakesEveryNumberOfItsRangeInSinglePrecision) {
  NoServer server;
  Kit kit(server);
  struct Case {
    const char* text;
    float real;
  } cases[] = {
      {"16777216", 16777216.0f},    {"16777217", 16777216.0f},     {"1.0000001", 1.0000001f},
      {"1.00000001", 1.0f},         {"0.30000001", 0.3f},          {"3.14159", 3.14159f},
      {"1e20", 1e20f},              {"99999999999999999999", 1e20f}, {"3.4e38", 3.4e38f},
      {"-3.4e38", -3.4e38f},        {"3.4028235e38", std::numeric_limits<float>::max()},
      {"3.402823567797336e38", std::numeric_limits<float>::max()},
      {"1.5e-45", 1.4e-45f},        {"1e-50", 0.0f},               {"-1e-5", -1e-5f},
  };
  for (const Case& c : cases) {
    std::optional<PTVALUE> parsed = kit.ParseValue(PT_REAL, c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->real, c.real) << c.text;
  }
}

// The log file is bounded: past its limit it becomes the older file and a
// new one is begun, so the two together stay near twice the limit.
TEST(DdeKitLog, TheLogRotatesAtItsLimit) {
  tqv::testing::FreshMachine machine;
  std::filesystem::path file = machine.root() / "log" / "server.log";
  std::filesystem::path older = KitLog::OlderFile(file);
  EXPECT_EQ(older.filename(), "server.1.log");
  {
    // A file that is there already counts against the limit.
    std::filesystem::create_directories(file.parent_path());
    tqv::testing::WriteFile(file, std::string(9000, 'x'));
  }
  KitLog log(file.string());
  log.SetLimit(10000);
  const std::string line(98, 'a');  // 100 bytes with CR LF
  for (int i = 0; i < 1000; ++i) log.WriteLine(line);
  ASSERT_TRUE(std::filesystem::exists(older));
  EXPECT_LE(std::filesystem::file_size(file), 10000u);
  EXPECT_LE(std::filesystem::file_size(older), 10000u);
  EXPECT_GE(std::filesystem::file_size(older), 9900u);
  // The newest lines are in the file, whole.
  std::string text = tqv::testing::ReadFile(file);
  EXPECT_EQ(text.size() % 100, 0u);
  EXPECT_EQ(text.substr(text.size() - 100), line + "\r\n");
  // A limit below the smallest one is raised to it.
  log.SetLimit(10);
  for (int i = 0; i < 100; ++i) log.WriteLine(line);
  EXPECT_LE(std::filesystem::file_size(file), KitLog::kMinimumLimit);
  EXPECT_GE(std::filesystem::file_size(file), 100u);
}

}  // namespace
}  // namespace ddekit
