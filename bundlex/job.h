#pragma once
// One Bundlex run: the command-line word, the registry values, the job file
// "Bundlex.ini" and the job it names (0 zip, 1 unzip, 2 unzip and convert a
// relay recording, 3 convert a binary COMTRADE data file to ASCII).
// Everything the run has to report goes to its log file.
#include <functional>
#include <memory>
#include <string>

#include "bundlex/zip_client.h"

namespace bundlex {

inline constexpr char kKrt740Key[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740";
inline constexpr char kKrt740FtpKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740\\FTP";

struct JobEnvironment {
  std::string word;        // the whole command line after the program
  std::string programDir;  // the program's own folder
  // Makes the zip control when a job needs it (null with a description when
  // it cannot); CreateZipControl when not set.
  std::function<std::unique_ptr<ZipClient>(std::string& failure)> makeZipClient;
};

// Where the run's files are: job file and log.
struct JobPaths {
  std::string jobFile;
  std::string logFile;
};

// Carries out the job. Returns the status that ended it ("OK" when the job
// ran through); every status other than "OK" has been logged.
std::string RunJob(const JobEnvironment& env);

// What main needs to know of a job before it runs it, from the job file
// beside the program (the evaluator's, word "ZTX"); for every other word
// nothing is known.
struct JobOutline {
  // The job ends within milliseconds: a conversion of less than
  // kAtOnceBytes of data, one with no data file to convert, or a job file
  // without its kind (the run ends with that status).
  bool endsAtOnce = false;
};
// Binary data converted in a few milliseconds (about 1 GB/s on one core).
inline constexpr unsigned long long kAtOnceBytes = 4ull << 20;
JobOutline OutlineJob(const JobEnvironment& env);

// The file where values of the registry that cannot be read are logged:
// "Krt740.log" in the root folder of the current drive.
std::string RegistryLogPath();

}  // namespace bundlex
