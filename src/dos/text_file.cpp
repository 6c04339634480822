#include "dos/text_file.h"

#include "dos/console.h"
#include "dos/diagnostics.h"
#include "dos/dos_error_text.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"

namespace pagelet {
namespace {

// The run is ending anyway, so a failure to show the message is not reported.
// The message names no file: standard error gets the file and the reason
// where there is a file to name. A path ending in a separator names none (the
// fax log found nowhere), which the caller explains itself.
void report(const char* prefix, const char* operation, int code, const std::string& path) {
  console::lineIgnoringFailure(std::string(prefix) + dosErrorText());
  if (!path.empty() && !platform::isSeparator(path.back())) {
    diagnostics::line(std::string(operation) + " " + diagnostics::fileName(path) + ": " +
                      diagnostics::reason(code, path));
  }
}

[[noreturn]] void reportAndEnd(const char* prefix, int exitCode, const char* operation, int code,
                               const std::string& path) {
  report(prefix, operation, code, path);
  endRun(exitCode);
}

constexpr const char* openPrefix = "Error (otf) \xCD\xCD\x10 ";

}  // namespace

void openTextFile(platform::File& file, const std::string& path) {
  if (const int code = file.open(path, platform::OpenMode::read); code != 0) {
    reportAndEnd(openPrefix, exitCannotOpenTextFile, "cannot open", code, path);
  }
}

bool openTextFileOrReport(platform::File& file, const std::string& path) {
  if (const int code = file.open(path, platform::OpenMode::read); code != 0) {
    report(openPrefix, "cannot open", code, path);
    return false;
  }
  return true;
}

void closeTextFile(platform::File& file, const std::string& path) {
  if (const int code = file.close(); code != 0) {
    reportAndEnd("Error (ctf) \xCD\xCD\x10 ", exitCannotCloseTextFile, "cannot close", code, path);
  }
}

}  // namespace pagelet
