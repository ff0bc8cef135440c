/*
 * Forwards server and number to TextOrAnsi with an empty third argument.
 */
#include "inkwell/ServerText.h"

#include "outside/langserver/text_client.h"

namespace inkwell {

std::string ServerText(ILanguageServer* server, long number) {
  return tqv::langserver::TextOrAnsi(server, number, "");
}

}  // namespace inkwell
