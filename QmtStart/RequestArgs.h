#pragma once
// The arguments of a request item: after the request word and its blank,
// words up to the next blank, and the rest of the item as the last argument.
#include <string>
#include <string_view>

namespace qmtstart {

// Items are read at most this long.
inline constexpr std::size_t kMaxItemLength = 500;

// The request word: the item up to its first blank.
std::string RequestWord(std::string_view item);

class RequestArgs {
 public:
  explicit RequestArgs(std::string_view item);
  // The next word, which must end at a blank; false (nothing taken) when no
  // blank follows.
  bool Next(std::string* word);
  // Everything left.
  std::string Rest() const;
  // Whether a blank is left.
  bool HasBlank() const;

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

}  // namespace qmtstart
