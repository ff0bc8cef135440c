#pragma once
// Mnemonic letters of menu, button and label texts: the character after the
// first single "&" ("&&" stands for a plain "&").
#include <string>
#include <string_view>
#include <vector>

namespace tqv::text {

// The mnemonic letter of the text in upper case (Windows-1252), 0 when the
// text marks none.
char MnemonicLetter(std::string_view text);

// The text with the "&" that marks its mnemonic letter taken out (a "&&"
// stays as it is); the text itself when it marks none.
std::string WithoutMnemonicMark(std::string_view text);

// The texts of one menu, each given a letter where it marks none: the first
// letter or digit of its own (before a TAB, where the accelerator's name
// begins) that no other text of the menu marks, in the order of the texts.
// Texts that mark a letter keep it; a text with no free letter stays as it is.
void MarkFreeLetters(std::vector<std::string>& texts);

}  // namespace tqv::text
