// The inbound history: the last whole record of any file is read as it
// stands, a partial tail ignored; a record built from any fax fields keeps
// its texts within their fields and its summary free of double blanks.
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "mailer/inbound_history.h"

using namespace pagelet;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  fuzz::writeScratch(input);
  platform::File file;
  const std::optional<HistoryRecord> last = readLastHistoryRecord(file, fuzz::scratchPath());
  const std::size_t count = size / historyRecordSize;
  fuzz::require(last.has_value() == (count > 0));
  if (last) {
    fuzz::require(std::memcmp(last->bytes.data(), data + (count - 1) * historyRecordSize,
                              historyRecordSize) == 0);
    (void)last->callSummary();
    (void)last->remoteId();
  }

  const std::vector<std::string> parts = fuzz::splitAtZero(input);
  const auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string(); };
  FaxRecord fax;
  fax.pages = part(0);
  fax.speed = part(1);
  fax.remoteId = part(2).substr(0, 20);
  fax.durationMinutes = part(3);
  fax.durationSeconds = part(4);
  fax.sizeText = part(5);
  fax.month = static_cast<std::int16_t>(size);
  const HistoryRecord fresh = buildHistoryRecord(fax, 1994, part(6).substr(0, 2));
  const std::string_view summary = fresh.callSummary();
  fuzz::require(summary.size() <= 30 && summary.find("  ") == std::string_view::npos);
  fuzz::require(fresh.remoteId() == fax.remoteId);
  if (last) {
    (void)isDuplicate(fresh, *last);
  }
  return 0;
}
