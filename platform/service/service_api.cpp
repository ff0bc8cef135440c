// The client's calls: registrations go to the registry, statuses, starts and
// controls to the supervisor.
#include <grp.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/service/service.h"
#include "platform/service/service_db.h"
#include "platform/service/wire.h"
#include "platform/text/codepage.h"

struct ScHandleTag {
  bool manager = false;
  DWORD access = 0;
  std::string name;
};

namespace tqv::service {

namespace {

std::mutex& HandlesMutex() {
  static std::mutex m;
  return m;
}
std::set<SC_HANDLE>& Handles() {
  static std::set<SC_HANDLE> h;
  return h;
}

SC_HANDLE NewHandle(bool manager, DWORD access, std::string name) {
  auto* h = new ScHandleTag{manager, access, std::move(name)};
  std::lock_guard<std::mutex> lock(HandlesMutex());
  Handles().insert(h);
  return h;
}

// The handle when it is live and of the kind asked for (else 6).
SC_HANDLE Live(SC_HANDLE h, bool manager) {
  std::lock_guard<std::mutex> lock(HandlesMutex());
  if (!Handles().count(h) || h->manager != manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return h;
}

int& AdminOverride() {
  static int admin = -1;
  return admin;
}

std::string AdministratorsGroup() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAdministratorsKey, 0, KEY_READ, &key) != 0) return {};
  char data[256] = {};
  DWORD type = 0, size = sizeof data - 1;
  LONG rc = RegQueryValueExA(key, "Group", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (rc != 0 || type != REG_SZ) return {};
  return std::string(data);
}

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

}  // namespace

void SetAdministratorForTesting(int admin) { AdminOverride() = admin; }

}  // namespace tqv::service

using namespace tqv::service;

BOOL IsUserAnAdmin() {
  if (AdminOverride() >= 0) return AdminOverride() ? TRUE : FALSE;
  if (::geteuid() == 0) return TRUE;
  std::string group = AdministratorsGroup();
  if (group.empty()) return FALSE;
  std::vector<char> buffer(16384);
  struct group entry{}, *found = nullptr;
  if (::getgrnam_r(group.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return FALSE;
  if (::getegid() == found->gr_gid) return TRUE;
  int n = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(n > 0 ? n : 0);
  if (n > 0 && ::getgroups(n, groups.data()) == n)
    for (gid_t gid : groups)
      if (gid == found->gr_gid) return TRUE;
  return FALSE;
}

SC_HANDLE OpenSCManagerA(const char* machineName, const char*, DWORD access) {
  if (machineName && !tqv::process::IsThisComputer(machineName)) {
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return nullptr;
  }
  if ((access & SC_MANAGER_CREATE_SERVICE) && !IsUserAnAdmin()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return NewHandle(true, access, {});
}

SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* serviceName, const char* displayName, DWORD access,
                         DWORD serviceType, DWORD startType, DWORD errorControl, const char* binaryPathName,
                         const char*, DWORD*, const char* dependencies, const char*, const char*) {
  if (!Live(manager, true)) return nullptr;
  if (!(manager->access & SC_MANAGER_CREATE_SERVICE) || !IsUserAnAdmin()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (!serviceName || !IsValidServiceName(serviceName)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (!binaryPathName || !*binaryPathName || startType > SERVICE_DISABLED) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ServiceConfig c;
  c.name = serviceName;
  c.displayName = displayName && *displayName ? displayName : serviceName;
  c.imagePath = binaryPathName;
  c.installedBy = tqv::process::UserName();
  c.type = serviceType;
  c.start = startType;
  c.errorControl = errorControl;
  for (const char* d = dependencies; d && *d; d += std::strlen(d) + 1) c.dependencies.emplace_back(d);
  if (DWORD rc = WriteServiceConfig(c); rc != 0) {
    SetLastError(rc);
    return nullptr;
  }
  return NewHandle(false, access, c.name);
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* serviceName, DWORD access) {
  if (!Live(manager, true)) return nullptr;
  if (!serviceName || !IsValidServiceName(serviceName)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  std::optional<ServiceConfig> c = ReadServiceConfig(serviceName);
  if (!c) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  return NewHandle(false, access, c->name);
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  std::lock_guard<std::mutex> lock(HandlesMutex());
  if (!Handles().erase(handle)) return Fail(ERROR_INVALID_HANDLE);
  delete handle;
  return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
  if (!Live(service, false)) return FALSE;
  if (!status) return Fail(ERROR_INVALID_PARAMETER);
  std::optional<std::vector<std::string>> answer = wire::Ask({"query", service->name}, 10000);
  if (!answer) {
    // No supervisor runs: no service runs either.
    if (GetLastError() != RPC_S_SERVER_UNAVAILABLE) return FALSE;
    *status = SERVICE_STATUS{};
    return TRUE;
  }
  if (!wire::ParseStatus(*answer, 1, *status)) return Fail(RPC_S_SERVER_UNAVAILABLE);
  return TRUE;
}

BOOL StartServiceA(SC_HANDLE service, DWORD argc, const char** argv) {
  if (!Live(service, false)) return FALSE;
  std::vector<std::string> request{"start", service->name};
  for (DWORD i = 0; i < argc && argv; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    if (!wire::IsPlainField(arg)) return Fail(ERROR_INVALID_PARAMETER);
    request.push_back(arg);
  }
  return wire::Ask(request, 120000) ? TRUE : FALSE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
  if (!Live(service, false)) return FALSE;
  int fd = wire::Connect();
  if (fd < 0) return Fail(ERROR_SERVICE_NOT_ACTIVE);  // no supervisor: nothing runs
  std::optional<std::string> line;
  if (wire::SendLine(fd, wire::Join({"control", service->name, std::to_string(control)}))) {
    wire::LineReader reader(fd);
    line = reader.Next(120000);
  }
  ::close(fd);
  if (!line) return Fail(ERROR_SERVICE_REQUEST_TIMEOUT);
  std::vector<std::string> f = wire::Split(*line);
  bool ok = f[0] == "ok";
  SERVICE_STATUS s;
  if (status && wire::ParseStatus(f, ok ? 1 : 2, s)) *status = s;
  if (ok) return TRUE;
  DWORD code = ERROR_SERVICE_NOT_ACTIVE;
  if (f.size() > 1 && !f[1].empty() && f[1].size() < 10 && f[1].find_first_not_of("0123456789") == std::string::npos)
    code = static_cast<DWORD>(std::stoul(f[1]));
  return Fail(code);
}

BOOL DeleteService(SC_HANDLE service) {
  if (!Live(service, false)) return FALSE;
  if (!IsUserAnAdmin()) return Fail(ERROR_ACCESS_DENIED);
  DWORD rc = DeleteServiceConfig(service->name);
  return rc == 0 ? TRUE : Fail(rc);
}
