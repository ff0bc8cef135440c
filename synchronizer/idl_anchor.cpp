// The generated code of synchronizer.idl is compiled into synchronizer_idl.
#include "synchronizer/synchronizer.h"
