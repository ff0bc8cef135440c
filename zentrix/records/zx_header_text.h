#pragma once
// The header text of a display set: station, object and, per section (unit
// data, analogue and digital channels, external, mutual, frequency, events),
// the lines that the records' format handlers give through slot 5 of the
// format table. Wording and layout come from text objects.
#include <string>

// Sections in output order.
enum : int {
  ZX_HD_UNIT = 0,
  ZX_HD_ANALOGUE = 1,
  ZX_HD_DIGITAL = 2,
  ZX_HD_EXTERNAL = 3,
  ZX_HD_MUTUAL = 4,
  ZX_HD_FREQUENCY = 5,
  ZX_HD_EVENTS = 6,
  ZX_HD_SECTIONS = 7
};

// Writes "HEADER.TMP" in the current folder for the set and gives its name.
// 0; 2 no such set; 1 the file cannot be written; or a code of a format's
// header item (the file is then not left behind).
int ZXsetWriteHeader(int setNumber, std::string& fileName);

// One line of a section for a record through its format's slot 5.
// firstLine resets the record's line counter, otherwise it counts up.
// 1 for an unknown section, 2 for an unknown record.
int ZXrecHeaderLine(int id, int firstLine, int lineNumber, int section, int& done, int& skip, std::string& line);

// Heading line number (from 0) of a section, or done.
int ZXrecHeaderHeading(int heading, int section, int& done, std::string& line);

// Slot 5 of the COMTRADE and binary recorder rows.
int ZXrecHeaderItem(int id, int firstLine, int lineNumber, int section, int& done, int& skip, std::string& line,
                    const std::string& format, int counter);
