#pragma once
// Failure codes and texts of the relay transfers (the module's own codes are
// a number minus 100000).
#include "platform/base/win_types.h"
#include "qmdvkx700/server/qmdvkx700.h"

namespace qmd::relay {

inline constexpr HRESULT kNotTransferable = -98997;  // a selection or data type that cannot be transferred
inline constexpr HRESULT kWrongAnswerForm = -98996;  // a database answer of the wrong form
inline constexpr HRESULT kUnknownSaveType = -98994;  // a save type the database does not name
inline constexpr HRESULT kAborted = -98992;          // an aborted exchange or an occupied terminal

// The exchange's remembered results: the options were read on the user's OK,
// or the user refused.
inline constexpr HRESULT kOptionsRead = QMD_OPTIONS_TRANSFERRED;
inline constexpr HRESULT kRefused = 1008;

inline constexpr const char* kAbortedText = "Communication aborted.";
inline constexpr const char* kOccupiedText = "The terminal is occupied.\nPlease try again later.";

}  // namespace qmd::relay
