#pragma once
// A recording's upload as one step for the next poll (upload_step.cpp).
//
// Fetching a recording's files (by the bus, ZMODEM or FTP), converting it
// (Bundlex) and writing its list lines take many moments; the program may
// be killed at any of them. So the upload driver leaves a step file
// "~<key>.mvstep" in the unit folder before it fetches the recording's
// first file, holds it while it works (tqv::fs::WorkFileHold: the hold
// ends with the process, however it ends) and removes it only after the
// recording's list lines are written. A poll that finds a step file that
// nobody holds takes the recording as not yet on disk, whatever of it is
// there: it fetches it again (at a file station a file there whole, with
// no partial data beside it, is only listed; a cut ZMODEM reception
// continues; the FTP fetch replaces the archive and removes what a
// killed fetch left, Bundlex keeps the files of the set that are named already and removes a killed run's
// work folder) and ends the step with its list lines, those of the print
// and recorder lists only where no list of the family holds them yet (a
// killed run may have written them; the upload list is new with every
// run). A step file that another running program holds leaves the
// recording to it.
#include <string>
#include <utility>
#include <vector>

#include "movan/logs/lists.h"
#include "platform/fs/dead_writer_files.h"

// The step files in the current (unit) folder.
struct MVStepFiles {
  std::vector<std::string> pending;  // keys of steps that a run left unended
  std::vector<std::string> held;     // keys of steps a running program holds

  bool IsPending(const std::string& key) const;
  bool IsHeld(const std::string& key) const;
};
MVStepFiles MVStep_Find();

class MVUploadStep {
 public:
  MVUploadStep() = default;
  ~MVUploadStep() { m_hold.Release(); }
  MVUploadStep(const MVUploadStep&) = delete;
  MVUploadStep& operator=(const MVUploadStep&) = delete;

  // Begins the step of the recording `key` in the current folder: its step
  // file is made (or taken over when `pending`, from a run that ended) and
  // held. False when another running program holds it. A key that is no
  // plain file name gets no step file (the recording is uploaded without).
  bool Begin(const std::string& key, bool pending);
  const std::string& key() const { return m_key; }
  bool active() const { return m_active; }
  // A list line of the recording, written when the step ends.
  void AddLine(MVListFamily family, const std::string& line);
  // Writes the lines and removes the step file. A step left unended (a
  // failed upload) keeps its file, for the next poll.
  void End();

 private:
  std::string m_key;
  std::string m_path;
  bool m_active = false;
  bool m_pending = false;
  tqv::fs::WorkFileHold m_hold;
  std::vector<std::pair<MVListFamily, std::string>> m_lines;
};
