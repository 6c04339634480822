// The version the program shows and writes: banner, cover message, mailer log.
#pragma once

#include <string_view>

namespace pagelet {

// The name the program signs with: the banner, the message's sender, PID
// and tear line.
inline constexpr std::string_view productName = "Pagelet+";

// PAGELET_VERSION comes from the build (project() in CMakeLists.txt).
inline constexpr std::string_view versionText = PAGELET_VERSION "GA";

}  // namespace pagelet
