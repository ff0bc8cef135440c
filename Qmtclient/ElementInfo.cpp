/*
 * Keeps the element's ID, name, path and flag; setting the path also derives the name from the
 * path's last backslash part.
 */
#include "Qmtclient/ElementInfo.h"

#include "platform/text/codepage.h"

namespace qmt {

void CElementInfo::SetElementPath(std::u16string_view v) {
  m_path = v;
  const std::string path = tqv::text::WideToAnsi(v);
  const size_t cut = path.rfind('\\');
  m_name = tqv::text::AnsiToWide(cut == std::string::npos ? path : path.substr(cut + 1));
}

}  // namespace qmt
