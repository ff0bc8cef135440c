#pragma once
// Hand-off of binary COMTRADE data to Bundlex: the recording is copied into
// a private temporary folder (the data file as a second name of the user's
// where it can be: Bundlex replaces it by a rename and never writes through
// it), Bundlex (job kind 3, word ZTX) turns the copy's data file into ASCII,
// and the ASCII text is handed back. The user's files are never written.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/fs/read_only_file.h"
#include "zentrix/records/comtrade_pieces.h"
#include "zentrix/records/zx_types.h"

// How long the hand-off waits for Bundlex before it ends it, in
// milliseconds (ZX_BUNDLEX_WAIT_MS unless set).
void ZXbundlexSetWait(unsigned ms);

// The ASCII text as Bundlex writes it (into the platform's temporary of the
// data file, renamed to the data file's name when whole), for reading it
// while Bundlex runs.
class ZXbundlexText : public ZXcomGrowingText {
 public:
  ZXbundlexText(std::string target, int writer) : target_(std::move(target)), writer_(writer) {}
  // Opens the text once Bundlex has begun it; false when Bundlex has ended
  // first or it cannot be opened.
  bool Open(tqv::fs::ReadOnlyFile& file) const;
  bool Ended() const override { return ended_.load(); }
  void Wait() const override;
  // Told by the hand-off when Bundlex has ended.
  void End() { ended_ = true; }

 private:
  std::string target_;
  int writer_;
  std::atomic<bool> ended_{false};
};

// cfgFull: full path of the configuration file, whose data file (extension
// DAT) is binary. Once Bundlex has turned the copy into ASCII, read gets the
// path of that ASCII file (it goes when the hand-off ends) and its result is
// returned; meanwhile (when given) runs on a thread of its own while Bundlex
// runs (not at all when it cannot be started), given the text as Bundlex
// writes it, and has ended before read is called or this returns (it is to
// end soon after the text has, ZXbundlexText::Ended). 1 when the copy or job
// file cannot be written, the start fails, Bundlex does not end in time or
// leaves no ASCII data; ZX_ERR_NOBUNDLEX when the program is not found.
int ZXcomToAscii(std::string_view cfgFull, const std::function<int(std::string_view asciiPath)>& read,
                 const std::function<void(const ZXbundlexText& text)>& meanwhile = {});

// The folder holding Bundlex and its job file; the start folder unless a
// test or host sets another (empty text: back to the start folder).
void ZXbundlexSetFolder(std::string_view folder);
std::string ZXbundlexFolder();
