#pragma once
// The registry entries of the synchronizer double (program
// "SynchronizerDouble" among the built programs): the synchronizer's class
// {F2D74CF2-4D01-4ED4-8BBF-1D3744A535FD} and its ProgID, as a local server.
#include <string>

#include "platform/com/registration.h"

namespace qmt::testing {

inline constexpr const char* kSynchronizerDoubleName = "SynchronizerDouble";

inline tqv::com::ClassRegistration SynchronizerDoubleRegistration(const std::string& serverPath) {
  tqv::com::ClassRegistration r;
  r.clsid = {0xF2D74CF2, 0x4D01, 0x4ED4, {0x8B, 0xBF, 0x1D, 0x37, 0x44, 0xA5, 0x35, 0xFD}};
  r.description = "clsQMTSynchronizer (test double)";
  r.progId = "prjQMTSynchronizer.clsQMTSynchronizer";
  r.localServer = true;
  r.serverPath = serverPath;
  return r;
}

}  // namespace qmt::testing
