// The fax record: the newest line of the fax log, cut into its fields. The
// fax log reader fills it once; every output reads it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pagelet {

// Columns of the log line (counted from 1) are given beside each field.
struct FaxRecord {
  std::int16_t month = 0;       // 1-2
  std::int16_t day = 0;         // 4-5
  std::int16_t hour = 0;        // 7-8
  std::int16_t minute = 0;      // 10-11
  std::string durationMinutes;  // 13-14
  std::string durationSeconds;  // 16-17
  std::string sizeText;         // 18-25
  std::string speed;            // 27-31
  std::string faxFile;          // 33-43
  std::string remoteId;         // 46-65
  std::string pages;            // 68-69
  std::string status;           // 72-79
  std::string dateLine;         // composed heading for the mailer log
};

inline constexpr std::array<std::string_view, 7> dayNames = {"Sun", "Mon", "Tue", "Wed",
                                                             "Thu", "Fri", "Sat"};
// Index 1..12; index 0 is unused.
inline constexpr std::array<std::string_view, 13> monthNames = {
    "", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The month's name, or the text shown for a month outside 1..12.
std::string_view monthName(int month);

}  // namespace pagelet
