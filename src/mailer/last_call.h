// FrontDoor's last-call file: the fax becomes the last inbound call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "mailer/inbound_history.h"
#include "platform/platform.h"
#include "support/fax_record.h"

namespace pagelet {

inline constexpr std::size_t lastCallRecordSize = 224;

// Seconds from 1 January 1970 00:00, local time as given; every fourth year
// is a leap year; a year before 1970 gives 0; the sum wraps in 32 bits.
std::int32_t secondsSince1970(std::int16_t year, std::int16_t month, std::int16_t day,
                              std::int16_t hour, std::int16_t minute, std::int16_t second);

using LastCallRecord = std::array<std::uint8_t, lastCallRecordSize>;

// Bytes 0 to 83 of the record, the program's part, as its fields hold them.
struct LastCallFields {
  std::string callSummary;                      // at most 30 characters
  std::string remoteId;                         // at most 40 characters
  std::array<std::uint16_t, 4> historyWords{};  // the history record's words 12-18
  std::int32_t callTime = 0;
};
LastCallFields lastCallFields(const HistoryRecord& history, const FaxRecord& fax,
                              std::uint16_t year);

// Opens `file` on the file at `path` for reading and writing and reads its
// first record; the file stays open for the writer. Any failure, a file
// shorter than one record too, is an I/O stop.
LastCallRecord readLastCallRecord(platform::File& file, const std::string& path,
                                  platform::OpenMode mode = platform::OpenMode::readWrite);

// Rewrites bytes 0 to 83 of the file's first record with `fields`, through
// the opening readLastCallRecord made, and closes it; the rest of the file is
// left as it was. Any failure is an I/O stop, before anything is written when
// the file is shorter than one record.
void writeLastCallRecord(platform::File& file, const std::string& path,
                         const LastCallFields& fields);

// The call time of the record's last inbound call, as callTime holds it.
std::int32_t lastCallTime(const LastCallRecord& record);

}  // namespace pagelet
