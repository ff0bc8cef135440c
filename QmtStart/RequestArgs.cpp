#include "QmtStart/RequestArgs.h"

namespace qmtstart {

std::string RequestWord(std::string_view item) { return std::string(item.substr(0, item.find(' '))); }

RequestArgs::RequestArgs(std::string_view item) : text_(item.substr(0, kMaxItemLength)) {
  std::size_t blank = text_.find(' ');
  pos_ = blank == std::string::npos ? text_.size() : blank + 1;
}

bool RequestArgs::Next(std::string* word) {
  std::size_t blank = text_.find(' ', pos_);
  if (blank == std::string::npos) return false;
  *word = text_.substr(pos_, blank - pos_);
  pos_ = blank + 1;
  return true;
}

std::string RequestArgs::Rest() const { return text_.substr(pos_); }

bool RequestArgs::HasBlank() const { return text_.find(' ', pos_) != std::string::npos; }

}  // namespace qmtstart
