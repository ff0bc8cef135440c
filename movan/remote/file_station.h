#pragma once
// File-station transfers: which files of a unit are fetched under which
// names, and the deletion of a unit's files on request.
#include <string>
#include <vector>

#include "movan/entry/entry.h"

// The extension a letter of the "UNIT:" file field selects ("" for "E", the
// entry's own name); nullptr for a letter outside the table.
const char* MVRemote_LetterExtension(char letter);
// The names MVUnit_TransferFiles requests for the source name, in order; an
// empty name marks a letter outside the table (the transfer stops there).
std::vector<std::string> MVRemote_RequestNames(const std::string& sourceName);
// Fetches the files of the entry (or of the "UNIT:" request when null); 1/0.
int MVUnit_TransferFiles(const MVEntry* entry);
// The "UNIT:" action "Del_S"; 1/0.
int MVUnit_DeleteRemoteFiles();
