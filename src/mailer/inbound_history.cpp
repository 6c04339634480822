#include "mailer/inbound_history.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "dos/file_lock.h"
#include "platform/platform.h"
#include "support/bytes.h"
#include "support/run_stop.h"
#include "support/text.h"

// Inbound history record, 102 bytes, little-endian; bytes not named are zero.
//
//   offset size  field
//      0    2    year (signed): the year of the start date
//      2    2    month (signed)
//      4    2    day (signed)
//      6    2    hour (signed)
//      8    2    minute (signed)
//     10    2    second (signed): always 0, the log has no seconds
//     12    8    four words, always 0 (the last-call record copies them)
//     20   31    callSummary: length byte + at most 30 characters
//     51   38    remote ID: length byte + at most 37 characters
//     89    1    taskNumber: low 8 bits of the task suffix as a number
//     90    2    duration (signed): seconds of the transfer
//     92    4    size (signed): bytes of the fax
//     96    6    zero
//
// Bytes of a text field after its last character mean nothing to readers.

namespace pagelet {
namespace {

constexpr std::size_t yearAt = 0;
constexpr std::size_t monthAt = 2;
constexpr std::size_t dayAt = 4;
constexpr std::size_t hourAt = 6;
constexpr std::size_t minuteAt = 8;
constexpr std::size_t secondAt = 10;
constexpr std::size_t callSummaryAt = 20;
constexpr std::size_t callSummaryMax = 30;
constexpr std::size_t remoteIdAt = 51;
constexpr std::size_t remoteIdMax = 37;
constexpr std::size_t taskNumberAt = 89;
constexpr std::size_t durationAt = 90;
constexpr std::size_t sizeAt = 92;

// Squeezes runs of blanks inside the length-prefixed field, deleting one
// character at a time in place: the tail moves one byte left and the length
// drops by one, while the byte at the old last position keeps its value.
// Readers read the field no further than its length byte says.
void squeezeFieldInPlace(std::span<std::uint8_t> record, std::size_t offset) {
  std::uint8_t& length = record[offset];
  const auto chars = record.subspan(offset + 1);
  for (std::size_t i = 0; i + 1 < length;) {
    if (chars[i] == ' ' && chars[i + 1] == ' ') {
      for (std::size_t k = i; k + 1 < length; ++k) {
        chars[k] = chars[k + 1];
      }
      --length;
      // The next pair can only start at i again, so the scan stays put.
    } else {
      ++i;
    }
  }
}

}  // namespace

std::int16_t HistoryRecord::year() const {
  return bytes::getI16(bytes, yearAt);
}

std::int16_t HistoryRecord::month() const {
  return bytes::getI16(bytes, monthAt);
}

std::int16_t HistoryRecord::day() const {
  return bytes::getI16(bytes, dayAt);
}

std::int16_t HistoryRecord::hour() const {
  return bytes::getI16(bytes, hourAt);
}

std::int16_t HistoryRecord::minute() const {
  return bytes::getI16(bytes, minuteAt);
}

std::string_view HistoryRecord::callSummary() const {
  return bytes::getLengthPrefixed(bytes, callSummaryAt, callSummaryMax);
}

std::string_view HistoryRecord::remoteId() const {
  return bytes::getLengthPrefixed(bytes, remoteIdAt, remoteIdMax);
}

std::int16_t HistoryRecord::second() const {
  return bytes::getI16(bytes, secondAt);
}

std::uint8_t HistoryRecord::taskNumber() const {
  return bytes[taskNumberAt];
}

std::int16_t HistoryRecord::duration() const {
  return bytes::getI16(bytes, durationAt);
}

std::int32_t HistoryRecord::size() const {
  return bytes::getI32(bytes, sizeAt);
}

HistoryRecord buildHistoryRecord(const FaxRecord& fax, std::uint16_t year,
                                 std::string_view taskSuffix) {
  HistoryRecord record;
  std::span<std::uint8_t> out(record.bytes);

  bytes::putI16(out, yearAt, static_cast<std::int16_t>(year));
  bytes::putI16(out, monthAt, fax.month);
  bytes::putI16(out, dayAt, fax.day);
  bytes::putI16(out, hourAt, fax.hour);
  bytes::putI16(out, minuteAt, fax.minute);
  bytes::putI16(out, secondAt, 0);

  const std::string summary =
      cut("FAX: Rcvd " + fax.pages + " pgs at " + fax.speed + " bps", callSummaryMax);
  bytes::putLengthPrefixed(out, callSummaryAt, callSummaryMax, summary);
  squeezeFieldInPlace(out, callSummaryAt);

  bytes::putLengthPrefixed(out, remoteIdAt, remoteIdMax, cut(fax.remoteId, remoteIdMax));

  out[taskNumberAt] = static_cast<std::uint8_t>(textToInt(taskSuffix) & 0xFF);

  // 16-bit arithmetic, as the field is: a span that does not fit wraps.
  const int seconds = textToInt(fax.durationMinutes) * 60 + textToInt(fax.durationSeconds);
  bytes::putU16(out, durationAt, static_cast<std::uint16_t>(seconds));

  bytes::putI32(out, sizeAt, textToLong(fax.sizeText));
  return record;
}

std::optional<HistoryRecord> readLastHistoryRecord(platform::File& file, const std::string& path,
                                                   platform::OpenMode mode) {
  // Opened for reading and writing, as FrontDoor's record files always are,
  // and kept open: the append goes through the same opening.
  ioCheck(file.open(path, mode), path);
  std::uint64_t length = 0;
  ioCheck(file.size(length), path);
  const std::uint64_t count = length / historyRecordSize;  // a partial tail is ignored
  std::optional<HistoryRecord> last;
  if (count > 0) {
    HistoryRecord record;
    ioCheck(file.seek((count - 1) * historyRecordSize), path);
    ioCheck(file.readExactly(record.bytes), path);
    last = record;
  }
  return last;
}

bool isDuplicate(const HistoryRecord& fresh, const HistoryRecord& last) {
  // Pages, speed and duration alone match two different one-page faxes of
  // the same length: the time of the call, the sender and the size tell them apart.
  // The numbers first: most records differ there, before any text is compared.
  return fresh.minute() == last.minute() && fresh.hour() == last.hour() &&
         fresh.day() == last.day() && fresh.month() == last.month() &&
         fresh.duration() == last.duration() && fresh.size() == last.size() &&
         fresh.callSummary() == last.callSummary() && fresh.remoteId() == last.remoteId();
}

void appendHistoryRecord(platform::File& file, const std::string& path,
                         const HistoryRecord& record) {
  // Finding the end and writing there are one step for the runs of a line
  // that share this file; without the lock two of them write one slot.
  lockOrStop(file, path);
  std::uint64_t length = 0;
  ioCheck(file.size(length), path);
  // Directly after the last whole record: a partial tail is written over,
  // never truncated away first.
  const std::uint64_t end = (length / historyRecordSize) * historyRecordSize;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(length - end));
  if (!tail.empty()) {
    ioCheck(file.seek(end), path);
    ioCheck(file.readExactly(tail), path);
  }
  // A file with no whole record lacks the header too (an empty file another
  // program made, or one cut short): it gets the header first, as a new file
  // does, so that the fax never lands in the slot the mailer skips.
  std::array<std::uint8_t, 2 * historyRecordSize> headerAndRecord{};
  std::copy(record.bytes.begin(), record.bytes.end(), headerAndRecord.begin() + historyRecordSize);
  const std::span<const std::uint8_t> data =
      std::span<const std::uint8_t>(headerAndRecord).subspan(end == 0 ? 0 : historyRecordSize);
  ioCheck(file.seek(end), path);
  if (const int code = file.write(data); code != 0) {
    // A full disk takes part of the record: the file is put back as it
    // was, so the next record goes where this one should have gone.
    if (file.resize(end) == 0 && !tail.empty() && file.seek(end) == 0) {
      (void)file.write(tail);
    }
    ioStop(code, path);
  }
  // On the disk before the run notes it as made.
  ioCheck(file.flush(), path);
  ioCheck(file.close(), path);
}

namespace {

// Where the file's last historyTailRecords whole records start, and how many.
std::pair<std::uint64_t, std::size_t> tailPlace(platform::File& file, const std::string& path) {
  std::uint64_t length = 0;
  ioCheck(file.size(length), path);
  const std::uint64_t count = length / historyRecordSize;
  const std::uint64_t first = count > historyTailRecords ? count - historyTailRecords : 0;
  return {first * historyRecordSize, static_cast<std::size_t>(count - first)};
}

// The bytes of the file's last historyTailRecords whole records.
std::vector<std::uint8_t> tailBytes(platform::File& file, const std::string& path) {
  const auto [from, count] = tailPlace(file, path);
  std::vector<std::uint8_t> tail(count * historyRecordSize);
  ioCheck(file.seek(from), path);
  ioCheck(file.readExactly(tail), path);
  return tail;
}

}  // namespace

std::vector<HistoryRecord> readHistoryTail(platform::File& file, const std::string& path,
                                           platform::OpenMode mode, std::size_t room) {
  ioCheck(file.open(path, mode), path);
  const auto [from, count] = tailPlace(file, path);
  // Read straight into the records, which are their bytes and nothing else:
  // no second copy of the tail is made.
  static_assert(sizeof(HistoryRecord) == historyRecordSize);
  std::vector<HistoryRecord> records;
  records.reserve(count + room);
  records.resize(count);
  ioCheck(file.seek(from), path);
  ioCheck(file.readExactly(std::span(reinterpret_cast<std::uint8_t*>(records.data()),
                                     count * historyRecordSize)),
          path);
  return records;
}

bool holdsFax(const std::vector<HistoryRecord>& records, const HistoryRecord& fresh) {
  return std::any_of(records.begin(), records.end(),
                     [&fresh](const HistoryRecord& record) { return isDuplicate(fresh, record); });
}

bool historyTailHolds(platform::File& file, const std::string& path, const HistoryRecord& record) {
  const std::vector<std::uint8_t> tail = tailBytes(file, path);
  for (std::size_t at = 0; at < tail.size(); at += historyRecordSize) {
    if (std::equal(record.bytes.begin(), record.bytes.end(),
                   tail.begin() + static_cast<std::ptrdiff_t>(at))) {
      return true;
    }
  }
  return false;
}

}  // namespace pagelet
