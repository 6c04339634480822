// The console, Ctrl-Break, the speaker and the clock on POSIX. Standard output
// is redirected inside each test to a pipe or a pseudo-terminal.
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/scratch.h"
#include "common/stdout_capture.h"
#include "platform/platform.h"

namespace pagelet::platform {
namespace {

using test::ScopedEnv;

using test::OutputRedirect;

// Everything the body writes to standard output. The body checks nothing
// itself: a failure report would land in the capture.
template <typename Body>
std::string capturedOutput(Body&& body) {
  test::StdoutCapture capture;
  body();
  return capture.rawText();
}

bool utf8LocaleAvailable() {
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  const bool available = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  std::setlocale(LC_CTYPE, saved.c_str());
  return available;
}

TEST(PosixConsole, Cp437IsShownAsUtf8UnderAUtf8Locale) {
  if (!utf8LocaleAvailable()) {
    GTEST_SKIP() << "no C.UTF-8 locale on this machine";
  }
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  int codes = 0;
  const std::string out = capturedOutput([&codes] {
    initialize();
    codes += consoleWrite("Log \xCD\xCD\x10 FrontDoor");
    codes += consoleWrite("\x01\x7F\xFF|");
    codes += consoleWrite("\x07\x08\x09\x0A\x0D\x1A\x1B");  // bytes the terminal acts on
    codes += consoleLineBreak();
  });
  EXPECT_EQ(codes, 0);
  EXPECT_EQ(out,
            "Log \u2550\u2550\u25BA FrontDoor"
            "\u263A\u2302\u00A0|"
            "\x07\x08\x09\x0A\x0D\x1A\x1B\n");
}

// Every byte from 0x80 up agrees with the system's own code page 437 table.
TEST(PosixConsole, UpperHalfAgreesWithTheSystemsCodePage437) {
  if (!utf8LocaleAvailable()) {
    GTEST_SKIP() << "no C.UTF-8 locale on this machine";
  }
  iconv_t convert = iconv_open("UTF-8", "IBM437");
  if (reinterpret_cast<std::intptr_t>(convert) == -1) {
    GTEST_SKIP() << "iconv has no IBM437 here";
  }
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    ASSERT_NE(iconv(convert, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1));
    const std::string expected(out, sizeof out - outLeft);
    int code = 0;
    const std::string shown = capturedOutput([byte, &code] {
      initialize();
      const char text[1] = {static_cast<char>(byte)};
      code = consoleWrite(std::string_view(text, 1));
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown, expected);
  }
  iconv_close(convert);
}

TEST(PosixConsole, RawBytesOutsideAUtf8Locale) {
  ScopedEnv locale("LC_ALL", "C");
  int code = 0;
  const std::string out = capturedOutput([&code] {
    initialize();
    code = consoleWrite("\xCD\xCD\x10 \x01");
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "\xCD\xCD\x10 \x01");
}

// The character set comes from the locale the environment selects for
// LC_CTYPE: the first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
TEST(PosixConsole, Utf8FollowsTheLocaleTheEnvironmentSelects) {
  struct Row {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    bool utf8;
  };
  const std::vector<Row> rows = {
      {"C.UTF-8", nullptr, nullptr, true},      {nullptr, nullptr, "en_US.utf8", true},
      {nullptr, "de_DE.UTF-8@euro", "C", true}, {"", nullptr, "C.UTF-8", true},
      {"C", "C.UTF-8", "C.UTF-8", false},       {nullptr, "de_DE.ISO-8859-1", "C.UTF-8", false},
      {nullptr, nullptr, "POSIX", false},       {nullptr, nullptr, nullptr, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.lcAll ? row.lcAll : "-") + " " +
                 (row.lcCtype ? row.lcCtype : "-") + " " + (row.lang ? row.lang : "-"));
    ScopedEnv lcAll("LC_ALL", row.lcAll);
    ScopedEnv lcCtype("LC_CTYPE", row.lcCtype);
    ScopedEnv lang("LANG", row.lang);
    const std::string out = capturedOutput([] {
      initialize();
      (void)consoleWrite("\x10");
    });
    EXPECT_EQ(out, row.utf8 ? "\u25BA" : "\x10");
  }
}

TEST(PosixConsole, NoColourSequencesIntoAPipe) {
  ScopedEnv noColor("NO_COLOR", nullptr);
  int codes = 0;
  const std::string out = capturedOutput([&codes] {
    initialize();
    codes = consoleSetAttribute(14) + consoleClearToEndOfLine() + consoleWrite("text") +
            consoleSetAttribute(7);
  });
  EXPECT_EQ(codes, 0);
  EXPECT_EQ(out, "text");
}

// What the terminal side has received: waits for `expected` bytes, then
// takes whatever else is there already.
std::string readTerminal(int fd, std::size_t expected) {
  std::string out;
  char buffer[256];
  pollfd poller{fd, POLLIN, 0};
  while (poll(&poller, 1, out.size() < expected ? 2000 : 0) > 0) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

TEST(PosixConsole, ColoursAreAnsiSequencesOnATerminal) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct Case {
    std::uint8_t attribute;
    const char* sequence;
  };
  const Case cases[] = {
      {0x07, "\x1b[0m"},       {0x0E, "\x1b[0;93m"},    {0x0B, "\x1b[0;96m"},
      {0x0C, "\x1b[0;91m"},    {0x8C, "\x1b[0;5;91m"},  {0x01, "\x1b[0;34m"},
      {0x1F, "\x1b[0;97;44m"}, {0x70, "\x1b[0;30;47m"}, {0x87, "\x1b[0;5;37m"},
  };
  // Nothing is checked while standard output is the terminal: a failure
  // report would go there, and nobody reads it.
  std::vector<std::pair<int, std::string>> shown;
  {
    ScopedEnv noColor("NO_COLOR", "");
    OutputRedirect redirect(slave);
    initialize();
    for (const Case& c : cases) {
      const int code = consoleSetAttribute(c.attribute);
      shown.emplace_back(code, readTerminal(master, std::strlen(c.sequence)));
    }
    const int code = consoleClearToEndOfLine();
    shown.emplace_back(code, readTerminal(master, 3));
  }
  std::vector<std::pair<int, std::string>> expected;
  for (const Case& c : cases) {
    expected.emplace_back(0, c.sequence);
  }
  expected.emplace_back(0, "\x1b[K");
  EXPECT_EQ(shown, expected);

  int codes = 0;
  std::string plain;
  {
    ScopedEnv noColor("NO_COLOR", "1");
    OutputRedirect redirect(slave);
    initialize();
    codes = consoleSetAttribute(0x0E) + consoleClearToEndOfLine() + consoleWrite("plain");
    plain = readTerminal(master, 5);
  }
  EXPECT_EQ(codes, 0);
  EXPECT_EQ(plain, "plain");
  close(slave);
  close(master);
}

TEST(PosixConsole, ClosedPipeGivesAnErrorCodeNotADeath) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  int code = 0;
  {
    OutputRedirect redirect(fds[1]);
    signal(SIGPIPE, SIG_DFL);  // as a shell normally starts us
    initialize();
    code = consoleWrite("lost");
  }
  close(fds[1]);
  EXPECT_EQ(code, 31);
  EXPECT_EQ(lastErrorCode(), 31);
}

TEST(PosixConsole, CtrlBreakIsNotedNotFatal) {
  initialize();
  EXPECT_FALSE(breakPressed());
  ASSERT_EQ(raise(SIGINT), 0);
  EXPECT_TRUE(breakPressed());
  discardPendingInput();  // harmless where standard input is no terminal
}

// Redirected output never gets a bell byte in it.
TEST(PosixSpeaker, ToneWritesNothingIntoRedirectedOutput) {
  const std::string out = capturedOutput([] {
    initialize();
    tone(800, 15);
    tone(600, 10);
    tone(0, 1);
  });
  EXPECT_EQ(out, "");
}

TEST(PosixClock, LocalDateIsConsistent) {
  const DateTime now = localNow();
  using namespace std::chrono;
  const year_month_day date{year{now.year}, month{now.month}, day{now.day}};
  ASSERT_TRUE(date.ok());
  EXPECT_EQ(weekday{sys_days{date}}.c_encoding(), now.dayOfWeek);
  EXPECT_LT(now.hour, 24);
  EXPECT_LT(now.minute, 60);
  EXPECT_LT(now.second, 60);
}

std::uint64_t sixteenthsNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 16U +
         static_cast<std::uint64_t>(now.tv_nsec) / 62500000U;
}

// The value is the wall clock in sixteenths of a second since 1970, so it
// changes with the time of day and repeats only after years.
TEST(PosixClock, MsgidValueIsSixteenthsOfASecondSince1970) {
  const std::uint64_t before = sixteenthsNow();
  const std::uint32_t value = msgidValue();
  const std::uint64_t after = sixteenthsNow();
  EXPECT_LE(static_cast<std::uint32_t>(value - static_cast<std::uint32_t>(before)),
            static_cast<std::uint32_t>(after - before));
}

}  // namespace
}  // namespace pagelet::platform
