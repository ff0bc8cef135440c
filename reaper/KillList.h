#pragma once
// KillList.TXT, the list of the files whose processes Reaper ends, beside
// the program (delivered with it; nothing writes it). The whole file is
// split at CR LF (a lone LF does not split) and walked with a slot index
// from 0: a piece without "[" that is not blank goes, as it is, into the
// slot and the index moves on; "[KRT_FILES]" anywhere in a piece moves the
// index to 21, "[NT_FILES]" to 41 (both case-sensitive); any other piece
// with "[" is ignored. Names past slot 60 are ignored.
#include <string>
#include <string_view>

#include "reaper/ReaperState.h"

namespace reaper {

void ParseKillList(std::string_view text, KillList* slots);

// The path without its last character when that is "\".
std::string StripTrailingBackslash(std::string path);

// programFolder\KillList.TXT into the state's kill list; a missing file
// leaves it empty (false), without a word.
bool ReadKillList(const std::string& programFolder, ReaperState* state);

}  // namespace reaper
