/*
 * Texts, message boxes and the log all go through one shared store. Text lookups and boxes call
 * the host's functions held in ZXstore().host. Without a host, an object's name serves as its
 * text, and a box is recorded and answered with its first button. ZXhostSet merges: only the
 * functions a caller supplies replace the held ones, and ZXhostReset clears them all. The log and
 * debug switches live in the same store.
 */
#include "zentrix/records/zx_text.h"

#include <cstdio>
#include <ctime>

#include "zentrix/records/record_store.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_reason.h"

namespace {

std::string DefaultText(std::string_view name) { return std::string(name); }

int DefaultBox(std::string_view caption, std::string_view text, int kind) {
  auto& boxes = ZXstore().shownBoxes;
  // When the list is full, the oldest box is removed before the new one is added, so at most 100
  // are held.
  if (boxes.size() >= 100) boxes.erase(boxes.begin());  // the newest are kept
  boxes.push_back(ZXshownBox{std::string(caption), std::string(text), kind});
  // Unattended: the first button (OK, or Yes for a question).
  return kind == 3 ? 6 : 1;
}

int Box(std::string_view caption, std::string_view text, int kind) {
  const ZXhost& host = ZXstore().host;
  return host.box ? host.box(caption, text, kind) : DefaultBox(caption, text, kind);
}

}  // namespace

std::vector<ZXshownBox>& ZXshownBoxes() { return ZXstore().shownBoxes; }

// Empty members leave the held ones in place, so a partial host adds to an earlier one.
void ZXhostSet(const ZXhost& host) {
  ZXhost& mine = ZXstore().host;
  if (host.text) mine.text = host.text;
  if (host.box) mine.box = host.box;
  if (host.waiting) mine.waiting = host.waiting;
}

void ZXhostReset() { ZXstore().host = ZXhost{}; }

void ZXdebugSet(bool on) { ZXstore().debug = on; }
bool ZXdebugSwitch() { return ZXstore().debug; }

int ZXtextGet(std::string_view objectName, std::string& out) {
  const ZXhost& host = ZXstore().host;
  out = host.text ? host.text(objectName) : DefaultText(objectName);
  return 0;
}

std::string ZXtext(std::string_view objectName) {
  std::string s;
  ZXtextGet(objectName, s);
  return s;
}

int ZXmsgBoxText(std::string_view captionObject, std::string_view text, int kind) {
  return Box(ZXtext(captionObject), text, kind);
}

int ZXmsgBox(std::string_view captionObject, std::string_view textObject, int kind) {
  return Box(ZXtext(captionObject), ZXtext(textObject), kind);
}

// For n 5, the text object is "StErrText5".
void ZXmsgError(int n) {
  std::string name = "StErrText" + std::to_string(n);
  Box(ZXtext("StErrMsg"), ZXtext(name), 1);
}

void ZXmsgErrorIn(int n, std::string_view file) {
  const ZXreason* why = ZXreasonFor(n);
  if (why == nullptr) {
    ZXmsgError(n);
    return;
  }
  // The heading uses the reason's own error number rather than n.
  const std::string heading = ZXtext("StErrText" + std::to_string(why->heading));
  Box(ZXtext("StErrMsg"), heading + "\n" + std::string(file) + ": " + why->text, 1);
}

void ZXmsgWarning(std::string_view caption, std::string_view text) { Box(caption, text, 4); }

bool ZXlogEnable(bool on) {
  bool was = ZXstore().logEnabled;
  ZXstore().logEnabled = on;
  return was;
}

// The file is opened, appended to and closed on every call. If localtime fails, the date and time
// stay empty. "%.*s" is used because the view need not end with a zero.
void ZXlog(std::string_view text, int kind) {
  if (!ZXstore().logEnabled) return;
  const char* prefix = kind == 0 ? "TRACE" : kind == 1 ? "ERROR" : kind == 2 ? "FATAL" : "UNKNOWN";
  ZXpath log;
  ZXpathMake(log, "zentrix.log", ZXdirStart(), 0);
  std::FILE* f = ZXpathAppendOwn(log);
  if (f == nullptr) return;
  std::time_t now = std::time(nullptr);
  const std::tm* tm = std::localtime(&now);
  char date[16] = "", clock[16] = "";
  if (tm != nullptr) {
    std::strftime(date, sizeof date, "%m/%d/%y", tm);
    std::strftime(clock, sizeof clock, "%H:%M:%S", tm);
  }
  std::fprintf(f, "%s %s %s: %.*s\n", date, clock, prefix, static_cast<int>(text.size()), text.data());
  std::fclose(f);
}
