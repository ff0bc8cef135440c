// A stand-in for the modem dialer in the upload program's station tests.
// Started with "D" or "H" in a station folder, it appends the request to
// "DIALER.LOG" there and writes "MDM-RES.TMP" (written beside and renamed
// in): for the n-th "D" the n-th line of "DIALER.SCRIPT" (its last line
// when there are fewer; a line "none" writes nothing and ends, as a dialer
// that died; "hold" writes nothing and keeps dialling until a test writes
// the result for it or takes "DIALER.SCRIPT" away, at most a minute), for
// "H" "0 OK".
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  const std::string request = argc > 1 ? argv[1] : "";
  { std::ofstream(std::string("DIALER.LOG"), std::ios::app) << request << "\n"; }
  std::string result = "0 OK";
  if (request == "D") {
    std::ifstream log("DIALER.LOG");
    int dials = 0;
    for (std::string line; std::getline(log, line);) dials += line == "D";
    std::ifstream script("DIALER.SCRIPT");
    std::vector<std::string> lines;
    for (std::string line; std::getline(script, line);) lines.push_back(line);
    result = lines.empty() ? "0 CONNECT 9600" : lines[std::min<size_t>(dials, lines.size()) - 1];
  }
  if (result == "hold") {
    for (int i = 0; i < 600 && std::filesystem::exists("DIALER.SCRIPT") && !std::filesystem::exists("MDM-RES.TMP"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
  }
  if (result == "none") return 0;
  { std::ofstream("MDM-RES.TMP.part") << result << "\n"; }
  std::filesystem::rename("MDM-RES.TMP.part", "MDM-RES.TMP");
  return 0;
}
