#pragma once
// One string value of the registry, as the start-up and the OPC bridge read
// them: the start reads the Krt740 key's "Version" and "InstalledDir", the
// bridge the "OPCServerPath" of its own key.
#include <string>

#include "platform/registry/registry.h"

// Reads the REG_SZ value `name` of `root`\`key` with a 260-byte buffer; 1 on
// success, 0 when the key or the value is missing or the value is no text.
int MVReg_ReadValue(HKEY root, const char* key, const char* name, std::string& value);
