#pragma once
// The request form of the configuration tool's communication program, as the
// simulated terminal serves it beside the module's item form:
// - every stream is named by its code, alone or followed by a counter
//   ("10V1", "V51" for the code "V5"), and holds three lines: the code, a
//   number and, in a write, the value;
// - number 0 carries a setting value; the terminal keeps one value per code
//   in codes.txt in its folder (code TAB value, escaped, replaced whole);
// - any other number is a command to the terminal (the tool's save and mode
//   packets: "10V1" 190, "57S2" 45) and is only recorded in the transcript,
//   as "Command(code number value)";
// - a read answers one stream per request stream, named alike, holding the
//   code's value, "0" for a code never written.
// A request is in this form when it has streams and every stream's name
// begins with its code and its number line is decimal digits; the module's
// items (named by a parameter id, the address a letter and that id; the
// handshake items named "Update", "Check", ...) never are.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tqv::linkhub {

// One stream of a request: its name and its first three lines (address or
// code, type code or number, group values or value).
struct RequestItem {
  std::u16string name;
  std::string address;
  std::u16string type;
  std::u16string groupValues;
};

bool IsCodeRequest(const std::vector<RequestItem>& items);

// The values a terminal keeps per code.
class CodeValues {
 public:
  explicit CodeValues(const std::string& folder);

  // One read or write of a code request. A write stores the values and notes
  // the commands; a read fills answers (stream name, value). shown: the items
  // as the transcript lists them. False when the values cannot be stored.
  bool Transfer(bool read, const std::vector<RequestItem>& items,
                std::vector<std::pair<std::u16string, std::u16string>>* answers, std::vector<std::string>* shown);

  // The stored value of a code (tests); false when never written.
  bool Value(const std::string& code, std::u16string* value) const;

 private:
  std::string file_;
  std::map<std::string, std::u16string> values_;
};

}  // namespace tqv::linkhub
