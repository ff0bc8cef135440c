#pragma once
// The SCADA system's command lines: "<verb> <command text>", the verbs
// "Open", "Create" and "Delete" in any letter case, the command text a list
// of fields separated by ";". A field whose ";" is missing is reported (the
// caller's box) and left empty while the rest of the text is kept for the
// next fields; the last field of a command is the rest of the text.
//
// The first field of an Open command carries a marker, tested in this
// order: "#" anywhere (cut there; navigation "TQV710", the data block
// released on this computer), "$" anywhere (cut there; no release), "*" as
// the last character (removed; navigation "Moru" and an OPC path field, no
// release); none: the data block released on the server host.
#include <functional>
#include <string>
#include <string_view>

namespace qmtstarter {

enum class Verb { kOpen, kCreate, kDelete, kOther };

// The verb (before the first blank) and the command text (after it).
Verb SplitVerb(std::string_view commandLine, std::string* commandText);
const char* VerbName(Verb verb);

// Takes the fields of a command text one by one.
class FieldReader {
 public:
  // missing(n): the n-th field taken (1-based) had no ";".
  FieldReader(std::string_view text, std::function<void(int)> missing = {});
  std::string Take();
  const std::string& Rest() const { return m_rest; }

 private:
  std::string m_rest;
  std::function<void(int)> m_missing;
  int m_taken = 0;
};

enum class Marker { kNone, kHash, kDollar, kStar };
// Cuts the marker off an Open command's first field.
Marker TakeMarker(std::string* field);

struct OpenCommand {
  std::string objectId;  // field 1 without its marker
  Marker marker = Marker::kNone;
  std::string serverHost;     // 2
  std::string user;           // 3
  std::string language = "En";  // 4
  long accessLevel = 0;       // 5, decimal
  std::string firstRelease;   // 6
  std::string module;         // 7
  std::string secondRelease;  // 8
  std::string externalPath;   // the rest, or field 9 with "*"
  std::string opcPath;        // with "*": the rest after field 9
};
// Field 1 and its marker.
void TakeOpenObject(FieldReader& reader, OpenCommand* command);
// Fields 2 to 8, the external path and the OPC path.
void TakeOpenFields(FieldReader& reader, OpenCommand* command);
// The whole Open command, without reporting missing fields (the frame's
// look at it: the object id of the open list, the splash's name).
OpenCommand ParseOpenQuietly(std::string_view commandText);

struct CreateCommand {
  std::string instanceId, module, text3, text4, serverHost, text6, instanceName;
};
CreateCommand ParseCreate(std::string_view commandText, std::function<void(int)> missing);

struct DeleteCommand {
  std::string instanceId, module, serverHost;
};
DeleteCommand ParseDelete(std::string_view commandText, std::function<void(int)> missing);

// The box of a release code other than 0 and -1 (empty for those).
std::string ReleaseCodeText(long code);

// The refusal of an Open while the tool is open: the starter's own (one Open
// at a time) and the client's (the instance is open in a parameter window
// on this machine already); a stop icon.
inline constexpr char kAlreadyOpenText[] = "QMT is already open.\nClose QMT and try again.";
inline constexpr char kAlreadyOpenCaption[] = "Error";

}  // namespace qmtstarter
