#pragma once
// The FTP fetch of a zipped recording (ftp_fetch.cpp): through the bridge at
// a directly connected station, through the station computer ("$_FTP")
// otherwise.
#include <string>

// Fetches remoteFile ("drec_%d.zip") by FTP; listedName is the name the
// upload list records; 1/0.
int MVFtp_TransferUnitFiles(const std::string& remoteFile, const std::string& listedName);
