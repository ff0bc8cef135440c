#pragma once
// Services: programs the machine's supervisor (tools/tqv-service) starts and
// controls. A service is registered in the machine's registry under
// HKLM\SYSTEM\CurrentControlSet\Services\<name> (Type, Start, ErrorControl,
// ImagePath, DisplayName, ObjectName, DependOnService) together with the
// login name of the user who installed it ("InstalledBy"); it runs as that
// user in that user's desktop session, so the session's windows and DDE
// reach it. The supervisor keeps each service's status; a program run as a
// service reports its status and takes controls through its dispatcher.
//
// Calls fail with the real Win32 error numbers (GetLastError): 1060 not
// installed, 1073 exists, 1056 already running, 1062 not running, 1061 a
// control cannot be taken now, 1052 a control the service does not take,
// 1053 no answer in time, 1063 a dispatcher not started by the supervisor,
// 1722 no supervisor runs, 5 not an administrator. A deletion takes effect
// at once; a running service goes on until it stops.
#include <cstdint>
#include <string>

#include "platform/base/win_errors.h"
#include "platform/base/win_types.h"

struct ScHandleTag;
using SC_HANDLE = ScHandleTag*;
struct ServiceStatusHandleTag;
using SERVICE_STATUS_HANDLE = ServiceStatusHandleTag*;

inline constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
inline constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr DWORD ERROR_SERVICE_DISABLED = 1058;
inline constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr DWORD ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
inline constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr DWORD ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063;
inline constexpr DWORD ERROR_PROCESS_ABORTED = 1067;
inline constexpr DWORD ERROR_SERVICE_LOGON_FAILED = 1069;
inline constexpr DWORD ERROR_SERVICE_EXISTS = 1073;
inline constexpr DWORD ERROR_SERVICE_DEPENDENCY_FAIL = 1068;

inline constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
inline constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
inline constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
inline constexpr DWORD SERVICE_START = 0x0010;
inline constexpr DWORD SERVICE_STOP = 0x0020;
inline constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
inline constexpr DWORD SERVICE_INTERROGATE = 0x0080;
inline constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;
inline constexpr DWORD DELETE_ACCESS = 0x10000;

inline constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr DWORD SERVICE_AUTO_START = 2;
inline constexpr DWORD SERVICE_DEMAND_START = 3;
inline constexpr DWORD SERVICE_DISABLED = 4;
inline constexpr DWORD SERVICE_ERROR_NORMAL = 1;

inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_START_PENDING = 2;
inline constexpr DWORD SERVICE_STOP_PENDING = 3;
inline constexpr DWORD SERVICE_RUNNING = 4;
inline constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
inline constexpr DWORD SERVICE_PAUSE_PENDING = 6;
inline constexpr DWORD SERVICE_PAUSED = 7;

inline constexpr DWORD SERVICE_CONTROL_STOP = 1;
inline constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
inline constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
inline constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
inline constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;

inline constexpr DWORD SERVICE_ACCEPT_STOP = 1;
inline constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 2;
inline constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 4;

struct SERVICE_STATUS {
  DWORD dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  DWORD dwCurrentState = SERVICE_STOPPED;
  DWORD dwControlsAccepted = 0;
  DWORD dwWin32ExitCode = 0;
  DWORD dwServiceSpecificExitCode = 0;
  DWORD dwCheckPoint = 0;
  DWORD dwWaitHint = 0;
};

using LPSERVICE_MAIN_FUNCTIONA = void (*)(DWORD argc, char** argv);
using LPHANDLER_FUNCTION = void (*)(DWORD control);

struct SERVICE_TABLE_ENTRYA {
  const char* lpServiceName;
  LPSERVICE_MAIN_FUNCTIONA lpServiceProc;
};

// --- the supervisor's side, as a client sees it ----------------------------
// machineName: null, empty or this computer's name (another is refused, 1722).
SC_HANDLE OpenSCManagerA(const char* machineName, const char* databaseName, DWORD access);
// Registers a service (administrators only). dependencies: names each ended
// by a NUL, the list by a second NUL (null: none). The account and password
// are accepted and not used: the service runs as the installing user.
SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* serviceName, const char* displayName, DWORD access,
                         DWORD serviceType, DWORD startType, DWORD errorControl, const char* binaryPathName,
                         const char* loadOrderGroup, DWORD* tagId, const char* dependencies,
                         const char* serviceStartName, const char* password);
SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* serviceName, DWORD access);
BOOL CloseServiceHandle(SC_HANDLE handle);
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
// Starts the service's program and returns once its dispatcher is there.
BOOL StartServiceA(SC_HANDLE service, DWORD argc, const char** argv);
// Hands a control to the service's handler; status is the status after it.
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
// Removes the registration (administrators only); a running service goes on
// until it stops.
BOOL DeleteService(SC_HANDLE service);

// --- the program's side ------------------------------------------------------
// Connects to the supervisor that started this process, runs the service's
// main function on a thread of its own and hands the supervisor's controls to
// the registered handler on this thread, until the service reported
// SERVICE_STOPPED and its main function returned. A process the supervisor
// did not start as a service gets 1063 at once.
BOOL StartServiceCtrlDispatcherA(const SERVICE_TABLE_ENTRYA* table);
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerA(const char* serviceName, LPHANDLER_FUNCTION handler);
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, const SERVICE_STATUS* status);

// Whether the user is an administrator of the machine: root, or a member of
// the Linux group named by the machine setting "Group" of
// HKLM\SYSTEM\CurrentControlSet\Control\Administrators (none by default).
BOOL IsUserAnAdmin();

namespace tqv::service {

// The registry key of the services, below HKEY_LOCAL_MACHINE.
inline constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services";
inline constexpr const char* kAdministratorsKey = "SYSTEM\\CurrentControlSet\\Control\\Administrators";

// Tests: the administrator check answers this instead (-1: the real check).
void SetAdministratorForTesting(int admin);

}  // namespace tqv::service
