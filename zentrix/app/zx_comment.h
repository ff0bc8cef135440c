#pragma once
// Comment and header windows: a recording's free comment kept in a text
// file beside it (WiComment), and the header text the program builds from
// the recording (WiEdit). This file owns the comment registry (up to four
// entries of edit text, file and window number) and the text last loaded.
// Comments are loaded and saved whole, however long.
#include <string>

long DistWinComment(int n);
long DistWinSaveComment();
long DistWinQueryComment(int n);
long DistWinHeader(int n);
long DistWinIncHeader(int n);

// The file of the comment registered for the comment window's edit text
// (empty when none).
std::string ZXcommentFile();

void ZXcommentReset();
