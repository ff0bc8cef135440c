/*
 * Wraps one HKEY_LOCAL_MACHINE key opened read-only: Open closes any earlier key and records the
 * path, QueryString reads a string value with two queries, and Close or the destructor releases
 * the handle.
 */
#include "hexmire/RegReader.h"

#include <new>

#include "platform/base/win_errors.h"

namespace hexmire {

CRegReader::~CRegReader() { Close(); }

bool CRegReader::Open(const std::string& path) {
  Close();
  m_path = path;
  // Read access only: users without write rights can still start the plotter.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &m_key) != ERROR_SUCCESS) m_key = nullptr;
  return m_key != nullptr;
}

long CRegReader::QueryString(const std::string& name, std::string& out) const {
  if (!m_key) return ERROR_INVALID_HANDLE;
  DWORD type = 0, size = 0;
  // The first query asks only for the value's size in bytes; the buffer gets one extra zero byte,
  // so a stored value without its terminator still ends in one.
  long r = RegQueryValueExA(m_key, name.c_str(), nullptr, &type, nullptr, &size);
  if (r != ERROR_SUCCESS) return r;
  std::string buffer;
  try {
    buffer.assign(size + 1, '\0');
  } catch (const std::bad_alloc&) {
    return -1;
  }
  DWORD got = size;
  r = RegQueryValueExA(m_key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got);
  if (r != ERROR_SUCCESS) return r;
  // Assigning from c_str stops at the first zero byte, which drops the terminator and the padding.
  out.assign(buffer.c_str());
  return ERROR_SUCCESS;
}

void CRegReader::Close() {
  if (m_key) RegCloseKey(m_key);
  m_key = nullptr;
}

}  // namespace hexmire
