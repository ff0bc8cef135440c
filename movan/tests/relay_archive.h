#pragma once
// The zipped recording a terminal keeps on its FTP server, as the tests of
// Movan's FTP units serve it: the relay's header and a BINARY COMTRADE pair
// (bundlex/tests/fixtures.h: 21 March 2005, sequence number 7) as files of
// the relay's folder, zipped by the independent zip tool into
// served/drec_5.zip. Header only: the caller links bundlex_fixtures.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bundlex/tests/fixtures.h"
#include "movan/tests/project_fixture.h"

namespace movan::testing {

// Writes the relay's files (with `data` as its data file) and zips them
// into served/drec_5.zip, replacing an archive there; false when zip failed.
inline bool ZipRelayArchive(const std::filesystem::path& relay, const std::filesystem::path& served,
                            const std::string& data = bundlex_testing::BinaryDat()) {
  std::filesystem::create_directories(served);
  WriteText(relay / "Dist.cfg", bundlex_testing::BinaryCfg());
  WriteText(relay / "Dist.dat", data);
  WriteText(relay / "Dist.hdr", bundlex_testing::RelayHeader());
  std::filesystem::remove(served / "drec_5.zip");
  return std::system(("cd '" + relay.string() + "' && zip -q -j '" + (served / "drec_5.zip").string() +
                      "' Dist.cfg Dist.dat Dist.hdr")
                         .c_str()) == 0;
}

}  // namespace movan::testing
