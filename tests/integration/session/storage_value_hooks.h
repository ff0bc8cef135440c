#pragma once
// Storages cross processes by value: as a compound file image in memory.
namespace tqv::session::testing {
void InstallStorageValueHooks();
}
