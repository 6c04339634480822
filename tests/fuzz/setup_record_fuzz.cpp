// The setup record reader: a file shorter than one record is a read past its
// end (100); any longer content gives fields within their widths.
#include "fuzz/fuzz_support.h"
#include "mailer/setup_record.h"

using namespace pagelet;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Short inputs are stretched to the record's size by repeating them, so
  // that whole records are fuzzed too.
  std::vector<std::uint8_t> file(data, data + size);
  if (size > 0 && size % 2 == 1) {
    while (file.size() < setupRecordSize + 100) {
      file.insert(file.end(), data, data + size);
    }
  }
  fuzz::writeScratch(file);
  try {
    const SetupRecord setup = readSetupRecord(fuzz::scratchPath());
    fuzz::require(file.size() >= setupRecordSize);
    fuzz::require(setup.logFilePath().size() <= 71 && setup.inboundDir().size() <= 71 &&
                  setup.netmailDir().size() <= 71 && setup.sysopName().size() <= 36 &&
                  setup.domainName().size() <= 28);
    (void)setup.systemAddress();
  } catch (const RunEnded& ended) {
    fuzz::require(file.size() < setupRecordSize && ended.isIoStop() && ended.exitCode() == 100);
  }
  return 0;
}
