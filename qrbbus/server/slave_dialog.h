#pragma once
// The slave definition dialog SLAVE_DEF: a slave type's name, its number of
// events and one event definition per event, edited as the section
// "Slave <name>" of the pointer file (Events=n, Event1..Eventn), in the
// form the server's slave-type reader loads (slave_type.h). A new type's
// name is checked (a letter first, no brackets, not yet defined) and at
// most 10 characters long, the width the server keeps; an existing type's
// name is read-only. OK checks every field first, then replaces the whole
// section at once, so no event key of an earlier, longer definition stays
// behind; nothing is written while a check fails. OK is enabled only while
// configuration is allowed.
//
// The event rows: kSlaveRows are shown at a time, labelled "Event n:" with
// the event's own number; the scroll bar moves them over the events, and so
// do Up, Down, Page Up and Page Down in a row when they pass the rows shown
// (the focus goes to the event before, after or a page away). Texts
// typed into rows beyond a lowered number of events are kept while the
// dialog is open, so raising the number again brings them back.
#include <string>
#include <string_view>

#include "platform/base/win_types.h"
#include "platform/session/handles.h"

namespace qrbbus {

class ConfigDialogs;

inline constexpr int kSlaveDialog = 14001;
inline constexpr int kSlaveName = 141;
inline constexpr int kSlaveEventCount = 142;
inline constexpr int kSlaveScroll = 143;
inline constexpr int kSlaveRows = 8;
inline constexpr int kSlaveRowLabel = 150;  // + row (0 .. kSlaveRows - 1)
inline constexpr int kSlaveRowEdit = 160;   // + row
inline constexpr int kSlaveNameLength = 10;
inline constexpr int kSlaveMaxEvents = 999;
inline constexpr int kSlaveEventLength = 59;  // what the reader takes of a value

// Whether the text is one whole event definition as the reader takes it:
// every character belongs to the event or to one of its 1 to 5
// assignments (the reader itself stops quietly at the first part that does
// not fit).
bool IsWholeEventDefinition(std::string_view text);

// Shows the dialog for a new slave type (name empty) or an existing one;
// true when the type was written.
bool SlaveDialog(HWND owner, ConfigDialogs& dialogs, const std::string& name, bool isNew);
void RegisterSlaveDialog();

}  // namespace qrbbus
