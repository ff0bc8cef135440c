/*
 * Loads a shared library that carries its own copy of the session code and checks that the window
 * it makes is the program's window: found by class, answering a send, destroyable here, with its
 * posted message in this thread's queue.
 */
#include <dlfcn.h>

#include "platform/session/tests/session_fixture.h"
#include "platform/session/window.h"
#include "platform/testing/fresh_machine.h"

namespace {

using tqv::session::testing::SessionTest;

class ModuleTest : public SessionTest {};

TEST_F(ModuleTest, ALoadedLibrarySharesWindowsAndQueues) {
  std::string path = (tqv::testing::TestProgramsDir() / "libtqv_session_test_plugin.so").string();
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto create = reinterpret_cast<HWND (*)()>(dlsym(lib, "PluginCreateWindow"));
  ASSERT_NE(create, nullptr);
  HWND h = create();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(IsWindow(h));
  EXPECT_EQ(FindWindowA("PluginClass", nullptr), h);
  // 77 comes only from PluginProc, so the send ran the library's window procedure.
  EXPECT_EQ(SendMessageA(h, WM_USER + 7, 0, 0), 77);
  // The message it posted is in this thread's one queue.
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 8u);
  EXPECT_EQ(m.hwnd, h);
  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_FALSE(IsWindow(h));
}

}  // namespace
