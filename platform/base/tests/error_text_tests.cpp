/*
 * Checks the text lookup for Win32 numbers, for HRESULTs wrapping them and for other HRESULTs, and
 * checks FormatMessageA's output and its last error in each failing case.
 */
#include <gtest/gtest.h>

#include "platform/base/error_text.h"
#include "platform/base/win_errors.h"

namespace {

TEST(ErrorText, Win32ErrorsAndHresultsHaveTheSystemsTexts) {
  struct Case {
    DWORD code;
    const char* text;
  } cases[] = {
      {ERROR_ACCESS_DENIED, "Access is denied."},
      {static_cast<DWORD>(E_ACCESSDENIED), "Access is denied."},  // an HRESULT of a Win32 error
      {static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), "The system cannot find the file specified."},
      {static_cast<DWORD>(REGDB_E_CLASSNOTREG), "Class not registered"},
      {static_cast<DWORD>(DISP_E_TYPEMISMATCH), "Type mismatch."},
      {static_cast<DWORD>(CO_E_SERVER_EXEC_FAILURE), "Server execution failed"},
      {static_cast<DWORD>(E_FAIL), "Unspecified error"},
      {0x80040001u, ""},  // a code of an application's own
      {static_cast<DWORD>(-98998), ""},
  };
  // The hex code names the failing case.
  for (const Case& c : cases) EXPECT_EQ(tqv::base::SystemMessageText(c.code), c.text) << std::hex << c.code;
}

TEST(ErrorText, FormatMessageFromTheSystem) {
  char buffer[128];
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 ERROR_PATH_NOT_FOUND, 0, buffer, sizeof buffer, nullptr);
  // The count excludes the terminating NUL, so buffer and n give the text with its CR LF.
  EXPECT_EQ(std::string(buffer, n), "The system cannot find the path specified.\r\n");
  // An HRESULT missing from both tables leaves last error 317.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80040001u, 0, buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), 317u);
  // Five bytes cannot hold the 17-character text plus CR LF and the NUL.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buffer, 5, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // FROM_STRING is a flag the function does not take.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "x", 0, 0, buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
