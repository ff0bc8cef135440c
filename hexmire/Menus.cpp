#include "hexmire/Menus.h"

#include <string>

#include "hexmire/HexmireConstants.h"
#include "hexmire/HexmireHost.h"
#include "hexmire/HexmireText.h"
#include "hexmire/Set.h"

namespace hexmire {
namespace {

// Every backslash-t pair of text as a TAB.
std::string ExpandTabs(std::string text) {
  for (size_t at = text.find("\\t"); at != std::string::npos; at = text.find("\\t", at + 1)) text.replace(at, 2, "\t");
  return text;
}

// The text with its first "%d" replaced by n. Texts come from the text
// server, so they are never used as a format.
std::string WithNumber(std::string text, int n) {
  size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(n));
  return text;
}

}  // namespace

void TranslateMenu(HMENU menu, int level, unsigned firstId) {
  int count = GetMenuItemCount(menu);
  unsigned step = 1;
  for (int l = 0; l < level; ++l) step *= 16;
  for (int pos = 0; pos < count; ++pos) {
    HMENU submenu = GetSubMenu(menu, pos);
    std::string text;
    UINT_PTR item;
    UINT flags = MF_BYPOSITION | MF_STRING;
    if (submenu) {
      unsigned id = firstId + pos * step;
      TranslateMenu(submenu, level + 1, id);
      text = GetText(id);
      item = reinterpret_cast<UINT_PTR>(submenu);
      flags |= MF_POPUP;
    } else {
      UINT id = GetMenuItemID(menu, pos);
      text = ExpandTabs(MenuPart(GetText(id)));
      item = id;
    }
    if (text.empty()) continue;
    ModifyMenuA(menu, pos, flags, item, text.c_str());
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
      AppendMenuA(zones, MF_STRING, kIdGroupFirst + g, caption.c_str());
    }
    AppendMenuA(zones, MF_SEPARATOR, 0, nullptr);
    for (int g = m_fixedGroupCount; g < m_groups.GetSize() && g < kMenuGroups; ++g)
      AppendMenuA(zones, MF_STRING, kIdGroupFirst + g, GetGroup(g)->m_name.c_str());
  }
  return 1;
}

}  // namespace hexmire
