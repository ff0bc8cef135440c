#pragma once
// Hand-off of binary COMTRADE data to Bundlex: the recording is copied into
// a private temporary folder, Bundlex (job kind 3, word ZTX) turns the copy's
// data file into ASCII, and the ASCII text is handed back. The user's files
// are never touched.
#include <functional>
#include <string>
#include <string_view>

#include "zentrix/records/zx_types.h"

// How long the hand-off waits for Bundlex before it ends it, in
// milliseconds (ZX_BUNDLEX_WAIT_MS unless set).
void ZXbundlexSetWait(unsigned ms);

// cfgFull: full path of the configuration file, whose data file (extension
// DAT) is binary. Once Bundlex has turned the copy into ASCII, read gets the
// path of that ASCII file (it goes when the hand-off ends) and its result is
// returned; meanwhile (when given) runs on a thread of its own while Bundlex
// runs (not at all when it cannot be started), and has ended before read is
// called or this returns. 1 when the copy or job file cannot be written, the start fails,
// Bundlex does not end in time or leaves no ASCII data; ZX_ERR_NOBUNDLEX
// when the program is not found.
int ZXcomToAscii(std::string_view cfgFull, const std::function<int(std::string_view asciiPath)>& read,
                 const std::function<void()>& meanwhile = {});

// The folder holding Bundlex and its job file; the start folder unless a
// test or host sets another (empty text: back to the start folder).
void ZXbundlexSetFolder(std::string_view folder);
std::string ZXbundlexFolder();
