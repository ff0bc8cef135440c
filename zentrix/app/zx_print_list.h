#pragma once
// Print lists: text files of "-p [-h] <file>" lines that the upload
// program leaves for the print run (or any such file named on the command
// line). Lines are read in pieces of at most 99 characters; everything from
// the first "!" on is a comment; a line is an entry when it holds "-p" or
// "-P". The file name is the rest of the line from its word on (it may hold
// blanks): the second word, or the third when "-h"/"-H" is the first or
// second word (a header entry).
#include <string>
#include <string_view>
#include <vector>

#include "zentrix/records/zx_types.h"

// One recording of a print run.
struct ZXprintEntry {
  ZXpath path;     // directory, file name, format
  int header = 0;  // 1: the entry named a header file (only the header text prints)
};

// Reads the list file's entries (cleared first; an unreadable file gives
// none). Names of unknown formats are skipped; a native entry whose file
// repeats an earlier one in the same folder on another drive replaces that
// entry's folder; the entries end sorted by ZXprintSortKey, descending.
void ZXmainReadList(std::string_view fileName, std::vector<ZXprintEntry>& entries);

// The key of the order: for recorder files the 2nd to 7th and the 10th and
// 11th characters of the name, for native files its first 8, else the name.
std::string ZXprintSortKey(const ZXprintEntry& entry);

// Whether two folders are the same apart from the part before their first
// separator (normally the drive), with at least one folder below it.
bool ZXprintSameFolderOtherDrive(std::string_view a, std::string_view b);
