#pragma once
// What Bundlex's log says of a job that failed: whether the status that
// ended it speaks of the archive's own data (bundlex_status.cpp).
//
// Bundlex answers every procedure with a status text and logs each one
// other than "OK" as a dated line ("YYYY-MM-DD HH:MM:SS", two blanks, the
// text; a status that names an object - a file, a key - goes on in lines
// of its own). A job that a status ended exits with code 1. Some statuses
// speak of the archive's data: a configuration or data file that does not
// add up ("Error when reading Comtrade file", "Invalid File Type", data
// shorter than declared), relay header values it cannot convert, a set
// name it gives that is no plain name, an archive the zip control cannot
// read as one. Converting that archive again gives the same. The others
// speak of the machine or of the run (a file that cannot be written or
// found, a full disk, memory, the job file, the zip control missing), and
// so does anything this reading does not know: a later conversion may well
// succeed.
#include <string>

// The status that ended a failed job, on one line, when it is a fault of
// the archive's own data; empty otherwise. `logged` is what Bundlex wrote
// into its log during the job.
std::string MVZip_ArchiveFault(const std::string& logged);
