// The in-process server of GenerateOptFile.
#include "outside/generateopt/generate_opt_file_object.h"
#include "platform/com/inproc_server.h"

// Defines the in-process server of GenerateOptFile from its class factory and registration
// entries.
TQV_INPROC_SERVER(CLSID_GenerateOptFile, tqv::generateopt::NewGenerateOptFileFactory,
                  tqv::generateopt::GenerateOptFileRegistration)
