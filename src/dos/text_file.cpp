#include "dos/text_file.h"

#include "dos/console.h"
#include "dos/dos_error_text.h"
#include "support/run_stop.h"

namespace pagelet {
namespace {

// The run is ending anyway, so a failure to show the message is not reported.
[[noreturn]] void reportAndEnd(const char* prefix, int exitCode) {
  console::lineIgnoringFailure(std::string(prefix) + dosErrorText());
  endRun(exitCode);
}

}  // namespace

void openTextFile(platform::File& file, const std::string& path) {
  if (file.open(path, platform::OpenMode::read) != 0) {
    reportAndEnd("Error (otf) \xCD\xCD\x10 ", exitCannotOpenTextFile);
  }
}

void closeTextFile(platform::File& file) {
  if (file.close() != 0) {
    reportAndEnd("Error (ctf) \xCD\xCD\x10 ", exitCannotCloseTextFile);
  }
}

}  // namespace pagelet
