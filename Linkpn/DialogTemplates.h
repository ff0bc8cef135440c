#pragma once
// The dialog templates of Linkpane, written in code: the communication setup
// dialog (201), the QRB settings (202), modem settings (215), Trimora setup
// (209) and developer setup (208) dialogs, the progress window (102) and the
// debug window (213). Template texts are those shown when the text server
// gives none.
#include "platform/ui/ui.h"

namespace linkpane {

const DialogTemplate& SetupDialogTemplate();      // 201
const DialogTemplate& QrbSettingsTemplate();      // 202
const DialogTemplate& ModemSettingsTemplate();    // 215
const DialogTemplate& TrimoraSetupTemplate();     // 209
const DialogTemplate& DeveloperSetupTemplate();   // 208
const DialogTemplate& ProgressWindowTemplate();   // 102
const DialogTemplate& DebugWindowTemplate();      // 213

}  // namespace linkpane
