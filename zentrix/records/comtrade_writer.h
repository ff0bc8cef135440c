#pragma once
// COMTRADE recordings in the format table (row 2): save a display set as a
// 1991 ASCII recording, the header file path, and deletion.
#include <vector>

#include "zentrix/records/zx_types.h"

// Slot 2. Writes target.CFG, target.DAT and, when the set has a header
// file, target.HDR, all or none (each is written beside its target and the
// three are renamed into place at the end). A set of one COMTRADE recording
// is copied instead. Multipliers are written "%f" unless that reads back as
// another single-precision value (then as the shortest text that reads
// back as it), offsets "0" (or a channel's own offset the same way as a
// double), the range -32768 to 32767 widened to data beyond it, the line
// frequency "%d" unless it is no whole number. 0; 1 (set or channel not
// found, memory, a copy failed), 3 (configuration file not creatable), 5 or
// 8 (frequency), 7 (a multiplier, offset or frequency that no real field
// can hold: infinite or not a number), 19 (a write failed), or a code of
// the set queries.
int ZXcomSave(int setNumber, ZXpath target);

// Slot 3: the record's HDR path, created empty when missing. 0; 2 no such
// record; 1 the file cannot be created.
int ZXcomHeaderPath(int id, ZXpath& out);

// Slot 4: removes the configuration file as named, the DAT file and the HDR
// file when there is one. 0; 3 the configuration or data file is missing
// (nothing removed); 1 a removal failed.
int ZXcomDelete(ZXpath path);

// The files a save to the target writes: CFG, DAT and HDR.
void ZXcomTargetFiles(const ZXpath& target, std::vector<ZXpath>& out);
