// The run's date: read once at start-up, before anything is printed, so that
// every file the run writes carries the same day.
#pragma once

#include <cstdint>

namespace pagelet {

struct StartDate {
  std::uint16_t year = 0;
  std::uint8_t month = 1;      // 1..12
  std::uint8_t day = 1;        // 1..31
  std::uint8_t dayOfWeek = 0;  // 0 = Sunday .. 6 = Saturday

  bool operator==(const StartDate&) const = default;
};

}  // namespace pagelet
