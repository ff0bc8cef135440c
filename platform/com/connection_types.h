#pragma once
// The connection data that connection points enumerate.
#include "platform/com/unknown.h"

struct CONNECTDATA {
  IUnknown* pUnk = nullptr;
  DWORD dwCookie = 0;
};
