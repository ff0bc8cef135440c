/*
 * Formats the Save As report. ReportText writes the heading, then walks the tree's leaf nodes in
 * order, printing each one's FullPath, the column header and one ReportRow per SectionReplacements
 * row. Cut and Pad fit names and values to fixed columns.
 */
#include "synchronizer/ReportFile.h"

#include "platform/text/numbers.h"

namespace synchronizer {
namespace {

std::string Cut(const std::string& text, size_t longest, size_t keep) {
  // Cut(name, 19, 16) on a 20-character name gives 16 characters plus "...", 19 in all, which Pad
  // then widens to 20.
  return text.size() > longest ? text.substr(0, keep) + "..." : text;
}

std::string Pad(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

std::string GeneralDateText(const SYSTEMTIME& t) {
  std::string text = tqv::text::Format("%u/%u/%u", t.wMonth, t.wDay, t.wYear);
  // Midnight prints the date alone, with no time part.
  if (t.wHour == 0 && t.wMinute == 0 && t.wSecond == 0) return text;
  // Hour 0 prints as 12 AM, 13 as 1 PM and 22 as 10 PM.
  const unsigned hour12 = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
  return text + tqv::text::Format(" %u:%02u:%02u %s", hour12, t.wMinute, t.wSecond, t.wHour < 12 ? "AM" : "PM");
}

std::string ReportRow(const ReplacementRow& row) {
  return "\t" + Pad(Cut(row.parameterName, 19, 16), 20) + Pad(row.settingGroup, 20) + Pad(Cut(row.replaced, 29, 26), 30) +
         row.newValue;
}

std::string ReportText(const SYSTEMTIME& now, const std::string& instance, const ChangeTree& tree,
                       tqv::sql::Database& db, const RunLists& lists) {
  std::string text = "File generated " + GeneralDateText(now) + "\tQMT Instance is : " + instance + "\r\n";
  const auto& nodes = tree.nodes();
  for (size_t i = 0; i < nodes.size(); ++i) {
    // Only leaf nodes print. A tree built with no changes has just the root, which prints "ROOT"
    // and the header with no rows.
    if (nodes[i].hasChildren) continue;
    text += "\r\n" + tree.FullPath(static_cast<int>(i)) + "\r\n\t" + kReportHeader + "\r\n";
    for (const ReplacementRow& row : SectionReplacements(db, nodes[i].key, lists)) text += ReportRow(row) + "\r\n";
  }
  return text;
}

}  // namespace synchronizer
