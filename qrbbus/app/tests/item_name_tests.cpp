// DDE item names: the forms accepted and the refusals with their texts.
#include <string>

#include <gtest/gtest.h>

#include "qrbbus/app/item_name.h"
#include "qrbbus/app/symbol.h"

namespace qrbbus {
namespace {

TEST(ItemNames, RefusalsCarryTheirTexts) {
  struct Case {
    std::string name;
    const char* error;
  } cases[] = {
      {"S900.1", "Invalid channel number specified in 'S900.1'"},
      {"A900", "Invalid channel number specified in 'A900'"},
      {"S1000.1", "Invalid channel number specified in 'S1000.1'"},
      {"S1.0", "Invalid data number specified in 'S1.0'"},
      {"S1.32768", "Invalid data number specified in 'S1.32768'"},
      {"S1", "Required period (.) missing in 'S1'"},
      {"S1.", "Required data number missing in 'S1.'"},
      {"SX1.5", "Invalid datatype specified in 'SX1.5'"},
      {"Q1.5", "Invalid category specified in 'Q1.5'"},
      {"", "Invalid category specified in ''"},
      {"1S.5", "Invalid category specified in '1S.5'"},
      {"S" + std::string(36, '0') + "1.5", nullptr},  // 40 characters
  };
  for (const auto& c : cases) {
    ItemSpec spec;
    std::string error;
    EXPECT_FALSE(ParseItemName(c.name, spec, error)) << c.name;
    std::string expected = c.error ? c.error : "Item name '" + c.name + "' is too long";
    EXPECT_EQ(error, expected);
  }
}

TEST(ItemNames, AcceptedFormsAndWhatTheyGive) {
  struct Case {
    std::string name;
    int category;
    char type;
    int channel, dataNumber;
    bool polled, writable;
  } cases[] = {
      {"S1.5", 'S', 0, 1, 5, true, true},
      {"s1.5", 'S', 0, 1, 5, true, true},
      {"S01.5", 'S', 0, 1, 5, true, true},
      {"S1.5W", 'S', 0, 1, 5, false, true},
      {"s1.5w", 'S', 0, 1, 5, false, true},
      {"SR1.5", 'S', 'R', 1, 5, true, true},
      {"sr1.5", 'S', 'R', 1, 5, true, true},
      {"V.12W", 'V', 0, 0, 12, false, true},
      {"ID.1", 'I', 'D', 0, 1, true, true},
      {"MM999.32767", 'M', 'M', 999, 32767, true, true},
      {"OI899.1", 'O', 'I', 899, 1, true, true},
      {"A", 'A', 'M', 0, 0, true, true},
      {"A12", 'A', 'M', 12, 0, true, true},
      {"C", 'C', 'I', 0, 0, true, true},
      {"F", 'F', 'M', 0, 0, true, false},
      {"Lwhatever", 'L', 'M', 0, 0, true, false},
      {"t", 'T', 'M', 0, 0, true, false},
      {"direct", kCategoryDirect, 'M', 0, 0, false, true},
      {"S" + std::string(35, '0') + "1.5", 'S', 0, 1, 5, true, true},  // 39 characters
  };
  for (const auto& c : cases) {
    ItemSpec s;
    std::string error;
    ASSERT_TRUE(ParseItemName(c.name, s, error)) << c.name << ": " << error;
    EXPECT_EQ(s.category, c.category) << c.name;
    EXPECT_EQ(s.type, c.type) << c.name;
    EXPECT_EQ(s.channel, c.channel) << c.name;
    EXPECT_EQ(s.dataNumber, c.dataNumber) << c.name;
    EXPECT_EQ(s.polled, c.polled) << c.name;
    EXPECT_EQ(s.writable, c.writable) << c.name;
  }
}

}  // namespace
}  // namespace qrbbus
