// The task suffix: TASK as the run reads it, with a warning where the
// value is not what the batch file meant, and the per-task file names it gives.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pagelet {

inline constexpr std::size_t taskSuffixLength = 2;

// TASK cut to its first two characters. A cut value, or one that holds a
// blank (which the file names drop), is named on standard error.
std::string readTaskSuffix();

// Ends the run with 9, before any file is looked for, where the suffix would
// lead the per-task file names elsewhere: a path separator ("TASK=/x" names
// INB/x.HIS), a drive colon or a control byte.
void refuseUnsafeTaskSuffix(std::string_view suffix);

// The task suffix as it stands in a file name: without its blanks.
std::string taskInFileName(std::string_view taskSuffix);

// LASTCALL.FD, or LASTC<task>.FD on a multi-line system.
std::string lastCallFileName(std::string_view taskSuffix);
// INBOUND.HIS, or INB<task>.HIS.
std::string historyFileName(std::string_view taskSuffix);

}  // namespace pagelet
