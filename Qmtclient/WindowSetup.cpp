// The window's set-up helpers on the dialog's state: the translation of
// menu 201 by text numbers, and the window rectangle and tool-bar state
// remembered in the QmtBase key.
#include <initializer_list>
#include <string>
#include <vector>

#include "Qmtclient/ClientBasics.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/Resource.h"
#include "common/Reg.h"
#include "platform/text/mnemonic.h"
#include "platform/text/numbers.h"

namespace qmt {

namespace {

constexpr int S = MenuTextTable::kSeparator;
constexpr int kEditMenu = 1;  // the Edit menu's place in the bar

// One top-level menu: its number and its items, each the item's number
// followed by its sub-items' numbers.
void SetMenu(MenuTextTable& t, int menu, int number, std::initializer_list<std::vector<int>> items) {
  t.menu[menu] = number;
  int j = 0;
  for (const auto& row : items) {
    int k = 0;
    for (int n : row) t.item[menu][j][k++] = n;
    ++j;
  }
}

}  // namespace

MenuTextTable MainMenuTextTable() {
  MenuTextTable t;
  SetMenu(t, 0, 2000, {{2001}, {2033}, {S}, {2002}, {2003}, {S}, {2004, 2005, 2006}, {S}, {2007}, {S}, {2008}});
  SetMenu(t, 1, 2009, {{2010}, {2011}, {2034}, {2036}, {S}, {2039}, {60000}});
  SetMenu(t, 2, 2012, {{2013}, {S}, {2014}, {2015}, {S}, {2016}});
  SetMenu(t, 3, 2020, {{2021, 2022, 2023}, {2024, 2025, 2026}, {2027}, {2028}, {S}, {2029}});
  SetMenu(t, 4, 2017, {{2018}, {S}, {2019}});
  return t;
}

void ExpandEscapes(std::u16string& text, char letter) {
  const char16_t replacement = letter == 't' ? u'\t' : u'\n';
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == u'\\' && text[i + 1] == char16_t(letter)) text.replace(i, 2, 1, replacement);
  }
}

HRESULT CQmtDialog::InitializeWindow() {
  m_Translator.SetWindow(m_hWnd);
  auto failed = [&] {
    LogFailure("InitializeWindow", "Failed to modify main menu.");
    return ShowError("Failed to modify main menu.", GUID_NULL, E_FAIL);
  };
  for (int i = 0; i < MenuTextTable::kMenus && m_MenuTable.menu[i] != 0; ++i) {
    std::u16string text;
    // A number without a text leaves the menu's own text.
    if (GetText(m_MenuTable.menu[i], &text) && !m_Translator.ModifyMenuItem(i, Ansi(text))) return failed();
    for (int j = 0; j < MenuTextTable::kItems && m_MenuTable.item[i][j][0] != 0; ++j) {
      const int* row = m_MenuTable.item[i][j];
      if (row[0] == MenuTextTable::kSeparator) continue;
      if (GetText(row[0], &text)) {
        ExpandEscapes(text, 't');
        if (!m_Translator.ModifySubMenuItem(i, j, Ansi(text))) return failed();
      }
      for (int k = 1; k < MenuTextTable::kRow && row[k] != 0; ++k) {
        if (row[k] == MenuTextTable::kSeparator || !GetText(row[k], &text)) continue;
        ExpandEscapes(text, 't');
        if (!m_Translator.ModifySubSubMenuItem(i, j, k - 1, Ansi(text))) return failed();
      }
    }
  }
  // The Edit menu's items whose texts mark no letter (the zone plotter's
  // name, Synchronization) get the first letter free in that menu.
  if (HMENU edit = GetSubMenu(GetMenu(m_hWnd), kEditMenu)) {
    std::vector<std::string> texts;
    for (int j = 0; j < GetMenuItemCount(edit); ++j) {
      char text[256] = {};
      GetMenuStringA(edit, static_cast<UINT>(j), text, sizeof text, MF_BYPOSITION);
      texts.push_back(text);
    }
    const std::vector<std::string> before = texts;
    tqv::text::MarkFreeLetters(texts);
    for (size_t j = 0; j < texts.size(); ++j) {
      if (texts[j] != before[j] && !m_Translator.ModifySubMenuItem(kEditMenu, static_cast<int>(j), texts[j])) return failed();
    }
  }
  return S_OK;
}

HRESULT CQmtDialog::GetDlgSizeAndPos() {
  // Reading takes read access only: a user who may not write the key still
  // gets the remembered placement.
  CReg reg;
  LONG rc = reg.OpenRemote(nullptr, kBaseKey);
  if (rc != 0) {
    LogFailure("GetDlgSizeAndPos", "Failed to open QMT base key.");
    return ShowError("Failed to open QMT base key.", GUID_NULL, SystemCode(rc));
  }
  DWORD toolbar = 8;
  if (reg.QueryDWORD(toolbar, ClientString(IDS_TOOLBARSTATUS).c_str()) != 0) toolbar = 8;
  CheckMenuItem(GetMenu(m_hWnd), ID_VIEW_TOOLBAR, MF_BYCOMMAND | (toolbar & MF_CHECKED));
  // The tool bar is shown as its command says.
  if (m_wndStyleBar.m_hWnd) ShowWindow(m_wndStyleBar.m_hWnd, (toolbar & MF_CHECKED) ? SW_SHOW : SW_HIDE);

  long left = 0, right = 800, top = 0, bottom = 600;
  std::string coords;
  if (reg.QueryString(coords, ClientString(IDS_DLGCOORDS).c_str()) == 0) {
    // The written form only: four numbers each followed by a semicolon;
    // anything else keeps the first start's rectangle.
    std::vector<long> n;
    size_t pos = 0;
    for (size_t semi = coords.find(';'); semi != std::string::npos; semi = coords.find(';', pos)) {
      auto v = tqv::text::ParseInt(std::string_view(coords).substr(pos, semi - pos));
      if (!v) break;
      n.push_back(static_cast<long>(static_cast<std::int32_t>(static_cast<std::uint32_t>(*v))));
      pos = semi + 1;
    }
    if (n.size() >= 4) left = n[0], right = n[1], top = n[2], bottom = n[3];
  }
  MoveWindow(m_hWnd, left, top, right - left, bottom - top, TRUE);
  Log().LogText("GetDlgSizeAndPos:\tStart coordinates");
  Log().Log("GetDlgSizeAndPos:\t*left   = %i", static_cast<int>(left));
  Log().Log("GetDlgSizeAndPos:\t*right  = %i", static_cast<int>(right));
  Log().Log("GetDlgSizeAndPos:\t*top    = %i", static_cast<int>(top));
  Log().Log("GetDlgSizeAndPos:\t*bottom = %i", static_cast<int>(bottom));
  return S_OK;
}

void CQmtDialog::SaveDlgSizeAndPos() {
  CReg reg;
  if (reg.Open(kBaseKey) != 0) return;
  const UINT state = GetMenuState(GetMenu(m_hWnd), ID_VIEW_TOOLBAR, MF_BYCOMMAND);
  reg.SetDWORD(state != static_cast<UINT>(-1) ? (state & MF_CHECKED) : 0, ClientString(IDS_TOOLBARSTATUS).c_str());
  if (IsIconic(m_hWnd) || IsZoomed(m_hWnd)) return;
  RECT r{};
  GetWindowRect(m_hWnd, &r);
  const std::string coords =
      tqv::text::Format("%lu;%lu;%lu;%lu;", static_cast<unsigned long>(static_cast<std::uint32_t>(r.left)),
                        static_cast<unsigned long>(static_cast<std::uint32_t>(r.right)),
                        static_cast<unsigned long>(static_cast<std::uint32_t>(r.top)),
                        static_cast<unsigned long>(static_cast<std::uint32_t>(r.bottom)));
  reg.SetString(coords, ClientString(IDS_DLGCOORDS).c_str());
  Log().LogText("SaveDlgSizeAndPos:\tEnd coordinates");
  Log().Log("SaveDlgSizeAndPos:\t*left   = %i", static_cast<int>(r.left));
  Log().Log("SaveDlgSizeAndPos:\t*right  = %i", static_cast<int>(r.right));
  Log().Log("SaveDlgSizeAndPos:\t*top    = %i", static_cast<int>(r.top));
  Log().Log("SaveDlgSizeAndPos:\t*bottom = %i", static_cast<int>(r.bottom));
}

}  // namespace qmt
