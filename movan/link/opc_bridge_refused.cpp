// The bridge before the upload program has one: every line is refused and
// the reply buffer stays empty, so a unit reached through it fails as a
// silent one would.
#include "movan/link/opc_bridge.h"

int MVOpc_Request(const std::string&, int, const std::string&) { return 0; }

const std::string& MVOpc_GetReplyBuffer() {
  static const std::string empty;
  return empty;
}

int MVOpc_CreateBridge() { return 0; }
int MVOpc_Initiate() { return 0; }
void MVOpc_Release() {}
