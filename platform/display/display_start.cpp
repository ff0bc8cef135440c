// Whether a display is wanted, whether a person started this process, and
// the check at the start of a program that shows windows (display_start.h).
#include "platform/display/display_start.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/process/usage.h"
#include "platform/text/codepage.h"

namespace tqv::display {
namespace {

// This process's arguments, the program itself first.
std::vector<std::string> CommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

bool IsServerSwitch(const std::string& arg) {
  if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return false;
  const std::string_view word(arg.c_str() + 1);
  for (const char* s : {"Embedding", "Automation", "RegServer", "UnregServer"})
    if (tqv::text::EqualsNoCase(word, s)) return true;
  return false;
}

bool HelpAsked(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return tqv::process::IsHelpRequest(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

bool Wanted() {
  const char* d = std::getenv("DISPLAY");
  const char* t = std::getenv("TQV_DISPLAY");
  return d && *d && !(t && std::strcmp(t, "none") == 0);
}

bool StartedWithoutPerson() {
  // Started hidden: services and the suite's own hidden starts.
  const char* show = std::getenv("TQV_SHOW_STATE");
  if (show && std::strcmp(show, "0") == 0) return true;
  // Started by COM as a server, or registering as one.
  const std::vector<std::string> args = CommandLine();
  for (size_t i = 1; i < args.size(); ++i)
    if (IsServerSwitch(args[i])) return true;
  return false;
}

bool CanOpen(std::string* why) {
  const char* name = std::getenv("DISPLAY");
  const std::string cannot = std::string("cannot open display ") + (name ? name : "");
  // Xlib stays loaded once asked (RTLD_NODELETE): it keeps state of its own.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  auto open = xlib ? reinterpret_cast<OpenDisplay>(dlsym(xlib, "XOpenDisplay")) : nullptr;
  auto close = xlib ? reinterpret_cast<CloseDisplay>(dlsym(xlib, "XCloseDisplay")) : nullptr;
  if (!open || !close) {
    if (why) *why = cannot + " (no X library)";
    return false;
  }
  void* connection = open(nullptr);
  if (!connection) {
    if (why) *why = cannot;
    return false;
  }
  close(connection);
  return true;
}

void CheckAtProgramStart() {
  // Only a person's start is checked here. A process no person started asks
  // nothing now: most such starts are batch jobs that show no window, and
  // one that does show one goes on headless when its first window finds no
  // display (ui's DisplayActive).
  if (!Wanted() || StartedWithoutPerson() || HelpAsked(CommandLine())) return;
  std::string why;
  if (CanOpen(&why)) return;
  // A person would never see the windows: say so and end, before the
  // program has done anything.
  std::fprintf(stderr, "display: %s; the program ends\n", why.c_str());
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace tqv::display
