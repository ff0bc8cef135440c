#pragma once
// Registration of the control classes (internal to platform/ui).
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/model.h"

namespace tqv::ui::detail {

using ControlFactory = std::function<std::unique_ptr<Control>(HWND, const CREATESTRUCTA&)>;
// background: a system colour index for the class brush, or -1 for none.
// pointerMessages: the class's own messages (WM_USER and above) whose
// parameters point at data; another process's numbers never reach the
// control as them (platform/session/pointer_messages.h).
void RegisterControlClass(const char* name, ControlFactory factory, int background,
                          std::vector<UINT> pointerMessages = {});

void RegisterBasicControls();  // Static, Button
void RegisterEditControl();    // Edit (edit_control.cpp)
void RegisterListControls();   // ListBox, ComboBox
void RegisterTreeView();
void RegisterListView();
void RegisterBars();  // progress, status bar, tool bar, tool tips, scroll bar, tab, splitter
void RegisterUpDown();
void RegisterDialogClass();

// The item height of lists, tree and list views.
inline constexpr int kItemHeight = 16;

}  // namespace tqv::ui::detail
