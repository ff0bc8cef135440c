/*
 * Blocks only the calling thread for ms milliseconds; no queue is served.
 */
#include <chrono>
#include <thread>

#include "platform/session/sync.h"

void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
