// Anchors the interface library of the option file generator (its header
// and identifiers come from generate_opt_file.idl).
#include "outside/generateopt/generate_opt_file.h"
