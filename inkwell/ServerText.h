#pragma once
// Texts of the resource text server by number, in Windows-1252 for drawing
// and files. With no server, or when the server refuses the number, the
// text is empty.
#include <string>

#include "outside/langserver/language_server.h"

namespace inkwell {

std::string ServerText(ILanguageServer* server, long number);

}  // namespace inkwell
