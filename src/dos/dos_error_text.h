// The words for a failed DOS operation, from the extended error code.
#pragma once

#include <string>
#include <string_view>

namespace pagelet {

// The table's text for a code, or empty for a code it has no entry for (above 88).
std::string_view errorTextForCode(int code);

// Empties the held error text; the first step of every run.
void clearErrorText();

// The text for the most recent failed system call. A code without an entry
// leaves the held text as it was (empty at the first use in a run).
std::string dosErrorText();

}  // namespace pagelet
