// The last-call record: a file shorter than one record stops the run before
// anything is written; any other file keeps its length and every byte from
// 84 on, and gets the call's own 84 bytes.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "mailer/inbound_history.h"
#include "mailer/last_call.h"

using namespace pagelet;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  fuzz::writeScratch(input);
  FaxRecord fax;
  fax.month = static_cast<std::int16_t>(size > 0 ? data[0] : 0);
  fax.day = static_cast<std::int16_t>(size > 1 ? data[1] - 100 : 0);
  fax.hour = static_cast<std::int16_t>(size > 2 ? data[2] : 0);
  fax.remoteId = std::string(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 20));
  const std::uint16_t year = static_cast<std::uint16_t>(size > 4 ? data[3] | (data[4] << 8) : 1994);
  const HistoryRecord history = buildHistoryRecord(fax, year, "1");
  (void)secondsSince1970(static_cast<std::int16_t>(year), fax.month, fax.day, fax.hour, 59, 59);
  try {
    platform::File file;
    (void)readLastCallRecord(file, fuzz::scratchPath());
    writeLastCallRecord(file, fuzz::scratchPath(), lastCallFields(history, fax, year));
    fuzz::require(size >= lastCallRecordSize);
  } catch (const RunEnded& ended) {
    fuzz::require(size < lastCallRecordSize && ended.exitCode() == 100);
  }
  const std::vector<std::uint8_t> after = fuzz::readScratch();
  fuzz::require(after.size() == size);
  if (size >= lastCallRecordSize) {
    fuzz::require(std::equal(after.begin() + 84, after.end(), data + 84));
  } else {
    fuzz::require(std::equal(after.begin(), after.end(), data));
  }
  return 0;
}
