/*
 * Describes the client's COM class as a programmable local server with its AppID and path, and
 * finds the register switch on the command line.
 */
#include "Qmtclient/ClientRegistration.h"

#include "Qmtclient/qmtclient.h"
#include "platform/text/codepage.h"

namespace qmt {

namespace {
// {815C21B2-011F-11D3-82BD-0008C7A0B6C4}
constexpr GUID kAppId = {0x815C21B2, 0x011F, 0x11D3, {0x82, 0xBD, 0x00, 0x08, 0xC7, 0xA0, 0xB6, 0xC4}};
}  // namespace

tqv::com::ClassRegistration ClientClassRegistration(const std::string& serverPath) {
  return tqv::com::DescribeClass("QmtClient", "QmtClientObj", CLSID_QmtClientObj, LIBID_QMTCLIENTLib)
      .LocalServer()
      .Programmable()
      .AppId(kAppId)
      .ServerPath(serverPath);
}

tqv::com::ServerSwitch FindClientSwitch(std::string_view line) {
  // The path's own slashes are tried too; "prog /RegServer" matches, while "prog /RegServer x"
  // matches nothing.
  for (size_t at = line.find_first_of("-/"); at != std::string_view::npos; at = line.find_first_of("-/", at + 1)) {
    const std::string_view candidate = line.substr(at + 1);
    if (tqv::text::EqualsNoCase(candidate, "UnregServer")) return tqv::com::ServerSwitch::UnregServer;
    if (tqv::text::EqualsNoCase(candidate, "RegServer")) return tqv::com::ServerSwitch::RegServer;
  }
  return tqv::com::ServerSwitch::None;
}

tqv::com::ServerSwitch FindClientSwitch(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    // Arguments, the program's first, are joined with single spaces before the search.
    if (i > 0) line += ' ';
    line += argv[i];
  }
  return FindClientSwitch(line);
}

}  // namespace qmt
