#pragma once
// The parameter setting window in this process: the client fixture's fake
// module serving a small element tree, the view control from the built
// library, the installation level 3, the zone plotter installed, and the
// developer log on (the tests read what the window logged). RunWindow opens
// the instance "T1" through Open and runs the test's action while the
// window is up; the window is then ended unless the action closed it.
#include <functional>
#include <string>
#include <vector>

#include "Qmtclient/Resource.h"
#include "Qmtclient/tests/client_fixture.h"
#include "qmtview/ViewRegistration.h"

namespace qmt::testing {

// A parameter's info as the module writes it: name, unit, description,
// range, step, type, access, switch group, terminal values, tool values.
inline std::string ParameterInfo(const std::string& name, const std::string& type, const std::string& access,
                                 const std::string& toolValues) {
  return name + "\n\n" + name + "\n0 - 1000\n0.1\n" + type + "\n" + access + "\n\n\n" + toolValues + "\n";
}

// The terminal: Terminal configuration (Identification: read-only rows),
// Distance protection (General: rows per setting group; Zones with Zone 1 of
// class JK; Teleprotection of class AB).
inline std::map<std::string, ModuleScript::Element> SampleTree() {
  std::map<std::string, ModuleScript::Element> t;
  t["T1"] = {"Terminal 7\nTERM_LEVEL\n\n0\n\n", {"100", "200"}, {}};
  t["100"] = {"Terminal configuration\nSUB_LEVEL\nB\n0\n\n", {"110"}, {}};
  t["110"] = {"Identification\nPAR_LEVEL\nB\n0\n\n", {}, {{"1104", ParameterInfo("Serial number", "STR", "R", "17\t")}}};
  t["200"] = {"Distance protection\nSUB_LEVEL\nA\n1\n\n", {"210", "220", "230"}, {}};
  t["210"] = {"General\nPAR_LEVEL\nA\n1\n\n",
              {},
              {{"2101", ParameterInfo("Line length", "RE", "RW", "50.0\t51.0\t")},
               {"2102", ParameterInfo("Line angle", "RE", "RW", "80.0\t81.0\t")}}};
  t["220"] = {"Zones\nSUB_LEVEL\nA\n1\n\n", {"221"}, {}};
  t["221"] = {"Zone 1\nPAR_LEVEL\nJK\n1\n\n", {}, {{"22101", ParameterInfo("Reach", "RE", "RW", "16.0\t16.0\t")}}};
  t["230"] = {"Teleprotection\nPAR_LEVEL\nAB\n1\n\n", {}, {{"2301", ParameterInfo("Send time", "RE", "RW", "0.1\t0.1\t")}}};
  return t;
}

class WindowTest : public ClientTest {
 protected:
  bool DeveloperLog() const override { return true; }
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_EQ(tqv::com::RegisterServerClass(
                  qmtview::ViewClassRegistration((tqv::testing::BuildBin() / qmtview::kViewServerFileName).string())),
              S_OK);
    CReg base;
    ASSERT_EQ(base.Open(kBaseKey), 0);
    base.SetDWORD(3, "Level");
    CReg hexmire;
    ASSERT_EQ(hexmire.Create("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Hexmire"), 0);
    // Setting group 2 of 2 is the active one.
    Script().instanceInfo = "Terminal 7\nFAKE\nen\n1\n2\n255\n1\nprint header\n1\n";
    Script().elements = SampleTree();
    text_->texts = {{837, "Element:"}, {844, "Save changes to"}, {857, "Setting group:"}, {873, "Installation level:"}};
  }

  // Opens T1 in the window and runs action while it is up; Open's result.
  HRESULT RunWindow(const std::function<void(HWND)>& action, const char16_t* element = nullptr) {
    automation::OnNextDialog([&](HWND w) {
      window_ = w;
      action(w);
      if (IsWindow(w) && IsWindowVisible(w)) EndDialog(w, IDCANCEL);
    });
    const Bstr id = element ? Bstr(element) : Bstr();
    return Dialog().Open(Bstr(u"T1").Get(), id.Get(), Bstr(u"Fake").Get(), Bstr(u"Station A/Bay 1/Terminal 7").Get(),
                         Bstr(u"anna").Get(), 3);
  }

  HWND Tree() const { return automation::FindByClass(window_, "SysTreeView32"); }
  HWND ToolBar() const { return GetDlgItem(window_, ID_VIEW_TOOLBAR); }
  HWND StatusBar() const { return GetDlgItem(window_, kStatusBarId); }
  // The tree's items as paths ("Terminal 7\Distance protection"); a
  // placeholder child has an empty text.
  std::vector<std::string> TreePaths() const {
    std::vector<std::string> out;
    for (const auto& i : automation::Items(Tree())) out.push_back(i.columns[0]);
    return out;
  }
  bool Select(const std::string& path) const { return automation::SelectTreeItem(Tree(), path); }
  // The parameter rows shown.
  int VisibleRows() const {
    int n = 0;
    std::function<void(HWND)> walk = [&](HWND h) {
      for (HWND c : ChildWindows(h)) {
        char cls[64] = {};
        GetClassNameA(c, cls, sizeof cls);
        if (std::string(cls) == "QmtParameterField" && IsWindowVisible(c)) ++n;
        walk(c);
      }
    };
    walk(window_);
    return n;
  }
  // A row's text box, found by the value it shows.
  HWND ValueBox(const std::string& value) const { return automation::FindByText(window_, value, "Edit"); }
  bool Grayed(UINT id) const {
    const UINT state = GetMenuState(GetMenu(window_), id, MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && (state & MF_GRAYED);
  }
  int ButtonState(UINT id) const { return static_cast<int>(SendMessageA(ToolBar(), TB_GETSTATE, id, 0)); }
  // Journal entries that contain text.
  static size_t Count(const std::string& text) {
    size_t n = 0;
    for (const auto& e : Journal()) n += e.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  static size_t CountInLog(const std::string& text) {
    const std::string log = LogText();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  HWND window_ = nullptr;
};

}  // namespace qmt::testing
