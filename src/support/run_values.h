// The run-wide values: set once at start-up by the driver, read by every layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pagelet {

// PAGELET_VERSION comes from the build (project() in CMakeLists.txt).
inline constexpr std::string_view versionText = PAGELET_VERSION "GA";

// The system date, read once before anything is printed.
struct StartDate {
  std::uint16_t year = 0;
  std::uint8_t month = 1;      // 1..12
  std::uint8_t day = 1;        // 1..31
  std::uint8_t dayOfWeek = 0;  // 0 = Sunday .. 6 = Saturday
};

// Filled only by the command line; every flag false and the list empty at start.
struct OptionSettings {
  bool addToInboundHistory = false;  // /I
  bool addToMailerLog = false;       // /L
  bool updateLastCall = false;       // /C
  bool writeNetmail = false;         // /M
  bool beepWhenDone = false;         // /B
  bool deleteFaxLog = false;         // /D
  bool skipDuplicateCheck = false;   // /\ (not on the help screen)
  std::string faxLogDirList;         // /F: directories separated by ';'
  // --dry-run: the run up to its first write, then what it would write
  // instead of writing it.
  bool dryRun = false;
};

struct RunValues {
  StartDate startDate;
  std::string taskSuffix;  // TASK cut to two characters; empty on a single-line system
  OptionSettings options;
};

}  // namespace pagelet
