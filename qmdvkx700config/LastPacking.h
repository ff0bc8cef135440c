#pragma once
// The last packing of the read/write folder: the ".zpt" file that the last
// copy, cut or compress (WriteInstance without WriteFileFlag) wrote there,
// which a paste (ReadInstance) unpacks. A record beside it names the file
// and the digest of its bytes, so that a file put in under that name
// afterwards (a decompress's copy, a comparison) is not taken for it.
#include <string>

namespace qmd {

// The record's file name in the read/write folder.
inline constexpr char kLastPackingRecord[] = "LastPacking.txt";

// Records folder + "\" + name as the last packing, as its bytes are now.
// False with GetLastError set when the record cannot be written.
bool RecordLastPacking(const std::string& folder, const std::string& name);

// The path of the last packing while it is as it was recorded; empty when
// there is none.
std::string LastPacking(const std::string& folder);

// Removes the last packing (only while it is as it was recorded) and the
// record, before a new packing is written.
void ForgetLastPacking(const std::string& folder);

}  // namespace qmd
