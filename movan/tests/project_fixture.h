#pragma once
// A small project tree as the configuration tool lays it out, for the
// upload program's tests: a project folder with its CHOICES.DSC, stations
// (marker file MVN-STN.VAL, PHN-STN.DAT, SPIN.CNF), objects (MVN-OBJ.VAL)
// and units (their own CHOICES.DSC with the unit tag, SLAVE.DAT in a
// sub-folder named by its second line). Each child is appended to its
// parent's list in the order it is made.
#include <filesystem>
#include <string>
#include <vector>

namespace movan::testing {

class ProjectFixture {
 public:
  // The project folder (native path); its list is begun with "PROJECT,...".
  explicit ProjectFixture(std::filesystem::path project);

  std::filesystem::path project() const { return project_; }
  std::filesystem::path station(const std::string& s) const { return project_ / s; }
  std::filesystem::path object(const std::string& s, const std::string& o) const { return project_ / s / o; }
  std::filesystem::path unit(const std::string& s, const std::string& o, const std::string& u) const {
    return project_ / s / o / u;
  }

  // A station; marker lines ("#INF-HDL 4"), PHN-STN.DAT and SPIN.CNF texts
  // (an empty text leaves the file out).
  void Station(const std::string& dir, const std::string& display, const std::vector<std::string>& marker,
               const std::string& phone = "CONNECTION=DIRECT\n",
               const std::string& spin = "DEVICE=COM3\nBAUD_RATE=9600\nPARITY=N\nWORD_LENGTH=8\nSTOP_BITS=1\n");
  void Object(const std::string& station, const std::string& dir, const std::string& display,
              const std::vector<std::string>& marker = {});
  void Unit(const std::string& station, const std::string& object, const std::string& dir, const std::string& display,
            const std::string& tag = "MOVAN VKX7XXV1", int slave = 5);
  // A line of a list that names no child directory (or one without files).
  void ListLine(const std::filesystem::path& folder, const std::string& line);

 private:
  std::filesystem::path project_;
};

void WriteText(const std::filesystem::path& file, const std::string& text);
std::string ReadText(const std::filesystem::path& file);

}  // namespace movan::testing
