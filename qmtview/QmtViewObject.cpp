/*
 * The COM object hands each _QmtViewCtl call to the QmtViewCtl held in view_. BSTR pointers become
 * ANSI strings and LONG pointers become values, with a null pointer read as an empty string or 0.
 * Every one of these members first goes through Live, so it fails with E_UNEXPECTED until
 * CreateControlWindow has made the view, and again once the view is no longer alive. The object is
 * also the view's ViewEvents sink: CreateControlWindow passes this to QmtViewCtl::Create, and each
 * event the view raises is fired at every sink advised on the single connection point registered
 * in FinalConstruct. CloseControl ends the view's window but keeps view_ until FinalRelease.
 */
#include "qmtview/QmtViewObject.h"

#include "platform/com/error_info.h"
#include "platform/text/codepage.h"

namespace qmtview {
namespace {

// A null pointer and a null BSTR both give an empty string, so a view method cannot tell a missing
// argument from an empty one.
std::string Text(const BSTR* b) { return b && *b ? tqv::com::Bstr::Copy(*b).Ansi() : std::string(); }

// Fires an event at every sink of the point; the sinks get by-reference
// arguments and may change them.
template <class F>
void FireAll(tqv::com::ConnectionPoint* point, F&& fire) {
  if (!point) return;
  for (auto& unknown : point->Sinks()) {
    tqv::com::ComPtr<IDispatch> sink;
    // A sink that does not answer IDispatch is skipped without error, and the ComPtr releases each
    // queried interface at the end of its iteration.
    if (SUCCEEDED(unknown->QueryInterface(IID_IDispatch, sink.PutVoid()))) fire(sink.Get());
  }
}

}  // namespace

HRESULT CQmtViewCtl::FinalConstruct() {
  // This is the only connection point, keyed by the event interface id; the Fire methods look it
  // up by the same id, and EnumConnectionPoints and FindConnectionPoint answer from it.
  points_.Add(this, DIID___QmtViewCtl);
  return S_OK;
}

// FinalRelease does not call Terminate or destroy the window; only CloseControl does that.
void CQmtViewCtl::FinalRelease() { view_.reset(); }

// The view is given out only when it exists and reports Alive; otherwise *out stays null and the
// error information names _QmtViewCtl.
HRESULT CQmtViewCtl::Live(QmtViewCtl** out) {
  *out = view_ && view_->Alive() ? view_.get() : nullptr;
  if (*out) return S_OK;
  return tqv::com::RaiseErrorAnsi(E_UNEXPECTED, "QmtView.QmtViewCtl", "The control has no window.", IID__QmtViewCtl);
}

// The macro declares v and returns Live's failure early, so it must come before any use of v; the
// if-initializer keeps hr_ local to the check.
#define QMTVIEW_LIVE(v)    \
  QmtViewCtl* v = nullptr; \
  if (HRESULT hr_ = Live(&v); FAILED(hr_)) return hr_

HRESULT CQmtViewCtl::AddNode(BSTR* pwcsID, BSTR* pwcsInfo) {
  QMTVIEW_LIVE(v);
  v->AddNode(Text(pwcsID), Text(pwcsInfo));
  return S_OK;
}

HRESULT CQmtViewCtl::SetNodeText(BSTR* pwcsID, BSTR* pwcsText) {
  QMTVIEW_LIVE(v);
  v->SetNodeText(Text(pwcsID), Text(pwcsText));
  return S_OK;
}

HRESULT CQmtViewCtl::ExpandNode(BSTR* pwcsID) {
  QMTVIEW_LIVE(v);
  v->ExpandNode(Text(pwcsID));
  return S_OK;
}

HRESULT CQmtViewCtl::ClearNode(BSTR* pwcsID) {
  QMTVIEW_LIVE(v);
  v->ClearNode(Text(pwcsID));
  return S_OK;
}

HRESULT CQmtViewCtl::RemoveNode(BSTR* pwcsID) {
  QMTVIEW_LIVE(v);
  v->RemoveNode(Text(pwcsID));
  return S_OK;
}

HRESULT CQmtViewCtl::ClearTree() {
  QMTVIEW_LIVE(v);
  v->ClearTree();
  return S_OK;
}

HRESULT CQmtViewCtl::SetSplitter(LONG* lPos) {
  QMTVIEW_LIVE(v);
  // A null LONG pointer reaches the view as 0, as it does for every LONG argument here.
  v->SetSplitter(lPos ? *lPos : 0);
  return S_OK;
}

HRESULT CQmtViewCtl::AddParameter(BSTR* pwcsID, BSTR* pwcsInfo) {
  QMTVIEW_LIVE(v);
  v->AddParameter(Text(pwcsID), Text(pwcsInfo));
  return S_OK;
}

HRESULT CQmtViewCtl::SetParameterValue(LONG* lIndex, BSTR* newVal) {
  QMTVIEW_LIVE(v);
  v->SetParameterValue(lIndex ? *lIndex : 0, Text(newVal));
  return S_OK;
}

HRESULT CQmtViewCtl::SetTitles(LONG* lType, LONG* lIndex, BSTR* pwcsText) {
  QMTVIEW_LIVE(v);
  v->SetTitles(lType ? *lType : 0, lIndex ? *lIndex : 0, Text(pwcsText));
  return S_OK;
}

HRESULT CQmtViewCtl::SelectView(LONG* lSelection) {
  QMTVIEW_LIVE(v);
  v->SelectView(lSelection ? *lSelection : 0);
  return S_OK;
}

HRESULT CQmtViewCtl::ClearForm() {
  QMTVIEW_LIVE(v);
  v->ClearForm();
  return S_OK;
}

HRESULT CQmtViewCtl::Update() {
  QMTVIEW_LIVE(v);
  v->Update();
  return S_OK;
}

HRESULT CQmtViewCtl::CheckParameters(LONG* plResult) {
  // The out pointer is checked before liveness, so a null pointer gives E_POINTER even when there
  // is no window.
  if (!plResult) return E_POINTER;
  QMTVIEW_LIVE(v);
  *plResult = v->CheckParameters();
  return S_OK;
}

HRESULT CQmtViewCtl::put_Language(BSTR* rhs) {
  QMTVIEW_LIVE(v);
  v->SetLanguage(Text(rhs));
  return S_OK;
}

HRESULT CQmtViewCtl::put_ViewType(BSTR* rhs) {
  QMTVIEW_LIVE(v);
  v->SetViewType(Text(rhs));
  return S_OK;
}

HRESULT CQmtViewCtl::get_HasWritableParameter(VARIANT_BOOL* pbResult) {
  if (!pbResult) return E_POINTER;
  QMTVIEW_LIVE(v);
  *pbResult = v->HasWritableParameter() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQmtViewCtl::put_HasWritableParameter(VARIANT_BOOL* rhs) {
  QMTVIEW_LIVE(v);
  // Any value other than VARIANT_FALSE counts as true, including a nonstandard 1, and a null
  // pointer sets false.
  v->SetHasWritableParameter(rhs && *rhs != VARIANT_FALSE);
  return S_OK;
}

#undef QMTVIEW_LIVE

HRESULT CQmtViewCtl::GetControlInterfaces(IID* dispatchIid, IID* eventIid) {
  if (!dispatchIid || !eventIid) return E_POINTER;
  *dispatchIid = IID__QmtViewCtl;
  *eventIid = DIID___QmtViewCtl;
  return S_OK;
}

HRESULT CQmtViewCtl::CreateControlWindow(HWND parent, int id, const RECT* rect, HWND* window) {
  if (!rect || !window) return E_POINTER;
  *window = nullptr;
  // A second call is refused, and CloseControl never resets view_, so a closed control cannot make
  // a new window.
  if (view_) return E_UNEXPECTED;
  // The events of the initialisation already reach the advised sinks.
  view_ = QmtViewCtl::Create(parent, id, *rect, this);
  // On failure view_ stays null, so a later call may try again and the members keep answering
  // E_UNEXPECTED.
  if (!view_) {
    return tqv::com::RaiseErrorAnsi(E_FAIL, "QmtView.QmtViewCtl", "The control's window could not be made.",
                                    IID__QmtViewCtl);
  }
  *window = view_->Window();
  return S_OK;
}

HRESULT CQmtViewCtl::CloseControl() {
  // Both steps run only while the view is alive, so closing a control whose window was never made
  // or is already gone still answers S_OK.
  if (view_ && view_->Alive()) {
    view_->Terminate();
    DestroyWindow(view_->Window());
  }
  return S_OK;
}

// A by-reference text argument of an event: the sink may replace it.
class EventText {
 public:
  // The BSTR is detached from the temporary Bstr and owned here until the destructor frees it;
  // copying is deleted so that it is freed once.
  explicit EventText(const std::string& text) : b_(tqv::com::Bstr::FromAnsi(text).Detach()) {}
  ~EventText() { SysFreeString(b_); }
  EventText(const EventText&) = delete;
  EventText& operator=(const EventText&) = delete;
  // The overloaded unary & hands a sink the address of b_. A string the sink puts in its place
  // becomes b_ and is the one freed, and the Fire calls build their arguments this way with &p.
  BSTR* operator&() { return &b_; }

 private:
  BSTR b_;
};

void CQmtViewCtl::NodeClick(const std::string& path, const std::string& id) {
  FireAll(points_.Get(DIID___QmtViewCtl), [&](IDispatch* sink) {
    // Fresh copies are made for each sink, so a change one sink makes is not seen by the next sink
    // and never goes back to the view.
    EventText p(path), k(id);
    __QmtViewCtl_Fire::NodeClick(sink, &p, &k);
  });
}

void CQmtViewCtl::NodeExpand(const std::string& path, const std::string& id) {
  FireAll(points_.Get(DIID___QmtViewCtl), [&](IDispatch* sink) {
    EventText p(path), k(id);
    __QmtViewCtl_Fire::NodeExpand(sink, &p, &k);
  });
}

void CQmtViewCtl::ParameterChanged(const std::string& id, const std::string& value) {
  FireAll(points_.Get(DIID___QmtViewCtl), [&](IDispatch* sink) {
    EventText i(id), v(value);
    __QmtViewCtl_Fire::ParameterChanged(sink, &i, &v);
  });
}

void CQmtViewCtl::Exception(const ControlError& error) {
  FireAll(points_.Get(DIID___QmtViewCtl), [&](IDispatch* sink) {
    // The number is copied into a local so that a sink can change it by reference without touching
    // error.
    LONG number = error.number;
    EventText source(error.source), description(error.description), helpFile(error.helpFile),
        helpContext(error.helpContext);
    __QmtViewCtl_Fire::Exception(sink, &number, &source, &description, &helpFile, &helpContext);
  });
}

}  // namespace qmtview
