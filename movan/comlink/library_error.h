#pragma once
// The end of a program that called an operation its class leaves abstract:
// the message box "Pure Virtual function called @<unit>,<line>\nUnable to
// continue execution" titled "Library Error", then exit code 1. The box is
// answered like every box of an unattended program (platform/ui).
namespace movan {

inline constexpr char kComlinkUnit[] = "COMLINK";
inline constexpr char kTransferUnit[] = "TRANSFER";

[[noreturn]] void LibraryError(const char* unit, int line);

}  // namespace movan
