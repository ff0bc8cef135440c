#include "qmdvkx700/OptionFiles.h"

#include "qmdvkx700/StringStream.h"
#include "qmdvkx700/VirtualFlags.h"

namespace qmd {

HRESULT AddOptionFileStreams(IStorage* storage, const std::string& optionPath, std::string& message) {
  message.clear();
  if (optionPath.empty()) {
    message = "File to move has no path.";
    return E_FAIL;
  }
  std::u16string options;
  if (!ReadFileToString(optionPath, options)) {
    message = "Failed to read file.";
    return E_FAIL;
  }
  std::string virtualPath = optionPath;
  size_t pos = virtualPath.rfind(".opt");
  if (pos != std::string::npos) virtualPath.replace(pos, 4, ".op_");
  std::u16string virtualFlags;
  if (!ReadFileToString(virtualPath, virtualFlags)) {
    message = "Failed to read file.";
    return E_FAIL;
  }
  HRESULT hr = AddStringStream(storage, u".opt", options);
  if (SUCCEEDED(hr)) hr = AddStringStream(storage, u".op_", virtualFlags);
  if (FAILED(hr)) message = "Failed to add stream to storage.";
  return hr;
}

}  // namespace qmd
