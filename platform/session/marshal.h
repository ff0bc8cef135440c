#pragma once
// How a message crosses to another process. Most messages carry numbers and
// cross as they are; messages whose parameters point at data (WM_SETTEXT,
// WM_GETTEXT, WM_COPYDATA, the DDE messages with global memory) cross with
// their data copied by value, and the receiver gets pointers and handles of
// its own.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/session/blob_message.h"
#include "platform/session/messages.h"

namespace tqv::session::detail {

struct WireMsg {
  UINT msg = 0;
  std::uint64_t wParam = 0;
  std::uint64_t lParam = 0;
  std::string blob;
  // Global atoms the message hands over: a reference the sender holds goes
  // to the receiver, so they outlive a sender that ends first (DDE items).
  std::vector<std::uint16_t> atoms;
};

// The messages whose data crosses by value (WM_SETTEXT, WM_GETTEXT,
// WM_COPYDATA, the blob message): only when they are sent; a post of one
// carries no data.
bool CopiedWhenSent(UINT msg);

// Sender side. `afterPost` is set when the sender's own copies must be let
// go once the message has been handed over (the receiver owns its copies).
WireMsg ToWire(UINT msg, WPARAM wParam, LPARAM lParam);
// The sender's side after the message was handed over successfully.
void AfterHandOver(UINT msg, WPARAM wParam, LPARAM lParam);

// Receiver side: parameters for the window procedure. The storage in
// `Unpacked` must live until the procedure has returned.
struct Unpacked {
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::string buffer;
  COPYDATASTRUCT copyData;
  BlobParam blob;
};
void FromWire(const WireMsg& wire, DWORD fromPid, Unpacked* out);
// The same, taking the message's data over instead of copying it (the
// message keeps its number and parameters).
void FromWire(WireMsg&& wire, DWORD fromPid, Unpacked* out);
// Receiver side, for a sent message that is not run (its sender gave up on
// it before it was taken): the atoms it handed over are let go.
void DropUnrun(const WireMsg& wire);
// Receiver side after a sent message was handled: what goes back (taken
// from `unpacked`).
std::string ResultBlob(const WireMsg& wire, Unpacked& unpacked, LRESULT result);
// Sender side: takes the answer's data (WM_GETTEXT text, the blob's answer).
void ApplyResultBlob(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT result, std::string blob);

}  // namespace tqv::session::detail
