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
// no partial data beside it, is only listed, and so is a terminal's header
// there, which is only ever written whole; a cut ZMODEM reception
// continues; the FTP fetch replaces the archive and removes what a
// killed fetch left, Bundlex keeps the files of the set that are named already and removes a killed run's
// work folder) and ends the step with its list lines, those of the print
// and recorder lists only where no list of the family holds them yet (a
// killed run may have written them; the upload list is new with every
// run). A step file that another running program holds leaves the
// recording to it.
//
// A recording whose archive Bundlex could not convert is not listed, and
// its step stays unended (Leave) for the next poll, which fetches and
// converts it again. Only a conversion that failed on the archive's own
// data (MVZipResult::archiveFault) counts toward giving the recording up:
// the step file counts those of one archive (its text: "Archive faults: "
// and the number, then the archive and Bundlex's status, a line each); a
// fault of another archive (the recording fetched another way, as when the
// unit's Tml.txt changed) counts anew, as the faults of the first say
// nothing of it. At kMVConversionTries of them the recording is given up:
// the step file stays, and no later poll fetches the recording as that
// archive, until a person removes that file; every poll whose unit still
// lists it names it in the event log. A poll that would fetch it as
// another archive fetches it again. A Bundlex that is missing, is killed, does not end in time or fails
// for the machine (a full disk) counts nothing, so the recording is
// converted once Bundlex works again. A step file of the earlier form (a
// bare number, which counted failures of any cause) counts no fault, and
// so does one whose text this program never writes (cut short, written
// over): the recording is fetched again, and the event log names the file
// once (its text is emptied as the step is taken over). A
// recording whose archive held another recording is listed under the set
// Bundlex named; its key never comes to the unit folder, so its step file
// stays too, naming that set (its text), and no later poll fetches it
// again.
#include <string>
#include <utility>
#include <vector>

#include "movan/logs/lists.h"
#include "platform/fs/file_turn.h"

// The conversions that fail on a recording's archive before it is given
// up: the first and two more at later polls.
inline constexpr int kMVConversionTries = 3;

// A recording given up: its key, its archive and what Bundlex said of it
// the last time.
struct MVGivenUp {
  std::string key;
  std::string archive;
  std::string status;
};

// The step files in the current (unit) folder.
struct MVStepFiles {
  std::vector<std::string> pending;  // keys of steps that a run left unended
  std::vector<std::string> held;     // keys of steps a running program holds
  // Keys of recordings settled without their key coming to the unit
  // folder: given up, or converted into a set of another name.
  std::vector<std::string> settled;
  std::vector<MVGivenUp> givenUp;  // those given up

  bool IsPending(const std::string& key) const;
  bool IsHeld(const std::string& key) const;
  bool IsSettled(const std::string& key) const;
  // The recording given up under the key; nothing when it is not.
  const MVGivenUp* GivenUp(const std::string& key) const;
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
  // Counts a conversion of the recording that failed on its archive's own
  // data into its step file, with the archive and Bundlex's status; the
  // faults of that archive so far, this one included (1 for a recording
  // without a step file, or whose faults counted were another archive's).
  int ArchiveFault(const std::string& archive, const std::string& status);
  // The recording came as the set of this configuration file, of another
  // name than its key: End keeps the step file, naming the set.
  void CameAs(const std::string& set) { m_cameAs = set; }
  // Writes the lines and removes the step file (or keeps it naming the set
  // the recording came as). A step left unended (a failed upload) keeps its
  // file, for the next poll.
  void End();
  // Leaves the step unended (a conversion that failed): its lines are
  // dropped, its file stays for the next poll, and the hold is let go.
  void Leave();

 private:
  std::string m_key;
  std::string m_path;
  bool m_active = false;
  bool m_pending = false;
  int m_archiveFaults = 0;
  std::string m_archive;  // the archive whose faults m_archiveFaults counts
  std::string m_cameAs;
  tqv::fs::WorkFileHold m_hold;
  std::vector<std::pair<MVListFamily, std::string>> m_lines;
};
