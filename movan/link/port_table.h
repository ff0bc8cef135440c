#pragma once
// The bus link's port table (ports 1 to 8, index 0 unused): per port an open
// flag and the port, channel, flow-control and line-format objects that the
// serial class library gives. Only the bus link's files include this.
#include <cstdint>
#include <memory>

#include "movan/comlink/com_channel.h"
#include "movan/comlink/com_flow_state.h"
#include "movan/comlink/com_line_format.h"
#include "movan/comlink/movan_port.h"

namespace movan::link {

inline constexpr int kPortCount = 8;

struct PortEntry {
  std::int16_t open = 0;
  std::unique_ptr<CMovanPort> port;
  std::unique_ptr<CComChannel> channel;
  std::unique_ptr<CComFlowState> flow;
  std::unique_ptr<CComLineFormat> format;
};

// The open entry of the port number, null when it is not open or outside
// the table.
PortEntry* OpenEntry(int port);

}  // namespace movan::link
