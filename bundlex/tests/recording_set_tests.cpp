// Naming a converted recording set, its file times and the upload list.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "bundlex/recording_set.h"
#include "bundlex/tests/fixtures.h"
#include "platform/fs/file_api.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/planted_names.h"
#include "platform/testing/test_files.h"

namespace fsys = std::filesystem;
using namespace bundlex;

namespace {

using tqv::testing::FileNames;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

// Each test gets a fresh machine root holding the extract folder "rec", the work folder inside it
// and an install folder with TQV/MOVAN, where the upload list goes; the log sits at the root, so
// listing the extract folder never shows it.
class RecordingSet : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    extract_ = machine_.root() / "rec";
    work_ = extract_ / "work";
    install_ = machine_.root() / "install";
    fsys::create_directories(work_);
    fsys::create_directories(install_ / "TQV" / "MOVAN");
    context_.logFile = (machine_.root() / "Bundlex.log").string();
    context_.installedDir = install_.string();
  }
  // Leaves the files as an unzip into the work folder would: relay header, configuration and data
  // in the work folder and the archive in the extract folder; calling it again overwrites them for
  // the next conversion.
  void Unpacked(const std::string& header, const std::string& cfg = "cfg", const std::string& dat = "dat") {
    WriteFile(work_ / "Dist.hdr", header);
    WriteFile(work_ / "Dist.cfg", cfg);
    WriteFile(work_ / "Dist.dat", dat);
    WriteFile(extract_ / "Dist.zip", "zip");
  }
  // The converted header is named Dist.zth in the work folder; the archive and the extract folder
  // are the places the set is named into.
  RecordingFiles Files() {
    RecordingFiles f;
    f.relayHeader = (work_ / "Dist.hdr").string();
    f.configuration = (work_ / "Dist.cfg").string();
    f.data = (work_ / "Dist.dat").string();
    f.convertedHeader = (work_ / "Dist.zth").string();
    f.archive = (extract_ / "Dist.zip").string();
    f.extractDir = extract_.string();
    return f;
  }
  fsys::path extract_, work_, install_;
  RecordingContext context_;
};

TEST_F(RecordingSet, TheSetIsNamedAfterTriggerDateAndRecordingNumber) {
  // TrigDateTime 05/11/2004 with SequenceNumber 12 gives the set name 04110512: 04, 11, 05, then
  // 12.
  Unpacked(bundlex_testing::RelayHeaderWith({{"TrigDateTime", "05/11/2004,10:00:00.000"}, {"SequenceNumber", "12"}}));
  std::string set;
  // Two seconds of margin on either side of the run, for the file times checked below.
  const auto before = std::chrono::system_clock::now() - std::chrono::seconds(2);
  ASSERT_EQ(ConvertRecording(Files(), context_, set), "OK");
  // The joined path puts a '/' before the name; inserting a backslash at the folder's end and
  // erasing that '/' gives the folder, '\', then 04110512, the form the set is reported in.
  EXPECT_EQ(set, (extract_ / "04110512").string().insert(extract_.string().size(), "\\").erase(
                     extract_.string().size() + 1, 1));
  EXPECT_EQ(FileNames(extract_), (std::set<std::string>{"04110512.cfg", "04110512.dat", "04110512.hdr", "04110512.zip",
                                                    "work"}));
  // Only the relay header stays behind; the configuration, data and converted header have moved
  // out under the set name.
  EXPECT_EQ(FileNames(work_), std::set<std::string>{"Dist.hdr"});
  EXPECT_EQ(ReadFile(extract_ / "04110512.cfg"), "cfg");
  // The converted header starts with the trigger time, its date written with dashes and a
  // two-digit year.
  EXPECT_EQ(ReadFile(extract_ / "04110512.hdr").rfind("Time=05-11-04,10:00:00.000!", 0), 0u);
  // Stamped with the current time.
  for (const char* n : {"04110512.cfg", "04110512.dat", "04110512.hdr"}) {
    auto t = fsys::last_write_time(extract_ / n);
    auto sys = std::chrono::file_clock::to_sys(t);
    EXPECT_GT(sys, before) << n;
    EXPECT_LT(sys, std::chrono::system_clock::now() + std::chrono::seconds(2)) << n;
  }
  // Without the configuration tool's identity no upload list is written, and a run that goes well
  // leaves no log.
  EXPECT_FALSE(fsys::exists(install_ / "TQV" / "MOVAN" / "MVN-FTP.001"));
  EXPECT_FALSE(fsys::exists(context_.logFile));
}

// A second conversion of the same header meets names already taken: the first set's files keep
// their content, yet the second run's work files are still deleted.
TEST_F(RecordingSet, TakenNamesKeepTheirFilesAndTheNewWorkFilesGo) {
  Unpacked(bundlex_testing::RelayHeader(), "first cfg", "first dat");
  std::string set;
  ASSERT_EQ(ConvertRecording(Files(), context_, set), "OK");
  Unpacked(bundlex_testing::RelayHeader(), "second cfg", "second dat");
  ASSERT_EQ(ConvertRecording(Files(), context_, set), "OK");
  EXPECT_EQ(ReadFile(extract_ / "05032107.cfg"), "first cfg");
  EXPECT_EQ(ReadFile(extract_ / "05032107.dat"), "first dat");
  EXPECT_EQ(FileNames(work_), std::set<std::string>{"Dist.hdr"});
  EXPECT_TRUE(fsys::exists(extract_ / "Dist.zip"));  // the set's archive name is taken
}

// With the configuration tool's identity, each named set's configuration path is added to
// MVN-FTP.001 as a CRLF line, in the order of conversion; SequenceNumber 8 gives 05032108.
TEST_F(RecordingSet, TheConfigurationToolsRecordingsGoOntoTheUploadList) {
  context_.identity.krt740 = true;
  std::string set;
  Unpacked(bundlex_testing::RelayHeader());
  ASSERT_EQ(ConvertRecording(Files(), context_, set), "OK");
  Unpacked(bundlex_testing::RelayHeaderWith({{"SequenceNumber", "8"}}));
  ASSERT_EQ(ConvertRecording(Files(), context_, set), "OK");
  const std::string prefix = extract_.string() + "\\";
  EXPECT_EQ(ReadFile(install_ / "TQV" / "MOVAN" / "MVN-FTP.001"),
            prefix + "05032107.cfg\r\n" + prefix + "05032108.cfg\r\n");
}

// The upload list is the upload program's own file in its home folder: a
// link or a pipe somebody put under its name is neither written through
// nor waited on; the set keeps its names and the list's failure is logged.
TEST_F(RecordingSet, TheUploadListIsNeverWrittenThroughALinkOrIntoAPipe) {
  context_.identity.krt740 = true;
  const fsys::path list = install_ / "TQV" / "MOVAN" / "MVN-FTP.001";
  const fsys::path other = machine_.root() / "other.txt";
  // Each round puts back the other file, clears the list's name and plants a link or a pipe there
  // before converting.
  for (const auto& planted : tqv::testing::LinkAndPipe()) {
    SCOPED_TRACE(planted.name);
    WriteFile(other, "kept");
    fsys::remove(list);
    ASSERT_TRUE(planted.plant(list, other));
    Unpacked(bundlex_testing::RelayHeader());
    std::string set, status;
    // WriteEndsByItself checks that the conversion returns instead of blocking on a pipe.
    EXPECT_TRUE(tqv::testing::WriteEndsByItself(list, [&] { status = ConvertRecording(Files(), context_, set); }))
        << "the upload list waits on the pipe";
    EXPECT_EQ(status, "OK");
    EXPECT_TRUE(fsys::exists(extract_ / "05032107.cfg"));
    EXPECT_EQ(ReadFile(other), "kept");
    EXPECT_EQ(fsys::symlink_status(list).type(), planted.stays);
    // The list's failure shows in the log under Function 368, while the status stays OK.
    EXPECT_NE(ReadFile(context_.logFile).find("Function 368: "), std::string::npos) << ReadFile(context_.logFile);
    // Clears the set's names and the log so that the next round starts from the same state.
    for (const char* ext : {".cfg", ".dat", ".hdr", ".zip"}) fsys::remove(extract_ / (std::string("05032107") + ext));
    fsys::remove(context_.logFile);
  }
}

TEST_F(RecordingSet, HeaderValuesThatAreNoPlainNameAreRefused) {
  // Parent references, either slash and the empty value; each must be refused with a status
  // starting "Invalid Name\r\n", with no file moved.
  for (const char* number : {"..", "1/..", "a\\b", ""}) {
    Unpacked(bundlex_testing::RelayHeaderWith({{"SequenceNumber", number}}));
    std::string set;
    EXPECT_EQ(ConvertRecording(Files(), context_, set).rfind("Invalid Name\r\n", 0), 0u) << number;
    EXPECT_TRUE(fsys::exists(work_ / "Dist.cfg"));
    EXPECT_EQ(FileNames(extract_), (std::set<std::string>{"Dist.zip", "work"}));
  }
}

TEST_F(RecordingSet, WorkFilesThatCannotTakeTheSetNameStay) {
  context_.identity.krt740 = true;
  // A 300-character SequenceNumber makes a name that cannot be given, yet the status is OK and
  // only the named flag tells.
  Unpacked(bundlex_testing::RelayHeaderWith({{"SequenceNumber", std::string(300, '7')}}));
  std::string set;
  bool named = true;
  ASSERT_EQ(ConvertRecording(Files(), context_, set, &named), "OK");
  EXPECT_FALSE(named);
  // All work files stay, the converted header among them, so nothing is lost.
  EXPECT_EQ(FileNames(work_), (std::set<std::string>{"Dist.cfg", "Dist.dat", "Dist.hdr", "Dist.zth"}));
  EXPECT_NE(ReadFile(context_.logFile).find("Operation failed"), std::string::npos);
  // A set that has no names goes onto no upload list.
  EXPECT_FALSE(fsys::exists(install_ / "TQV" / "MOVAN" / "MVN-FTP.001"));
  // Names taken count as named: the new work files go, as always.
  Unpacked(bundlex_testing::RelayHeader());
  // An ordinary header then names its set again, and the flag is set back to true on this call.
  ASSERT_EQ(ConvertRecording(Files(), context_, set, &named), "OK");
  EXPECT_TRUE(named);
}

// A header whose conversion ends at a channel is logged, and the set is
// named with the header written up to there.
TEST_F(RecordingSet, AHeaderThatEndsPartWayIsLoggedAndTheSetNamed) {
  context_.identity.krt740 = true;
  std::string bad = bundlex_testing::RelayHeader();
  // The 30-character attribute set to a rating of 0 makes the conversion stop with a division by
  // zero at analogue channel 3.
  bad.replace(bad.find("primarytransformerrating=\"200\""), 30, "primarytransformerrating=\"0\"");
  Unpacked(bad);
  std::string set;
  bool named = false;
  EXPECT_EQ(ConvertRecording(Files(), context_, set, &named), "OK");
  EXPECT_TRUE(named);
  EXPECT_NE(ReadFile(context_.logFile).find("  Function 439: Division by zero\r\nAnalogue channel 3\r\n"),
            std::string::npos);
  EXPECT_EQ(FileNames(extract_), (std::set<std::string>{"05032107.cfg", "05032107.dat", "05032107.hdr",
                                                         "05032107.zip", "work"}));
  const std::string hdr = ReadFile(extract_ / "05032107.hdr");
  // Channels up to 2 are in the written header and channel 3 is not; the set is still named and
  // listed for upload.
  EXPECT_NE(hdr.find("\r\n#2,id=UL1,"), std::string::npos) << hdr;
  EXPECT_EQ(hdr.find("#3,"), std::string::npos) << hdr;
  EXPECT_EQ(ReadFile(install_ / "TQV" / "MOVAN" / "MVN-FTP.001"), set + ".cfg\r\n");
  // Without a relay header there is nothing to convert or name.
  fsys::remove(work_ / "Dist.hdr");
  // The status names the missing relay header's path after "Path/File not found\r\n".
  EXPECT_EQ(ConvertRecording(Files(), context_, set), "Path/File not found\r\n" + Files().relayHeader);
}

// SetFileTimes takes local time; the same SYSTEMTIME passed through SystemTimeToFileTime and
// LocalFileTimeToFileTime gives the expected universal time.
TEST_F(RecordingSet, FileTimesAreLocalTimeTurnedUniversal) {
  const auto file = machine_.root() / "f.txt";
  WriteFile(file, "x");
  SYSTEMTIME local{};
  local.wYear = 2005;
  local.wMonth = 3;
  local.wDay = 21;
  local.wHour = 1;
  local.wMinute = 30;
  ASSERT_EQ(SetFileTimes(file.string(), local), "OK");
  FILETIME lf{}, uf{}, written{};
  ASSERT_TRUE(SystemTimeToFileTime(&local, &lf));
  ASSERT_TRUE(LocalFileTimeToFileTime(&lf, &uf));
  ASSERT_TRUE(tqv::fs::GetFileTime(file.string(), nullptr, nullptr, &written));
  // FILETIME counts 100 ns units, so dividing by 10,000,000 compares whole seconds.
  EXPECT_EQ(tqv::fs::FileTimeToUInt64(written) / 10000000, tqv::fs::FileTimeToUInt64(uf) / 10000000);
  // A missing file gives "Path/File not found\r\n" followed by its path.
  EXPECT_EQ(SetFileTimes((machine_.root() / "none").string(), local),
            "Path/File not found\r\n" + (machine_.root() / "none").string());
}

TEST_F(RecordingSet, TextFilesAreWrittenAsLines) {
  const auto file = (machine_.root() / "t.txt").string();
  EXPECT_EQ(WriteTextFile(file, "one", false), "OK");
  EXPECT_EQ(WriteTextFile(file, "two", "second", true), "OK");
  // With two texts the first is followed by 26 spaces here, 29 characters before the second, and
  // true adds the line to what is there.
  EXPECT_EQ(ReadFile(file), "one\r\ntwo" + std::string(26, ' ') + "second\r\n");
  // A folder that does not exist makes the write fail with a status starting "Function 368: ".
  EXPECT_EQ(WriteTextFile((machine_.root() / "no" / "t.txt").string(), "x", true).rfind("Function 368: ", 0), 0u);
}

}  // namespace
