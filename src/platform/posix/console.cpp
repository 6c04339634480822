// The colour console on a terminal: code page 437 shown as UTF-8 where the
// locale is UTF-8, PC attributes as ANSI SGR sequences where standard output
// is a terminal and NO_COLOR is not set. Start-up is here too, since most of
// it is choosing the console's mode.
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/code_page_437.h"
#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace pagelet::platform {

namespace {

bool utf8Console = false;
bool ansiConsole = false;

int writeToConsole(std::string_view bytes) {
  const int code = posix::writeAll(
      STDOUT_FILENO, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return code == 0 ? 0 : posix::fail(code);
}

}  // namespace

void initialize() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  utf8Console = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  const char* noColor = std::getenv("NO_COLOR");
  ansiConsole = isatty(STDOUT_FILENO) == 1 && (noColor == nullptr || *noColor == '\0');
  posix::installSignalHandlers();
}

int consoleWrite(std::string_view cp437) {
  return writeToConsole(utf8Console ? std::string_view(codePage437ToUtf8(cp437)) : cp437);
}

int errorOutputLine(std::string_view cp437) {
  std::string line = utf8Console ? codePage437ToUtf8(cp437) : std::string(cp437);
  line += '\n';
  const int code = posix::writeAll(STDERR_FILENO,
                                   reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  // Not recorded as the most recent failed call: the error being explained
  // keeps its own code.
  return code;
}

int consoleLineBreak() {
  return writeToConsole("\n");
}

// The PC colours 0-7 in ANSI order (PC blue is bit 0, ANSI blue is 4).
int consoleSetAttribute(std::uint8_t attribute) {
  if (!ansiConsole) {
    return 0;
  }
  if (attribute == 0x07) {
    return writeToConsole("\x1b[0m");
  }
  static constexpr int ansiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string sequence = "\x1b[0;";
  if ((attribute & 0x80) != 0) {
    sequence += "5;";
  }
  sequence += std::to_string((foreground < 8 ? 30 : 90) + ansiOrder[foreground & 0x07]);
  if (background != 0) {
    sequence += ';';
    sequence += std::to_string(40 + ansiOrder[background]);
  }
  sequence += "m";
  return writeToConsole(sequence);
}

int consoleClearToEndOfLine() {
  return ansiConsole ? writeToConsole("\x1b[K") : 0;
}

void discardPendingInput() {
  if (isatty(STDIN_FILENO) == 1) {
    tcflush(STDIN_FILENO, TCIFLUSH);
  }
}

}  // namespace pagelet::platform
