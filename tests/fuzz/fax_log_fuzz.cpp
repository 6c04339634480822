// The fax log reader on whole files of any bytes: the line it gives is a fax
// line of at most 255 characters with no line break, every newer line it
// skips is none, and reading the file backwards in blocks gives what reading
// it whole does. A regular file always ends the run with 4 or gives a fax.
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
  const NewestFaxLine found = newestFaxLine(content);
  if (found.line) {
    fuzz::require(found.line->size() <= 255);
    fuzz::require(found.line->find('\n') == std::string::npos);
    fuzz::require(faxLineFault(*found.line) == LineFault::none);
  }
  for (const SkippedLine& skipped : found.skipped) {
    fuzz::require(skipped.fault != LineFault::none && skipped.fault == faxLineFault(skipped.text));
  }

  fuzz::writeScratch(input);
  try {
    const FaxRecord fax = readFaxLog(fuzz::scratchPath());
    fuzz::require(found.line && fax.faxFile == parseFaxLine(*found.line).faxFile);
    for (const std::string* text : {&fax.remoteId, &fax.faxFile, &fax.status, &fax.sizeText}) {
      fuzz::require(text->find_first_of(std::string_view("\0\r\n\x1A\x1B\x7F", 6)) ==
                    std::string::npos);
    }
  } catch (const RunEnded& ended) {
    fuzz::require(!found.line && ended.exitCode() == 4);
  }
  return 0;
}
