#pragma once
// The callers' side of the resource text server: a text by number, or the
// caller's own (built-in or template) text when the server cannot give one.
#include <string>
#include <string_view>

#include "outside/langserver/language_server.h"

namespace tqv::langserver {

// The server's text of number, or fallback when there is no server or it
// answers a failure. Escapes ("\n", "\t" as two characters) stay as they are
// (tqv::text::ExpandTextEscapes of platform/text/numbered_texts.h expands them).
std::u16string TextOr(ILanguageServer* server, long number, std::u16string_view fallback);
// The same in Windows-1252.
std::string TextOrAnsi(ILanguageServer* server, long number, std::string_view fallback);

}  // namespace tqv::langserver
