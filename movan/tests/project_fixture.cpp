#include "movan/tests/project_fixture.h"

#include <fstream>
#include <sstream>

namespace movan::testing {

void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

void Append(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::app) << text;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

}  // namespace

ProjectFixture::ProjectFixture(std::filesystem::path project) : project_(std::move(project)) {
  WriteText(project_ / "CHOICES.DSC", "PROJECT,Test project\r\n");
}

void ProjectFixture::ListLine(const std::filesystem::path& folder, const std::string& line) {
  Append(folder / "CHOICES.DSC", line + "\r\n");
}

void ProjectFixture::Station(const std::string& dir, const std::string& display,
                             const std::vector<std::string>& marker, const std::string& phone,
                             const std::string& spin) {
  ListLine(project_, dir + "," + display);
  const auto s = station(dir);
  WriteText(s / "CHOICES.DSC", dir + "," + display + "\r\n");
  WriteText(s / "MVN-STN.VAL", Lines(marker));
  if (!phone.empty()) WriteText(s / "PHN-STN.DAT", phone);
  if (!spin.empty()) WriteText(s / "SPIN.CNF", spin);
}

void ProjectFixture::Object(const std::string& st, const std::string& dir, const std::string& display,
                            const std::vector<std::string>& marker) {
  ListLine(station(st), dir + "," + display);
  const auto o = object(st, dir);
  WriteText(o / "CHOICES.DSC", dir + "," + display + "\r\n");
  WriteText(o / "MVN-OBJ.VAL", Lines(marker));
}

void ProjectFixture::Unit(const std::string& st, const std::string& ob, const std::string& dir,
                          const std::string& display, const std::string& tag, int slave) {
  ListLine(object(st, ob), dir + "," + display);
  const auto u = unit(st, ob, dir);
  WriteText(u / "CHOICES.DSC", dir + "," + tag + "\r\nCOMM,Communication\r\n");
  WriteText(u / "COMM" / "SLAVE.DAT", "0\r\n" + std::to_string(slave) + "\r\n");
}

}  // namespace movan::testing
