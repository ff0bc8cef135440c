#include "QmtStart/DdeAnswers.h"

#include "platform/dde/dde.h"
#include "platform/session/atoms.h"
#include "platform/process/process.h"
#include "platform/session/window.h"
#include "platform/ui/ui.h"

namespace qmtstart {

std::string PlainAnswerValue() { return std::string("\x01\x00", 2); }

std::string EmptyListAnswerValue() { return std::string(2, '\0'); }

std::string ListAnswerValue(const std::vector<std::string>& names) {
  std::string value(kListHeaderSize - 4 + kNameSlot * names.size(), '\0');
  value[0] = static_cast<char>(0xF0);
  const std::uint32_t count = static_cast<std::uint32_t>(names.size());
  for (int i = 0; i < 4; ++i) value[1 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  std::size_t slot = kListHeaderSize - 4;
  for (const auto& name : names) {
    value.replace(slot, std::min(name.size(), kNameSlot - 1), name, 0, kNameSlot - 1);
    slot += kNameSlot;
  }
  return value;
}

bool SendAnswer(HWND caller, HWND frame, const std::string& item, const std::string& value, bool post,
                const char* allocCaption) {
  HGLOBAL block = tqv::dde::MakeDataBlock(kAnswerFlags, kCfText, value.data(), value.size());
  if (!block) {
    MessageBoxA(nullptr, "Couldn't Alloc Memory", allocCaption, MB_OK | MB_ICONSTOP);
    return false;
  }
  ATOM atom = GlobalAddAtomA(item.c_str());
  LPARAM lParam = PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(block), atom);
  const WPARAM from = reinterpret_cast<WPARAM>(frame);
  // A caller in another process gets a copy of the block; the sender's own
  // copy is then the sender's to free. Within the process the caller frees
  // this very block.
  DWORD callerProcess = 0;
  GetWindowThreadProcessId(caller, &callerProcess);
  const bool copied = callerProcess != 0 && callerProcess != GetCurrentProcessId();
  bool delivered = true;
  if (post) {
    delivered = PostMessageA(caller, WM_DDE_DATA, from, lParam);
  } else {
    SendMessageA(caller, WM_DDE_DATA, from, lParam);
  }
  if (delivered) {
    if (copied) GlobalFree(block);
    return true;
  }
  // Not delivered: nobody else will free them.
  FreeDDElParam(WM_DDE_DATA, lParam);
  GlobalFree(block);
  GlobalDeleteAtom(atom);
  return false;
}

}  // namespace qmtstart
