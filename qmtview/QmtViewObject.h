#pragma once
// The COM class QmtViewCtl: the dispatch interface _QmtViewCtl with the
// design's dispatch ids, the events of __QmtViewCtl through a connection
// point (arguments by reference), and IHostedControl, through which a host
// gives the control its window (platform/ui/control_host.h). The logic is
// QmtViewCtl (QmtViewCtl.h), made with the window.
//
// Before the window exists and after it is gone, every member answers
// E_UNEXPECTED with error information.
#include <memory>

#include "platform/com/connection_points.h"
#include "platform/com/dispatch_impl.h"
#include "platform/ui/control_host.h"
#include "qmtview/QmtViewCtl.h"
#include "qmtview/qmtview.h"

namespace qmtview {

class CQmtViewCtl
    : public tqv::com::Object<tqv::com::DispatchImpl<_QmtViewCtl>, IHostedControl, IConnectionPointContainer>,
      private ViewEvents {
 public:
  // The logic behind the window, or null (tests).
  QmtViewCtl* View() const { return view_.get(); }

  // _QmtViewCtl
  HRESULT AddNode(BSTR* pwcsID, BSTR* pwcsInfo) override;
  HRESULT SetNodeText(BSTR* pwcsID, BSTR* pwcsText) override;
  HRESULT ExpandNode(BSTR* pwcsID) override;
  HRESULT ClearNode(BSTR* pwcsID) override;
  HRESULT RemoveNode(BSTR* pwcsID) override;
  HRESULT ClearTree() override;
  HRESULT SetSplitter(LONG* lPos) override;
  HRESULT AddParameter(BSTR* pwcsID, BSTR* pwcsInfo) override;
  HRESULT SetParameterValue(LONG* lIndex, BSTR* newVal) override;
  HRESULT SetTitles(LONG* lType, LONG* lIndex, BSTR* pwcsText) override;
  HRESULT SelectView(LONG* lSelection) override;
  HRESULT ClearForm() override;
  HRESULT Update() override;
  HRESULT CheckParameters(LONG* plResult) override;
  HRESULT put_Language(BSTR* rhs) override;
  HRESULT put_ViewType(BSTR* rhs) override;
  HRESULT get_HasWritableParameter(VARIANT_BOOL* pbResult) override;
  HRESULT put_HasWritableParameter(VARIANT_BOOL* rhs) override;

  // IHostedControl
  HRESULT GetControlInterfaces(IID* dispatchIid, IID* eventIid) override;
  HRESULT CreateControlWindow(HWND parent, int id, const RECT* rect, HWND* window) override;
  HRESULT CloseControl() override;

  // IConnectionPointContainer
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override { return points_.Enum(out); }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override { return points_.Find(iid, out); }

 protected:
  HRESULT FinalConstruct() override;
  void FinalRelease() override;

 private:
  // The view, or E_UNEXPECTED with error information.
  HRESULT Live(QmtViewCtl** out);

  // ViewEvents: fired at every advised sink.
  void NodeClick(const std::string& path, const std::string& id) override;
  void NodeExpand(const std::string& path, const std::string& id) override;
  void ParameterChanged(const std::string& id, const std::string& value) override;
  void Exception(const ControlError& error) override;

  tqv::com::ConnectionPoints points_;
  std::unique_ptr<QmtViewCtl> view_;
};

}  // namespace qmtview
