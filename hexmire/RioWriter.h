#pragma once
// The text of a RIO file: the template's "Before" section with the CT star
// point and frequency, one "Zone" block per exported figure (label, fault
// loop, trip time, activity, index and the outline as one line per edge,
// every outline the same way round), and the "After" section. Lines end in
// a line feed here; the file is written with CR LF (tqv::text::ToCrLf).
#include <string>
#include <vector>

#include "common/IniFile.h"

namespace hexmire {

class Set;
class CVD;

// names: the figures to write, written from the last to the first; a name
// that no longer names a figure is skipped.
std::string RioText(const CIniFile& tmpl, const Set& settings, const CVD& plot, const std::vector<std::string>& names);

}  // namespace hexmire
