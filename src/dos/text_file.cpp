#include "dos/text_file.h"

#include "dos/dos_error_text.h"
#include "dos/stop_report.h"
#include "support/concat.h"
#include "support/exit_codes.h"

namespace pagelet {
namespace {

constexpr const char* openPrefix = "Error (otf) \xCD\xCD\x10 ";
constexpr const char* closePrefix = "Error (ctf) \xCD\xCD\x10 ";

// The screen's line names no file: standard error gets the file and the
// reason where there is a file to name. A path ending in a separator names
// none (the fax log found nowhere), which the caller explains itself.
StopReport failure(const char* prefix, const char* operation, int code, const std::string& path) {
  StopReport report;
  report.screen.push_back(concat(prefix, dosErrorText(code)));
  if (!path.empty() && !platform::isSeparator(path.back())) {
    report.diagnostic = failedOnFile(operation, path, code);
  }
  return report;
}

}  // namespace

void openTextFile(platform::File& file, const std::string& path) {
  if (const int code = file.open(path, platform::OpenMode::read); code != 0) {
    stopRun(exitCannotOpenTextFile, failure(openPrefix, "cannot open", code, path));
  }
}

bool openTextFileOrReport(platform::File& file, const std::string& path) {
  if (const int code = file.open(path, platform::OpenMode::read); code != 0) {
    showStopReport(failure(openPrefix, "cannot open", code, path));
    return false;
  }
  return true;
}

void closeTextFile(platform::File& file, const std::string& path) {
  if (const int code = file.close(); code != 0) {
    stopRun(exitCannotCloseTextFile, failure(closePrefix, "cannot close", code, path));
  }
}

}  // namespace pagelet
