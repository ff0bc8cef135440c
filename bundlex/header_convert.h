#pragma once
// The relay's header file ("Dist.hdr", a markup text) converted into the
// evaluator's native header text ("Dist.zth"): general values, the fault
// locator values, analogue and binary channel lists and the event list.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bundlex {

// The program-wide decimal separator setting.
enum class DecimalSeparator { Dot, Comma };

// Tests the system's number format by converting "1.000000E+03": exactly
// 1000 gives Dot, otherwise Comma. Sets the program-wide setting.
std::string GetDecimalSeparator(DecimalSeparator& separator);
DecimalSeparator CurrentDecimalSeparator();
void SetDecimalSeparator(DecimalSeparator separator);

// A number in the system's number format, and back.
std::string NumberToText(double value);
bool TextToNumber(std::string_view text, double& value);

// Number formatting of a relay value: only a text holding a capital "E"
// changes: it is converted and written with at most three decimals (a whole
// number gets ".000"), always with "." as separator.
std::string FormatNumber(std::string& text, bool formatting = true);

// Splits at every occurrence of the separator (at most 101 parts). "OK", or
// "Identifier not found" when the separator does not occur (one part).
std::string SplitText(std::string_view text, std::string_view separator, std::vector<std::string>& parts);

// The most bytes of a relay's header file: its values, channel and event
// lists take some kB; a larger one is refused unread ("File too large: ...").
inline constexpr std::uint64_t kRelayHeaderBound = std::uint64_t{16} << 20;

// The relay's header file held as its lines (read once).
class RelayHeader {
 public:
  // "OK" or "Path/File not found" CR LF path.
  std::string Load(std::string_view path);
  void SetLines(std::vector<std::string> lines) { lines_ = std::move(lines); }

  // A general value: the first line containing the key; the value between
  // "value=\"" and the closing "\" />". "Identifier not found" CR LF key;
  // "Item not found" for an empty value.
  std::string ReadValue(std::string_view key, std::string& value) const;

  // Item n (1-based) of a list: kind 1 analogue channels, 2 binary
  // channels, 3 events; count quoted values of the item's line. "Item not
  // found" when the list is shorter; "Identifier not found: <tag>" when the
  // list is missing.
  std::string ReadBlock(int kind, int count, int n, std::vector<std::string>& values) const;

 private:
  std::vector<std::string> lines_;
};

struct HeaderIdentity {
  bool krt740 = false;  // started by the configuration tool
  std::string stationId, objectId, unitId, unitDir;  // from the registry
};

struct HeaderResult {
  std::string recordingNumber;  // the relay's SequenceNumber value
  std::string datePrefix;       // YYMMDD of the trigger
  std::vector<std::string> logged;  // statuses met on the way (to be logged)
};

// Converts the relay header into the native header text. "OK" or
// "Function 439: <failure>", a line break and "Analogue channel <n>" (a
// channel's percentages cannot be computed): the
// conversion ends there, and the text holds the lines converted before
// that channel.
std::string ConvertHeaderText(const RelayHeader& header, const HeaderIdentity& identity, std::string& text,
                              HeaderResult& result);

// Converts relayHeader into outputPath (an existing output is deleted
// first). The text converted is written whole, also when the conversion
// ended part-way (its status is returned then); a relay header that cannot
// be read writes nothing.
std::string WriteEvaluatorHeader(std::string_view relayHeader, std::string_view outputPath,
                                 const HeaderIdentity& identity, HeaderResult& result);

}  // namespace bundlex
