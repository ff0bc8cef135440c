// The record of the files set-up placed, and the rule of a refresh
// (installed_files.h).
#include "tools/tqv-setup/installed_files.h"

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/base/error_text.h"
#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/text/numbers.h"

namespace tqv::setup {
namespace {

// Lines starting with '#' are skipped when the record is read, so this header is only ever written
// by Save and never parsed back.
constexpr char kHeader[] =
    "# Files tqv-setup placed: Windows path, digest, the copy's stamp and the build file's stamp\n"
    "# (device inode size write-ns change-ns). A refresh replaces only a copy that is as it was placed.\n";

// Writes the five numbers in the order device, inode, size, write-ns, change-ns, separated by
// single spaces; ParseStamp reads them back in the same order.
std::string StampText(const fs::FileStamp& s) {
  return text::Format("%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64, s.device, s.inode, s.size,
                      s.writeNs, s.changeNs);
}

std::optional<fs::FileStamp> ParseStamp(const std::string& field) {
  fs::FileStamp s;
  char end = 0;
  // The trailing %c catches anything after the fifth number, so only exactly five conversions are
  // accepted: "1 2 3 4 5" parses, while "1 2 3 4 5x" or a trailing space makes sscanf return 6 and
  // the field is refused.
  if (std::sscanf(field.c_str(), "%" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd64 "%c", &s.device, &s.inode,
                  &s.size, &s.writeNs, &s.changeNs, &end) != 5)
    return std::nullopt;
  return s;
}

// The fields of a line split at tabs.
std::vector<std::string> Fields(std::string_view line) {
  // Empty fields are kept, so "a\t\tb" gives three fields and a line with no tab gives one; the
  // record parser relies on this to reject lines whose count is not four.
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    const size_t tab = line.find('\t', at);
    out.emplace_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
    if (tab == std::string_view::npos) return out;
    at = tab + 1;
  }
}

std::string Said(const std::string& target, const std::string& native, const char* why) {
  return "kept " + target + " (" + native + "): " + why;
}

}  // namespace

std::string InstalledFiles::RecordFile() { return fs::JoinNative(machine::Root(), "setup-installed.txt"); }

// A missing or unreadable record leaves entries_ empty, so Place then judges every existing file
// by whether its bytes equal the build's.
InstalledFiles::InstalledFiles() {
  std::string text;
  if (!fs::ReadFileBytes(RecordFile(), text)) return;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    // When the last line has no line end, end equals text.size() and at moves one past it, which
    // ends the loop.
    at = end + 1;
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string> f = Fields(line);
    if (f.size() != 4) continue;
    std::uint64_t digest = 0;
    char rest = 0;
    const auto placed = ParseStamp(f[2]);
    const auto source = ParseStamp(f[3]);
    // A line that cannot be read is no record: its file is then taken as
    // set-up's only when it has the build's bytes.
    if (std::sscanf(f[1].c_str(), "%" SCNx64 "%c", &digest, &rest) != 1 || !placed || !source) continue;
    // A later line for the same path overwrites an earlier one, so the last line wins.
    entries_[f[0]] = Entry{*placed, digest, *source};
  }
}

// The stamp and digest are taken after adapt runs, so the entry describes the adapted bytes that a
// later Place compares against. The source stamp is taken from the build's file.
InstalledFiles::Result InstalledFiles::Copy(const std::string& source, const std::string& native,
                                            const std::string& target, Outcome outcome, const Adapt& adapt) {
  if (!fs::PlacePrivateCopy(source, native))
    return {Outcome::kFailed, "cannot place " + target + ": " + base::SystemMessageText(GetLastError())};
  bool changed = false;
  std::string why;
  if (adapt && !adapt(native, &changed, &why)) return {Outcome::kFailed, "cannot set up " + target + ": " + why};
  const auto placed = fs::StampOf(native);
  const auto digest = fs::ContentDigest(native);
  const auto built = fs::StampOf(source);
  if (!placed || !digest || !built)
    return {Outcome::kFailed, "cannot read " + target + ": " + base::SystemMessageText(GetLastError())};
  // Paths with a tab or line end cannot be recorded; such a file is then
  // taken as set-up's only while it has the build's bytes.
  if (target.find_first_of("\t\r\n") == std::string::npos) {
    entries_[target] = Entry{*placed, *digest, *built};
    changed_ = true;
  }
  // On success the note is empty; the outcome passed in (kPlaced or kReplaced) is returned
  // unchanged.
  return {outcome, {}};
}

InstalledFiles::Result InstalledFiles::Readapt(const std::string& native, const std::string& target,
                                               const Adapt& adapt) {
  // With no adapt, or when adapt reports no change, the copy counts as kept and its entry is left
  // as it is. An actual change is reported as kReplaced.
  if (!adapt) return {Outcome::kKept, {}};
  bool changed = false;
  std::string why;
  if (!adapt(native, &changed, &why)) return {Outcome::kFailed, "cannot set up " + target + ": " + why};
  if (!changed) return {Outcome::kKept, {}};
  const auto stamp = fs::StampOf(native);
  const auto digest = fs::ContentDigest(native);
  if (!stamp || !digest)
    return {Outcome::kFailed, "cannot read " + target + ": " + base::SystemMessageText(GetLastError())};
  // Only an existing entry gets the new stamp and digest; a path holding a tab or line end has no
  // entry and stays unrecorded.
  auto found = entries_.find(target);
  if (found != entries_.end()) {
    found->second.placed = *stamp;
    found->second.digest = *digest;
    changed_ = true;
  }
  return {Outcome::kReplaced, {}};
}

InstalledFiles::Result InstalledFiles::Place(const std::string& source, const std::string& target, const Adapt& adapt) {
  const auto native = fs::ToNative(target);
  if (!native) return {Outcome::kFailed, "no drive for " + target};
  if (!fs::MakeFolders(fs::ParentOf(*native))) return {Outcome::kFailed, "cannot create the folder of " + target};
  const auto built = fs::StampOf(source);
  if (!built) return {Outcome::kFailed, "cannot read " + source + ": " + base::SystemMessageText(GetLastError())};

  const fs::EntryKind kind = fs::KindOf(*native);
  // The steps run in a fixed order: missing, link to the build, not a regular file, no record,
  // changed since placed, build unchanged, build rebuilt to the same bytes, and finally a real
  // replacement.
  if (kind == fs::EntryKind::kNone) return Copy(source, *native, target, Outcome::kPlaced, adapt);
  // The build's own file under this name: a hard or symbolic link an earlier
  // set-up made. Writing through it would change the build.
  if (fs::IsSameFile(*native, source)) return Copy(source, *native, target, Outcome::kReplaced, adapt);
  // Folders and any other kind of entry under the name are left alone and reported.
  if (kind != fs::EntryKind::kFile) return {Outcome::kKeptOwn, Said(target, *native, "not a file set-up placed")};

  const auto stamp = fs::StampOf(*native);
  if (!stamp) return {Outcome::kFailed, "cannot read " + target + ": " + base::SystemMessageText(GetLastError())};
  const auto found = entries_.find(target);
  if (found == entries_.end()) {
    // Not placed by this set-up: taken as placed when it has the build's bytes.
    const auto digest = fs::ContentDigest(*native);
    // A digest that cannot be read on either side fails the equality test, so the file is kept
    // rather than recorded.
    if (!digest || digest != fs::ContentDigest(source))
      return {Outcome::kKeptOwn,
              Said(target, *native, "not placed by set-up and not the build's; remove it to have the build's placed")};
    if (target.find_first_of("\t\r\n") == std::string::npos) {
      entries_[target] = Entry{*stamp, *digest, *built};
      changed_ = true;
    }
    return Readapt(*native, target, adapt);
  }
  Entry& entry = found->second;
  if (*stamp != entry.placed) {
    // A new stamp with the recorded digest means the same bytes were written back or the file was
    // touched; only the stamp is refreshed.
    if (fs::ContentDigest(*native) != entry.digest)
      return {Outcome::kKeptOwn,
              Said(target, *native, "changed since set-up placed it; remove it to have the build's placed")};
    entry.placed = *stamp;  // its bytes are those placed (copied back, touched)
    changed_ = true;
  }
  // The build's file has the stamp it had when the copy was placed, so the copy is not replaced
  // and is only adapted again if needed.
  if (*built == entry.source) return Readapt(*native, target, adapt);
  // A new build stamp with a digest equal to the recorded one is treated as a rebuild to the same
  // bytes.
  if (fs::ContentDigest(source) == entry.digest) {
    entry.source = *built;  // built again to the same bytes
    changed_ = true;
    return Readapt(*native, target, adapt);
  }
  return Copy(source, *native, target, Outcome::kReplaced, adapt);
}

bool InstalledFiles::Save(std::string* error) {
  if (!changed_) return true;
  std::string text = kHeader;
  // entries_ is a std::map, so the lines come out sorted by target path; the digest is written as
  // 16 hex digits, which the constructor reads back with SCNx64.
  for (const auto& [target, e] : entries_) {
    text += target + "\t" + text::Format("%016" PRIx64, e.digest) + "\t" + StampText(e.placed) + "\t" +
            StampText(e.source) + "\n";
  }
  if (!fs::WriteFileAtomic(RecordFile(), text)) {
    *error = "cannot write " + RecordFile() + ": " + base::SystemMessageText(GetLastError());
    return false;
  }
  // The flag is cleared, so a second Save with nothing new does not rewrite the file.
  changed_ = false;
  return true;
}

}  // namespace tqv::setup
