// The one way a run stops over a failure it reports in its own words (an I/O
// stop reports itself, "Runtime error ..."): the lines on standard output,
// which batch files and sysops read as they always have, the line on
// standard error that names the file and the reason, and the exit code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pagelet {

struct StopReport {
  // Standard output's lines, byte for byte; none for a stop the screen does
  // not show.
  std::vector<std::string> screen;
  // 0: the lines in the console's colour. Otherwise the lines in this one,
  // and light grey again after them; they then follow standard error's
  // line, so that the alarm is what a terminal shows last.
  std::uint8_t colour = 0;
  // Whether a failure to write a screen line is an I/O stop on standard
  // output, as for the run's other lines; else it is ignored.
  bool screenChecked = false;
  // Standard error's line after "pagelet: "; none when empty.
  std::string diagnostic;
};

// Writes the report: the screen's lines, then the line on standard error
// (the other way round for coloured lines).
// A failure to write is ignored (the run reports a failure already) unless
// `screenChecked` says otherwise; a pending Ctrl-Break ends the run with 255.
void showStopReport(const StopReport& report);

// Writes the report and ends the run with `exitCode`.
[[noreturn]] void stopRun(int exitCode, const StopReport& report);

// Standard error's words for an operation on a file that failed with a DOS
// error code: "cannot open 'C:\FAX\FAXIN.LOG': Access denied".
std::string failedOnFile(std::string_view operation, std::string_view path, int code);

}  // namespace pagelet
