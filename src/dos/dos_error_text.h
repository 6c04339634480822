// The words for a failed DOS operation, from the extended error code.
#pragma once

#include <string>
#include <string_view>

namespace pagelet {

// The words for a code: DOS's own for 0..88, "Read past end of file" for 100,
// empty for any other code.
std::string_view errorTextForCode(int code);

// Empties the held error text; the first step of every run.
void clearErrorText();

// The text for the most recent failed system call. A code outside DOS's own
// 0..88 leaves the held text as it was (empty at the first use in a run).
std::string dosErrorText();

}  // namespace pagelet
