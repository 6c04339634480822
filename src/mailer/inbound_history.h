// FrontDoor's inbound history: one 102-byte record per inbound call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "support/fax_record.h"

namespace pagelet {

inline constexpr std::size_t historyRecordSize = 102;

// The record as it lies on disk; the layout is documented in inbound_history.cpp.
struct HistoryRecord {
  std::array<std::uint8_t, historyRecordSize> bytes{};

  std::int16_t year() const;
  std::int16_t month() const;
  std::int16_t day() const;
  std::int16_t hour() const;
  std::int16_t minute() const;
  std::int16_t second() const;
  // Views into `bytes`: they live as long as the record does.
  std::string_view callSummary() const;
  std::string_view remoteId() const;
  std::uint8_t taskNumber() const;
  std::int16_t duration() const;
  std::int32_t size() const;
};

// The record for this fax (built on every run: the last-call record uses it too).
HistoryRecord buildHistoryRecord(const FaxRecord& fax, std::uint16_t year,
                                 std::string_view taskSuffix);

// Opens `history` on the file at `path` and reads its last whole record, if
// it holds one; the file stays open for the record's append. Any failure is
// an I/O stop. A dry run looks with OpenMode::readAsIfWriting.
std::optional<HistoryRecord> readLastHistoryRecord(
    platform::File& history, const std::string& path,
    platform::OpenMode mode = platform::OpenMode::readWrite);

// The same fax: the same call summary (case counts), duration, month, day,
// hour, minute, remote ID and size. The year is the run's, not the fax's,
// and the task and the seconds tell two receptions of one fax nothing.
bool isDuplicate(const HistoryRecord& fresh, const HistoryRecord& last);

// How far back a run finishing a dead run's fax looks for its record: the
// mailer appends its own records for mail sessions meanwhile.
inline constexpr std::uint64_t historyTailRecords = 100;

// Whether one of the last historyTailRecords records is `record`, byte for
// byte, through the opening readLastHistoryRecord made. Any failure is an I/O stop.
bool historyTailHolds(platform::File& history, const std::string& path,
                      const HistoryRecord& record);

// The last historyTailRecords records of the file at `path`, oldest first:
// what a run compares each new fax with. `history` is opened on it in `mode`
// and stays open, for a record's append. The vector has room for `room`
// records more, those the run adds. Any failure is an I/O stop.
std::vector<HistoryRecord> readHistoryTail(platform::File& history, const std::string& path,
                                           platform::OpenMode mode, std::size_t room = 0);

// Whether `records` hold the fax of `fresh` (isDuplicate).
bool holdsFax(const std::vector<HistoryRecord>& records, const HistoryRecord& fresh);

// Writes the record directly after the last whole record, through the
// opening readLastHistoryRecord made, forces it to the disk and closes the
// file. Any failure is an I/O stop.
void appendHistoryRecord(platform::File& history, const std::string& path,
                         const HistoryRecord& record);

}  // namespace pagelet
