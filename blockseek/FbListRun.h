#pragma once
// BuildFBLists, the function block finder's run: for every project key and
// every object key of the configuration tool's Projects tree, the object's
// function blocks from the parameter tool client, written into the "FBNUM"
// and "FB" entries of the object's section of the project's PrjFB.LST.
// Objects with a configuration-tool id ("KELCOM_") are left out, an empty
// list writes nothing. Every step appends to the log text and shows it;
// registry and COM errors are logged with their code: a failing object key
// ends its project, a failing function block request only its object.
// Key names may be of any length.
#include <functional>
#include <string>

#include "Qmtclient/qmtclient.h"
#include "platform/com/com_ptr.h"

namespace blockseek {

inline constexpr char kStartText[] = "Press the Start button to run the program.";

struct FbListState {
  std::string log;
  // The tool client, made by the first run that needs it and kept.
  tqv::com::ComPtr<IQmtRun> client;
};

// Runs BuildFBLists over state; show(log) after every change of the log.
// makeClient: how the client is made (the local server by default).
void BuildFBLists(FbListState& state, const std::function<void(const std::string&)>& show,
                  const std::function<HRESULT(tqv::com::ComPtr<IQmtRun>*)>& makeClient = {});

// The project folder of a project key name ("/" turned into "\").
std::string ProjectFolder(const std::string& projectKeyName);

}  // namespace blockseek
