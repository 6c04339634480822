// The banner every run prints before it looks at its parameters.
#pragma once

namespace pagelet {

// Ends in light grey, the colour of all later output.
void printBanner();

}  // namespace pagelet
