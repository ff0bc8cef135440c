#include "platform/session/tests/session_fixture.h"
