/*
 * Builds the TAB-ended text lines of a printed parameter list from server texts and parameter info
 * strings. BuildColumnHeader and BuildParameterLine pick columns from the same PrintChoices and
 * perGroup flag, so header and values line up: the name, then the value columns, then unit and
 * range. A parameter info string is newline-ended fields. BuildParameterLine takes field 0 as the
 * name, 1 and 2 as unit and range, 7 as the enumeration pairs, and 8 and 9 as the terminal and
 * tool values. BuildFileHeader writes one line per text number and environment key.
 */
#include "inkwell/PrintText.h"

#include <vector>

#include "inkwell/HeaderInfo.h"
#include "inkwell/ServerText.h"
#include "platform/text/codepage.h"

namespace inkwell {
namespace {

constexpr long kParameterText = 2379;
constexpr long kUnitText = 2385;
constexpr long kRangeText = 2386;
constexpr long kTerminalText = 2387;
const char* const kGroupMarks[4] = {"(1)", "(2)", "(3)", "(4)"};

std::string Text(const PrintOptions& o, long number) { return ServerText(o.texts, number); }

// The part of field up to its first TAB; the rest after the TAB is kept for
// the next group, or, when there is no TAB, the whole field stays.
std::string NextGroupValue(std::string_view& field) {
  // Worked example: the field "5\t7\t" returns "5" and becomes "7\t", then returns "7" and becomes
  // "", then returns "" because no TAB is left. A field "5" with no TAB returns "5" on every call,
  // so one value repeats for each group.
  size_t tab = field.find('\t');
  if (tab == std::string_view::npos) return std::string(field);
  std::string part(field.substr(0, tab));
  field.remove_prefix(tab + 1);
  return part;
}

}  // namespace

std::string BuildColumnHeader(const PrintOptions& o, bool perGroup) {
  const PrintChoices& c = o.choices;
  std::string line = Text(o, kParameterText);
  const std::string terminal = Text(o, kTerminalText);
  if (perGroup) {
    // Columns follow group order, with tool before terminal inside a group; groups 1 and 3 with
    // both kinds give "\tQMT(1)\t<terminal>(1)\tQMT(3)\t<terminal>(3)".
    for (int g = 0; g < 4; ++g) {
      if (!c.setGroups[g]) continue;
      if (c.qmtValues) line += std::string("\tQMT") + kGroupMarks[g];
      if (c.terminalValues) line += "\t" + terminal + kGroupMarks[g];
    }
  } else {
    if (c.qmtValues) line += "\tQMT";
    if (c.terminalValues) line += "\t" + terminal;
  }
  return line + "\t" + Text(o, kUnitText) + "\t" + Text(o, kRangeText) + "\t";
}

std::string BuildSpacerLine(const PrintOptions& o) {
  // The spacer has one blank field for the name, one per printed group, and one more, each ended
  // by a TAB; one printed group gives " \t \t \t".
  std::string line = " \t ";
  for (int g = 0; g < 4; ++g)
    if (o.choices.setGroups[g]) line += "\t ";
  return line + "\t";
}

std::string LookupEnumText(std::string_view e, const std::string& value) {
  size_t pos = 0;
  // Worked example: e = "0=Off\t1=On" and value "1". The first key "0" differs, so pos moves past
  // the TAB. The second pair has no TAB, so its text runs to the end and "On" is returned.
  while (pos < e.size()) {
    const size_t eq = e.find('=', pos);
    if (eq == std::string_view::npos) break;
    const size_t tab = e.find('\t', eq);
    if (e.substr(pos, eq - pos) == value)
      return std::string(e.substr(eq + 1, (tab == std::string_view::npos ? e.size() : tab) - eq - 1));
    if (tab == std::string_view::npos) break;
    pos = tab + 1;
  }
  return value;
}

bool IsLabelParameter(std::string_view info) {
  size_t start = 0;
  // Skips five newlines to reach field 5; fewer than five means there is no such field, and the
  // result is false. The sixth piece ends at the next newline or at the string's end.
  for (int i = 0; i < 5; ++i) {
    size_t nl = info.find('\n', start);
    if (nl == std::string_view::npos) return false;
    start = nl + 1;
  }
  size_t nl = info.find('\n', start);
  std::string_view piece = info.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
  return tqv::text::EqualsNoCase(piece, "Lbl");
}

bool BuildParameterLine(const PrintOptions& o, bool perGroup, std::string_view info, std::string& line) {
  if (info.empty()) return false;
  // Whatever follows the last newline is dropped, so a last field without its newline is ignored;
  // a string with no newline at all makes every field "-".
  const size_t last = info.rfind('\n');
  info = last == std::string_view::npos ? std::string_view() : info.substr(0, last + 1);
  std::vector<std::string> f(11);
  size_t start = 0;
  for (int i = 0; i < 11; ++i) {
    size_t nl = start < info.size() ? info.find('\n', start) : std::string_view::npos;
    if (nl != std::string_view::npos) {
      f[i] = std::string(info.substr(start, nl - start));
      start = nl + 1;
    } else {
      start = info.size();
    }
    // A missing or empty field becomes "-", so all 11 entries exist and the fixed indexes below
    // stay in range.
    if (f[i].empty()) f[i] = "-";
  }
  const PrintChoices& c = o.choices;
  line = f[0];
  if (!perGroup) {
    if (c.qmtValues) {
      // Only the value before the first TAB is printed, looked up among the pairs of field 7; a
      // field starting with a TAB prints a dash padded with spaces.
      std::string v = f[9].substr(0, f[9].find('\t'));
      line += "\t" + (v.empty() ? std::string("-            ") : LookupEnumText(f[7], v));
    }
    if (c.terminalValues) {
      std::string v = f[8].substr(0, f[8].find('\t'));
      line += "\t" + (v.empty() ? std::string("-           ") : LookupEnumText(f[7], v));
    }
  } else {
    std::string_view tool = f[9], terminal = f[8];
    std::string toolValues[4], terminalValues[4];
    auto value = [&](std::string_view& field) {
      std::string v = NextGroupValue(field);
      return v.empty() ? std::string("-") : LookupEnumText(f[7], v);
    };
    // Values are taken for all four groups in order, printed or not, so group g always gets the
    // g-th TAB-separated value; only printed groups are appended below.
    for (int g = 0; g < 4; ++g) {
      if (c.qmtValues) toolValues[g] = value(tool);
      if (c.terminalValues) terminalValues[g] = value(terminal);
    }
    for (int g = 0; g < 4; ++g) {
      if (!c.setGroups[g]) continue;
      if (c.qmtValues) line += "\t" + toolValues[g];
      if (c.terminalValues) line += "\t" + terminalValues[g];
    }
  }
  line += "\t" + f[1] + "\t" + f[2] + "\t";
  return true;
}

std::string BuildFileHeader(const PrintOptions& o) {
  static const struct {
    long text;
    const char* key;
  } kLines[] = {{2341, "HEADER"},    {1204, "COMP_NAME"}, {2372, "APPROVED_BY"}, {2371, "CUSTOMER"},
                {2373, "CUSTOMER_REF"}, {2369, "DOCUMENT"},  {2375, "DOCUMENT_NO"}, {2370, "PREPARED_BY"},
                {2376, "REVISION"},  {2368, "STATION_BAY"}};
  std::string header;
  // Each line is the server text, ":\t", then the environment value for the key, ended by a
  // newline.
  for (const auto& l : kLines) header += Text(o, l.text) + ":\t" + o.environment.Get(l.key) + "\n";
  return header;
}

}  // namespace inkwell
