#include "app/task_suffix.h"

#include "app/locate_files.h"
#include "dos/diagnostics.h"
#include "platform/platform.h"
#include "support/text.h"

namespace pagelet {

std::string readTaskSuffix() {
  const std::string value = platform::environment("TASK");
  std::string suffix = cut(value, taskSuffixLength);
  // "SET TASK=123" runs as line 12, and "SET TASK=1 " (a blank the editor
  // keeps) as line "1 ": both look right in the batch file.
  if (suffix.size() < value.size()) {
    diagnostics::line("TASK " + diagnostics::quoted(value) + " is read as " +
                      diagnostics::quoted(suffix) + ": a task is at most two characters");
  }
  if (suffix.find(' ') != std::string::npos) {
    diagnostics::line("TASK " + diagnostics::quoted(suffix) +
                      " holds a blank, which the file names drop: " + historyFileName(suffix) +
                      ", " + lastCallFileName(suffix));
  }
  return suffix;
}

}  // namespace pagelet
