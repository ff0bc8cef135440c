// The library of Linkhub's interfaces: the generated code is its content.
#include "outside/linkhub/linkhub.h"
