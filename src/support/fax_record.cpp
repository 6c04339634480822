#include "support/fax_record.h"

#include <cstddef>

namespace pagelet {

// A month outside 1..12 (an empty or malformed log line gives 0) has no name;
// "???" stands in its place so the heading still reads as a date line.
std::string_view monthName(int month) {
  return month >= 1 && month <= 12 ? monthNames[static_cast<std::size_t>(month)]
                                   : std::string_view("???");
}

}  // namespace pagelet
