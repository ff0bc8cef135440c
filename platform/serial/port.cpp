// Port: name resolution and the forwarding to its back end.
#include "platform/base/win_errors.h"
#include "platform/serial/device.h"
#include "platform/serial/port_map.h"
#include "platform/serial/serial.h"

namespace tqv::serial {

std::unique_ptr<Port> Port::Open(std::string_view name) {
  std::string device;
  if (!name.empty() && name.front() == '/') {
    device = std::string(name);
  } else {
    device = DeviceOfPort(name);
    if (device.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
  }
  std::unique_ptr<Device> backEnd = OpenTtyDevice(device);
  if (!backEnd) return nullptr;
  if (auto fake = FakeFor(device)) backEnd = WrapInFake(std::move(backEnd), std::move(fake));
  return std::unique_ptr<Port>(new Port(device, std::move(backEnd)));
}

Port::Port(std::string devicePath, std::unique_ptr<Device> device)
    : devicePath_(std::move(devicePath)), device_(std::move(device)) {}

Port::~Port() = default;

Properties Port::GetProperties() const { return device_->GetProperties(); }
bool Port::SetQueueSizes(DWORD rxSize, DWORD txSize) { return device_->SetQueueSizes(rxSize, txSize); }
bool Port::GetSettings(LineSettings* settings) const { return device_->GetSettings(settings); }
bool Port::Configure(const LineSettings& settings) { return device_->Configure(settings); }
bool Port::SetTimeouts(const Timeouts& timeouts) { return device_->SetTimeouts(timeouts); }
bool Port::Read(void* buffer, DWORD size, DWORD* read) { return device_->Read(buffer, size, read); }
bool Port::Write(const void* data, DWORD size, DWORD* written) { return device_->Write(data, size, written); }
bool Port::ClearErrors(DWORD* errors, LineStatus* status) { return device_->ClearErrors(errors, status); }
bool Port::Purge(bool input, bool output) { return device_->Purge(input, output); }
bool Port::SetXon() { return device_->SetXon(); }
bool Port::SetBreak(bool on) { return device_->SetBreak(on); }
DWORD Port::InputWaiting() const { return device_->InputWaiting(); }
DWORD Port::OutputWaiting() const { return device_->OutputWaiting(); }

}  // namespace tqv::serial
