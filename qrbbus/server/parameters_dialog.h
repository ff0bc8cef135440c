#pragma once
// The server parameters dialog WININI: protocol tick, network DDE switch,
// the configuration folder (moving it asks whether to copy the file) and
// the write retry switch. The new values take effect at the next start.
#include "platform/base/win_types.h"
#include "platform/session/handles.h"

namespace qrbbus {

class ConfigDialogs;

inline constexpr int kParametersDialog = 16001;
inline constexpr int kParProtocolTimer = 160;
inline constexpr int kParNetDde = 161;
inline constexpr int kParFolder = 162;
inline constexpr int kParWriteRetry = 163;
inline constexpr int kParHelp = 3;

// true when the parameters were written. serviceMode: no "applied" box.
bool ParametersDialog(HWND owner, ConfigDialogs& dialogs, bool serviceMode);
void RegisterParametersDialog();

}  // namespace qrbbus
