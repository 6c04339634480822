// The task suffix: TASK as the run reads it, with a warning where the
// value is not what the batch file meant.
#pragma once

#include <cstddef>
#include <string>

namespace pagelet {

inline constexpr std::size_t taskSuffixLength = 2;

// TASK cut to its first two characters. A cut value, or one that holds a
// blank (which the file names drop), is named on standard error.
std::string readTaskSuffix();

}  // namespace pagelet
