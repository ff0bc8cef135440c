#pragma once
// The fields of the bus server's definition dialogs: reading a number from
// an edit and checking its range, and the refusal of a field that fails a
// check.
#include <functional>
#include <string>

#include "platform/session/handles.h"

namespace qrbbus {

class ConfigDialogs;

// A check of a definition dialog failed: the box (caption the driver name),
// then the focus on the field. Always false.
bool RefuseField(HWND dlg, const ConfigDialogs& dialogs, const std::string& text, UINT icon, int focus);

// The whole number in the edit id (blanks after it allowed) when it lies in
// low..high; otherwise the field is refused with the text and icon, and
// false.
bool CheckedNumber(HWND dlg, const ConfigDialogs& dialogs, int id, long long low, long long high,
                   const std::string& text, UINT icon, long long& value);

// The buttons a definition dialog ends with: OK applies the fields (only
// while configuration is allowed) and ends the dialog when they were taken,
// Cancel ends it, the Help button (helpId; 0 for a dialog without one) opens
// the bus help at helpContext. True when the command was one of them.
bool DefinitionButton(HWND dlg, int id, const ConfigDialogs& dialogs, const std::function<bool()>& apply,
                      int helpId = 0, DWORD helpContext = 0);

}  // namespace qrbbus
