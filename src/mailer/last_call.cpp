#include "mailer/last_call.h"

#include <array>
#include <cstddef>
#include <span>

#include "platform/platform.h"
#include "support/bytes.h"
#include "support/run_stop.h"
#include "support/text.h"

// Last-call record: the first of the file's 224-byte records, little-endian.
// Only bytes 0 to 83 are written (zeroed first); 84 to 223 are the mailer's.
//
//   offset size  field
//      0   31    callSummary: length byte + at most 30 characters
//     31   41    remote ID: length byte + at most 40 characters
//     72    8    four words copied from offsets 12, 14, 16, 18 of the history record
//     80    4    callTime (signed): seconds since 1970 of the call, local time
//     84  140    left as read

namespace pagelet {
namespace {

constexpr std::size_t writtenPart = 84;
constexpr std::size_t callSummaryAt = 0;
constexpr std::size_t callSummaryMax = 30;
constexpr std::size_t remoteIdAt = 31;
constexpr std::size_t remoteIdMax = 40;
constexpr std::size_t wordsAt = 72;
constexpr std::size_t historyWordsAt = 12;
constexpr std::size_t callTimeAt = 80;

constexpr std::int64_t secondsPerDay = 86400;

bool isLeapYear(std::int64_t year) {
  return year % 4 == 0;
}

}  // namespace

std::int32_t secondsSince1970(std::int16_t year, std::int16_t month, std::int16_t day,
                              std::int16_t hour, std::int16_t minute, std::int16_t second) {
  if (year < 1970) {
    return 0;
  }
  std::int64_t total = 0;
  for (std::int64_t y = 1970; y < year; ++y) {
    total += (isLeapYear(y) ? 366 : 365) * secondsPerDay;
  }
  const std::array<std::int64_t, 12> monthDays = {
      31, isLeapYear(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month above 12 (a malformed log line) counts the twelve months there
  // are and nothing for the ones that do not exist; 0 or less counts none.
  for (std::int64_t m = 1; m < month && m <= 12; ++m) {
    total += monthDays[static_cast<std::size_t>(m - 1)] * secondsPerDay;
  }
  // Day 0 or below steps back into the month before, as plain arithmetic does.
  total +=
      (day - 1) * secondsPerDay + hour * std::int64_t{3600} + minute * std::int64_t{60} + second;
  // The field holds 32 bits: a date past 2038 wraps around.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(total));
}

LastCallFields lastCallFields(const HistoryRecord& history, const FaxRecord& fax,
                              std::uint16_t year) {
  LastCallFields fields;
  fields.callSummary = cut(history.callSummary(), callSummaryMax);
  fields.remoteId = cut(history.remoteId(), remoteIdMax);
  for (std::size_t i = 0; i < fields.historyWords.size(); ++i) {
    fields.historyWords.at(i) = bytes::getU16(history.bytes, historyWordsAt + 2 * i);
  }
  fields.callTime = secondsSince1970(static_cast<std::int16_t>(year), fax.month, fax.day, fax.hour,
                                     fax.minute, history.second());
  return fields;
}

// Opened for reading and writing, not created: the later records stay.
LastCallRecord readLastCallRecord(platform::File& file, const std::string& path,
                                  platform::OpenMode mode) {
  LastCallRecord record{};
  ioCheck(file.open(path, mode), path);
  ioCheck(file.readExactly(record), path);
  return record;
}

void writeLastCallRecord(platform::File& file, const std::string& path,
                         const LastCallFields& fields) {
  // Read again through the same opening, just before the write: the mailer
  // may have changed its part since. A file shorter than one record stops
  // here, before anything is written.
  LastCallRecord record{};
  ioCheck(file.seek(0), path);
  ioCheck(file.readExactly(record), path);

  const std::array<std::uint8_t, lastCallRecordSize> before = record;
  std::span<std::uint8_t> out(record);
  for (std::size_t i = 0; i < writtenPart; ++i) {
    out[i] = 0;
  }
  bytes::putLengthPrefixed(out, callSummaryAt, callSummaryMax, fields.callSummary);
  bytes::putLengthPrefixed(out, remoteIdAt, remoteIdMax, fields.remoteId);
  for (std::size_t i = 0; i < fields.historyWords.size(); ++i) {
    bytes::putU16(out, wordsAt + 2 * i, fields.historyWords.at(i));
  }
  bytes::putI32(out, callTimeAt, fields.callTime);

  // Only the program's own part goes back, in one write: the mailer's part
  // (bytes 84 on) may have changed since it was read.
  const std::span<const std::uint8_t> written(record.data(), writtenPart);
  ioCheck(file.seek(0), path);
  if (const int code = file.write(written); code != 0) {
    // Part of it may be written: the part as read goes back over it.
    if (file.seek(0) == 0) {
      (void)file.write(std::span<const std::uint8_t>(before.data(), writtenPart));
    }
    ioStop(code, path);
  }
  // On the disk before the run notes it as made.
  ioCheck(file.flush(), path);
  ioCheck(file.close(), path);
}

std::int32_t lastCallTime(const LastCallRecord& record) {
  return bytes::getI32(record, callTimeAt);
}

}  // namespace pagelet
