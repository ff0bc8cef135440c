#pragma once
// The native format's row of the format table: open, close, save, comment
// file, delete and header text lines of .ZTH/.ZTX/.TXT recordings.
#include <string>
#include <vector>

#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_types.h"

// Slot 0. 0; 3 no header; 1 the sample file ends early; 7 a layout that
// cannot be, or counts the sample file does not justify (refused before
// anything is read, also in the evaluator); a format error met while
// reading the samples is shown and the open keeps what was read (in the
// converter it fails the open).
int ZXnatOpen(int setNumber, ZXpath path, int id, ZXrecord& rec);
int ZXnatClose(int id);
int ZXnatSave(int setNumber, ZXpath target);
int ZXnatTextPath(int id, ZXpath& out);
int ZXnatDelete(ZXpath path);
int ZXnatHeaderText(int id, int firstLine, int lineNumber, int section, int& done, int& skip, std::string& line,
                    const std::string& format, int counter);
// The header, sample and comment files of a native path.
void ZXnatTargetFiles(const ZXpath& target, std::vector<ZXpath>& out);
