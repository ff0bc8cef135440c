#pragma once
// COM initialisation per thread. A thread that initialises for the apartment
// model is a single-threaded apartment; the session layer delivers incoming
// calls through its message queue and is told of each thread's entry and
// exit through the apartment hooks.
#include "platform/base/win_errors.h"
#include "platform/com/process_state.h"

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;


// S_OK the first time on a thread, S_FALSE when already initialised in the
// same model, RPC_E_CHANGED_MODE in the other model.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
HRESULT CoInitialize(void* reserved);  // apartment model
void CoUninitialize();

namespace tqv::com {

// The calling thread's apartment.
Apartment CurrentApartment();

// Installs the hooks (ApartmentHooks in process_state.h).
void SetApartmentHooks(const ApartmentHooks& hooks);

}  // namespace tqv::com
