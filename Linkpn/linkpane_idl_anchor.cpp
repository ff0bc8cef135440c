// The library of Linkpane's interfaces: the generated code is its content.
#include "Linkpn/linkpane.h"
