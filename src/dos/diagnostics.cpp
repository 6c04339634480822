#include "dos/diagnostics.h"

#include <string>

#include "dos/dos_error_text.h"
#include "platform/platform.h"
#include "support/run_stop.h"
#include "support/text.h"

namespace pagelet::diagnostics {
namespace {

// `path` starts with the drive letter that `variable` maps.
std::string mappingHint(std::string_view path, const std::string& variable) {
  const char letter = upperAscii(path[0]);
  return std::string("drive ") + letter + ": is not mapped: set " + variable +
         " to the directory that stands for it";
}

std::string codeWords(int code) {
  if (code == readPastEndOfFile) {
    return "Read past end of file";
  }
  const std::string_view words = errorTextForCode(code);
  return words.empty() ? "error " + std::to_string(code) : std::string(words);
}

}  // namespace

void line(std::string_view text) {
  (void)platform::errorOutputLine("pagelet: " + std::string(text));
}

std::string reason(int code, std::string_view path) {
  std::string words = codeWords(code);
  if (code == platform::dosError::invalidDrive) {
    if (const std::string variable = platform::unmappedDriveVariable(path); !variable.empty()) {
      words += " (" + mappingHint(path, variable) + ")";
    }
  }
  // Where a drive that exists is mapped elsewhere, the user is told so.
  if (const std::string note = platform::driveMappingNote(path); !note.empty()) {
    words += " (" + note + ")";
  }
  return words;
}

std::string unmappedDrivesIn(std::string_view list, char separator) {
  std::string hints;
  std::string seen;
  while (!list.empty()) {
    const std::size_t end = std::min(list.find(separator), list.size());
    const std::string_view entry = list.substr(0, end);
    list.remove_prefix(std::min(list.size(), end + 1));
    const std::string variable = platform::unmappedDriveVariable(entry);
    if (!variable.empty() && seen.find(variable) == std::string::npos) {
      seen += variable + " ";
      hints += "; " + mappingHint(entry, variable);
    }
  }
  return hints;
}

void explainUnmappedDrive(int code, std::string_view path) {
  if (code != platform::dosError::invalidDrive) {
    return;
  }
  if (const std::string variable = platform::unmappedDriveVariable(path); !variable.empty()) {
    line(std::string(path) + ": " + mappingHint(path, variable));
  }
}

}  // namespace pagelet::diagnostics
