#pragma once
// The three rotating list families of the home folder, each a file named
// name + ".%03d" (001 to 011):
//
// | family   | name      | files kept | read by                     |
// | print    | "MVN-ZTX" | 5          | the evaluator's print mode  |
// | recorder | "MVN-KLF" | 40         | nothing in this system      |
// | upload   | "MVN-FTP" | 5          | nothing (Bundlex appends)   |
//
// A family's file is chosen on its first line: when the family has as many
// files as it keeps, the one with the oldest creation time (modification
// time where the file system keeps no creation time) is deleted and the
// choice starts again; else the newest file's number + 1 (after 010 comes
// 011, after 011 comes 001; an existing file of that number is appended to).
// Closing deletes a print or recorder list that got no line; after a print
// list with lines the evaluator folder is made current and then the current
// path again (the selection file's last word is the current path). Nothing
// is written in remote list mode.
#include <string>

enum MVListFamily { kMVListPrint = 0, kMVListRecorder = 1, kMVListUpload = 2 };

// Chooses the number and opens the file for appending; 1 or 0.
int MVList_Open(MVListFamily family);
// Opens the family's file on first use, writes the text as given (callers
// end it with a line feed), flushes and counts it. A failed write gives
// message 11; a list that cannot be opened fails (the recorder list also
// writes the file error report).
int MVList_Append(MVListFamily family, const std::string& text);
// Appends the text as MVList_Append does unless a file of the family in
// the home folder holds it already (as a whole line); 1 then too.
int MVList_AppendOnce(MVListFamily family, const std::string& text);
void MVList_Close(MVListFamily family);
// The open file's path ("" before the first line).
std::string MVList_Path(MVListFamily family);
// Lines written since it was opened.
int MVList_LineCount(MVListFamily family);
