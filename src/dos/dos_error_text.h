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

// The words the screen shows for a failed call's DOS error code, held for
// the run: a code of DOS's own 0..88 gives its words; any other code leaves
// the words held from before (empty at the first use in a run).
std::string dosErrorText(int code);

}  // namespace pagelet
