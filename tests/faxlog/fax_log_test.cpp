/*
 * Checks how the newest fax is taken from a fax log, one layer at a time. newestFaxLine picks a
 * line out of text in memory, passing over newer lines in which faxLineFault finds a fault;
 * parseFaxLine cuts a line into fields by column and does not refuse a bad shape; readFaxLog does
 * the whole job on a file, and ends the run with code 4 when it can get no fax. The log lines come
 * mostly from the fixture's faxLogLine, so the expected values here depend on the defaults of
 * test::FaxLine.
 */
#include "faxlog/fax_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "fixtures/frontdoor_fixture.h"

namespace pagelet {
namespace {

using test::exitCodeOf;
using test::ScratchDir;
using test::writeFile;

// The other fields keep FaxLine's defaults, so rows built from this differ only in the file name
// and the remote ID.
test::FaxLine faxNamed(const std::string& file, const std::string& remoteId = "555 1234") {
  test::FaxLine line;
  line.faxFile = file;
  line.remoteId = remoteId;
  return line;
}

std::string lineOf(const std::string& file, const std::string& remoteId = "555 1234") {
  return test::faxLogLine(faxNamed(file, remoteId));
}

// Which fax line a log gives, and how many newer lines it skips on the way.
TEST(NewestFaxLine, LineEndsCtrlZAndSkippedLines) {
  const std::string one = lineOf("FAX1.FAX");
  const std::string two = lineOf("FAX2.FAX");
  // 79 characters of a real fax line and 255 more make 334. The shape columns all lie in the front
  // part, so the line still counts as a fax and comes back cut to its first 255 characters.
  const std::string longLine = two + std::string(255, 'x');
  struct Row {
    const char* name;
    std::string content;
    std::optional<std::string> expected;  // the line given; none: no fax line
    // Newer lines passed over before the fax, or the number of lines in the log when none is a
    // fax.
    std::size_t skipped;
  };
  // Ctrl-Z counts as padding only when nothing but Ctrl-Z and line ends follows it; it then adds
  // no skipped line. With text behind it, it is the first character of that line, which shifts the
  // date columns, so the line is skipped and the older fax is given with a count of 1.
  const std::vector<Row> rows = {
      {"CR LF after the last line", one + "\r\n" + two + "\r\n", two, 0},
      {"no line end after the last line", one + "\r\n" + two, two, 0},
      {"lone LF ends a line", one + "\n" + two + "\n", two, 0},
      {"lone CR is data", one + "\r\n" + lineOf("FAX2.FAX", "ACME\rCORP") + "\r\n",
       lineOf("FAX2.FAX", "ACME\rCORP"), 0},
      {"lone CR ends no line, the fax before it stays the fax", one + "\r" + two + "\r\n",
       one + "\r" + two, 0},
      {"LF in a remote ID with a fake line after it",
       one + "\r\n" + lineOf("FAX2.FAX", "ACME") + "\n" + lineOf("..\\SETUP.FD") + "\r\n",
       lineOf("FAX2.FAX", "ACME"), 1},
      {"Ctrl-Z in a remote ID hides no later fax",
       lineOf("FAX1.FAX", "AC\x1AME") + "\r\n" + two + "\r\n", two, 0},
      {"Ctrl-Z padding after the last line", one + "\r\n" + two + "\r\n\x1A\x1A", two, 0},
      {"Ctrl-Z with line ends after it", one + "\r\n" + two + "\r\n\x1A\r\n\x1A", two, 0},
      {"Ctrl-Z then text is data", one + "\r\n\x1A" + two + "\r\n", one, 1},
      {"blank newest line after a fax", one + "\r\n\r\n", one, 1},
      {"blanks after a fax", one + "\r\n     \r\n   \r\n", one, 2},
      {"empty log", "", std::nullopt, 0},
      {"only Ctrl-Z", "\x1A", std::nullopt, 0},
      {"only CR LF", "\r\n\r\n\r\n", std::nullopt, 3},
      {"only a fragment", "CORP               3  PASSED\r\n", std::nullopt, 1},
      {"line longer than 255", one + "\r\n" + longLine + "\r\n", longLine.substr(0, 255), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const NewestFaxLine found = newestFaxLine(row.content);
    EXPECT_EQ(found.line, row.expected);
    EXPECT_EQ(found.skipped.size(), row.skipped);
    for (std::size_t i = 0; i < found.skipped.size(); ++i) {
      // Skipped lines are listed newest first and numbered from 1 at the log's end: in "blanks
      // after a fax" the three blanks are 1 and the five blanks before them are 2.
      EXPECT_EQ(found.skipped[i].fromEnd, i + 1);
      EXPECT_NE(found.skipped[i].fault, LineFault::none);
    }
  }
}

// The shape the receiver writes, column by column, against lines made to look
// like it: a fragment, a fake with a file elsewhere, a blank line.
TEST(FaxLineFault, OnlyTheReceiversShapeIsAFaxLine) {
  const std::string good = test::faxLogLine({});
  // Columns count from 1, as in the log's layout. The text overwrites as many characters as it
  // has, so later columns stay in place: with(7, "9 ") changes the hour in columns 7 and 8 and
  // nothing else.
  const auto with = [&good](std::size_t column, const std::string& text) {
    return good.substr(0, column - 1) + text + good.substr(column - 1 + text.size());
  };
  struct Row {
    std::string line;
    LineFault expected;
  };
  // The first fault from the left is the one reported: cut after column 32, the line passes date,
  // size and speed and fails on the missing file name. Cut after column 43, where the default file
  // name ends, it is still a fax line, so remote ID, pages and status play no part. The name with
  // \x80 is written as two literals because a hex escape would otherwise swallow the A that
  // follows.
  const std::vector<Row> rows = {
      {good, LineFault::none},
      {good.substr(0, 43), LineFault::none},
      {with(1, " 1"), LineFault::none},
      {with(3, "/"), LineFault::none},
      {"", LineFault::blank},
      {"      ", LineFault::blank},
      {with(1, "1a"), LineFault::dateTime},
      {with(7, "9 "), LineFault::dateTime},
      {with(10, "-5"), LineFault::dateTime},
      {with(3, "x"), LineFault::dateTime},
      {with(9, "\x1b"), LineFault::dateTime},
      {good.substr(0, 16), LineFault::dateTime},
      {"CORP               3  PASSED", LineFault::dateTime},
      {with(18, "  12a456"), LineFault::sizeSpeed},
      {with(27, " 96O0"), LineFault::sizeSpeed},
      {lineOf("FAX1"), LineFault::none},
      {lineOf("fax1.fax"), LineFault::none},
      {lineOf("\x80"
              "AX1.FAX"),
       LineFault::none},
      {lineOf("A!#$%&'()-@"), LineFault::fileName},  // eleven, no dot
      {lineOf("A!#$%&'(.)-@"), LineFault::none},
      {lineOf("..\\SETUP.FD"), LineFault::fileName},
      {lineOf("C:\\AUTOEXEC.BAT"), LineFault::fileName},
      {lineOf("FAX/1.FAX"), LineFault::fileName},
      {lineOf("A.B.C"), LineFault::fileName},
      {lineOf("TOOLONGNAME"), LineFault::fileName},
      {lineOf("FAX.FAXX"), LineFault::fileName},
      {lineOf("FAX 1.FAX"), LineFault::fileName},
      {lineOf("FAX\x01.FAX"), LineFault::fileName},
      {lineOf(".FAX"), LineFault::fileName},
      {lineOf("FAX."), LineFault::fileName},
      {good.substr(0, 32), LineFault::fileName},
  };
  for (const Row& row : rows) {
    // PrintToString escapes the control bytes some rows hold, which keeps a failure message
    // readable.
    SCOPED_TRACE(::testing::PrintToString(row.line));
    EXPECT_EQ(faxLineFault(row.line), row.expected);
  }
}

TEST(ParseFaxLine, ControlBytesBecomeThePlaceholderAndEightBitBytesStay) {
  // The length 13 is given because the NUL would otherwise end the string after the A.
  const FaxRecord fax =
      parseFaxLine(lineOf("FAX1.FAX", std::string("A\0B\x1b[31m\x7f\r\x9b\x80\xe9", 13)));
  // NUL, ESC, DEL and CR each turn into one '?', so the text keeps its 13 characters, and 7 blanks
  // fill the 20 columns of the remote ID. Trailing blanks are not trimmed.
  EXPECT_EQ(fax.remoteId, std::string("A?B?[31m??\x9b\x80\xe9") + std::string(7, ' '));
  EXPECT_EQ(fax.faxFile, "FAX1.FAX   ");
}

TEST(ParseFaxLine, CutsAFullLineIntoItsColumns) {
  const std::string line = test::faxLogLine({});
  ASSERT_EQ(line.size(), 79U);
  // Text behind column 79 must not leak into the status, the last field.
  const FaxRecord fax = parseFaxLine(line + "EXTRA");
  EXPECT_EQ(fax.month, 10);
  EXPECT_EQ(fax.day, 15);
  EXPECT_EQ(fax.hour, 9);
  EXPECT_EQ(fax.minute, 23);
  // Duration, size, speed and pages stay text with their blanks; only month, day, hour and minute
  // become numbers.
  EXPECT_EQ(fax.durationMinutes, "02");
  EXPECT_EQ(fax.durationSeconds, "15");
  EXPECT_EQ(fax.sizeText, "  123456");
  EXPECT_EQ(fax.speed, " 9600");
  EXPECT_EQ(fax.faxFile, "FAX0001.FAX");
  EXPECT_EQ(fax.remoteId, "555 1234            ");
  EXPECT_EQ(fax.pages, " 3");
  EXPECT_EQ(fax.status, "PASSED  ");
  EXPECT_EQ(fax.dayColumns, "15");
}

TEST(ParseFaxLine, ShortLinesGivePartialOrEmptyFields) {
  const std::string line = test::faxLogLine({});
  // The pages end by column 70 and the status starts after it, so one is whole and the other
  // empty.
  const FaxRecord seventy = parseFaxLine(line.substr(0, 70));
  EXPECT_EQ(seventy.pages, " 3");
  EXPECT_EQ(seventy.status, "");

  // The remote ID starts at column 46, so 50 characters leave five of its twenty.
  const FaxRecord partial = parseFaxLine(line.substr(0, 50));
  EXPECT_EQ(partial.remoteId, "555 1");
  EXPECT_EQ(partial.pages, "");

  // Missing number columns read as 0, not as an error. Zero therefore also means "no number" to a
  // caller.
  const FaxRecord empty = parseFaxLine("");
  EXPECT_EQ(empty.month, 0);
  EXPECT_EQ(empty.day, 0);
  EXPECT_EQ(empty.hour, 0);
  EXPECT_EQ(empty.minute, 0);
  EXPECT_EQ(empty.sizeText, "");
  EXPECT_EQ(empty.remoteId, "");
  EXPECT_EQ(empty.status, "");
}

TEST(ParseFaxLine, NumberColumnsAreDecimalReachingTheColumnEnd) {
  // A leading blank or sign is accepted, but a blank after the digit is not: " 7" gives 7 and "7 "
  // gives 0.
  const std::vector<std::pair<std::string, std::int16_t>> rows = {
      {"07", 7},  {" 7", 7}, {"7 ", 0}, {"  ", 0}, {"+7", 7},
      {"-7", -7}, {"- ", 0}, {"$1", 0}, {"1a", 0}, {"12", 12},
  };
  for (const auto& [column, expected] : rows) {
    SCOPED_TRACE("'" + column + "'");
    std::string line = column;
    // Puts the same two characters into all four number columns: "07" becomes "07-07 07:07", so
    // month, day, hour and minute are checked by one row.
    for (const char* between : {"-", " ", ":"}) {
      line.append(between).append(column);
    }
    const FaxRecord fax = parseFaxLine(line);
    EXPECT_EQ(fax.month, expected);
    EXPECT_EQ(fax.day, expected);
    EXPECT_EQ(fax.hour, expected);
    EXPECT_EQ(fax.minute, expected);
  }
}

TEST(ParseFaxLine, DayColumnsAreKeptAsTheyStand) {
  const FaxRecord fax = parseFaxLine("03- 5 9 :07");
  EXPECT_EQ(fax.day, 5);
  EXPECT_EQ(fax.dayColumns, " 5");
  EXPECT_EQ(fax.hour, 0);  // "9 " is not a number
  EXPECT_EQ(fax.minute, 7);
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
  // The two faxes differ in date, file and remote ID, so a field taken from the older line would
  // show. The Ctrl-Z after the last line end must not count as a line.
  writeFile(dir / "FAXIN.LOG",
            test::faxLogLine(older) + "\r\n" + test::faxLogLine(newer) + "\r\n\x1A");
  const FaxRecord fax = readFaxLog((dir / "FAXIN.LOG").string());
  EXPECT_EQ(fax.month, 3);
  EXPECT_EQ(fax.day, 7);
  EXPECT_EQ(fax.faxFile, "FAX0002.FAX");
  EXPECT_EQ(fax.remoteId, "+49 30 123          ");
}

// The log is read in pieces: a line end split between two pieces, and a long
// log, give the same last line as reading it whole.
TEST(ReadFaxLog, ReadsLogsLongerThanOneReadBuffer) {
  ScratchDir dir;
  std::string content;
  // 3000 lines of 81 bytes, 243000 in all. They name FAX0001.FAX, so picking any of them instead
  // of the last line fails the check.
  for (int i = 0; i < 3000; ++i) {
    content += test::faxLogLine({}) + "\r\n";
  }
  test::FaxLine last;
  last.faxFile = "LAST.FAX";
  content += test::faxLogLine(last) + "\r\n";
  writeFile(dir / "FAXIN.LOG", content);
  EXPECT_EQ(readFaxLog((dir / "FAXIN.LOG").string()).faxFile, "LAST.FAX   ");

  // A CR LF split between two reads (the reader takes 4096 bytes at a time)
  // is still one line end, so the fax line before it stays the last line.
  const std::string faxLine = test::faxLogLine(last);
  // With a 79-character fax line this is 4014 times 'y', CR LF, and the fax line up to offset
  // 4094. The CR then sits at offset 4095 and the LF at 4096, one on each side of the boundary.
  std::string split = std::string(4095 - faxLine.size() - 2, 'y') + "\r\n" + faxLine + "\r\n";
  ASSERT_EQ(split[4095], '\r');
  writeFile(dir / "SPLIT.LOG", split);
  EXPECT_EQ(readFaxLog((dir / "SPLIT.LOG").string()).faxFile, "LAST.FAX   ");
}

// The log is read backwards in blocks of faxLogBlockSize: line ends, Ctrl-Z
// padding and the fax line itself placed at and across block boundaries, and
// lines longer than a block.
TEST(ReadFaxLog, FindsTheLastLineWhereverTheBlocksEnd) {
  constexpr std::size_t block = faxLogBlockSize;
  test::FaxLine lastFields;
  lastFields.faxFile = "LAST.FAX";
  const std::string last = test::faxLogLine(lastFields);
  const std::string other = test::faxLogLine({});
  // Lines of the default fax, CR LF ended, exactly `bytes` long.
  const auto filler = [&other](std::size_t bytes) {
    std::string text;
    // Adds 81-byte lines while they fit; 'y' characters and a last CR LF make up the rest. For 500
    // bytes that is six lines (486), twelve 'y' and CR LF. The rest must have room for the CR LF,
    // so `bytes` modulo 81 has to be at least 2, or the unsigned subtraction below wraps.
    while (text.size() + other.size() + 2 <= bytes) {
      text += other + "\r\n";
    }
    return text + std::string(bytes - text.size() - 2, 'y') + "\r\n";
  };
  struct Row {
    const char* name;
    std::string content;
  };
  // The filler length decides what falls on a boundary, counted from the start of the file.
  // filler(block - 1 - last.size()) puts the CR at offset block - 1 and the LF at block;
  // filler(block - 40) leaves 40 bytes of the fax line before the boundary and 39 after it. Text
  // appended to the fax line does not change the expected file name, because that stands in the
  // line's front columns.
  const std::vector<Row> rows = {
      {"CR LF split between two blocks", filler(block - 1 - last.size()) + last + "\r\n"},
      {"line end at the end of a block, last line in the next", filler(block) + last + "\r\n"},
      {"Ctrl-Z padding across blocks",
       filler(block - last.size() - 2) + last + "\r\n" + std::string(block + 9, '\x1A')},
      {"Ctrl-Z last in a block, line ends after it",
       filler(block - last.size() - 3) + last + "\r\n\x1A" + std::string(2 * block, '\n')},
      {"Ctrl-Z with text after it is data",
       filler(block - last.size() - 3) + last + "\r\n\x1A" + other.substr(0, 20)},
      {"blank lines across blocks after the fax",
       filler(block - 40) + last + "\r\n" + std::string(block, ' ') + "\r\n\r\n"},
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
    EXPECT_EQ(readFaxLog((dir / "FAXIN.LOG").string()).faxFile, "LAST.FAX   ");
  }
}

TEST(ReadFaxLog, UnopenableLogEndsTheRunWithFour) {
  ScratchDir dir;
  // Nothing has been written to the directory yet, so the open itself fails.
  EXPECT_EQ(exitCodeOf([&] { readFaxLog((dir / "FAXIN.LOG").string()); }), 4);
  // What the locator hands over when the log was found nowhere: the directory.
  EXPECT_EQ(exitCodeOf([&] { readFaxLog(dir.str() + "/"); }), 4);
  // A log with no fax line is no fax: nothing to announce.
  for (const char* content : {"", "\r\n", "   \r\n\x1A", "CORP               3  PASSED\r\n"}) {
    // These files open and read normally; code 4 comes from their content, which has no line of a
    // fax's shape.
    writeFile(dir / "EMPTY.LOG", content);
    EXPECT_EQ(exitCodeOf([&] { readFaxLog((dir / "EMPTY.LOG").string()); }), 4);
  }
  // Root may read a file whatever its mode, so as root the locked log would give a fax instead of
  // code 4.
  if (geteuid() != 0) {
    // The content is a whole fax line, so code 4 can only come from the refused open and not from
    // a log without a fax.
    writeFile(dir / "LOCKED.LOG", test::faxLogLine({}));
    chmod((dir / "LOCKED.LOG").c_str(), 0);
    EXPECT_EQ(exitCodeOf([&] { readFaxLog((dir / "LOCKED.LOG").string()); }), 4);
  }
}

}  // namespace
}  // namespace pagelet
