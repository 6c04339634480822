/*
 * Words the lines for standard error: quoted names, reasons for DOS error codes, and hints on
 * drive letters that are not mapped or are mapped wrongly. The public functions build on one
 * another: fileName quotes and adds the mapping, reason joins the code's words with the hints, and
 * the explain and warn functions pass such text to line, which puts the program's name before it.
 */
#include "dos/diagnostics.h"

#include <string>

#include "dos/dos_error_text.h"
#include "platform/platform.h"
#include "support/text.h"

namespace pagelet::diagnostics {
namespace {

// `path` starts with the drive letter that `variable` maps.
std::string mappingHint(std::string_view path, const std::string& variable) {
  // Needs a path of at least one character: the callers come here only once unmappedDriveVariable
  // has named a variable for that path.
  const char letter = upperAscii(path[0]);
  return std::string("drive ") + letter + ": is not mapped: set " + variable +
         " to the directory that stands for it";
}

std::string codeWords(int code) {
  const std::string_view words = errorTextForCode(code);
  // A code without words still shows its number, so the reason is never blank.
  return words.empty() ? "error " + std::to_string(code) : std::string(words);
}

// What the mapped directory is on the host, when it is not a directory one
// can reach files in.
std::string mappingTrouble(const platform::DriveMapping& mapping) {
  std::string trouble;
  switch (mapping.kind) {
    case platform::EntryKind::directory:
      trouble = "which exists";
      break;
    case platform::EntryKind::none:
      trouble = "which does not exist";
      break;
    case platform::EntryKind::file:
    case platform::EntryKind::other:
      trouble = "which is no directory";
      break;
  }
  // This is added whatever the kind, so a relative directory that is there reads "which exists,
  // and is no full path".
  if (!mapping.fullPath) {
    trouble += ", and is no full path";
  }
  return trouble;
}

}  // namespace

std::string quoted(std::string_view name) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  std::string text = "'";
  for (const char c : name) {
    // Where char is signed, a byte from 0x80 up would be negative and pass the test for control
    // bytes below; as unsigned char it is kept as it is.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\r') {
      text += "\\r";
    } else if (byte == '\n') {
      text += "\\n";
    } else if (byte == '\t') {
      text += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      text += "\\x";
      // The high half comes first: 0x1B gives 1 and 11, written as "\x1b".
      text += hexDigits[byte >> 4U];
      text += hexDigits[byte & 0x0FU];
    } else {
      text += c;
    }
  }
  text += '\'';
  return text;
}

std::string fileName(std::string_view path) {
  std::string text = quoted(path);
  const platform::DriveMapping mapping = platform::driveMappingOf(path);
  // A path without a mapped drive has no variable here and stays just the quoted name.
  if (!mapping.variable.empty()) {
    text += " (host path " + quoted(mapping.hostPath) + "; " + mapping.variable + " is " +
            quoted(mapping.directory) + ", " + mappingTrouble(mapping) + ")";
  }
  return text;
}

void line(std::string_view text) {
  (void)platform::errorOutputLine("pagelet: " + std::string(text));
}

std::string reason(int code, std::string_view path) {
  std::string words = codeWords(code);
  if (platform::failedForFullDisk(code)) {
    words += " (its disk is full)";
  }
  if (code == platform::dosError::invalidDrive) {
    if (const std::string variable = platform::unmappedDriveVariable(path); !variable.empty()) {
      words += " (" + mappingHint(path, variable) + ")";
    }
  }
  return words;
}

std::string unmappedDrivesIn(std::string_view list, char separator) {
  std::string hints;
  std::string seen;
  while (!list.empty()) {
    // Without a further separator find gives npos, and the list's size bounds the last entry.
    // "C:\A;D:\B" is cut at 4 and loses 5 characters; the rest, "D:\B", is cut at its size, 4, and
    // the clamp below removes those 4, which ends the loop.
    const std::size_t end = std::min(list.find(separator), list.size());
    const std::string_view entry = list.substr(0, end);
    list.remove_prefix(std::min(list.size(), end + 1));
    const std::string variable = platform::unmappedDriveVariable(entry);
    // `seen` keeps it to one hint for each variable: "C:\A;C:\B" with C unmapped gives a single
    // one.
    if (!variable.empty() && seen.find(variable) == std::string::npos) {
      seen += variable + " ";
      hints += "; " + mappingHint(entry, variable);
    }
  }
  return hints;
}

void warnAboutDriveMappings() {
  constexpr std::string_view mappingPrefix = "PAGELET_DRIVE_";
  for (const auto& [letter, value] : platform::letteredEnvironment(mappingPrefix)) {
    const std::string variable = std::string(mappingPrefix) + letter;
    if (value.back() == ' ') {
      line(variable + " is " + quoted(value) +
           ", which ends in a blank: the blank is kept, as part of the directory's name");
    }
  }
}

void explainFullDisk(int code, std::string_view path) {
  if (platform::failedForFullDisk(code)) {
    line("cannot write " + fileName(path) + ": its disk is full");
  }
}

void explainDriveMapping(int code, std::string_view path) {
  if (code == platform::dosError::invalidDrive) {
    if (const std::string variable = platform::unmappedDriveVariable(path); !variable.empty()) {
      line(quoted(path) + ": " + mappingHint(path, variable));
    }
    // An invalid drive ends here with or without a hint, so the check of a wrong mapping below is
    // for other codes.
    return;
  }
  const platform::DriveMapping mapping = platform::driveMappingOf(path);
  // A full path to an existing directory gives no line: the mapping is then not what failed.
  if (!mapping.variable.empty() &&
      (mapping.kind != platform::EntryKind::directory || !mapping.fullPath)) {
    line(fileName(path) + ": " + reason(code, path));
  }
}

}  // namespace pagelet::diagnostics
