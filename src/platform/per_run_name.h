// Inside the platform layer: the temporary names under which a new file is
// made whole before it takes its own name, the same way on every system.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pagelet::platform::perRunNames {

// What `create` returns where the name it was given already stands.
inline constexpr int taken = -1;

// Calls `create` with this run's temporary names one after another (`seed`
// is the process id) until it finds one free; `create` returns `taken` for
// a name that stands (another run's, or one a killed run left), else the DOS
// code it came to, which ends the tries. dosError::fileExists when every
// name is taken.
int tryEach(std::uint32_t seed, const std::function<int(const std::string& name)>& create);

}  // namespace pagelet::platform::perRunNames
