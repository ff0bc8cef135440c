#pragma once
// The message boxes the unattended policy answered, as its log
// (ui-answers.log in the machine's temporary folder) names them.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/testing/test_files.h"

namespace tqv::testing {

struct AnsweredBox {
  std::string caption;
  std::string text;  // line ends as line feeds
  std::string type;  // "OK, Error" ...
};

// Every box of the log in order; none when there is no log.
inline std::vector<AnsweredBox> ReadAnsweredBoxes(const std::filesystem::path& log) {
  const std::string text = ReadFile(log);
  static const std::regex entry(R"re(message box "([^"]*)" "([\s\S]*?)" \(([^)]*)\): answered)re");
  std::vector<AnsweredBox> boxes;
  for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) {
    std::string box = (*it)[2];
    std::erase(box, '\r');  // the log ends every line of a text with CR LF
    boxes.push_back({(*it)[1], box, (*it)[3]});
  }
  return boxes;
}

}  // namespace tqv::testing
