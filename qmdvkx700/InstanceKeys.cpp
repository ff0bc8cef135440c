#include "qmdvkx700/InstanceKeys.h"

namespace qmd {

std::string InstanceKeyPath(std::string_view id) { return std::string(kInstancesKey) + "\\" + std::string(id); }

std::string ModuleKeyPath(std::string_view module) { return std::string(kModulesKey) + "\\" + std::string(module); }

std::string ToolFolderOf(std::string_view instanceDirValue) {
  size_t pos = instanceDirValue.find_last_of("\\/");
  if (pos == std::string_view::npos) return std::string();
  return std::string(instanceDirValue.substr(0, pos + 1));
}

std::string AllInstancesFolder(std::string_view toolFolder) { return std::string(toolFolder) + "Instances"; }

std::string InstanceFolder(std::string_view toolFolder, std::string_view id) {
  return AllInstancesFolder(toolFolder) + "\\" + std::string(id);
}

std::string InstanceFilePath(std::string_view instanceFolder, std::string_view id, std::string_view extension) {
  return std::string(instanceFolder) + "\\" + std::string(id) + std::string(extension);
}

}  // namespace qmd
