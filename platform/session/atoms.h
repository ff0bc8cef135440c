#pragma once
// Global atoms of the session: names of up to 255 characters, compared
// without regard to case, reference counted. Atoms below 0xC000 are integer
// atoms ("#123" or MAKEINTATOM(123)) and are not stored. The references a
// process holds vanish when it ends.
#include "platform/session/handles.h"

ATOM GlobalAddAtomA(LPCSTR name);
ATOM GlobalFindAtomA(LPCSTR name);
// Length copied (without the terminating zero), 0 on failure.
UINT GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size);
// 0 on success, the atom on failure.
ATOM GlobalDeleteAtom(ATOM atom);

inline constexpr ATOM MAXINTATOM = 0xC000;
