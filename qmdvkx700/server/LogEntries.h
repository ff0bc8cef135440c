#pragma once
// Entries of the module object's developer log that are written letter for
// letter as they always were, so that those who search the logs find them:
// the ampere level's failed save keeps its own spelling ("FAILED-->",
// "Mehtod.") beside the other operations' "FAILED -->\n Method:" form.
namespace qmd {

// Put AmpereLevel: the tool values could not be saved.
inline constexpr char kAmpereLevelSaveFailedEntry[] = "FAILED-->\n Mehtod.\tSaveData\n Message:\tSave operation failed.";
// The last release: the communication manager's connection is given up
// (whether or not its event connection could be unadvised).
inline constexpr char kConnectionReleasedEntry[] = "FinalRelease:\tConnection point released";

}  // namespace qmd
