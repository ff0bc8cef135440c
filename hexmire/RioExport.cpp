// The RIO commands of the plot view: the cut-off zone dialog (154),
// finding or making a cut-off figure, "Intersect figure", "Export to RIO"
// and "Export all to RIO".
#include <algorithm>
#include <new>

#include "common/IniFile.h"
#include "hexmire/Dialogs.h"
#include "hexmire/HexmireHost.h"
#include "hexmire/HexmireText.h"
#include "hexmire/PlotArea.h"
#include "hexmire/Resources.h"
#include "hexmire/RioWriter.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/named_output.h"
#include "platform/fs/path.h"
#include "platform/text/textfile.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"

namespace hexmire {
namespace {

// Control ids of the two zone radios and "Do not cut"; CheckRadioButton below spans
// kZone1..kNoCut, and the dialog holds no other control in that range.
constexpr int kZone1 = 1017;
constexpr int kZone2 = 1018;
constexpr int kNoCut = 1029;
// The result given on OK when neither zone radio is checked.
constexpr const char* kNoCuttingZone = "NoCuttingZone";

// Carries data into CutProc and back through the dialog's init parameter; result stays empty on
// Cancel.
struct CutState {
  const Set* settings = nullptr;  // whose zones the names are
  std::string names[2];
  std::string result;
};

DialogTemplate CutTemplate() {
  // The zone buttons are wide enough for a zone's number, a TAB and its name.
  return ModalTemplate("RIO cut-off zones", 235, 80, {
      MakeDialogItem("Button", "Choose the RIO cut-off zone:", 1001, BS_GROUPBOX, 7, 7, 165, 66),
      MakeDialogItem("Button", "Zone1", kZone1, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 15, 22, 150, 10),
      MakeDialogItem("Button", "Zone2", kZone2, BS_AUTORADIOBUTTON, 15, 38, 150, 10),
      MakeDialogItem("Button", "Do not cut", kNoCut, BS_AUTORADIOBUTTON, 15, 54, 150, 10),
      MakeDialogItem("Button", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, 178, 7, 50, 14),
      MakeDialogItem("Button", "Cancel", IDCANCEL, WS_TABSTOP, 178, 24, 50, 14),
  });
}

INT_PTR CutProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* state = DialogState<CutState>(dialog, msg, lParam);
  if (msg == WM_INITDIALOG) {
    SetWindowTextA(dialog, GetText(text::kRioCutCaption).c_str());
    SetDlgItemTextA(dialog, 1001, GetText(text::kChooseCutZone).c_str());
    SetDlgItemTextA(dialog, IDOK, GetText(text::kOk).c_str());
    SetDlgItemTextA(dialog, IDCANCEL, GetText(text::kCancel).c_str());
    SetDlgItemTextA(dialog, kNoCut, GetText(text::kDoNotCut).c_str());
    // A zone radio is hidden when its name is empty or unknown and greyed when the zone failed or
    // is inactive; the first usable one is checked, otherwise "Do not cut" is.
    int checked = 0;
    for (int i = 0; i < 2; ++i) {
      int id = i == 0 ? kZone1 : kZone2;
      const CZone* zone = state->names[i].empty() ? nullptr : state->settings->FindZone(state->names[i]);
      HWND radio = GetDlgItem(dialog, id);
      if (!zone) {
        ShowWindow(radio, SW_HIDE);
        continue;
      }
      SetWindowTextA(radio, zone->m_zoneId.c_str());
      bool usable = !zone->m_failed && zone->IsActive();
      EnableWindow(radio, usable ? TRUE : FALSE);
      if (usable && !checked) checked = id;
    }
    CheckRadioButton(dialog, kZone1, kNoCut, checked ? checked : kNoCut);
    return TRUE;
  }
  if (msg != WM_COMMAND || !state) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    // OK reads the radios in order, Zone1, then Zone2, then the no-cut marker, so it yields a
    // nonempty result; Cancel yields an empty one, which callers treat as an abort.
    state->result = IsDlgButtonChecked(dialog, kZone1) == BST_CHECKED   ? state->names[0]
                    : IsDlgButtonChecked(dialog, kZone2) == BST_CHECKED ? state->names[1]
                                                                        : std::string(kNoCuttingZone);
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    state->result.clear();
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

std::string CPlotArea::ChooseCutZone() {
  // The template is registered under dialog number 154 before each run, so DialogBoxParamA finds
  // it by number.
  tqv::ui::RegisterDialogTemplate(MAKEINTRESOURCEA(res::kRioCutDialog), CutTemplate());
  CutState state;
  state.settings = &Settings();
  // The cutting-zone setting is split twice on separator 0: first into the first name and the
  // remainder, then the remainder into the second name, dropping anything after it.
  SplitString(Settings().m_cuttingZone, state.names[0], state.names[1], 0);
  std::string second, rest;
  SplitString(state.names[1], second, rest, 0);
  state.names[1] = second;
  DialogBoxParamA(nullptr, MAKEINTRESOURCEA(res::kRioCutDialog), Frame().FrameWindow(), CutProc,
                  reinterpret_cast<LPARAM>(&state));
  return state.result;
}

// Returns 1 when it made a new figure, which the caller must remove later, and 0 when it found one
// or failed; failure leaves figureName empty. A found figure must belong to the active zone, have
// a nonzero operation value, and its operation bits, masked by the display flags and mask, must
// hit both bits 1|2 and bits 4|8.
int CPlotArea::FindCutFigure(const std::string& zoneName, int mask, std::string& figureName) {
  CVD& plot = Plot();
  const CZone* zone = Settings().FindZone(zoneName);
  if (zone && zone->IsActive()) {
    for (int i = 0; i < plot.m_figures.GetSize(); ++i) {
      const CFigure* f = plot.m_figures.GetAt(i);
      int b = f->m_operationBits & plot.m_displayFlags & mask;
      if (f->ZoneName() == zoneName && f->m_operationValue != 0 && (b & 3) && (b & 12)) {
        figureName = f->m_name;
        return 0;
      }
    }
  }
  // A rectangle 100 ohms outside every figure: cuts nothing away.
  double minR = 0, maxX = 0, maxR = 0, minX = 0;
  plot.GetExtents(minR, maxX, maxR, minX);
  CFigure* cut = new (std::nothrow) CFigure;
  if (!cut) {
    figureName.clear();
    return 0;
  }
  // The zone name with "15" appended; hidden, and with operation value 0, so the search above
  // never picks it.
  cut->m_name = zoneName + "15";
  AppendPoint(cut->m_world, minR - 100, maxX + 100);
  AppendPoint(cut->m_world, maxR + 100, maxX + 100);
  AppendPoint(cut->m_world, maxR + 100, minX - 100);
  AppendPoint(cut->m_world, minR - 100, minX - 100);
  AppendPoint(cut->m_world, minR - 100, maxX + 100);
  cut->m_visible = 0;
  cut->m_operationValue = 0;
  int before = plot.m_figures.GetSize();
  // Add returning the old size counts as failure; the figure is then freed here because the list
  // did not take it.
  if (plot.m_figures.Add(cut) == before) {
    delete cut;
    figureName.clear();
    return 0;
  }
  figureName = cut->m_name;
  return 1;
}

void CPlotArea::ClearExportList() {
  // Takes every figure named in the export list off the plot, then empties the list.
  for (const auto& name : m_exportList) Plot().m_figures.RemoveByName(name);
  m_exportList.clear();
}

void CPlotArea::OnIntersectFigure() {
  ViewState& app = m_state;
  CFigure* figure = app.HitFigure();
  // Acts only when the last hit was a figure.
  if (app.m_hitKind != kHitFigure || !figure) return;
  std::string name = figure->m_name;
  // The figure's operation is the mask used to find an existing cut figure.
  int op = figure->GetOperation();
  if (Settings().m_cuttingZone.empty()) {
    MessageBox(GetText(text::kNoCuttingZone), MB_OK);
    return;
  }
  std::string zone = ChooseCutZone();
  if (zone.empty()) return;
  std::string cut;
  int made = FindCutFigure(zone, op, cut);
  if (cut.empty()) return;
  int ok = CFigure::Intersect(Plot(), Settings(), name, cut);
  Frame().SetStatusText(GetText(ok ? text::kFigureCreated : text::kIntersectFailed));
  // A cut figure this command made is removed again; one that was found stays.
  if (made) Plot().m_figures.RemoveByName(cut);
  Plot().m_legendDirty = 1;
  Invalidate();
}

void CPlotArea::OnExportRio() {
  ViewState& app = m_state;
  CVD& plot = Plot();
  std::optional<std::string> file =
      RunFileDialog({Frame().FrameWindow(), true, GetText(text::kRioFiles) + GetText(text::kRioFilter),
                     GetText(text::kSaveRioFile), "rio", app.m_folder,
                     OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN});
  // Cancelling also drops any pending export list.
  if (!file) {
    ClearExportList();
    return;
  }
  // The module name comes from the hand-over file: it may only name a
  // folder below the Hexmire folder.
  const std::string& module = Settings().m_module;
  CIniFile tmpl(app.m_folder + "\\" + module + "\\rio.ini");
  // The module name is checked before the template is read, because it becomes part of the path.
  if (!IsPlainModuleName(module) || !tmpl.ReadFile()) {
    ClearExportList();
    MessageBox(GetText(text::kRioTemplateError), MB_OK);
    return;
  }
  std::string target = *file;
  std::string folder = tqv::fs::ParentOf(target);
  if (!tqv::fs::IsFolder(folder)) {
    ClearExportList();  // the file cannot be made there
    return;
  }
  // An empty list means a single export of the current cut result; a filled one came from
  // OnExportAllRio, and a pending cut figure is removed first.
  if (m_exportList.empty()) {
    m_exportList.push_back(plot.m_cutName);
  } else if (plot.m_cutFlag) {
    plot.m_figures.RemoveByName(plot.m_cutName);
  }
  plot.m_cutFlag = 0;
  plot.m_cutName.clear();
  std::string text = RioText(tmpl, Settings(), plot, m_exportList);
  // The output the person named: written whole or not at all, a link kept
  // and its file written, a pipe nobody reads refused at once.
  if (!tqv::fs::WriteNamedOutput(target, tqv::text::ToCrLf(text))) LogFailure("CPlotArea::OnExportRio", target + " cannot be written");
  // The list is cleared whether or not the write succeeded.
  ClearExportList();
  plot.m_legendDirty = 1;
  Invalidate();
}

void CPlotArea::OnExportAllRio() {
  CVD& plot = Plot();
  Set& settings = Settings();
  // A pending cut figure from an earlier intersect is removed before the display flags change.
  if (plot.m_cutFlag) plot.m_figures.RemoveByName(plot.m_cutName);
  plot.m_cutFlag = 0;
  plot.m_cutName.clear();
  // The flags are set to both fault kinds per loop for the export and restored at the end, with
  // the zones recalculated each time.
  const int savedFlags = plot.m_displayFlags;
  std::vector<std::string> made;  // cut-off figures this command made
  // restore undoes the flag change and removes the cut figures made so far; every failure after
  // the flags change runs it.
  auto restore = [&] {
    plot.m_displayFlags = savedFlags;
    settings.RecalculateZones();
    for (const auto& name : made) plot.m_figures.RemoveByName(name);
  };
  // Only figures FindCutFigure made are recorded, so found ones are never removed; the lambda
  // fails when no name came back.
  auto cutOff = [&](const std::string& zone, int mask, std::string& name) {
    if (FindCutFigure(zone, mask, name)) made.push_back(name);
    return !name.empty();
  };

  bool noCut = false;
  std::string zone, b, c, d, e;
  std::vector<std::pair<std::string, int>> stcnd;  // section name, answer
  if (settings.m_cuttingZone.empty()) {
    noCut = true;
    plot.m_displayFlags = kShowPhPh | kShowPhE | kPerLoop;
    settings.RecalculateZones();
  } else {
    zone = ChooseCutZone();
    if (zone.empty()) return;
    // The three-phase choice asks how to cut for each active zone of group 0, up to 16 rows;
    // answers pair with sections by index.
    if (zone == GetText(text::kPhs)) {
      std::vector<std::string> rows, sections;
      if (const CZoneGroup* group = settings.GetGroup(0)) {
        for (int i = 0; i < group->ZoneCount() && rows.size() < 16; ++i) {
          const CZone* z = settings.m_zones.GetAt(group->ZoneAt(i));
          if (!z || !z->IsActive()) continue;
          rows.push_back(z->m_zoneId);
          sections.push_back(z->m_section);
        }
      }
      std::vector<int> answers;
      if (RunStcndDialog(Frame().FrameWindow(), rows, answers) != IDOK) return;
      for (size_t i = 0; i < sections.size() && i < answers.size(); ++i) stcnd.emplace_back(sections[i], answers[i]);
    }
    plot.m_displayFlags = kShowPhPh | kShowPhE | kPerLoop;
    settings.RecalculateZones();
    // Mask 13 is 1|4|8 and mask 14 is 2|4|8, so e is the cut figure for bit 1 and d the one for
    // bit 2.
    if (!cutOff(zone, 13, e) || !cutOff(zone, 14, d)) {
      MessageBox(GetText(text::kNoCuttingZone), MB_OK);
      restore();
      return;
    }
    for (const auto& name : made) {
      if (CFigure* f = plot.m_figures.FindByName(name)) f->m_visible = 0;
    }
    if (zone == GetText(text::kPhs)) {
      std::string first, rest;
      SplitString(settings.m_threePhaseZones, first, rest, 0);
      // c is cut from the first three-phase zone and falls back to e when there is none or no cut
      // figure comes from it.
      if (first.empty() || !cutOff(first, 13, c)) c = e;
    }
  }
  // b is the catch-all cut, masked by the current flags; it serves shape kind 2, the no-cut case
  // and STCND answer 1.
  if (!cutOff("BigCuttingZone", plot.m_displayFlags, b)) {
    MessageBox(GetText(text::kNoCuttingZone), MB_OK);
    restore();
    return;
  }

  m_exportList.clear();  // the figures it named stay
  int count = 0;
  // Walks from the last figure down, so any figure appended during the loop lies above i and is
  // not visited.
  for (int i = plot.m_figures.GetSize() - 1; i >= 0; --i) {
    CFigure* f = plot.m_figures.GetAt(i);
    if (f->m_name == plot.m_cutName) continue;
    int ops = f->m_operationBits & plot.m_displayFlags;
    if (!(ops & 3) || !(ops & 12) || f->m_operationValue == 0) continue;
    const CZone* z = settings.m_zones.GetAt(f->m_zoneIndex);
    if (!z || z->m_shapeKind == 1 || !z->IsActive()) continue;
    // Example: a figure with ops 6 in a zone of kind 0, with a cutting zone chosen, is cut with d;
    // with ops 5 it is cut with e.
    std::string a = (z->m_shapeKind == 2 || noCut) ? b : (ops & 2) ? d : e;
    int answer = -1;  // not an STCND row
    for (const auto& [section, value] : stcnd)
      if (section == z->m_section) answer = value;
    if (answer == 1) a = b;
    const std::string name = f->m_name;
    // Up to two passes; a figure with bit 2, or in a kind 2 zone outside section GFC, stops after
    // its first result. STCND answer 0 makes the second pass cut with c, and a failed first
    // intersect is tried again with the same cut.
    for (int pass = 0; pass < 2; ++pass) {
      if (!CFigure::Intersect(plot, settings, name, a)) continue;
      ++count;
      CFigure* cut = plot.m_figures.FindByName(plot.m_cutName);
      if (!cut) continue;
      cut->m_visible = 0;
      if (pass == 1) {
        cut->m_name += "PPP";
        plot.m_cutName += "PPP";
      }
      m_exportList.push_back(plot.m_cutName);
      plot.m_cutName.clear();
      plot.m_cutFlag = 0;
      if ((ops & 2) || (z->m_shapeKind == 2 && z->m_section != "GFC")) break;
      // A result cut with c, and every second-pass result, gets zero operation bits.
      if (a == c || pass == 1) cut->m_operationBits = 0;
      if (pass == 0 && answer == 0) a = c;
    }
  }
  // The temporary cut figures go and the flags are restored before the collected list is handed to
  // OnExportRio.
  for (const auto& name : made) plot.m_figures.RemoveByName(name);
  made.clear();
  Frame().SetStatusText(GetText(count > 0 ? text::kFigureCreated : text::kIntersectFailed));
  plot.m_displayFlags = savedFlags;
  settings.RecalculateZones();
  if (count > 0) {
    if (plot.m_cutFlag) plot.m_figures.RemoveByName(plot.m_cutName);
    plot.m_cutFlag = 0;
    plot.m_cutName.clear();
    // OnExportRio sees a filled m_exportList, writes every collected result, then removes those
    // figures and clears the list.
    OnExportRio();
    plot.m_legendDirty = 1;
    Invalidate();
  }
}

}  // namespace hexmire
