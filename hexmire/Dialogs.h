#pragma once
// The modal dialogs of the plotter (templates written in code, texts by
// number through GetText): the list dialog 135 (List of Zones, Faults list,
// Revoke), Format 136, Options 140, Load parameters 150, STCND Settings 155
// and About 100. Each returns IDOK or IDCANCEL; the caller applies the
// values. The RIO cut-off zone dialog 154 is in RioExport.cpp.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog_state.h"
#include "platform/ui/ui.h"

namespace hexmire {

// The template of a modal dialog of the plotter: centred, with a modal
// frame, cx x cy dialog units.
DialogTemplate ModalTemplate(std::string caption, int cx, int cy, std::vector<DialogItem> items);

using tqv::ui::DialogState;

// A file dialog, Open or (save) Save As, owned by owner: the filter is
// written with "|" between its parts; folder is where it starts, flags the
// dialog's OFN_ flags. The host's file-dialog flag is set while it is open.
struct FileDialogRequest {
  HWND owner = nullptr;
  bool save = false;
  std::string filter;
  std::string title;
  const char* defaultExtension = nullptr;
  std::string folder;
  DWORD flags = 0;
};
// The chosen path, or nothing when the person cancels.
std::optional<std::string> RunFileDialog(const FileDialogRequest& request);

// List dialog: the callback fills the list box (mode 0) and, on OK, reads
// its selection back (mode 1).
inline constexpr int kListFill = 0;
inline constexpr int kListRead = 1;
INT_PTR RunListDialog(HWND owner, const std::string& title, const std::function<void(HWND list, int mode)>& callback);

// Format dialog: mode 0 background, 1 figure, 2 fault point.
struct FormatValues {
  int mode = 1;
  COLORREF colour = 0;
  int style = 0;     // 0 solid .. 4 dash-dot-dot
  int width = 1;     // 1 .. 5
  int applyTo = 0;   // 0 figure, 1 zone, 2 all figures
  bool applied = false;  // the Preview button was used
};
// preview: applies the dialog's values at once (the Preview button).
INT_PTR RunFormatDialog(HWND owner, FormatValues& values, const std::function<void(const FormatValues&)>& preview);

// Options dialog: the legend in printed and copied images, and its place.
INT_PTR RunOptionsDialog(HWND owner, int& legendInOutput, int& legendPosition);

// Load parameters: manual input, load angle (degrees, 0.01 .. 89) and load
// resistive reach (ohms per phase, 0.00001 .. 5000).
struct LoadValues {
  int manual = 0;
  double angle = 1.0;
  double reach = 1.0;
};
INT_PTR RunLoadParamDialog(HWND owner, LoadValues& values);

// STCND Settings: one row per text (up to 16, ending at the first empty
// one); answers: 0 STCNDZ, 1 STCNDI for each row.
INT_PTR RunStcndDialog(HWND owner, const std::vector<std::string>& rows, std::vector<int>& answers);

INT_PTR RunAboutDialog(HWND owner);

// The text of a dialog control, and a number from it.
std::string ItemText(HWND dialog, int id);

}  // namespace hexmire
