#pragma once
// The report of a run that Save As writes: a heading line, then for each
// section node without child nodes (in tree order) an empty line, the
// node's path and a column header, and one row per replaced value of the
// section's parameters. Texts in Windows-1252, lines ended by CR LF.
#include <string>

#include "platform/base/win_types.h"
#include "platform/sql/database.h"
#include "synchronizer/ChangeTree.h"
#include "synchronizer/RunState.h"

namespace synchronizer {

// The column header, after a TAB: columns start at 0, 20, 40 and 70.
inline constexpr const char* kReportHeader =
    "PARAMETER           SETTING GROUP NO    REPLACED VALUE                NEW VALUE";

// The date and time as the general date of the default (English) locale:
// "12/12/2026 10:32:55 PM"; midnight gives the date alone.
std::string GeneralDateText(const SYSTEMTIME& time);

// One row line (with its leading TAB, without the line end): the name cut
// to 16 characters and "..." when longer than 19, padded to 20; the group
// padded to 20; the replaced value cut to 26 and "..." when longer than 29,
// padded to 30; the new value whole.
std::string ReportRow(const ReplacementRow& row);

// The whole report. A tree that was never built gives the heading alone.
// Query errors throw tqv::sql::SqlError.
std::string ReportText(const SYSTEMTIME& now, const std::string& instance, const ChangeTree& tree,
                       tqv::sql::Database& db, const RunLists& lists);

}  // namespace synchronizer
