// The library of the SCADA objects' interfaces: the generated code is its content.
#include "outside/trimora/trimora.h"
