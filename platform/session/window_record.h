#pragma once
// A window as the session's broker records it (internal): what a program
// tells the broker when it makes a window and changes it, and what it brings
// back to the next broker when its broker has ended (rejoin.h).
#include <cstdint>
#include <string>

#include "platform/session/wire.h"

namespace tqv::session::detail {

struct WindowRecord {
  std::uint64_t hwnd = 0;
  std::uint32_t tid = 0;
  std::string cls;
  std::string title;
  std::uint32_t style = 0;
  std::uint64_t parent = 0;
  std::uint64_t owner = 0;
  bool visible = false;
  bool messageOnly = false;
  std::uint32_t showState = 0;
};

// The fields kCreateWindow and kCreateReserved describe a new window with
// (thread, class, text, style, parent, owner, visible, message-only), which
// kRejoin's windows carry too.
inline void PutNewWindow(wire::Writer& f, const WindowRecord& w) {
  f.U32(w.tid).Str(w.cls).Str(w.title).U32(w.style).U64(w.parent).U64(w.owner);
  f.U8(w.visible ? 1 : 0).U8(w.messageOnly ? 1 : 0);
}
inline void ReadNewWindow(wire::Reader& r, WindowRecord* w) {
  w->tid = r.U32();
  w->cls = r.Str();
  w->title = r.Str();
  w->style = r.U32();
  w->parent = r.U64();
  w->owner = r.U64();
  w->visible = r.U8() != 0;
  w->messageOnly = r.U8() != 0;
}

}  // namespace tqv::session::detail
