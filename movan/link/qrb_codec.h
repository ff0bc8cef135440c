#pragma once
// The upload program's QRB codecs: pure functions over request and reply
// texts, no state and no line.
//
// A request line is the text (">5R0F:"), its checksum as two hex digits and
// CR, every character from the third on in capitals. A reply as the bus
// link reads it begins with a line feed ("\n<5D:1.5:3C\r\n"); its type letter
// stands between the slave number and the first ":", its data between the
// first and the last ":", its checksum field after the last ":".
#include <string>

// Exclusive or of every character except LF, CR and "&" (0..255).
int MVQrb_Checksum(const std::string& text);
// The request line of a text: text, "%02x" of its checksum, CR; then every
// character from the third on upper-cased.
std::string MVQrb_FormatRequest(const std::string& text);
// 1 for an acknowledgement ("A:"), 0 for a refusal ("N:"), 2 otherwise: the
// letter right before the first ":".
int MVQrb_GetAckKind(const std::string& reply);
// Whether the letter stands between the reply's third character and its
// first ":" (the type letters "D" and "N").
bool MVQrb_HasType(const std::string& reply, char letter);
// The text between the first and the last ":" ("" when there are fewer
// than two).
std::string MVQrb_GetReplyData(const std::string& reply);
// 1 when the hex digits after the last ":" equal "%02X" of the checksum of
// the reply up to that ":" (case-sensitive); 0 without ":", with fewer than
// two digits, or "XX".
int MVQrb_CheckReplyChecksum(const std::string& reply);
// The two-character channel field: "%02d" below 100, from 100 on a letter
// ("A" + (n - 100) / 10) and the last digit (100 "A0", 259 "P9").
std::string MVQrb_FormatChannel(int number);
// The reverse: a leading digit reads the field as a decimal number, a
// leading letter L gives (code of L) x 10 + digit - 550.
int MVQrb_ParseChannel(const std::string& field);
// Every "$" followed by two hex digits becomes the character of that code;
// any other "$" stays.
void MVQrb_DecodeHexEscapes(std::string& text);
