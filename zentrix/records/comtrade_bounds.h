#pragma once
// Values of a COMTRADE data text beyond what a sample holds. A sample is
// held in 32 bits; the reader reads a value of the text beyond them as the
// bound it passes (-2147483648 or 2147483647). The open says so, once for
// the recording, so that neither a person nor a conversion takes the bound
// for the value the file gives.
#include <string>

#include "zentrix/records/comtrade_cfg.h"

// What the open says of the record's analogue samples that lie at a bound
// ("3 samples of the .DAT reach the bounds of a sample, -2147483648 and
// 2147483647: analogue channel 1 (IA) 3, from sample 2 to 4; a value beyond
// them is read as the bound it passes"), empty when none does. Only the
// blocks in the wide form can hold a bound: the others are not looked at,
// so a recording of 16-bit values pays nothing; the channels are looked at
// side by side. A digital value beyond the bounds stays active and is not
// said.
std::string ZXcomSayBounds(int recordId, const ZXcomConfig& cfg);
