// The parameters: option settings, the help screen and the invalid-option message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/run_values.h"

namespace pagelet {

// Fills the option settings. An empty command line, /H, /?, /V or an invalid
// option end the run with 0 once every parameter has been examined.
OptionSettings parseCommandLine(const std::vector<std::string>& parameters,
                                std::string_view taskSuffix);

void showHelp(std::string_view taskSuffix);

}  // namespace pagelet
