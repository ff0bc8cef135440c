// On a machine made by tqv-setup: the control class registered there
// (QmtView.so, loaded by class id from a dialog template), filled from the
// sample module's type-6 tree of a per-group element through the module
// server, with PNG snapshots of the rows and of the children list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/AxSimpleStorage.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/gdi/record.h"
#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"
#include "platform/ui/automation.h"
#include "platform/ui/snapshot.h"
#include "platform/user/settings_store.h"
#include "qmdvkx700/StringStream.h"
#include "qmdvkx700/server/ClientCalls.h"
#include "qmtview/ControlIds.h"
#include "qmtview/demo/SampleTerminal.h"
#include "qmtview/qmtview.h"
#include "qmtview/tests/event_sink.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace {

using namespace qmtview;
using namespace qmtview::testing;
using tqv::com::Bstr;
using tqv::com::ComPtr;
namespace automation = tqv::ui::automation;

// The dialog item's id. FindHostedControl looks the hosted control up in the dialog by this id.
constexpr int kControlId = 203;

// The texts a window drew in its last paint, in order.
std::vector<std::string> DrawnTexts(HWND hwnd) {
  // Invalidating and then calling UpdateWindow forces a paint at once. This way LastDrawing holds
  // this paint's records and not an older one.
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateWindow(hwnd);
  std::vector<std::string> out;
  for (const auto& r : tqv::ui::LastDrawing(hwnd)) {
    if (r.op == tqv::gdi::Op::Text) out.push_back(r.text);
  }
  return out;
}

std::string WindowText(HWND hwnd) {
  char buf[256] = {};
  // A null window leaves the buffer empty, so a missing combo or text box fails the text
  // comparison instead of crashing. Longer texts are cut to 255 characters.
  if (hwnd) GetWindowTextA(hwnd, buf, sizeof buf);
  return buf;
}

using qmd::StoreValue;

class SampleTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    tqv::ui::Init();
    automation::Begin();
    EventSink* sink = nullptr;
    ASSERT_EQ(tqv::com::Object<IDispatch>::Create<EventSink>(nullptr, IID_IDispatch, reinterpret_cast<void**>(&sink)),
              S_OK);
    sink_ = ComPtr<EventSink>::Adopt(sink);
  }
  // Clean-up runs in reverse order. The dialog is destroyed and the COM pointers are released
  // while COM is still initialised, and only then is it uninitialised. End reports the automation
  // problems, and the first one is shown.
  void TearDown() override {
    if (dialog_ && IsWindow(dialog_)) DestroyWindow(dialog_);
    run_ = nullptr;
    sink_ = nullptr;
    CoUninitialize();
    auto problems = automation::End();
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
  }
  HWND Host() {
    DialogTemplate t;
    t.caption = "Parameter view";
    t.cx = 450;
    t.cy = 260;
    t.items.push_back(
        MakeDialogItem("{889BD869-7258-11D3-82DF-0008C7A0B6C4}", "", kControlId, WS_TABSTOP, 0, 0, 450, 260));
    // The sink's pointer travels to demo::SinkFromDialogParam as the dialog's creation parameter.
    dialog_ = CreateDialogIndirectParamA(nullptr, &t, nullptr, demo::SinkFromDialogParam,
                                         reinterpret_cast<LPARAM>(sink_.Get()));
    if (dialog_) ShowWindow(dialog_, SW_SHOW);
    return dialog_;
  }
  // If TQV_KEEP_SNAPSHOT_DIR is set, the PNGs go there. Otherwise they are written under the
  // machine root.
  std::filesystem::path Snapshot(const char* name) {
    const char* keep = std::getenv("TQV_KEEP_SNAPSHOT_DIR");
    return keep ? std::filesystem::path(keep) / name : machine_.root() / name;
  }

  tqv::testing::FreshMachine machine_;
  ComPtr<EventSink> sink_;
  ComPtr<IQmdRun> run_;
  HWND dialog_ = nullptr;
};

TEST_F(SampleTerminalTest, PerGroupElementFillsTheRowsOfTheRegisteredControl) {
  ASSERT_EQ(CoCreateInstance(CLSID_QmdVkx700Obj, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmdRun, run_.PutVoid()), S_OK);
  ASSERT_EQ(demo::OpenInstance(run_.Get(), "V1", "Bay V"), S_OK);
  // The value is stored before the leaf tree is fetched, so group2 carries 17.5. The row later
  // shows it as "17.50".
  ASSERT_EQ(StoreValue(run_.Get(), u"221", u"22102-1", u"17.5"), S_OK) << "the reach of setting group 2";
  ComPtr<IStorage> tree, leaf;
  ASSERT_EQ(demo::FetchTree(run_.Get(), 4, "V1", 3, tree), S_OK);
  ASSERT_EQ(demo::FetchTree(run_.Get(), 6, "221", 1, leaf), S_OK);
  const auto nodes = demo::NodeInfos(tree.Get(), "V1");
  const auto group1 = demo::ParameterInfos(leaf.Get(), 0);
  const auto group2 = demo::ParameterInfos(leaf.Get(), 1);
  run_->Close();
  ASSERT_EQ(group1.size(), 11u);
  EXPECT_EQ(group1[0].id, "22100");
  // Ten newlines separate eleven parts: fields 0 to 9 and the group.
  EXPECT_EQ(std::count(group1[0].info.begin(), group1[0].info.end(), '\n'), 10) << "fields 0 to 9 and the group";

  ASSERT_NE(Host(), nullptr) << "the class is registered by the set-up";
  tqv::ui::HostedControl* control = tqv::ui::FindHostedControl(dialog_, kControlId);
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(demo::FillControl(*control, nodes, "221", group2), S_OK);
  automation::Pump();
  EXPECT_TRUE(sink_->Take(kDispException).empty());

  HWND view = control->Window();
  HWND rowsHolder = automation::FindControl(view, kIdParameters);
  ASSERT_NE(rowsHolder, nullptr);
  std::vector<HWND> rows;
  // Only children whose id is above kIdFirstField count as rows. Their number must equal the
  // parameters passed in group2.
  for (HWND c : ChildWindows(rowsHolder)) {
    if (GetDlgCtrlID(c) > kIdFirstField) rows.push_back(c);
  }
  ASSERT_EQ(rows.size(), group2.size());
  auto heading = DrawnTexts(rows[0]);
  EXPECT_NE(std::find(heading.begin(), heading.end(), "Reach of the zone in the impedance plane"), heading.end());
  EXPECT_EQ(WindowText(automation::FindControl(rows[1], kIdComboBox)), "Forward") << "22101 Direction";
  EXPECT_EQ(WindowText(automation::FindControl(rows[2], kIdTextBox)), "17.50") << "setting group 2's reach";
  auto reach = DrawnTexts(rows[2]);
  EXPECT_NE(std::find(reach.begin(), reach.end(), "Reactance X"), reach.end());
  EXPECT_NE(std::find(reach.begin(), reach.end(), "Ohm"), reach.end());
  EXPECT_EQ(WindowText(automation::FindControl(rows[10], kIdComboBox)), "Off") << "22110 Zone extension";

  const auto rowsPng = Snapshot("qmtview-rows.png");
  ASSERT_TRUE(tqv::ui::SaveWindowPng(dialog_, rowsPng.string()));
  EXPECT_GT(std::filesystem::file_size(rowsPng), 1000u);
  tqv::gdi::Pixels before = tqv::ui::RenderWindow(view);

  // The children of the zones' element in the list.
  CallView(*control, kDispExpandNode, {std::string("220")});
  // The element is expanded and updated before view 2 is selected, so the list already holds the
  // children when it shows.
  CallView(*control, kDispUpdate, {});
  CallView(*control, kDispSelectView, {2L});
  HWND list = automation::FindControl(view, kIdListView);
  EXPECT_TRUE(IsWindowVisible(list));
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 4) << "zones 1 to 4 (zone 5 is an option not ordered)";
  const auto listPng = Snapshot("qmtview-list.png");
  ASSERT_TRUE(tqv::ui::SaveWindowPng(dialog_, listPng.string()));
  tqv::gdi::Pixels after = tqv::ui::RenderWindow(view);
  EXPECT_EQ(before.width, after.width);
  EXPECT_NE(before.data, after.data) << "the two snapshots show different views";

  DestroyWindow(dialog_);
  // Destroying the dialog ends the control, which writes SplitterPos. It is read here under the
  // names "QMT" and "QmtView".
  EXPECT_EQ(tqv::user::GetSetting("QMT", "QmtView", "SplitterPos"), "3500") << "termination ran with the dialog";
}

}  // namespace
