// The library of the messenger's interfaces: the generated code is its content.
#include "outside/messenger/messenger.h"
