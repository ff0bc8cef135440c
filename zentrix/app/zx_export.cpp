// ASCII and DADiSP value exports.
#include "zentrix/app/zx_export.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/error_text.h"
#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_value_format.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_settings.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_time.h"
#include "zentrix/records/zx_types.h"

namespace {

constexpr int kBlock = 1000;               // samples read at a time

struct Item {
  int digital = 0;
  int signal = 0;
  int channel = 0;
  std::vector<int> raw;
  std::vector<double> physical;
  std::vector<int> flags;
};

// The window's visible signals: analogue first, then digital, each by number.
std::vector<Item> ExportList(int n) {
  std::vector<Item> items;
  const ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return items;
  for (int digital = 0; digital < 2; ++digital) {
    for (int s : digital ? w->digSignals : w->anaSignals) {
      const ZXdispSignal* sig = ZXsigFind(n, digital, s);
      if (sig == nullptr || !sig->visible) continue;
      Item item;
      item.digital = digital;
      item.signal = s;
      item.channel = sig->channel;
      items.push_back(std::move(item));
    }
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.digital != b.digital ? a.digital < b.digital : a.signal < b.signal;
  });
  for (Item& item : items) {
    item.raw.resize(kBlock);
    item.flags.resize(kBlock);
    if (!item.digital) item.physical.resize(kBlock);
  }
  return items;
}

std::string NameOf(int n, const Item& item) {
  std::string name;
  if (item.digital) ZXdigGetName(n, item.channel, name);
  else ZXanaGetName(n, item.channel, name);
  return name;
}

std::string Setting(const char* key, const char* fallback) {
  std::string v;
  ZXiniGet(key, v, fallback);
  return v;
}

// Gathers text in a buffer of its own and writes it in large pieces. Once a
// first buffer is full, a thread of its own writes each full buffer while
// the next one fills: the text is made while the file system copies the
// last piece. A small export starts no thread.
class Output {
 public:
  explicit Output(std::FILE* f) : f_(f), filling_(kBuffer) {}
  ~Output() { EndWriter(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  // Room for n characters at the returned position; Used() takes them.
  char* Room(size_t n) {
    if (used_ + n > filling_.size()) HandOver();
    if (n > filling_.size()) filling_.resize(n);
    return filling_.data() + used_;
  }
  void Used(char* end) { used_ = static_cast<size_t>(end - filling_.data()); }
  void Put(char c) { *Room(1) = c, ++used_; }
  void Put(std::string_view text) {
    char* at = Room(text.size());
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
  }
  // Writes everything gathered so far and waits until it is written.
  void Flush() {
    if (writer_.joinable()) {
      HandOver();
      EndWriter();
    } else {
      Write(filling_.data(), used_);
      used_ = 0;
    }
  }
  bool ok() const { return ok_; }
  int error() const { return error_; }  // errno of the first failed write

 private:
  static constexpr size_t kBuffer = 1 << 20;

  // Records the first failure (under mutex_ once the writer runs).
  void Write(const char* data, size_t n) {
    errno = 0;
    if (n > 0 && std::fwrite(data, 1, n, f_) != n && ok_) {
      ok_ = false;
      error_ = errno != 0 ? errno : EIO;
    }
  }
  // Lets the writer write what it holds and end.
  void EndWriter() {
    if (!writer_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    writer_.join();
  }
  // Gives the filled buffer to the writer, once it has written the last.
  void HandOver() {
    if (used_ == 0) return;
    if (!writer_.joinable()) {
      writing_.resize(kBuffer);
      writer_ = std::thread([this] { WriteHandedOver(); });
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return handed_ == 0; });
    filling_.swap(writing_);
    handed_ = used_;
    used_ = 0;
    lock.unlock();
    changed_.notify_all();
    if (filling_.size() < writing_.size()) filling_.resize(writing_.size());
  }
  void WriteHandedOver() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return handed_ > 0 || stop_; });
      if (handed_ == 0) return;
      const size_t n = handed_;
      lock.unlock();
      errno = 0;
      const bool written = std::fwrite(writing_.data(), 1, n, f_) == n;
      const int error = errno != 0 ? errno : EIO;
      lock.lock();
      if (!written && ok_) {
        ok_ = false;
        error_ = error;
      }
      handed_ = 0;
      changed_.notify_all();
    }
  }

  std::FILE* f_;
  std::vector<char> filling_;  // the text being made
  size_t used_ = 0;
  std::vector<char> writing_;  // the writer's: handed_ bytes to write
  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t handed_ = 0;  // under mutex_
  bool stop_ = false;  // under mutex_
  bool ok_ = true;     // under mutex_ while the writer runs
  int error_ = 0;
};

// A name as a field of the name row: between double quotes, its quotes
// doubled, where it holds a character that ends a field or a row there
// (the separator, the row end, a line end) or a double quote, as a reader
// of such files takes a field; any other name as it is. Where a double
// quote itself separates, nothing can make the field plain: as it is.
std::string NameField(std::string name, char rowEnd, char separator) {
  if (rowEnd == '"' || separator == '"') return name;
  if (name.find_first_of(std::string{rowEnd, separator, '\r', '\n', '"'}) == std::string::npos) return name;
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// The shared writer of both exports: an optional name row, then a row per
// sample of the listed items.
void WriteValues(int n, bool raw, char rowEnd, char separator, bool names, std::vector<Item>& items, Output& out) {
  const ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr || items.empty()) return;
  const ZXvalueFormat physical(Setting("PRIM_FMT", "%f"), ZXvalueFormat::Kind::Physical, "%f");
  const ZXvalueFormat rawFormat(Setting("RAW_FMT", "%ld"), ZXvalueFormat::Kind::Raw, "%ld");
  const ZXvalueFormat digital("%d", ZXvalueFormat::Kind::Raw, "%d");
  if (names) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out.Put(separator);
      out.Put(NameField(NameOf(n, items[i]), rowEnd, separator));
    }
    out.Put(rowEnd);
  }
  const size_t room = items.size() * (ZXvalueFormat::kMostText + 1) + 1;
  const long long end = static_cast<long long>(w->first) + w->width;
  for (long long pos = w->first; pos < end; pos += kBlock) {
    const int count = static_cast<int>(std::min<long long>(kBlock, end - pos));
    int rows = count;
    for (Item& item : items) {
      int delivered = 0;
      if (item.digital) ZXdigGetRaw(n, item.channel, static_cast<int>(pos), count, 1, delivered, item.raw.data(), item.flags.data());
      else if (raw) ZXanaGetRaw(n, item.channel, static_cast<int>(pos), count, 1, delivered, item.raw.data(), item.flags.data());
      else ZXanaGetValues(n, item.channel, static_cast<int>(pos), count, 1, delivered, item.physical.data(), item.flags.data());
      rows = std::min(rows, delivered);
    }
    for (int k = 0; k < rows; ++k) {
      char* at = out.Room(room);
      for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) *at++ = separator;
        const Item& item = items[i];
        const size_t s = static_cast<size_t>(k);
        if (item.digital) at = digital.Write(at, static_cast<long long>(item.raw[s]));
        else if (raw) at = rawFormat.Write(at, static_cast<long long>(item.raw[s]));
        else at = physical.Write(at, item.physical[s]);
      }
      *at++ = rowEnd;
      out.Used(at);
    }
  }
}

// Where an export goes: a name that names its folder from a root is taken
// as it is, any other lies below the folder shown; a name without an
// extension gets the export type's.
std::string Target(std::string_view folder, std::string_view fileName, std::string_view extension) {
  const std::string name(ZXstrTrim(fileName));
  std::string full = ZXpathTyped(folder, name);
  if (tqv::fs::ExtensionOf(tqv::fs::FileNameOf(full)).empty()) full += "." + std::string(extension);
  return full;
}

// The file written whole, or a box that names it and says why not: 1 when
// written, else 0 (the export window stays for another name).
class ExportFile {
 public:
  explicit ExportFile(std::string target)
      : target_(std::move(target)),
        file_(tqv::fs::AtomicFile::Named{target_}, tqv::fs::AtomicFile::Sync::kNone),
        out_(file_.file()) {
    if (!file_.ok()) error_ = GetLastError();
  }
  bool ok() const { return file_.ok(); }
  Output& out() { return out_; }
  long Finish() {
    if (file_.ok()) {
      out_.Flush();
      if (!out_.ok()) error_ = tqv::fs::Win32FromErrno(out_.error());
      else if (file_.Commit()) return 1;
      else error_ = GetLastError();
    }
    file_.Abandon();
    // A folder's own text; what else takes no bytes says what it is
    // ("is a socket, not a file").
    std::string why = tqv::fs::IsFolder(target_)     ? ZXtext("StExportIsFolder")
                      : !file_.refusal().empty() ? file_.refusal()
                                                 : tqv::base::SystemMessageText(error_);
    if (why.empty()) why = ZXformatText(ZXtext("StExportError"), {static_cast<std::int64_t>(error_)});
    ZXmsgBoxText("StOpMessage", ZXformatText(ZXtext("StErrExportFile"), {target_, why}), 1);
    return 0;
  }

 private:
  std::string target_;
  tqv::fs::AtomicFile file_;
  Output out_;
  DWORD error_ = ERROR_WRITE_FAULT;
};

}  // namespace

char ZXexportSeparator(int choice, std::string_view typed) {
  switch (choice) {
    case 1: return '\t';
    case 2: return ' ';
    case 3: return ';';
    case 4: return '\n';
    case 5: return typed.empty() ? '?' : typed[0];
    default: return '?';
  }
}

std::string ZXdadispName(std::string name) {
  const size_t n = name.size();
  const size_t needed[4] = {0, 2, 3, 4};  // the name is longer than this for position 1..4 from the end
  for (size_t back = 1; back <= 4; ++back)
    if (n > needed[back - 1] && name[n - back] == '.') name[n - back] = '_';
  return name;
}

long DistWinAsciiSaveFile(int n, std::string_view fileName, std::string_view folder, int rowChoice, int valueChoice,
                          std::string_view rowText, std::string_view valueText) {
  ExportFile file(Target(folder, fileName, "TXT"));
  if (!file.ok()) return file.Finish();
  const bool raw = Setting("TYPE OF VALUE", "b") == "raw values";
  const bool byValue = Setting("SAVE SIGNALS", "by value") == "by value";
  const bool names = Setting("INCLUDE SIGNAL NAME", "a") == "yes";
  Setting("ROW SEPARATOR", ",");
  Setting("VALUE SEPARATOR", ",");
  const char r = ZXexportSeparator(rowChoice, rowText);
  const char v = ZXexportSeparator(valueChoice, valueText);
  std::vector<Item> items = ExportList(n);
  Output& out = file.out();
  if (byValue) {
    WriteValues(n, raw, r, v, names, items, out);
  } else {
    for (Item& item : items) {
      std::vector<Item> one;
      one.push_back(std::move(item));
      WriteValues(n, raw, v, r, names, one, out);
      out.Put(r);
    }
  }
  return file.Finish();
}

long DistWinSaveDadisp(int n, std::string_view fileName, std::string_view folder) {
  ExportFile file(Target(folder, fileName, "DAT"));
  if (!file.ok()) return file.Finish();
  Output& out = file.out();
  std::string t;
  ZXpath path;
  ZXsetGetPath(n, path);
  char line[256];
  t += "DATASET " + ZXdadispName(path.fileName) + "\n";
  ZXtime trigger;
  if (ZXsetGetTrigger(n, trigger) == ZX_OK) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    ZXtimeSplit(trigger, year, month, day, hour, minute, second, ms);
    // The hundredths in two digits: 08.050 is "8.05", not "8.5".
    std::snprintf(line, sizeof line, "DATE %d-%d-%d\nTIME %d:%d:%d.%02d\n", month + 1, day, year + 1900, hour, minute,
                  second, ms / 10);
    t += line;
    int rate = 0;
    ZXsetGetRate(n, rate);
    std::vector<Item> items = ExportList(n);
    std::snprintf(line, sizeof line, "INTERVAL %f\nNUM_SERIES %d\n", rate > 0 ? 1.0 / rate : 0.0,
                  static_cast<int>(items.size()));
    t += line;
    t += "SERIES ";
    for (const Item& item : items) {
      std::string name = NameOf(n, item);
      name.erase(std::remove_if(name.begin(), name.end(),
                                [](char c) { return std::string_view("-$,=;: \t.").find(c) != std::string_view::npos; }),
                 name.end());
      t += name + ",";
    }
    t += "\nVERT_UNITS ";
    for (const Item& item : items) {
      std::string unit = "Bit";
      if (!item.digital) {
        ZXanaGetUnit(n, item.channel, unit);
        if (unit.empty()) unit = "NU";
      }
      t += unit + ",";
    }
    t += "\nHORZ_UNITS mSec\nDATA\n";
    out.Put(t);
    t.clear();
    WriteValues(n, false, '\n', ' ', false, items, out);
  }
  out.Put(t);
  return file.Finish();
}

long DistWinInitSaveOptions(DM_ID includeNames, DM_ID rawButton, DM_ID primaryButton, DM_ID byValueButton,
                            DM_ID bySignalButton) {
  ZXkitSetBool(includeNames, DM_Attr::active, Setting("INCLUDE SIGNAL NAME", "a") == "yes");
  if (Setting("TYPE OF VALUE", "b") == "raw values") ZXkitSetBool(rawButton, DM_Attr::active, true);
  else ZXkitSetBool(primaryButton, DM_Attr::active, true);
  if (Setting("SAVE SIGNALS", "c") == "by value") ZXkitSetBool(byValueButton, DM_Attr::active, true);
  else ZXkitSetBool(bySignalButton, DM_Attr::active, true);
  const std::string row = Setting("ROW SEP", ","), value = Setting("VALUE SEP", ";");
  ZXkitSetText(DM_PathToID(0, "EdRowSep"), DM_Attr::content, row.substr(0, 1));
  ZXkitSetText(DM_PathToID(0, "EdValueSep"), DM_Attr::content, value.substr(0, 1));
  return 0;
}

long DistWinStoreOptions(DM_ID includeNames, DM_ID rawButton, DM_ID byValueButton, int rowChoice, int valueChoice) {
  const std::string row = ZXkitGetText(DM_PathToID(0, "EdRowSep"), DM_Attr::content).substr(0, 1);
  const std::string value = ZXkitGetText(DM_PathToID(0, "EdValueSep"), DM_Attr::content).substr(0, 1);
  // A typed character the settings file cannot keep ("=") is said, and
  // nothing is stored: the dialog stays with what was typed.
  for (const std::string& typed : {row, value}) {
    if (!typed.empty() && !ZXiniKeeps(typed)) {
      ZXmsgBoxText("StOpMessage", ZXformatText(ZXtext("StErrSeparatorKept"), {typed}), 1);
      return 0;
    }
  }
  ZXiniSet("INCLUDE SIGNAL NAME", ZXkitGetBool(includeNames, DM_Attr::active) ? "yes" : "no");
  ZXiniSet("TYPE OF VALUE", ZXkitGetBool(rawButton, DM_Attr::active) ? "raw values" : "primary values");
  ZXiniSet("SAVE SIGNALS", ZXkitGetBool(byValueButton, DM_Attr::active) ? "by value" : "by signal");
  ZXiniSet("ROW SEPARATOR", std::to_string(rowChoice));
  ZXiniSet("VALUE SEPARATOR", std::to_string(valueChoice));
  // A key without a value would not be kept: an empty field keeps the last one.
  if (!row.empty()) ZXiniSet("ROW SEP", row);
  if (!value.empty()) ZXiniSet("VALUE SEP", value);
  return 1;
}

long DistWinPresentSampleFreq(int n, DM_ID object) {
  int rate = 0;
  if (ZXsetGetRate(n, rate) != ZX_OK || rate <= 0) return 1;
  ZXkitSetText(object, DM_Attr::text, std::to_string(rate) + " Hz");
  return 0;
}
