#pragma once
// The native format's row of the format table: open, close, save, comment
// file, delete and header text lines of .ZTH/.ZTX/.TXT recordings.
#include <string>
#include <vector>

#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_types.h"

int ZXnatOpen(int setNumber, ZXpath path, int id, ZXrecord& rec);
int ZXnatClose(int id);
int ZXnatSave(int setNumber, ZXpath target);
int ZXnatTextPath(int id, ZXpath& out);
int ZXnatDelete(ZXpath path);
int ZXnatHeaderText(int id, int firstLine, int lineNumber, int section, int& done, int& skip, std::string& line,
                    const std::string& format, int counter);
// The header, sample and comment files of a native path.
void ZXnatTargetFiles(const ZXpath& target, std::vector<ZXpath>& out);

// The parsed header of a native record; nullptr for other records.
struct ZXnatHeader;
const ZXnatHeader* ZXnatHeaderOf(int id);
