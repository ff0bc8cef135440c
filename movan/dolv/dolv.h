#pragma once
// DOLV recordings: the S-record dump "DIST.DAT" of a DOLV recorder
// converted into the binary recorder file "R" + date + "." + number that the
// evaluator reads, and the header of such a file read back for naming and
// listing.
//
// The binary file carries ten analogue channels (16-bit offset binary,
// read by the evaluator as 12-bit for even and 16-bit for odd channel
// numbers) and the two status bytes as two groups of eight digital
// channels. Samples are gathered in memory and the file is written whole
// or not at all.
#include <string>
#include <vector>

struct MVDolvParameters {
  int recorderId = 0;        // 0 to 255
  int number = 1;            // recording number, 1 to 999
  double interval = 1.0;     // sample interval in ms: 0.125 to 8
  int groups = 10;           // channel groups, must be 10
  int bytesPerSample = 2;    // must be 2
  long preFault = -1;        // pre-fault samples; negative: half the recording
  int configuration = 1;     // channel configuration 0, 1 or 2
  double scaleEven = 1.0;    // factor of channels 0, 2, 4 ...
  double scaleOdd = 1.0;     // factor of channels 1, 3, 5 ...
  std::string date;          // "YYMMDD"
  std::string time;          // "hh:mm:ss.cc" (hundredths)
  std::string input = "DIST.DAT";
  std::string output;
};

// A recording the recorder listed, under the name of its converted file
// ("R" + date + "." + number) and with its time stamp.
struct MVDolvListed {
  std::string fileName;
  std::string time;
};

// What the DOLV upload hands over for one recording.
struct MVDolvUpload {
  std::string unitDir;     // the current unit directory's name
  int number = 1;          // recording number
  int recorderId = 0;      // the unit's recorder identifier
  double interval = 1.0;   // sample interval in ms
  int configuration = 1;   // from the time stamp's kind letter
  std::string date;        // "YYMMDD"
  std::string time;        // "hh:mm:ss.cc" and one more digit
  std::vector<MVDolvListed> listed;  // the unit's listed recordings, for the number
};

// The conversion parameters' defaults of the DOLV upload.
void MVDolv_DefaultParameters(MVDolvParameters& parameters);
// The number of the converted file of a recording at `time` (compared to
// the hundredth of a second) whose name begins with `prefix` ("R" + date):
// the number of a listed recording of that prefix with the same time stamp,
// else one above the highest listed number of that prefix (1 when none).
int MVDolv_NextNumber(const std::vector<MVDolvListed>& listed, const std::string& prefix, const std::string& time);
// Converts "DIST.DAT" of the current directory into "R" + date + "." +
// "%03i" of MVDolv_NextNumber over the upload's listed recordings; 1/0.
int MVDolv_ConvertRecording(const MVDolvUpload& upload);
// The conversion; 1/0. Out-of-range parameters give messages 312 to 316.
// The input is deleted after a conversion that worked; a failed one leaves
// no output.
int MVDolv_Convert(const MVDolvParameters& parameters);
// The rate code of the interval as the evaluator reads it (1000 / interval
// samples per second); -1 for an interval it cannot express.
int MVDolv_RateCode(double interval);

struct MVDolvHeader {
  int recorderId = 0;
  int number = 0;
  int rateCode = 0;
  long firstSample = 0, lastSample = 0, triggerSample = 0;
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};
// The header of a binary recorder file; null when it cannot be read whole.
MVDolvHeader* MVDolv_ReadBinaryHeader(const std::string& fileName);
void MVDolv_FreeBinaryHeader(MVDolvHeader* header);
