#pragma once
// Splits a text at a separator into a list of fields (counted from 0). An
// empty text gives no field, a text that ends with the separator gives no
// empty last field, and two separators in a row give an empty field between
// them. The separator is found without regard to letter case.
#include <string>
#include <string_view>
#include <vector>

namespace qmtview {

class Extractor {
 public:
  // Drops the old list and splits text.
  void Extract(std::string_view text, std::string_view separator);
  // Field index, or "" when index is not below COUNT.
  std::string Item(long index) const;
  long COUNT() const { return static_cast<long>(fields_.size()); }
  const std::vector<std::string>& Fields() const { return fields_; }

 private:
  std::vector<std::string> fields_;
};

// The fields of text as Extract makes them.
std::vector<std::string> SplitFields(std::string_view text, std::string_view separator);

}  // namespace qmtview
