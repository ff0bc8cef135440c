#pragma once
// The IDispatch checks run on TestCalc in-process and through proxies.
#include <gtest/gtest.h>

#include "platform/com/dispatch.h"

namespace tqv::com::testing {
void CheckDispatchCalls(IDispatch* calc);
}
