#pragma once
#include <cstdint>
// Display templates: "*.tpl" files that say, per analogue and digital
// signal, the channel it shows, its scale, colour, line pattern (handle),
// visibility, row height and row (sequence number). Every disturbance
// window's set holds one template in one of three slots. This file owns the
// slots, reading and writing the files, and the template folder. NORMAL.TPL
// is the fallback that is never written or deleted; when the template
// folder has none, the one installed beside the program is read.
//
// File form: every line is written after a line feed (the file starts
// with an empty line and has no final one):
//   SIGNAL=A1 CHANNEL=1 SCALE=100.000000 COLOUR=0 HANDLE=0 VISIBLE=Y CHHEIGHT=5 SEQNO=1
// Reading takes lines in pieces of at most 158 characters, in upper case;
// fields are looked for anywhere in the line; missing ones keep defaults.
#include <string>
#include <string_view>
#include <vector>

constexpr int ZX_TMPL_SLOTS = 3;
constexpr int ZX_TMPL_MAX_ENTRIES = 450;
// The most bytes of a template file: 450 lines of at most 158 characters
// take about 71 kB; a larger one is refused unread.
constexpr std::uint64_t ZX_TMPL_FILE_BOUND = std::uint64_t{1} << 20;
constexpr const char* ZX_NORMAL_TPL = "NORMAL.TPL";

enum : int { ZX_KIND_ANALOGUE = 0, ZX_KIND_DIGITAL = 1 };
// Result of a refused save of NORMAL.TPL (callers treat it as nothing saved).
constexpr int ZX_TMPL_NOT_NORMAL = 10;

struct ZXtmplEntry {
  int kind = ZX_KIND_ANALOGUE;
  int number = 0;    // signal number
  int colour = 0;
  int visible = 1;
  int handle = 0;
  double scale = 100.0;
  int channel = 0;
  int height = 5;    // row height (raster units)
  int seqno = 0;     // row
  std::string name;  // at most 19 characters
};

// The template folder: TMPL_DIR of zentrix.ini (default the start folder),
// without a trailing backslash.
std::string ZXtmplFolder();
// A template name the program takes: a plain file name (no separators, no
// "..", not empty, at most 79 characters).
bool ZXtmplNameOk(std::string_view name);
// The file name with the extension TPL.
std::string ZXtmplWithExtension(std::string_view name);

// Takes the set's slot or a free one and reads the file into it; 1 after
// StErrOpenTmpl (no slot) or a failed read (StErrOpenFile; slot freed).
int ZXtmplOpen(int set, std::string_view fileName);
// Frees the set's slot; 9 when it has none.
int ZXtmplClose(int set);
int ZXtmplGetName(int set, std::string& out);
int ZXtmplGetChanged(int set, int& out);
int ZXtmplSetChanged(int set, int value);
// 1 when entries were added for channels the file did not cover.
int ZXtmplGetAdded(int set, int& out);
// Walks the stored entries (first: from the start); 9 after the last.
int ZXtmplNextEntry(int set, int first, ZXtmplEntry& out);
// Walks the template's signals with their current display data from the
// set's window (colour, visible, handle, scale, channel, name, row and
// row height); 9 after the last.
int ZXtmplNextSignal(int set, int first, ZXtmplEntry& out);
// Writes the template under its name / a new name (which the slot then
// takes): 0; ZX_TMPL_NOT_NORMAL for NORMAL.TPL; 1 after StErrOpenFile.
int ZXtmplSave(int set);
int ZXtmplSaveAs(int set, std::string_view fileName);

// Parses a template's text for a set of ana/dig channels (the reading
// rules above; added tells whether defaults were added). Exposed for tests.
std::vector<ZXtmplEntry> ZXtmplParse(std::string_view text, int anaChannels, int digChannels, bool& added);
// The text a template file holds for the entries (sorted by kind, number).
std::string ZXtmplFormat(std::vector<ZXtmplEntry> entries);

void ZXtmplReset();
