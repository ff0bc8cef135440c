#pragma once
// Linkhub: the communication manager object. Connect, Write, Read and
// DisConnect return at once when accepted; the work runs afterwards from the
// apartment's message loop (a message posted to the object's hidden window),
// and its end is signalled by exactly one CommReady to every advised sink.
// get_Hresult gives the outcome of the operation that ended last (with its
// description as error information when it failed). A DisConnect asked for
// while another operation runs is carried out after it (its own CommReady
// follows) and leaves get_Hresult that operation's outcome; any other second
// operation is refused. Requests and answers
// pass through IDataObject (format 1, index -1, a storage medium).
#include <memory>
#include <string>

#include "Linkpn/linkpane.h"
#include "outside/linkhub/linkhub.h"
#include "outside/linkhub/simulated_terminal.h"
#include "platform/com/class_factory.h"
#include "platform/com/connection_points.h"
#include "platform/com/data_object.h"
#include "platform/com/error_info.h"
#include "platform/session/messages.h"

namespace tqv::linkhub {

inline constexpr char kProgId[] = "Linkhub.Linkhub.1";

class LinkhubObject : public com::Object<ILinkhub, IDataObject, IConnectionPointContainer, ISupportErrorInfo> {
 public:
  HRESULT FinalConstruct() override;
  void FinalRelease() override;

  HRESULT Connect(BSTR instanceId) override;
  HRESULT DisConnect(BSTR instanceId) override;
  HRESULT Write() override;
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Read() override;
  HRESULT ShowSetup(BSTR instanceId, LONG* value) override;
  HRESULT put_ClientAddress(BSTR address) override;
  HRESULT put_SettingGroup(LONG group) override;
  HRESULT Reserved9() override { return E_NOTIMPL; }
  HRESULT put_Language(BSTR language) override;
  HRESULT get_Hresult(HRESULT* result) override;
  HRESULT NrofPackets(LONG count) override;
  HRESULT RegisterInstanceKey(BSTR instanceKey, BSTR text1, BSTR text2, BSTR text3) override;
  HRESULT AddInstance(BSTR instanceId, BSTR vectorSupport, BSTR terminalType) override;
  HRESULT RemoveInstance(BSTR instanceId) override;
  HRESULT put_MonitorOption(LONG option) override;
  HRESULT put_SetupMode(LONG mode) override;
  HRESULT Status(LONG what) override;
  HRESULT put_ServerAddress(BSTR address) override;
  HRESULT put_NavigationEnvironment(BSTR environment) override;
  HRESULT put_OPCPath(BSTR path) override;
  HRESULT putTerminalVersionCode(BSTR code) override;
  HRESULT putTerminalSerialNumberCode(BSTR code) override;
  HRESULT putTerminalLockUpCode(BSTR code) override;

  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override { return points_.Enum(out); }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override { return points_.Find(iid, out); }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

  // The window procedure's work (runs the pending operation or its timeout).
  void OnRun();
  void OnTimeout();

 private:
  enum class Op { None, Connect, DisConnect, Read, Write };
  HRESULT Fail(HRESULT hr, const std::string& message);
  HRESULT Start(Op op);
  HRESULT StartTransfer(Op op);
  void Finish(const Outcome& outcome);
  void FireCommReady();
  // Linkpane's windows around the connection: the debug window while a
  // developer instance is connected, the progress window for transfers of
  // several packets. Without Linkpane nothing is shown.
  void OpenDebugWindow();
  void DebugLine(const std::string& line);
  void ShowTransferProgress();

  com::ConnectionPoints points_;
  HWND window_ = nullptr;
  Op pending_ = Op::None;
  bool disconnectNext_ = false;      // a DisConnect asked for while another operation runs
  bool disconnectDeferred_ = false;  // the pending DisConnect is that one: it keeps the outcome
  Outcome outcome_;
  std::unique_ptr<SimulatedTerminal> terminal_;
  std::string connectTo_;
  com::ComPtr<IStorage> request_;
  com::ComPtr<IStorage> answer_;
  com::ComPtr<IDebugDlg> debugWindow_;  // kept once made, for the object's life
  com::ComPtr<ICommunicationProgress> progressWindow_;  // the same
  bool developer_ = false;              // the connected instance's Developer setting
  ConnectionCodes codes_;
  LONG settingGroup_ = 0;
  LONG packets_ = 0;
  LONG setupMode_ = 0;
  LONG monitorOption_ = 0;
  std::u16string language_, clientAddress_, serverAddress_, environment_, opcPath_;
};

// A factory for Linkhub (one reference for the caller).
IClassFactory* NewLinkhubFactory();

}  // namespace tqv::linkhub
