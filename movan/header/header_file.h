#pragma once
// Native header files of the upload program: the record it writes for every
// disturbance uploaded from a terminal, and the reader that takes a native
// header back for naming recordings and filling the unit list.
//
// The writer writes "ZTH.TMP" in the current (unit) directory, in the short
// layout for the "UNIT:" actions "SelDistE" and "AllDistE" and in the full
// layout otherwise, both followed by the event section, and renames it to
// the target name without replacing a file there: an existing header is
// never overwritten (the new one stays in "ZTH.TMP"). The status line
// "      Uploaded Disturbance File:  " + name follows a rename that worked.
#include <string>

#include "movan/header/header_record.h"

// A record with the given channel counts, every channel empty. A list that
// cannot be allocated writes " 7 ... " (analogue) to " 11 ..." (frequency)
// "Not enough memory to read all ZENTRIX disturbance header data" to the
// event log; the record is returned as far as it was built (its missing
// lists null, their counts 0). Null when the record itself cannot be taken.
MVHdrRecord* MVHdr_NewHeader(int analogue, int digital, int external, int mutual, int frequency);
void MVHdr_FreeHeader(MVHdrRecord* record);

// 1 when the header was written and renamed to the target; 0 when
// "ZTH.TMP" cannot be created or written, or the target exists.
// recorderKind is written as "Kalmit=" (the terminal state 0 to 4).
int MVHdr_WriteHeaderFile(const MVHdrRecord& record, const std::string& target, int recorderKind);

// The header file's record, or null: no such file, no memory, or a header
// whose analogue or digital channel list stays empty. A numbered key
// without a value ends the reading with the record as read so far.
MVHdrRecord* MVHdr_ReadHeaderFile(const std::string& path);
