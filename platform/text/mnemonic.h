#pragma once
// Mnemonic letters of menu, button and label texts: the character after the
// first single "&" ("&&" stands for a plain "&").
#include <string>
#include <string_view>

namespace tqv::text {

// The mnemonic letter of the text in upper case (Windows-1252), 0 when the
// text marks none.
char MnemonicLetter(std::string_view text);

// The text with the "&" that marks its mnemonic letter taken out (a "&&"
// stays as it is); the text itself when it marks none.
std::string WithoutMnemonicMark(std::string_view text);

}  // namespace tqv::text
