// Texts that logs, menus and status lines hold word for word, each beside
// what the code writes for it: the module's log entries, the zone
// plotter's command prompts, menu titles and captions, and Bundlex's status
// line of a relay header that cannot be converted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bundlex/header_convert.h"
#include "bundlex/tests/fixtures.h"
#include "hexmire/HexmireText.h"
#include "platform/text/textfile.h"
#include "qmdvkx700/server/LogEntries.h"

namespace {

// Bundlex's status of a relay header whose third channel has no primary
// value: its first line (the channel follows on a line of its own).
std::string BundlexStatusLine() {
  std::string relay = bundlex_testing::RelayHeader();
  relay.replace(relay.find("primarytransformerrating=\"200\""), 30, "primarytransformerrating=\"0\"");
  bundlex::RelayHeader header;
  header.SetLines(tqv::text::SplitLines(relay));
  std::string text;
  bundlex::HeaderResult result;
  const std::string status = bundlex::ConvertHeaderText(header, {}, text, result);
  return status.substr(0, status.find("\r\n"));
}

struct Case {
  std::string what;
  std::string fixed;    // the text as it is held
  std::string written;  // what the code writes
};

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      {"module log: ampere level not saved", "FAILED-->\n Mehtod.\tSaveData\n Message:\tSave operation failed.",
       qmd::kAmpereLevelSaveFailedEntry},
      {"module log: last release", "FinalRelease:\tConnection point released", qmd::kConnectionReleasedEntry},
      {"Bundlex status: channel without primary value", "Function 439: Division by zero", BundlexStatusLine()},
  };
  // The zone plotter's texts by number (without a text server: its own).
  const std::vector<std::pair<long, std::string>> plotter = {
      {4096, "Phase-to-Phase\nPhase-to-Phase"},
      {4097, "Phase-to-Earth\nPhase-to-Earth"},
      {4098, "Refresh the view\nRefresh\nRefresh"},
      {4101, "Display information about application\nAbout\nAbout..."},
      {4102, "Full plot\nFull plot"},
      {4103, "per Loop\nLoop"},
      {4104, "per Phase\nPhase"},
      {4137, "Show/Hide fault points\nFaults\nFaults"},
      {4138, "List of Zones to display\nZones\nList of zones..."},
      {4139, "Revoke hidden figures\nRevoke\nRevoke.."},
      {4140, "ZM\nZM\nZM"},
      {4141, "PHS\nPHS\nPHS"},
      {4142, "GFC\nGFC\nGFC"},
      {4143, "ZDIR\nZDIR\nZDIR"},
      {4166, "Place image to the clipboard\nCopy to Clipboard\nCopy to Clipboard\tCtrl+C"},
      {4203, "Show legend\nLegend\nLegend\tAlt+L"},
      {4218, "Faults list\nFaults list\nFaults list..."},
      {4224, "Undo last scale operation\nUndo\nUndo scaling"},
      {4235, "Configuration of load zone\n\nConfiguration of load zone..."},
      {4238, "Reactance axis (X)\nX Cursors\nReactance axis (X)"},
      {4239, "Resistance axis (R)\nR Cursors\nResistance axis (R)"},
      {4249, "Export figure to RIO file\nExport to RIO\nExport to RIO.."},
      {4254, "Export all figures to RIO file\nExport all to RIO\nExport all to RIO..."},
      {4257, "Options for output\n\nOptions..."},
      {57601, "Open fault data file\n\nOpen faults.."},
      {57603, "Save configuration file"},
      {57606, "Page setup\n\nPage setup.."},
      {57607, "Print\nPrint\nPrint.."},
      {57665, "Exit Application\nExit"},
      {57670, "Help index\nHelp\nIndex"},
      {59392, "Toggle toolbar display"},
      {59393, "Toggle status bar display"},
      {5120, "File"},
      {5121, "View"},
      {5122, "Zones"},
      {5123, "Setting Group"},
      {5124, "Tools"},
      {5125, "Help"},
      {57344, "Plotvane"},
      {103, "Plotvane"},
      {57345, "Ready"},
  };
  for (const auto& [id, text] : plotter)
    cases.push_back({"zone plotter text " + std::to_string(id), text, hexmire::GetText(id)});
  for (long id = 4144; id <= 4155; ++id)
    cases.push_back({"zone plotter text " + std::to_string(id), "Group of Zones\nGroup of Zones", hexmire::GetText(id)});
  for (long id = 4120; id <= 4135; ++id)
    cases.push_back({"zone plotter text " + std::to_string(id), "Setting group " + std::to_string(id - 4119),
                     hexmire::GetText(id)});
  return cases;
}

TEST(FixedTexts, EveryTextIsWrittenWordForWord) {
  for (const Case& c : Cases()) EXPECT_EQ(c.written, c.fixed) << c.what;
}

}  // namespace
