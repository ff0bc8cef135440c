// The library of IQmdConfig: the generated code is its content.
#include "qmdvkx700config/qmdvkx700config.h"
