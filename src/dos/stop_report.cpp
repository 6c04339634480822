/*
 * Writes a StopReport to the screen and standard error, its colour deciding which comes first;
 * stopRun then ends the run, and failedOnFile words a diagnostic for callers to put in the report.
 */
#include "dos/stop_report.h"

#include "dos/console.h"
#include "dos/diagnostics.h"
#include "support/run_stop.h"

namespace pagelet {
namespace {

// Called at both ends of showStopReport under opposite colour tests, so a report gives its
// diagnostic once.
void showDiagnostic(const StopReport& report) {
  if (!report.diagnostic.empty()) {
    diagnostics::line(report.diagnostic);
  }
}

}  // namespace

void showStopReport(const StopReport& report) {
  if (report.colour != 0) {
    showDiagnostic(report);
    console::setAttributeIgnoringFailure(report.colour);
  }
  // An empty string here is still a line of its own, as in findInEnvDirsOrStop's third entry.
  for (const std::string& line : report.screen) {
    if (report.screenChecked) {
      console::line(line);
    } else {
      console::lineIgnoringFailure(line);
    }
  }
  if (report.colour != 0) {
    console::setAttributeIgnoringFailure(console::lightGrey);
  } else {
    showDiagnostic(report);
  }
}

void stopRun(int exitCode, const StopReport& report) {
  showStopReport(report);
  endRun(exitCode);
}

std::string failedOnFile(std::string_view operation, std::string_view path, int code) {
  std::string text(operation);
  text += ' ';
  text += diagnostics::fileName(path);
  text += ": ";
  text += diagnostics::reason(code, path);
  return text;
}

}  // namespace pagelet
