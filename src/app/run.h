// The run sequence: start-up, banner, command line, file location, processing.
#pragma once

#include <string>
#include <vector>

namespace pagelet {

// Runs the program on its parameters and returns the exit code.
int runProgram(const std::vector<std::string>& parameters);

}  // namespace pagelet
