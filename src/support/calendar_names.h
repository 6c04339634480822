// The English day and month names of the dates the program writes: the
// mailer log's heading and the cover message's date stamp.
#pragma once

#include <array>
#include <string_view>

namespace pagelet {

// Index 0..6, Sunday first, as the clock counts the weekday.
inline constexpr std::array<std::string_view, 7> dayNames = {"Sun", "Mon", "Tue", "Wed",
                                                             "Thu", "Fri", "Sat"};
// Index 1..12; index 0 is unused.
inline constexpr std::array<std::string_view, 13> monthNames = {
    "", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The day's name, or the text shown for a weekday outside 0..6.
std::string_view dayName(int dayOfWeek);
// The month's name, or the text shown for a month outside 1..12.
std::string_view monthName(int month);

}  // namespace pagelet
