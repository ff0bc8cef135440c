/*
 * Builds registry paths under kProjectsKey from a project folder. For example, folder "C:\Proj\A"
 * and object "Pump" give kProjectsKey + "\C:/Proj/A\Pump". IsKelcomId accepts the prefix at any
 * position.
 */
#include "common/ProjectKeys.h"

#include <algorithm>

namespace krt {

std::string ProjectKeyName(std::string_view projectFolder) {
  std::string name(projectFolder);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

std::string ProjectKey(std::string_view projectFolder) {
  return std::string(kProjectsKey) + "\\" + ProjectKeyName(projectFolder);
}

std::string ProjectObjectKey(std::string_view projectFolder, std::string_view objectKeyName) {
  return ProjectKey(projectFolder) + "\\" + std::string(objectKeyName);
}

bool IsKelcomId(std::string_view elementId) { return elementId.find(kKelcomIdPrefix) != std::string_view::npos; }

}  // namespace krt
