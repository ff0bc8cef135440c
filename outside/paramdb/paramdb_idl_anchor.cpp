// The library of ParamDatabase's interfaces: the generated code is its content.
#include "outside/paramdb/param_database.h"
