// The fax log reader on whole files of any bytes: it reads the newest line
// or ends the run with its own code, never anything else, and the line it
// gives holds no line break and at most 255 characters.
#include <string_view>

#include "faxlog/fax_log.h"
#include "fuzz/fuzz_support.h"

using namespace pagelet;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const std::string line = lastLogLine(content);
  fuzz::require(line.size() <= 255);
  fuzz::require(line.find_first_of("\r\n") == std::string::npos);

  fuzz::writeScratch(input);
  const StartDate date{1994, 10, 14, 5};
  try {
    const FaxRecord fax = readFaxLog(fuzz::scratchPath(), date);
    fuzz::require(fax.remoteId.size() <= 255 && fax.faxFile.size() <= 255);
  } catch (const RunEnded& ended) {
    fuzz::require(false);  // a regular file is always opened, read and closed
    (void)ended;
  }
  return 0;
}
