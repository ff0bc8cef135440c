#include "QmtStart/StarterState.h"

#include "platform/text/codepage.h"

namespace qmtstart {

bool StarterState::ToolOpen() const {
  std::lock_guard<std::mutex> hold(mu_);
  return toolOpen_;
}

void StarterState::SetToolOpen(bool open) {
  std::lock_guard<std::mutex> hold(mu_);
  toolOpen_ = open;
}

bool StarterState::Saving() const {
  std::lock_guard<std::mutex> hold(mu_);
  return saving_ > 0;
}

void StarterState::BeginSaving() {
  std::lock_guard<std::mutex> hold(mu_);
  ++saving_;
}

void StarterState::EndSaving() {
  std::lock_guard<std::mutex> hold(mu_);
  if (saving_ > 0) --saving_;
}

void StarterState::AddModule(std::string_view module) {
  std::lock_guard<std::mutex> hold(mu_);
  modules_.emplace_back(module);
}

bool StarterState::HasModule(std::string_view module) const {
  std::lock_guard<std::mutex> hold(mu_);
  for (const auto& m : modules_)
    if (tqv::text::EqualsNoCase(m, module)) return true;
  return false;
}

std::vector<std::string> StarterState::Modules() const {
  std::lock_guard<std::mutex> hold(mu_);
  return modules_;
}

}  // namespace qmtstart
