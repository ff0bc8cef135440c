#include "hexmire/Menus.h"

#include <string>
#include <vector>

#include "hexmire/HexmireConstants.h"
#include "hexmire/HexmireHost.h"
#include "hexmire/HexmireText.h"
#include "hexmire/Set.h"
#include "platform/text/codepage.h"
#include "platform/text/mnemonic.h"

namespace hexmire {
namespace {

// Every backslash-t pair of text as a TAB.
std::string ExpandTabs(std::string text) {
  for (size_t at = text.find("\\t"); at != std::string::npos; at = text.find("\\t", at + 1)) text.replace(at, 2, "\t");
  return text;
}

// The menus' own texts of the items that take their texts by number, with
// the letters the menus give them (the English texts by number carry
// none): command items by command, submenus by their number.
struct OwnMenuText {
  unsigned id;
  const char* text;
};
constexpr OwnMenuText kOwnMenuTexts[] = {
    {4098, "&Refresh"},
    {4101, "&About..."},
    {4137, "&Faults"},
    {4138, "&List of zones..."},
    {4139, "Re&voke.."},
    {4140, "&ZM"},
    {4141, "&PHS"},
    {4142, "&GFC"},
    {4143, "Z&DIR"},
    {4166, "Cop&y to Clipboard\tCtrl+C"},
    {4203, "&Legend\tAlt+L"},
    {4218, "Faults l&ist..."},
    {4224, "U&ndo scaling"},
    {4235, "&Configuration of load zone..."},
    {4238, "Reactance &axis (X)"},
    {4239, "&Resistance axis (R)"},
    {4249, "Export to R&IO.."},
    {4254, "Export all to &RIO..."},
    {4257, "&Options..."},
    {5120, "&File"},
    {5121, "&View"},
    {5122, "&Zones"},
    {5123, "&Setting Group"},
    {5124, "&Tools"},
    {5125, "&Help"},
    {57601, "&Open faults.."},
    {57606, "Page set&up.."},
    {57607, "&Print.."},
    {57670, "&Index"},
};

// A text for the item id, which had the text current: a text that marks
// a letter of its own (a translation) is taken as it is; one that is the
// menu's own text without its letter takes that text; else the letter the
// item had is marked where it first stands in the new text.
std::string WithMenuLetter(unsigned id, const std::string& text, const std::string& current) {
  if (tqv::text::MnemonicLetter(text) != 0) return text;
  for (const OwnMenuText& own : kOwnMenuTexts)
    if (own.id == id && tqv::text::WithoutMnemonicMark(own.text) == text) return own.text;
  const char letter = tqv::text::MnemonicLetter(current);
  if (letter == 0) return text;
  if (tqv::text::WithoutMnemonicMark(current) == text) return current;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != '&' && tqv::text::ToUpperAnsi(text[i]) == letter) return text.substr(0, i) + "&" + text.substr(i);
  return text;
}

// The text with its first "%d" replaced by n. Texts come from the text
// server, so they are never used as a format. A one-digit number is the
// item's letter where the text marks none, as the menu resource marks
// "Setting group &1".
std::string WithNumber(std::string text, int n) {
  size_t at = text.find("%d");
  const bool letter = n >= 1 && n <= 9 && tqv::text::MnemonicLetter(text) == 0;
  if (at != std::string::npos) text.replace(at, 2, (letter ? "&" : "") + std::to_string(n));
  return text;
}

// The menu's items whose texts mark no letter (group names, setting
// groups beyond 9) get the first letter or digit of their own that no item
// of the menu marks, so a person reaches them by the keyboard.
void MarkMenuLetters(HMENU menu) {
  const int count = GetMenuItemCount(menu);
  std::vector<std::string> texts;
  for (int pos = 0; pos < count; ++pos) {
    char text[256] = {};
    GetMenuStringA(menu, static_cast<UINT>(pos), text, sizeof text, MF_BYPOSITION);
    texts.push_back(text);
  }
  const std::vector<std::string> before = texts;
  tqv::text::MarkFreeLetters(texts);
  for (int pos = 0; pos < count; ++pos) {
    const auto i = static_cast<size_t>(pos);
    if (texts[i] != before[i])
      ModifyMenuA(menu, static_cast<UINT>(pos), MF_BYPOSITION | MF_STRING, GetMenuItemID(menu, pos), texts[i].c_str());
  }
}

}  // namespace

std::string MenuItemText(unsigned id) { return WithMenuLetter(id, ExpandTabs(MenuPart(GetText(id))), {}); }

void TranslateMenu(HMENU menu, int level, unsigned firstId) {
  int count = GetMenuItemCount(menu);
  unsigned step = 1;
  for (int l = 0; l < level; ++l) step *= 16;
  for (int pos = 0; pos < count; ++pos) {
    HMENU submenu = GetSubMenu(menu, pos);
    std::string text;
    unsigned id;
    UINT_PTR item;
    UINT flags = MF_BYPOSITION | MF_STRING;
    if (submenu) {
      id = firstId + pos * step;
      TranslateMenu(submenu, level + 1, id);
      text = GetText(id);
      item = reinterpret_cast<UINT_PTR>(submenu);
      flags |= MF_POPUP;
    } else {
      id = GetMenuItemID(menu, pos);
      text = ExpandTabs(MenuPart(GetText(id)));
      item = id;
    }
    if (text.empty()) continue;
    char current[256] = {};
    GetMenuStringA(menu, static_cast<UINT>(pos), current, sizeof current, MF_BYPOSITION);
    ModifyMenuA(menu, pos, flags, item, WithMenuLetter(id, text, current).c_str());
  }
}

int Set::RebuildMenus() {
  HWND main = Host().mainWindow;
  if (!main) return 1;
  HMENU menu = GetMenu(main);
  if (!menu) return 2;

  if (HMENU groups = GetSubMenu(menu, kSettingGroupMenuPosition)) {
    while (GetMenuItemCount(groups) > 0) DeleteMenu(groups, 0, MF_BYPOSITION);
    for (int n = 1; n <= m_numberOfSets; ++n) {
      std::string caption = WithNumber(GetText(text::kSettingGroupFormat), n);
      AppendMenuA(groups, MF_STRING, kIdSettingGroupFirst - 1 + n, caption.c_str());
    }
    MarkMenuLetters(groups);
  }

  if (HMENU zones = GetSubMenu(menu, kZonesMenuPosition)) {
    for (int pos = GetMenuItemCount(zones) - 1; pos >= 0; --pos) {
      UINT id = GetMenuItemID(zones, pos);
      if (id == 0 || (id >= kIdGroupFirst && id <= kIdGroupLast)) DeleteMenu(zones, pos, MF_BYPOSITION);
    }
    AppendMenuA(zones, MF_SEPARATOR, 0, nullptr);
    for (int g = 0; g < m_fixedGroupCount; ++g) {
      std::string caption = MenuPart(GetText(text::kFixedGroupFirst + g));
      if (caption.empty()) {
        MessageBox(GetText(text::kNoMenuString), MB_OK | MB_ICONERROR);
        continue;
      }
      caption = WithMenuLetter(static_cast<unsigned>(text::kFixedGroupFirst + g), caption, {});
      AppendMenuA(zones, MF_STRING, kIdGroupFirst + g, caption.c_str());
    }
    AppendMenuA(zones, MF_SEPARATOR, 0, nullptr);
    for (int g = m_fixedGroupCount; g < m_groups.GetSize() && g < kMenuGroups; ++g)
      AppendMenuA(zones, MF_STRING, kIdGroupFirst + g, GetGroup(g)->m_name.c_str());
    MarkMenuLetters(zones);
  }
  return 1;
}

}  // namespace hexmire
