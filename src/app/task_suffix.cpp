#include "app/task_suffix.h"

#include "app/locate_files.h"
#include "dos/diagnostics.h"
#include "platform/platform.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"
#include "support/text.h"

namespace pagelet {
namespace {

// What would take a file name out of FrontDoor's directory or make a name
// no one can type: "TASK=/x" names INB/x.HIS, "TASK=C:" names INBC:.HIS.
bool leadsNamesElsewhere(std::string_view suffix) {
  for (const char c : suffix) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string readTaskSuffix() {
  const std::string value = platform::environment("TASK");
  std::string suffix = cut(value, taskSuffixLength);
  // "SET TASK=123" runs as line 12, and "SET TASK=1 " (a blank the editor
  // keeps) as line 1: both look right in the batch file.
  if (suffix.size() < value.size()) {
    diagnostics::line("TASK " + diagnostics::quoted(value) + " is read as " +
                      diagnostics::quoted(suffix) + ": a task is at most two characters");
  }
  if (suffix.find(' ') != std::string::npos && !leadsNamesElsewhere(suffix)) {
    diagnostics::line("TASK " + diagnostics::quoted(suffix) +
                      " holds a blank, which the file names drop: " + historyFileName(suffix) +
                      ", " + lastCallFileName(suffix));
  }
  return suffix;
}

void refuseUnsafeTaskSuffix(std::string_view suffix) {
  if (leadsNamesElsewhere(suffix)) {
    diagnostics::line("TASK " + diagnostics::quoted(suffix) +
                      " is refused: it names the files of the task, and a \\, /, : or control "
                      "character in it would name other files; nothing was done");
    endRun(exitInvalidSetting);
  }
}

// DOS padded the name part of a file name with blanks and dropped them:
// "SET TASK=1 " named INB1.HIS there, and must here too, where a blank is
// part of a name the mailer never opens.
std::string taskInFileName(std::string_view taskSuffix) {
  std::string kept;
  for (const char c : taskSuffix) {
    if (c != ' ') {
      kept += c;
    }
  }
  return kept;
}

std::string lastCallFileName(std::string_view taskSuffix) {
  return taskSuffix.empty() ? std::string("LASTCALL.FD")
                            : "LASTC" + taskInFileName(taskSuffix) + ".FD";
}

std::string historyFileName(std::string_view taskSuffix) {
  return taskSuffix.empty() ? std::string("INBOUND.HIS")
                            : "INB" + taskInFileName(taskSuffix) + ".HIS";
}

}  // namespace pagelet
