#pragma once
// The QRB protocol engine: the ports (bus lines) with their request slots,
// the stations (slaves) with their symbols and points, events and the
// toolkit's point callbacks. Everything runs on one thread, driven by the
// protocol step (ProtocolStep, once per protocol tick with the milliseconds
// that passed), by the toolkit's callbacks and by the telephony's line
// callback (through the thread's message loop); nothing here blocks except
// the search for a point's data type, which keeps its line going until the
// read that answers it has ended, and the wait for dial-up hang-ups at the
// end (FreeAllPorts, bounded).
//
// The engine owns its ports, a port its stations, a station its topics,
// symbols and queued writes, a topic its points. Topic and point records are
// the handles the toolkit holds (HLOGDEV, HPROT).
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "qrbbus/app/bus_config.h"
#include "qrbbus/app/clock.h"
#include "qrbbus/app/port.h"
#include "qrbbus/app/qrb_log.h"
#include "qrbbus/app/slave_type.h"
#include "qrbbus/app/toolkit.h"

namespace qrbbus {

// At the server's end, the longest wait for dial-up lines to hang up.
inline constexpr DWORD kHangUpWaitMs = 10000;

class QrbEngine {
 public:
  QrbEngine(QrbToolkit& toolkit, QrbLog& log, BusConfig& config, QrbClock& clock);
  ~QrbEngine();
  QrbEngine(const QrbEngine&) = delete;
  QrbEngine& operator=(const QrbEngine&) = delete;

  // --- ports (port_engine.cpp) ----------------------------------------------
  // Makes and opens the line "COMn" with the settings of an interface string,
  // or (null) those of its interface section; null when it cannot be opened.
  Port* CreatePort(std::string_view name, const InterfaceSettings* settings);
  Port* FindPort(std::string_view name);
  // One step of every port; t = milliseconds since the previous tick.
  void ProtocolStep(DWORD t);
  // The system time changed: ports with SyncOnTimechange broadcast next.
  void TimeChanged();
  // The protocol steps resume after a pause (a suspended protocol): the
  // ports' time of last tick becomes now, so that the pause counts against
  // no request.
  void ProtocolResumed();
  void ClosePort(Port& port);
  // Removes the port's stations, closes it and frees it once it is closed
  // (a dial-up line whose hang-up is under way stays until it is).
  void FreePort(Port* port);
  // Frees every port; a dial-up line whose hang-up is under way gets at most
  // maxWaitMs for it (its replies served meanwhile) and is then closed anyway.
  void FreeAllPorts(DWORD maxWaitMs);
  const std::list<std::unique_ptr<Port>>& ports() const { return ports_; }

  // --- stations (stations.cpp) ----------------------------------------------
  Station* MakeStation(Port& port, int slave);
  // Port name without regard to case, address exactly.
  Station* FindStation(Port& port, std::string_view portName, int slave);
  void RemoveStation(Station* station);

  // --- topics ---------------------------------------------------------------
  // A topic record of a station (resolving topic names belongs to the host).
  Topic* AddTopic(Station& station, IDLD idLogDev, LONG updateInterval, int dialUp = 0);
  // Unlinks and frees the topic with its points.
  void FreeTopic(Topic* topic);

  // --- toolkit callbacks (points.cpp) ---------------------------------------
  HPROT ProtCreatePoint(HLOGDEV hLogDev, HDB hDb, const char* name, int* ptType);
  BOOL ProtActivatePoint(HLOGDEV hLogDev, HPROT hProt);
  BOOL ProtNewValueForDevice(HLOGDEV hLogDev, HPROT hProt, PTVALUE value);
  BOOL ProtDeactivatePoint(HLOGDEV hLogDev, HPROT hProt);
  BOOL ProtDeletePoint(HLOGDEV hLogDev, HPROT hProt);

  // --- symbols (symbols.cpp) ------------------------------------------------
  WORD FindSymbol(const Station& station, int channel, int category, int dataNumber) const;

  QrbLog& log() { return log_; }
  SlaveTypes& slaveTypes() { return slaveTypes_; }

 private:
  // port_engine.cpp
  bool OpenSerial(Port& port);
  // Sets up an open line (queues, device control block, time-outs): Ready.
  bool ConfigureLine(Port& port);
  void PortStep(Port& port, DWORD t);
  void ReadyStep(Port& port, DWORD t);
  void Receive(Port& port, DWORD t);
  void ErrorCheck(Port& port, DWORD t);
  void LogHoldChanges(Port& port, DWORD before, DWORD now);
  DWORD WritePort(Port& port, const std::string& bytes);
  void Trace(const Port& port, bool send, std::string_view bytes);
  void PollStations(Port& port);
  void TopicStep(Port& port);
  void EmptyReceiveBuffer(Port& port);

  // dial_up.cpp
  bool Dial(Port& port);
  void EndTelephony();
  void HangUp(Port& port);
  void DeclareStationsLost(Port& port);
  static void LineCallback(DWORD hDevice, DWORD msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2,
                           DWORD_PTR param3);
  void OnLineMessage(DWORD hDevice, DWORD msg, DWORD_PTR param1, DWORD_PTR param2);
  void CallState(Port& port, DWORD state);

  // request_queue.cpp
  Request* MakeRequest(Station& station, RequestKind kind, WORD symbol, bool mayAllocate);
  // The wait for an answer that may still come from address (Port::AnswerWait,
  // for twice the reply time-out); null when there is none, or no longer.
  AnswerWait* AnswerMayCome(Port& port, int address);
  // From now an answer to the request may still come from the address its
  // answers come from; a read of the same first point may go meanwhile
  // where sameReadMayGo.
  void AwaitAnswer(Port& port, const Request& request, bool sameReadMayGo);
  void RequestTimer(Port& port);
  void SendStep(Port& port, Request& request);
  std::string BuildMessage(Station& station, Request& request);
  Request* FindSentRequest(Port& port, int address);
  void Complete(Port& port, Request& request, bool replied, bool final);
  void ReleaseSlot(Port& port, Request& request);
  DWORD FinishAndSend(Port& port, const std::string& text, Request* request);

  // reply_dispatch.cpp
  void Dispatch(Port& port, const ScannedReply& reply);
  void OnReadReply(Port& port, Station& station, Request& request, const ScannedReply& reply, char type);
  void OnWriteReply(Port& port, Station& station, Request& request, const ScannedReply& reply, char type);
  void OnPassthroughReply(Port& port, Station& station, Request& request, const ScannedReply& reply);
  // A reply of a type the request does not take: logged, the request sent
  // again after the resend pause.
  void OnUnrecognizableReply(Port& port, Request& request, const ScannedReply& reply, char type);

  // stations.cpp
  void StationStep(Station& station);
  void Poll(Station& station);
  void ConnectionEstablished(Station& station);
  void ConnectionLost(Station& station);
  void MarkTopicsChanged(Station& station);

  // events.cpp
  void HandleEvent(Station& station, std::string_view text);
  void ApplyEvent(Station& station, int channel, char letter, int number, std::string& logText);
  void WriteEventLine(Port& port, const Station& station, std::string_view text);

  // symbols.cpp
  WORD MakeSymbol(Station& station, int channel, int category, int dataNumber, char type, bool polled,
                  bool writable);
  void PublishSymbol(Station& station, WORD symbol);
  void RefreshSymbol(Station& station, WORD symbol);
  void Deliver(Point& point, const Symbol& symbol);
  void QueueWrite(Station& station, std::unique_ptr<Point> entry);
  void MarkEventRelated(Station& station);

  // points.cpp
  char FindDataType(Station& station, WORD symbol);
  void UnlinkPoint(Point& point);

  QrbToolkit& toolkit_;
  QrbLog& log_;
  BusConfig& config_;
  QrbClock& clock_;
  SlaveTypes slaveTypes_;
  std::list<std::unique_ptr<Port>> ports_;  // newest first
  int stepNesting_ = 0;
  tqv::telephony::HLINEAPP lineApp_ = 0;  // telephony, initialised at the first dial
  DWORD lineDevices_ = 0;
  ScannedReply scan_;  // reused by every scan
};

}  // namespace qrbbus
