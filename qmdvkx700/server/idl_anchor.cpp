// The library of the module server's interfaces: the generated code is its content.
#include "qmdvkx700/server/qmdvkx700.h"
