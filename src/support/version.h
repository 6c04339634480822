// The version the program shows and writes: banner, cover message, mailer log.
#pragma once

#include <string_view>

namespace pagelet {

// PAGELET_VERSION comes from the build (project() in CMakeLists.txt).
inline constexpr std::string_view versionText = PAGELET_VERSION "GA";

}  // namespace pagelet
