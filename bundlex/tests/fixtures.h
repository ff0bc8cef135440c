#pragma once
// A relay recording as the relay's archive holds it: the header file
// ("Dist.hdr"), a COMTRADE configuration with BINARY data and its data file.
#include <cstdint>
#include <string>
#include <vector>

namespace bundlex_testing {

// The relay header: general values, 3 analogue channels, 2 binary channels
// and 3 events; trigger 21/03/2005,14:05:33.123, sequence number 7.
std::string RelayHeader();
// The same with other general values replaced: pairs of key and value.
std::string RelayHeaderWith(const std::vector<std::pair<std::string, std::string>>& values);

// Configuration: 3 analogue and 18 digital channels, BINARY; a digital
// channel is named BINARY to show that only the type line changes.
std::string BinaryCfg();
// Four sample records of that configuration.
std::string BinaryDat();
// The ASCII form of BinaryDat.
std::string AsciiDat();

void Le(std::string& b, std::uint32_t v, int bytes);

}  // namespace bundlex_testing
