#pragma once
// Where a ZMODEM reception keeps a file until it is whole. The data go into
// "~<name>.zpart" beside the final name, and "~<name>.zinfo" records the
// offer they belong to (name, size and time as the sender offered them).
// Only a whole file is renamed to its final name, so a reception cut by a
// dropped line, a silent sender or the end of the receiving program never
// leaves part of a file under that name. A later offer of the same file
// (same name, size and a known, equal time) may continue the data left
// here; any other offer starts them anew.
//
// The names begin with "~" and end in ".zpart" and ".zinfo", so no listing
// of recordings by name or extension takes them for a recording. Both are
// regular files of the receiving folder: whatever else stands under their
// names (a link, a folder, a pipe) is never followed, read or written but
// set aside (SetAsideOthers), and the reception starts anew.
#include <string>
#include <vector>

namespace movan::zmodem {

class PartialFile {
 public:
  // The partial reception of `name` (a plain name) in `folder` (the
  // current folder when empty).
  PartialFile(const std::string& folder, const std::string& name);

  const std::string& finalPath() const { return m_final; }
  const std::string& dataPath() const { return m_data; }

  // Sets aside what stands under the names of the data and the record
  // unless it is a regular file: a folder is renamed beside it, anything
  // else removed. Returns what was done, one text each (for the log).
  std::vector<std::string> SetAsideOthers() const;
  // The length of the data a reception of the same offer left here, or -1
  // when there are none to continue (no data, no record, another offer, an
  // unknown time, or data not shorter than the offer).
  long Resumable(long size, long time) const;
  // The length and modification time (seconds since 1970, UTC; 0 when
  // unknown) of the file under the final name; false when there is none.
  bool FinalFile(long* size, long* time) const;
  // Records the offer the data belong to (the record is replaced whole).
  bool Record(long size, long time) const;
  // Removes the record, then renames the whole data to the final name
  // (replacing a file there); false when the rename fails (the data stay,
  // without a record: nothing of them is continued).
  bool Finish() const;
  // Removes the data and the record.
  void Drop() const;

  // The name of the partial data of a received `name`, for a caller that
  // looks for receptions left unfinished.
  static std::string DataName(const std::string& name);

 private:
  std::string RecordText(long size, long time) const;

  std::string m_name;
  std::string m_final;
  std::string m_data;
  std::string m_record;
};

}  // namespace movan::zmodem
