#include "support/calendar_names.h"

#include <cstddef>

namespace pagelet {

std::string_view dayName(int dayOfWeek) {
  return dayOfWeek >= 0 && dayOfWeek < static_cast<int>(dayNames.size())
             ? dayNames[static_cast<std::size_t>(dayOfWeek)]
             : std::string_view("???");
}

// A month outside 1..12 (an empty or malformed log line gives 0) has no name;
// "???" stands in its place so the heading still reads as a date line.
std::string_view monthName(int month) {
  return month >= 1 && month <= 12 ? monthNames[static_cast<std::size_t>(month)]
                                   : std::string_view("???");
}

}  // namespace pagelet
