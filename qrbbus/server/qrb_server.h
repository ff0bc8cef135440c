#pragma once
// The bus server host: the protocol's side of the DDE server toolkit. It
// owns the engine, the configuration, the log and the server-wide state
// (modes, display switches, suspend count, tick, topics in use), answers the
// toolkit's callbacks and runs the protocol tick. Everything runs on the
// toolkit's thread except Suspend/Resume, which a service's control handler
// may call (the count is atomic; the tick only reads it).
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "outside/ddeserverkit/ddekit.h"
#include "qrbbus/app/bus_config.h"
#include "qrbbus/app/clock.h"
#include "qrbbus/app/engine.h"
#include "qrbbus/app/qrb_log.h"
#include "qrbbus/app/toolkit.h"
#include "qrbbus/server/config_dialogs.h"

namespace qrbbus {

// A topic name resolved to a line, a slave and intervals.
struct ResolvedTopic {
  InterfaceSettings settings;  // a direct topic's own line settings
  bool direct = false;
  int dialUp = 0;
  std::string portName;
  int slave = 0;
  LONG updateInterval = 1000;
  LONG eventInterval = kEventInterval;
};

// The code of the line logged when the program cannot join its session
// again (an error without a number of the string table).
inline constexpr int kSessionLostCode = 40001;

class QrbServer final : public ddekit::ProtServer, public QrbToolkit {
 public:
  explicit QrbServer(std::string commandLine);
  ~QrbServer() override;

  // The toolkit's start routine on this thread; its exit code.
  int Run();

  // Service mode: no message boxes; texts with a code also go to the event
  // log of the source named by the service name (service_host.cpp).
  void SetServiceMode(bool on);
  void SetConfigurationOnly(bool on) { configOnly_ = on; }
  bool serviceMode() const { return serviceMode_; }
  void Suspend() { ++suspend_; }
  void Resume() { --suspend_; }
  HWND MainWindow() const { return kit_.MainWindow(); }
  // The main window once ProtInit ran, for other threads (a service's stop).
  HWND PublishedMainWindow() const { return publishedMain_.load(); }

  // Resolves a topic name (false: refused).
  bool ResolveTopic(const std::string& name, ResolvedTopic& out);
  // The status display's lines with their x positions.
  struct StatusLine {
    int x;
    std::string text;
  };
  std::vector<StatusLine> StatusLines() const;

  // --- ddekit::ProtServer ---------------------------------------------------
  std::string ProtGetDriverName() override;
  BOOL ProtInit() override;
  DWORD ProtGetValidDataTimeout() override;
  void ProtClose() override;
  void ProtTimer(DWORD t) override;
  LRESULT ProtWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  HLOGDEV ProtAllocateLogicalDevice(const char* topic, IDLD idLogDev) override;
  BOOL ProtFreeLogicalDevice(HLOGDEV hLogDev) override;
  HPROT ProtCreatePoint(HLOGDEV hLogDev, HDB hDb, const char* name, int* ptType) override;
  BOOL ProtActivatePoint(HLOGDEV hLogDev, HPROT hProt) override;
  BOOL ProtNewValueForDevice(HLOGDEV hLogDev, HPROT hProt, PTVALUE value) override;
  BOOL ProtDeactivatePoint(HLOGDEV hLogDev, HPROT hProt) override;
  BOOL ProtDeletePoint(HLOGDEV hLogDev, HPROT hProt) override;
  BOOL ProtExecute(HLOGDEV hLogDev, const char* command) override;

  // --- QrbToolkit -------------------------------------------------------------
  void DbNewValueFromDevice(HDB hDb, PTVALUE value) override { kit_.DbNewValueFromDevice(hDb, value); }
  PTVALUE MakeMessageValue(std::string_view text) override { return kit_.MakeMessageValue(text); }
  std::string TakeMessageValue(PTVALUE value) override { return kit_.TakeMessageValue(value); }
  void Log(std::string_view text) override { kit_.Log(text); }

 private:
  void LoadConfiguration();
  void RestoreWindow();
  void SaveWindowPlacement();
  void SetMenuChecks();
  void ToggleSwitch(int command);
  void Paint(HWND hwnd);
  void StartupPass();
  void CloseStartupScreen();
  void ShowAbout(HWND owner);
  void ErrorBox(const std::string& text);
  // Interfaces, Topics, Server Parameters (refused while topics are in use).
  void RunConfigurationCommand(int command);

  std::string commandLine_;
  QrbLog log_;
  BusConfig config_{log_};
  SystemClock clock_;
  std::unique_ptr<QrbEngine> engine_;
  std::unique_ptr<ConfigDialogs> dialogs_;
  ddekit::Kit kit_{*this};
  bool loaded_ = false;
  std::string serverName_;
  ServerParameters params_;
  bool serviceMode_ = false;
  bool configOnly_ = false;
  bool running_ = false;
  std::atomic<int> suspend_{0};
  bool stepsHeld_ = false;  // a tick came while suspended
  std::atomic<HWND> publishedMain_{nullptr};
  int tickNesting_ = 0;
  DWORD tickLength_ = 0;
  DWORD tickTime_ = 0;
  LONG startupCountdown_ = 2000;
  bool startupPassDone_ = false;
  bool startupScreenClosed_ = false;
  LONG refreshCountdown_ = 0;
  int topicsInUse_ = 0;
};

}  // namespace qrbbus
