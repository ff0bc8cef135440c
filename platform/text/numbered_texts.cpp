/*
 * Reads the numbered-text format line by line into a map, and expands the two escapes a text
 * keeps. Error messages use 1-based line numbers that count comment and blank lines too.
 */
#include "platform/text/numbered_texts.h"

#include "platform/text/numbers.h"
#include "platform/text/textfile.h"

namespace tqv::text {

std::map<long, std::string> ParseNumberedTexts(std::string_view content, std::vector<std::string>* errors) {
  std::map<long, std::string> texts;
  int line = 0;
  for (const auto& l : SplitLines(content)) {
    ++line;
    if (l.empty() || l[0] == '#') continue;
    auto tab = l.find('\t');
    // ParseInt trims blanks, so " 12\tText" is accepted. Everything after the first TAB, including
    // any further TABs, is the text.
    auto number = tab == std::string::npos ? std::nullopt : ParseInt(l.substr(0, tab));
    if (!number || *number < 0 || *number > 0x7FFFFFFF) {
      if (errors) errors->push_back(Format("line %d: expected a number, a TAB and the text", line));
      continue;
    }
    // emplace leaves an existing entry in place, so the first text given for a number wins.
    if (!texts.emplace(long(*number), l.substr(tab + 1)).second && errors)
      errors->push_back(Format("line %d: text %ld given twice", line, long(*number)));
  }
  return texts;
}

std::u16string ExpandTextEscapes(std::u16string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash followed by anything else, or at the end of the text, is copied as it is.
    if (text[i] == u'\\' && i + 1 < text.size() && (text[i + 1] == u'n' || text[i + 1] == u't')) {
      out += text[i + 1] == u'n' ? u'\n' : u'\t';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace tqv::text
