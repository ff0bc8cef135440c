#include "movan/link/port_table.h"

#include "movan/link/bus_link.h"

namespace movan::link {
namespace {

struct PortTable {
  PortEntry entries[kPortCount + 1];
  bool opened = false;  // the first open of the run clears every flag
};

PortTable& Table() {
  static PortTable table;
  return table;
}

bool InTable(int port) { return port >= 1 && port <= kPortCount; }

void Release(PortEntry& e) {
  if (e.port) e.port->EnableLineControl();
  if (e.format) {
    e.format->Release();
    e.format.reset();
  }
  if (e.flow) {
    e.flow->Restore();
    e.flow.reset();
  }
  e.channel.reset();
  e.port.reset();
  e.open = 0;
}

}  // namespace

PortEntry* OpenEntry(int port) {
  if (!InTable(port)) return nullptr;
  PortEntry& e = Table().entries[port];
  return e.open && e.channel ? &e : nullptr;
}

}  // namespace movan::link

using movan::link::PortEntry;

int MVLink_OpenPort(int port, long baud, char parity, int dataBits, int stopBits, long pacingMs) {
  auto& table = movan::link::Table();
  if (!table.opened) {
    for (PortEntry& e : table.entries) e.open = 0;
    table.opened = true;
  }
  // A number outside the table fails like a port that cannot be opened.
  if (!movan::link::InTable(port)) return 0;
  PortEntry& e = table.entries[port];
  if (e.open) return 1;
  e.open = 1;
  e.port = std::make_unique<movan::CMovanPort>(port - 1);
  e.channel = std::make_unique<movan::CComChannel>(e.port.get());
  int flags = 0;
  if (e.channel->GetLineErrors(&flags) != 0 || flags != 0) {
    e.channel.reset();
    e.port.reset();
    e.open = 0;
    return 0;
  }
  e.channel->SetPacing(pacingMs);
  e.flow = std::make_unique<movan::CComFlowState>(e.channel.get());
  e.format = std::make_unique<movan::CComLineFormat>();
  e.format->Set(baud, parity, dataBits, stopBits);
  e.format->Attach(e.channel.get());
  return 1;
}

int MVLink_ClosePort(int port) {
  if (!movan::link::InTable(port)) return 1;
  PortEntry& e = movan::link::Table().entries[port];
  if (e.open) movan::link::Release(e);
  return 1;
}

void MVLink_CloseAllPorts() {
  auto& table = movan::link::Table();
  for (PortEntry& e : table.entries) {
    if (e.open) movan::link::Release(e);
  }
  table.opened = false;
}

movan::CComChannel* MVLink_Channel(int port) {
  PortEntry* e = movan::link::OpenEntry(port);
  return e ? e->channel.get() : nullptr;
}
