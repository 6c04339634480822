#include "faxlog/fax_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/scratch.h"
#include "fixtures/frontdoor_fixture.h"

namespace pagelet {
namespace {

using test::exitCodeOf;
using test::ScratchDir;
using test::writeFile;

StartDate friday1994() {
  StartDate date;
  date.year = 1994;
  date.month = 10;
  date.day = 15;
  date.dayOfWeek = 5;
  return date;
}

TEST(LastLogLine, LineEndsCtrlZAndLongLines) {
  const std::string longLine = std::string(255, 'x') + "REST-OF-LINE";
  struct Row {
    const char* name;
    std::string content;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"CR LF after the last line", "A\r\nB\r\n", "B"},
      {"no line end after the last line", "A\r\nB", "B"},
      {"trailing empty line", "A\r\n\r\n", ""},
      {"lone CR ends a line", "A\rB", "B"},
      {"lone CR at the end", "A\r", "A"},
      {"lone LF ends a line", "A\nB\n", "B"},
      {"LF CR is two line ends", "A\n\r", ""},
      {"Ctrl-Z after the last line end",
       "A\r\nB\r\n\x1A"
       "C\r\n",
       "B"},
      {"Ctrl-Z inside a line",
       "A\r\nB\x1A"
       "C\r\n",
       "B"},
      {"Ctrl-Z at the start",
       "\x1A"
       "A\r\n",
       ""},
      {"empty file", "", ""},
      {"line longer than 255", "A\r\n" + longLine + "\r\n", std::string(255, 'x')},
      {"long line, then a short one", longLine + "\r\nshort", "short"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(lastLogLine(row.content), row.expected);
  }
}

TEST(ParseFaxLine, CutsAFullLineIntoItsColumns) {
  const std::string line = test::faxLogLine({});
  ASSERT_EQ(line.size(), 79U);
  const FaxRecord fax = parseFaxLine(line + "EXTRA", friday1994());
  EXPECT_EQ(fax.month, 10);
  EXPECT_EQ(fax.day, 15);
  EXPECT_EQ(fax.hour, 9);
  EXPECT_EQ(fax.minute, 23);
  EXPECT_EQ(fax.durationMinutes, "02");
  EXPECT_EQ(fax.durationSeconds, "15");
  EXPECT_EQ(fax.sizeText, "  123456");
  EXPECT_EQ(fax.speed, " 9600");
  EXPECT_EQ(fax.faxFile, "FAX0001.FAX");
  EXPECT_EQ(fax.remoteId, "555 1234            ");
  EXPECT_EQ(fax.pages, " 3");
  EXPECT_EQ(fax.status, "PASSED  ");
  EXPECT_EQ(fax.dateLine, "Fri 15 Oct 94, Pagewatch+ " PAGELET_VERSION "GA");
}

TEST(ParseFaxLine, ShortLinesGivePartialOrEmptyFields) {
  const std::string line = test::faxLogLine({});
  const FaxRecord seventy = parseFaxLine(line.substr(0, 70), friday1994());
  EXPECT_EQ(seventy.pages, " 3");
  EXPECT_EQ(seventy.status, "");

  const FaxRecord partial = parseFaxLine(line.substr(0, 50), friday1994());
  EXPECT_EQ(partial.remoteId, "555 1");
  EXPECT_EQ(partial.pages, "");

  const FaxRecord empty = parseFaxLine("", friday1994());
  EXPECT_EQ(empty.month, 0);
  EXPECT_EQ(empty.day, 0);
  EXPECT_EQ(empty.hour, 0);
  EXPECT_EQ(empty.minute, 0);
  EXPECT_EQ(empty.sizeText, "");
  EXPECT_EQ(empty.remoteId, "");
  EXPECT_EQ(empty.status, "");
  // No month to name: the heading still has its shape.
  EXPECT_EQ(empty.dateLine, "Fri  ??? 94, Pagewatch+ " PAGELET_VERSION "GA");
}

TEST(ParseFaxLine, NumberColumnsAreDecimalReachingTheColumnEnd) {
  const std::vector<std::pair<std::string, std::int16_t>> rows = {
      {"07", 7},  {" 7", 7}, {"7 ", 0}, {"  ", 0}, {"+7", 7},
      {"-7", -7}, {"- ", 0}, {"$1", 0}, {"1a", 0}, {"12", 12},
  };
  for (const auto& [column, expected] : rows) {
    SCOPED_TRACE("'" + column + "'");
    std::string line = column;
    for (const char* between : {"-", " ", ":"}) {
      line.append(between).append(column);
    }
    const FaxRecord fax = parseFaxLine(line, friday1994());
    EXPECT_EQ(fax.month, expected);
    EXPECT_EQ(fax.day, expected);
    EXPECT_EQ(fax.hour, expected);
    EXPECT_EQ(fax.minute, expected);
  }
}

TEST(ParseFaxLine, DateLineTakesDayColumnsAsTheyStandAndTheRunsYear) {
  StartDate date;
  date.year = 2005;
  date.dayOfWeek = 0;
  const FaxRecord fax = parseFaxLine("03- 5 9 :07", date);
  EXPECT_EQ(fax.day, 5);
  EXPECT_EQ(fax.hour, 0);  // "9 " is not a number
  EXPECT_EQ(fax.minute, 7);
  EXPECT_EQ(fax.dateLine, "Sun  5 Mar 05, Pagewatch+ " PAGELET_VERSION "GA");

  date.year = 2000;
  date.dayOfWeek = 6;
  EXPECT_EQ(parseFaxLine("12-31", date).dateLine,
            "Sat 31 Dec 00, Pagewatch+ " PAGELET_VERSION "GA");
}

TEST(ReadFaxLog, ParsesTheLastLineOfTheFile) {
  ScratchDir dir;
  test::FaxLine older;
  older.faxFile = "FAX0001.FAX";
  test::FaxLine newer;
  newer.month = 3;
  newer.day = 7;
  newer.faxFile = "FAX0002.FAX";
  newer.remoteId = "+49 30 123";
  writeFile(dir / "FAXIN.LOG",
            test::faxLogLine(older) + "\r\n" + test::faxLogLine(newer) + "\r\n\x1A");
  const FaxRecord fax = readFaxLog((dir / "FAXIN.LOG").string(), friday1994());
  EXPECT_EQ(fax.month, 3);
  EXPECT_EQ(fax.day, 7);
  EXPECT_EQ(fax.faxFile, "FAX0002.FAX");
  EXPECT_EQ(fax.remoteId, "+49 30 123          ");
  EXPECT_EQ(fax.dateLine, "Fri 07 Mar 94, Pagewatch+ " PAGELET_VERSION "GA");
}

// The log is read in pieces: a line end split between two pieces, and a long
// log, give the same last line as reading it whole.
TEST(ReadFaxLog, ReadsLogsLongerThanOneReadBuffer) {
  ScratchDir dir;
  std::string content;
  for (int i = 0; i < 3000; ++i) {
    content += test::faxLogLine({}) + "\r\n";
  }
  test::FaxLine last;
  last.faxFile = "LAST.FAX";
  content += test::faxLogLine(last) + "\r\n";
  writeFile(dir / "FAXIN.LOG", content);
  EXPECT_EQ(readFaxLog((dir / "FAXIN.LOG").string(), friday1994()).faxFile, "LAST.FAX   ");

  // A CR LF split between two reads (the reader takes 4096 bytes at a time)
  // is still one line end, so the fax line before it stays the last line.
  const std::string faxLine = test::faxLogLine(last);
  std::string split = std::string(4095 - faxLine.size() - 2, 'y') + "\r\n" + faxLine + "\r\n";
  ASSERT_EQ(split[4095], '\r');
  writeFile(dir / "SPLIT.LOG", split);
  EXPECT_EQ(readFaxLog((dir / "SPLIT.LOG").string(), friday1994()).faxFile, "LAST.FAX   ");
}

// The log is read in blocks of faxLogBlockSize, to its first Ctrl-Z, and its
// last line is found by looking back from there: line ends, Ctrl-Z and the
// last line itself placed at and across block boundaries, and lines longer
// than a block.
TEST(ReadFaxLog, FindsTheLastLineWhereverTheBlocksEnd) {
  constexpr std::size_t block = faxLogBlockSize;
  test::FaxLine lastFields;
  lastFields.faxFile = "LAST.FAX";
  const std::string last = test::faxLogLine(lastFields);
  const std::string other = test::faxLogLine({});
  // Lines of the default fax, CR LF ended, exactly `bytes` long.
  const auto filler = [&other](std::size_t bytes) {
    std::string text;
    while (text.size() + other.size() + 2 <= bytes) {
      text += other + "\r\n";
    }
    return text + std::string(bytes - text.size() - 2, 'y') + "\r\n";
  };
  struct Row {
    const char* name;
    std::string content;
  };
  const std::vector<Row> rows = {
      {"CR LF split between two blocks", filler(block - 1 - last.size()) + last + "\r\n"},
      {"line end at the end of a block, last line in the next", filler(block) + last + "\r\n"},
      {"Ctrl-Z first in a block", filler(block - last.size() - 2) + last + "\r\n\x1A" + other},
      {"Ctrl-Z last in a block", filler(block - last.size() - 3) + last + "\r\n\x1A" + other},
      {"last line across two blocks", filler(block - 40) + last + "\r\n"},
      {"last line across two blocks, no line end", filler(block - 40) + last},
      {"several blocks", filler(3 * block + 17) + last + "\r\n"},
      {"last line longer than two blocks", filler(500) + last + std::string(2 * block, 'z')},
      {"no line end in several blocks", last + std::string(2 * block + 5, 'z') + "\r\n"},
  };
  ScratchDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    writeFile(dir / "FAXIN.LOG", row.content);
    EXPECT_EQ(readFaxLog((dir / "FAXIN.LOG").string(), friday1994()).faxFile, "LAST.FAX   ");
  }
}

TEST(ReadFaxLog, UnopenableLogEndsTheRunWithFour) {
  ScratchDir dir;
  EXPECT_EQ(exitCodeOf([&] { readFaxLog((dir / "FAXIN.LOG").string(), friday1994()); }), 4);
  // What the locator hands over when the log was found nowhere: the directory.
  EXPECT_EQ(exitCodeOf([&] { readFaxLog(dir.str() + "/", friday1994()); }), 4);
  if (geteuid() != 0) {
    writeFile(dir / "LOCKED.LOG", test::faxLogLine({}));
    chmod((dir / "LOCKED.LOG").c_str(), 0);
    EXPECT_EQ(exitCodeOf([&] { readFaxLog((dir / "LOCKED.LOG").string(), friday1994()); }), 4);
  }
}

}  // namespace
}  // namespace pagelet
