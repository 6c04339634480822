// The colour console on a terminal: code page 437 shown as UTF-8 where the
// locale is UTF-8, PC attributes as ANSI SGR sequences where standard output
// is a terminal and NO_COLOR is not set. Start-up is here too, since most of
// it is choosing the console's mode.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/code_page_437.h"
#include "platform/platform.h"
#include "platform/posix/internal.h"
#include "support/text.h"

namespace pagelet::platform {

namespace {

bool utf8Console = false;
bool ansiConsole = false;
// A terminal that is handed the bytes raw: there a C1 byte (0x80-0x9F, code
// page 437 letters such as 0x9B) would be a control code, CSI among them.
bool rawTerminalOut = false;
bool rawTerminalError = false;

std::string withoutC1Bytes(std::string_view bytes) {
  std::string shown(bytes);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && byte <= 0x9F) {
      c = controlPlaceholder;
    }
  }
  return shown;
}

// The bytes for the console: UTF-8 where the locale is, else raw, and on a
// raw terminal never a C1 byte.
std::string shownAs(std::string_view cp437, bool rawTerminal) {
  if (utf8Console) {
    return codePage437ToUtf8(cp437);
  }
  return rawTerminal ? withoutC1Bytes(cp437) : std::string(cp437);
}

int writeToConsole(std::string_view bytes) {
  const int code = posix::writeAll(
      STDOUT_FILENO, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return code == 0 ? 0 : fail(code);
}

// The character set of the locale that the environment selects for
// LC_CTYPE, read from the locale's name ("en_US.UTF-8", "C.utf8"): the same
// answer as setlocale and nl_langinfo give, without loading the locale's
// files at every start. The program uses nothing else of the locale.
bool localeIsUtf8() {
  std::string_view name;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) {
    return false;
  }
  std::string codeset;
  for (const char c : name.substr(dot + 1, name.find('@', dot) - dot - 1)) {
    if (c != '-') {
      codeset += upperAscii(c);
    }
  }
  return codeset == "UTF8";
}

// A line of code page 437 text as the terminal is to get it, with its line end.
std::string lineFor(std::string_view cp437, bool rawTerminal) {
  std::string line = shownAs(cp437, rawTerminal);
  line += '\n';
  return line;
}

// A run started with standard input, output or error closed (2>&-, some
// launchers) would get that descriptor for the first file it opens, and its
// console or error lines would be written into the mailer's files. Each one
// closed is opened on /dev/null first, which POSIX guarantees; were even that
// refused, there would be no stream left to say so on. The lowest free
// descriptor is the one taken, so going from 0 to 2 fills each in its place.
void openClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened > fd) {
      (void)dup2(opened, fd);
      (void)::close(opened);
    }
  }
}

}  // namespace

void initialize() {
  openClosedStandardDescriptors();
  utf8Console = localeIsUtf8();
  const char* noColor = std::getenv("NO_COLOR");
  const bool outTerminal = isatty(STDOUT_FILENO) == 1;
  ansiConsole = outTerminal && (noColor == nullptr || *noColor == '\0');
  rawTerminalOut = !utf8Console && outTerminal;
  rawTerminalError = !utf8Console && isatty(STDERR_FILENO) == 1;
  posix::installSignalHandlers();
}

int consoleWrite(std::string_view cp437) {
  if (!utf8Console && !rawTerminalOut) {
    return writeToConsole(cp437);
  }
  return writeToConsole(shownAs(cp437, rawTerminalOut));
}

int errorOutputLine(std::string_view cp437) {
  const std::string line = lineFor(cp437, rawTerminalError);
  const int code = posix::writeAll(STDERR_FILENO,
                                   reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  // Not recorded as the most recent failed call: the error being explained
  // keeps its own code.
  return code;
}

int consoleLineBreak() {
  return writeToConsole("\n");
}

int consoleWriteLine(std::string_view cp437) {
  return writeToConsole(lineFor(cp437, rawTerminalOut));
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
