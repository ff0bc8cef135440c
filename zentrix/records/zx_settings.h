#pragma once
// The evaluator's settings file "zentrix.ini" in its start folder (one
// key=value per line; a key read but missing is written with its default)
// and the options file "ZENTRIX.OPF" that names the default display and
// printout templates for the recordings of a folder tree.
#include <string>
#include <string_view>

// The value of the key, else the default (which is then written into the
// file when the file exists). Keys are compared without regard to case; the
// value ends at the next "=" or the line end. Returns 0.
int ZXiniGet(std::string_view key, std::string& value, std::string_view defaultValue);
// True when the file keeps the value as it is: a value that is not empty
// and holds no "=" and no line end (the reader ends a value at either, and
// drops a line without a value).
bool ZXiniKeeps(std::string_view value);
// Replaces the key's value or appends the key, then rewrites the file whole;
// lines without "=" or without a value are dropped. A file that cannot be
// written is left as it was (1).
int ZXiniSet(std::string_view key, std::string_view value);

// Template kinds of the options file.
enum : int { ZX_TMPL_DISPLAY = 1, ZX_TMPL_PRINTOUT = 2 };
// The template named in the nearest "ZENTRIX.OPF" of the current folder or
// one above it (up to the root), else "NORMAL.TPL". When the command line
// named a recording, its folder becomes the current folder first.
int ZXoptGetTemplate(int kind, std::string& fileName);
// True when the options file names the template as it is: it reads a
// name up to the first blank, so one with a blank, a tab or a line end
// (or none at all) would read back as another.
bool ZXoptKeeps(std::string_view fileName);
// Rewrites "ZENTRIX.OPF" in the current folder with the given name for the
// kind and the present name for the other; 1 when it cannot be written.
int ZXoptSetTemplate(int kind, std::string_view fileName);
// The recording path of the command line (Windows or native form); empty
// for none.
void ZXoptSetCommandLinePath(std::string_view path);

// The file browser's type that lists all the evaluator reads (native,
// COMTRADE and recorder files alike); the other types are the format
// numbers.
constexpr int ZX_TYPE_ALL_RECORDINGS = 3;
// Default file type of the file browser, read once from DEF_FILE_TYPE:
// the type of the recording last opened (DistWinOpen sets it) or chosen in
// the browser; all the evaluator reads where none is kept yet (before, the
// native files: a folder of COMTRADE recordings looked empty).
int TaskWinGetDefFileType();
// Writes DEF_FILE_TYPE when the type differs from the kept one.
void TaskWinSetDefFileType(int type);
// Forgets the kept default file type (a new start).
void TaskWinResetDefFileType();
