#pragma once
// Path records, whole files, lines and folders. Paths are in Windows form
// ("C:\DATA\A.ZTH") or native form; the platform translates them.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fs/files.h"
#include "zentrix/records/zx_types.h"

// Copies the file name and directory (cut to the record's widths) and sets
// the format.
void ZXpathMake(ZXpath& out, std::string_view fileName, std::string_view directory, int format);
// directory = drive and folder part (with its trailing separator), file name
// = name and extension; the format is left as it was.
void ZXpathSplit(ZXpath& out, std::string_view fullName);
// directory, a backslash unless it already ends in a separator, file name.
std::string ZXpathFull(const ZXpath& path);
// Whether a typed path names its folder itself: from a drive's root
// ("C:\DATA\X.CFG") or from the root ("\DATA", "/home/..."); other names
// lie below a folder.
bool ZXpathIsRooted(std::string_view path);
// The full name a name typed in a window stands for: as it is when it
// names its folder from a root (ZXpathIsRooted), else below the folder the
// window shows ("sub\X.CFG" too).
std::string ZXpathTyped(std::string_view folder, std::string_view typed);
// Opens the full name with a stdio mode; nullptr when it cannot.
std::FILE* ZXpathOpen(const ZXpath& path, const char* mode);
// Opens a file of Zentrix's own under a fixed name (its log, its debug
// dumps in the start folder) for appending, made when missing. Only a
// regular file is opened: a link, a pipe or anything else under the name is
// left as it is and nullptr returned, never written through or waited on.
std::FILE* ZXpathAppendOwn(const ZXpath& path);
// 1 when the full name opens for binary reading, else 0.
int ZXpathExists(const ZXpath& path);
// A recording's companion (its comment or header file), made empty when
// the recording has none. It is made exclusively, as a file of the
// evaluator's own: never through a link that leads nowhere, never opening a
// pipe or anything else under the name. 1 when a regular file stands there
// afterwards (made now, or there already, a link to one included, as a
// person may place it), else 0.
int ZXpathMakeWhenMissing(const ZXpath& path);

// The files of a recording come in by the platform's door of named files:
// a regular file only, read whole within the bound its format can never
// pass. Each refusal says why (ZXwhy::fileRefused), naming the file as the
// reader calls it (`noun`: "the .CFG", "the recorder file").
//
// Reads the file whole; 0, or 3 with why when it cannot be read.
int ZXpathReadWhole(const ZXpath& path, std::string& out, std::uint64_t bound, const char* noun);

// Reads a file that a person or a peer places (a template, a comment file,
// a folder's description file, a recorder's naming file) whole, through the
// door of named files, within the bound its kind can reach. One that is
// there but refused (no regular file, larger than the bound: a sparse
// gigabyte is never read) is named in the log with why ("ERROR: <file>
// holds 1073741824 bytes, more than such a file can (1048576)"); out is
// left as it was. False when it was not read; *missing, when given, tells
// whether nothing was there (a file to be made, not one refused).
bool ZXreadFile(std::string_view file, std::string& out, std::uint64_t bound, bool* missing = nullptr);
// The bound of such files of the evaluator: comment files (free text) and
// the naming files of recorders (a block for every recording saved).
constexpr std::uint64_t ZX_TEXT_FILE_BOUND = std::uint64_t{16} << 20;
// Opens the file for binary reading (stdio); null with why (3) when it
// cannot.
std::FILE* ZXpathOpenRead(const ZXpath& path, const char* noun);
// What is at the path, without opening it: 1 a regular file, 0 nothing; -1
// something else (a pipe, a folder ...) or a file that cannot be looked at,
// with why said for the code 3.
int ZXpathLook(const ZXpath& path, const char* noun);
// Says why the file could not be read (fileRefused, for the code given);
// returns the code.
int ZXpathRefused(int code, const char* noun, const tqv::fs::ReadRefusal& why);
// 1 when the file was removed, else 0.
int ZXpathDelete(const ZXpath& path);

// Copy kinds of ZXpathCopy / ZXpathAppend.
enum : int { ZX_COPY_TEXT = 4, ZX_COPY_BINARY = 5 };
// Copies source to target. The target is written whole or not at all (a
// temporary file beside it is renamed over it). Other types 1, a source
// that does not open 3, a target that cannot be written 1, else 0.
int ZXpathCopy(const ZXpath& source, const ZXpath& target, int type);
// As ZXpathCopy, appending to the target.
int ZXpathAppend(const ZXpath& source, const ZXpath& target, int type);

// Number of lines, read in pieces of at most 119 characters; 1 when the
// file does not open.
int ZXfileCountLines(const ZXpath& path, int& count);
// The 1-based line n without its line end, at most size - 1 characters;
// 1 when the file does not open or has fewer lines.
int ZXfileGetLine(const ZXpath& path, int n, std::string& out, size_t size);
// The n-th line among those that do not contain marker; 1 when not found.
int ZXfileFindLine(const ZXpath& path, int n, std::string& out, size_t size, std::string_view marker);
// Reads one line of at most size - 1 characters, removing a trailing line
// feed (and a carriage return before it). Returns 1 when something was
// read; out is empty and 0 is returned at the end of the stream.
int ZXlineRead(std::string& out, size_t size, std::FILE* stream);

// The text behind the first point of the name; empty when there is none.
std::string ZXextOf(std::string_view fileName);
// Cuts the name at its last point (when it has one) and appends a point
// and the extension.
void ZXextSet(std::string& fileName, std::string_view extension);
// The path with its file name's extension set as ZXextSet does.
ZXpath ZXpathWithExt(ZXpath path, std::string_view extension);

// Folders. The start folder is the current folder when the program started
// (with a trailing separator), the saved folder one more remembered folder.
void ZXdirStartSave();
// Sets the start folder explicitly (an empty text: the current folder).
void ZXdirStartSet(std::string_view folder);
std::string ZXdirStart();
int ZXdirToStart();
void ZXdirSave();
int ZXdirRestore();
// Changes to a folder (a trailing backslash is added when missing); a text
// without a folder part changes nothing. 0 on success, else -1.
int ZXdirChange(std::string_view folder);
// The current folder in the form the program uses, with a trailing separator.
std::string ZXdirCurrent();

// Writes a file whole or not at all (tqv::fs::AtomicFile): data goes to a
// temporary file beside the target, which Commit renames over the target;
// destroyed uncommitted, it leaves the target as it was. Used by every
// writer of this library; the bytes are left to the system to flush.
// The files a person names (a saved recording, an export) are named
// outputs (platform/fs/named_output.h): a link there stays a link and its
// file is written, a pipe or a device gets the bytes as a stream, anything
// else is refused. The program's own work files (HEADER.TMP) replace
// whatever is in their place.
class ZXatomicFile : public tqv::fs::AtomicFile {
 public:
  enum Name { kNamed, kOwn };
  // Opens the temporary file; ok() tells whether it opened. The stdio mode
  // ("wb" or "w") is the same for text and bytes here.
  explicit ZXatomicFile(const ZXpath& target, const char* mode = "wb", Name name = kNamed);
};

// An uncommitted copy of the file at source for target: null when the
// source cannot be read or its bytes could not be written (a copy whose
// temporary file did not open comes back with ok() false).
std::unique_ptr<ZXatomicFile> ZXatomicCopyOf(const ZXpath& source, const ZXpath& target);
