// The command line: any parameters either give option settings or end the
// run with 0 (help, version) or 9 (an invalid option); nothing else.
#include "app/command_line.h"
#include "fuzz/fuzz_support.h"

using namespace pagelet;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parameters = fuzz::splitAtZero(std::span(data, size));
  const std::string task = parameters.size() > 1 ? parameters.back().substr(0, 2) : std::string();
  try {
    const OptionSettings options = parseCommandLine(parameters, task);
    fuzz::require(options.faxLogDirList.size() <= 255);
  } catch (const RunEnded& ended) {
    fuzz::require(!ended.isIoStop() && (ended.exitCode() == 0 || ended.exitCode() == 9));
  }
  return 0;
}
