// The ledger's value: per fax log the program reads, where the last run left
// it in that log and the fax whose outputs a run was making.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/start_date.h"

namespace pagelet {

// The outputs of one fax, as bits.
enum class LedgerOutput : std::uint8_t {
  history = 1,
  mailerLog = 2,
  message = 4,
  faxLogErased = 8,
  lastCall = 16,
};

inline constexpr std::uint8_t bitOf(LedgerOutput output) {
  return static_cast<std::uint8_t>(output);
}

// The most a field holds; an entry past one is refused, never cut.
inline constexpr std::size_t ledgerLineMax = 255;
inline constexpr std::size_t ledgerTaskSuffixMax = 2;
inline constexpr std::size_t ledgerMessageDateMax = 19;
inline constexpr std::size_t ledgerFingerprintsMax = 48;
inline constexpr std::size_t ledgerHistoryRecordSize = 102;

// A fax whose outputs a run set out to make: what it asked for, what is done,
// and what the next run needs to make the rest exactly as this one would have.
struct FaxInFlight {
  std::string line;           // the fax line as read, at most 255 bytes (any bytes, NUL too)
  std::uint64_t lineEnd = 0;  // just after that line in its log
  StartDate startDate;
  std::string taskSuffix;  // at most 2
  std::uint8_t asked = 0;  // LedgerOutput bits the command asked for
  std::uint8_t done = 0;   // LedgerOutput bits made durable
  std::string historyPath, mailerLogPath, netmailDir, workFilePath, lastCallPath, faxLogPath;
  std::array<std::uint8_t, ledgerHistoryRecordSize> historyRecord{};
  std::string mailerLogEntry;  // the entry's bytes
  std::uint32_t msgidValue = 0;
  std::string messageDate;          // at most 19
  std::uint16_t messageNumber = 0;  // 0 until filed

  bool operator==(const FaxInFlight&) const = default;
};

struct LogPosition {
  bool seeded = false;                      // false: no run has read this log yet
  std::uint64_t offset = 0;                 // just after the newest announced line
  std::string line;                         // that line's bytes, at most 255
  std::vector<std::uint64_t> fingerprints;  // of the lines before it, newest first, at most 48
  std::uint64_t seedOffset = 0;             // where the first run began reading

  bool operator==(const LogPosition&) const = default;
};

struct LedgerEntry {
  std::string faxLog;  // the log's resolved path: the key
  LogPosition position;
  std::optional<FaxInFlight> inFlight;
  // Where a run that erases the log took it to (renamed in its directory)
  // until its lines are announced and it is erased; empty when none is.
  std::string takenLog;

  bool operator==(const LedgerEntry&) const = default;
};

}  // namespace pagelet
