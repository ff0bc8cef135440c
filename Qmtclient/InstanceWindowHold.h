#pragma once
// CInstanceWindowHold: one parameter window per instance on this machine.
// The process whose window shows an instance holds the instance's hold file
// "<id>.window" in the client's temporary folder ("...\QMT\", the id in
// lower case, since ids name registry keys, which match in any case) from
// the start of Open until its window has closed; the hold ends with the
// window, or with the process however it ends. Every Open takes the hold
// first, so two Opens of one instance, in one client or in two, never both
// get a window: the one that finds the hold taken is refused and brings the
// holder's window, whose handle the holder wrote into the file once the
// window was made, to the front.
#include <string>
#include <string_view>

#include "platform/base/win_types.h"
#include "platform/com/bstr.h"
#include "platform/fs/dead_writer_files.h"
#include "platform/session/handles.h"

class CDebug;

namespace qmt {

class CInstanceWindowHold {
 public:
  CInstanceWindowHold() = default;
  // Ends the hold and removes its file.
  ~CInstanceWindowHold();
  CInstanceWindowHold(const CInstanceWindowHold&) = delete;
  CInstanceWindowHold& operator=(const CInstanceWindowHold&) = delete;

  enum class Result {
    kHeld,           // this window has the instance
    kOpenElsewhere,  // a window has it already
    kNotAnInstance,  // an id that no instance can have (it names no file):
                     // nothing to hold, the module refuses to open it
    kNoHold,         // the hold could not be made (its folder cannot be
                     // written, something else in its place): Open refuses,
                     // since a second window could not be refused
  };
  // Takes the hold of instanceId in tempFolder (ends with "\"). For
  // kOpenElsewhere, *holder is the holder's window (null while it is being
  // made); for kNoHold, *error the system error and path() the hold file.
  Result Take(const std::string& tempFolder, std::u16string_view instanceId, HWND* holder, DWORD* error);
  // Writes the window's handle into the held file for the Opens refused
  // from now on.
  void Publish(HWND window);
  // The hold file asked for by the last Take.
  const std::string& path() const { return m_path; }

 private:
  tqv::fs::WorkFileHold m_hold;
  std::string m_path;
};

// For a call that removes or replaces an instance (deletes, cuts, pastes or
// decompresses over it, creates it anew): takes the instance's hold for the
// call, as Open takes it for its window, so that no window opens the
// instance meanwhile. kOpenElsewhere when a window has it: the call is
// refused, and that window has been brought to the front (as for a refused
// Open). kNoHold: the call goes on without the rule (*error as for Take).
CInstanceWindowHold::Result HoldForCall(CInstanceWindowHold& hold, const std::string& tempFolder,
                                        std::u16string_view instanceId, DWORD* error);

// The log line of a call refused because a window has its instance.
void LogRefusedAsOpen(CDebug& log, const char* method, BSTR instanceId);

// Brings a window of the session to the front as a person finds it: restored
// when minimised, and the dialog it waits for (a box it owns that is up) in
// front of it.
void BringWindowToFront(HWND window);

}  // namespace qmt
