#pragma once
// The transfers a unit hands to the file-station, DOLV, FTP and Bundlex
// areas: remote lists and file fetches (file stations, FTP and Bundlex in
// `movan/remote`; the DOLV recorder dialogue in `movan/dolv`).
#include <string>
#include <vector>

#include "movan/unit/unit.h"

// The remote list of a file-station unit (empty with the error flag set
// when it cannot be fetched).
std::vector<MVEntry> MVRemote_TransferList();
// The DOLV version 1/2 recorder's directory as remote entries of kind 7.
std::vector<MVEntry> MVDolv_ListRemote();
// Fetches the files of the entry (or of the "UNIT:" request when null); 1/0.
int MVUnit_TransferFiles(const MVEntry* entry);
// Uploads one DOLV recording and converts it, numbered among the unit's
// listed DOLV recordings (MVUnit_DolvListed); 1/0.
int MVDolv_UploadEntry(const MVEntry& entry, const std::vector<MVDolvListed>& listed);
// Fetches "drec_%d.zip" by FTP; 1/0.
int MVFtp_TransferUnitFiles(const std::string& remoteFile, const std::string& listedName);
// Hands the zip file to Bundlex and waits for it; 1/0.
int MVZip_RunBundlex(const std::string& zipFile);
// The "UNIT:" action "Del_S"; 1/0.
int MVUnit_DeleteRemoteFiles();
