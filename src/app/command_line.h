// The parameters: option settings, the help screen and the invalid-option message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/run_values.h"

namespace pagelet {

// Fills the option settings. Once every parameter has been examined, an
// invalid option ends the run with 9; else an empty command line, /H, /?,
// /V or a long option that asks for help or the version ends it with 0.
OptionSettings parseCommandLine(const std::vector<std::string>& parameters,
                                std::string_view taskSuffix);

void showHelp(std::string_view taskSuffix);

}  // namespace pagelet
