#pragma once
// The DDE server toolkit (stand-in): it owns the program's start, the main
// window (class and title: the first 8 characters of the driver name), the
// message loop, the start-up screen, the main window's timers 1 (protocol)
// and 2 (DDE), the logger and message values, and serves raw DDE in CF_TEXT
// by calling the protocol's callbacks (ProtServer).
//
// DDE: an initiate is answered when its application is empty or equals the
// driver name's first 8 characters without regard to case and its topic is
// allocated by ProtAllocateLogicalDevice (conversations on one topic name
// share its logical device); each conversation gets a window of its own.
// A conversation ends with the client's terminate, or when the client's
// window is gone without one (its process ended however, or the window was
// destroyed): the session tells the conversation's window so, and the same
// end runs (advise links and waiting requests go, points no longer wanted
// are deactivated, the topic is freed with its last conversation).
// One point per topic and item (without regard to case) is shared by the
// topic's conversations: it is made on first use (advise, request, poke),
// active while an advise or a waiting request holds it, deleted when its
// topic is freed (the last conversation on the topic ended). A request for
// a point without a value waits for its first value at most
// ProtGetValidDataTimeout milliseconds. Values go out as CF_TEXT: discrete
// "0"/"1", integers in decimal, reals with 7 significant digits ("%.7g"),
// 8 or 9 where 7 would not read back as the same value, messages as their
// text. A poked text that is not a value of its point's
// type (ParseValue) gets a negative acknowledgement and reaches no protocol.
//
// Network DDE is not offered: the share functions are absent, so a protocol
// that looks for them finds nothing to do.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/ddeserverkit/kit_log.h"
#include "outside/ddeserverkit/kit_types.h"
#include "platform/base/win_types.h"
#include "platform/session/messages.h"

namespace ddekit {

// The callbacks a protocol gives the toolkit; all run on the toolkit's thread.
class ProtServer {
 public:
  virtual ~ProtServer() = default;
  // The driver name (application name, window class and title).
  virtual std::string ProtGetDriverName() = 0;
  // After the main window exists: 1 to run, 0 to end the start.
  virtual BOOL ProtInit() = 0;
  virtual DWORD ProtGetValidDataTimeout() = 0;
  // The main window is closing (every topic was freed before).
  virtual void ProtClose() = 0;
  // Protocol timer (timer 1): t = milliseconds since the previous one.
  virtual void ProtTimer(DWORD t) = 0;
  // Messages of the main window the toolkit does not handle itself.
  virtual LRESULT ProtWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual HLOGDEV ProtAllocateLogicalDevice(const char* topic, IDLD idLogDev) = 0;
  virtual BOOL ProtFreeLogicalDevice(HLOGDEV hLogDev) = 0;
  virtual HPROT ProtCreatePoint(HLOGDEV hLogDev, HDB hDb, const char* name, int* ptType) = 0;
  virtual BOOL ProtActivatePoint(HLOGDEV hLogDev, HPROT hProt) = 0;
  virtual BOOL ProtNewValueForDevice(HLOGDEV hLogDev, HPROT hProt, PTVALUE value) = 0;
  virtual BOOL ProtDeactivatePoint(HLOGDEV hLogDev, HPROT hProt) = 0;
  virtual BOOL ProtDeletePoint(HLOGDEV hLogDev, HPROT hProt) = 0;
  // A DDE execute on a topic: accepted or not.
  virtual BOOL ProtExecute(HLOGDEV hLogDev, const char* command) = 0;
};

// The start-up screen's first line; the protocol closes the screen by it.
inline constexpr const char* kStartupText = "This DDE Server was developed with the";

// The dialog library's version (3.0) and its check: accepted when the
// library is at least the version asked for.
inline constexpr int kDialogLibraryVersion = 300;
BOOL WWVerifyComDlgRev(int version);
// The toolkit's boxes: configuration refused while topics are in use, and a
// configuration file that could not be read.
void WWDisplayConfigNotAllow(HWND owner, const std::string& caption);
void WWDisplayErrorReading(HWND owner, const std::string& caption, const std::string& file);
// Centres a dialog over its owner.
void WWCenterDialog(HWND dialog);

class Kit {
 public:
  explicit Kit(ProtServer& server);
  ~Kit();
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  // The start routine: main window and start-up screen, ProtInit, the
  // message loop until the main window is gone. Returns the exit code (1
  // when ProtInit refused or the window could not be made).
  int Start();
  HWND MainWindow() const { return main_; }
  const std::string& Name() const { return name_; }

  // A value from the device for a point: kept and sent to every advising
  // conversation; requests waiting for it are answered.
  void DbNewValueFromDevice(HDB hDb, PTVALUE value);
  // Message values: made from a text; a poked one's text is taken (released).
  PTVALUE MakeMessageValue(std::string_view text);
  std::string TakeMessageValue(PTVALUE value);
  // The logger: one line with time and the server's name to the log file
  // (TQV_DDEKIT_LOG, else log/ddeserver.log in the machine folder), which
  // is bounded (kit_log.h: KitLog::kDefaultLimit unless set).
  void Log(std::string_view text);
  void SetLogLimit(std::uint64_t bytes);

  // The CF_TEXT form of a value of a point type, and the value of a text.
  static std::string FormatValue(int ptType, PTVALUE value);
  // The whole text (blanks around it allowed) must be a value of the type:
  // discrete 0 or 1, an integer of 32 bits in decimal, a finite number
  // within single precision's range for a real, kept as the nearest
  // single-precision value (16777217 is 16777216; 1e39 is refused); a
  // message takes any text. nullopt otherwise (a poke of it is refused, with
  // a line in the log).
  std::optional<PTVALUE> ParseValue(int ptType, std::string_view text);

  // For tests and the status of conversations.
  int ConversationCount() const { return static_cast<int>(conversations_.size()); }

  struct Topic;
  struct Point;
  struct Conversation;

 private:
  static LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT ConversationProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnInitiate(HWND client, LPARAM lParam);
  void OnAdvise(Conversation& c, LPARAM lParam);
  void OnUnadvise(Conversation& c, LPARAM lParam);
  void OnRequest(Conversation& c, LPARAM lParam);
  void OnPoke(Conversation& c, LPARAM lParam);
  void OnExecute(Conversation& c, LPARAM lParam);
  // The end of a conversation; answerClient: the client is told with a
  // terminate (not when it is gone).
  void EndConversation(Conversation& c, bool answerClient);
  void CloseAll();
  Point* FindOrMakePoint(Topic& topic, const std::string& item);
  void UpdateActivation(Point& point);
  void SendData(Conversation& c, Point& point, bool response, bool ackReq, bool deferred);
  void Ack(Conversation& c, UINT ackedMsg, bool positive, LPARAM in, UINT_PTR item);
  void ExpireRequests();
  void MakeStartupScreen();

  ProtServer& server_;
  std::string name_;
  HWND main_ = nullptr;
  HWND startup_ = nullptr;
  DWORD lastTick_ = 0;
  bool firstTick_ = true;
  IDLD nextId_ = 1;
  std::vector<std::unique_ptr<Topic>> topics_;
  std::vector<std::unique_ptr<Conversation>> conversations_;
  std::unique_ptr<KitLog> log_;  // opened at the first line
  std::uint64_t logLimit_ = KitLog::kDefaultLimit;
};

}  // namespace ddekit
