#include "faxlog/new_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faxlog/log_lines.h"
#include "fixtures/frontdoor_fixture.h"

namespace pagelet {
namespace {

std::string faxLine(int n) {
  test::FaxLine line;
  line.minute = n % 60;
  line.hour = n / 60 % 24;
  line.faxFile = "FAX" + std::to_string(1000 + n) + ".FAX";
  return test::faxLogLine(line);
}

std::string logOf(int from, int to) {
  std::string log;
  for (int n = from; n <= to; ++n) {
    log += faxLine(n) + "\r\n";
  }
  return log;
}

// Where a run stands after announcing line `n` of logOf(1, ...): the place
// a real run stores.
KnownPlace placeAfter(int n) {
  const std::string before = logOf(1, n);
  KnownPlace known;
  known.seeded = true;
  known.offset = before.size();
  known.line = faxLine(n);
  for (int k = n - 1; k >= 1 && known.fingerprints.size() < knownLinesKept; --k) {
    known.fingerprints.push_back(lineFingerprint(faxLine(k)));
  }
  return known;
}

const AnnouncedBefore none = [](std::string_view) { return false; };

std::vector<std::string> texts(const NewLines& found) {
  std::vector<std::string> lines;
  for (const LogLine& line : found.lines) {
    lines.push_back(line.text);
  }
  return lines;
}

std::vector<std::string> faxesOf(int from, int to) {
  std::vector<std::string> lines;
  for (int n = from; n <= to; ++n) {
    lines.push_back(faxLine(n));
  }
  return lines;
}

// The fingerprints the ledger keeps of the lines before its place.
TEST(LineFingerprint, IsFnv1a64) {
  EXPECT_EQ(lineFingerprint(""), 0xCBF29CE484222325ULL);
  EXPECT_EQ(lineFingerprint("a"), 0xAF63DC4C8601EC8CULL);
  EXPECT_EQ(lineFingerprint("foobar"), 0x85944171F73967E8ULL);
  EXPECT_NE(lineFingerprint(std::string("a\0b", 3)), lineFingerprint(std::string("a\0c", 3)));
}

// Which lines follow the place, however the log changed since the last run.
TEST(NewLines, FollowThePlaceThroughEveryChangeOfTheLog) {
  struct Row {
    const char* name;
    std::string log;
    KnownPlace known;
    ResumedAt from;
    std::vector<std::string> expected;
  };
  const std::vector<Row> rows = {
      {"nothing new", logOf(1, 3), placeAfter(3), ResumedAt::position, {}},
      {"two appended", logOf(1, 5), placeAfter(3), ResumedAt::position, faxesOf(4, 5)},
      // Erased by hand and started again: no line is known, all are new.
      {"log started anew", logOf(7, 8), placeAfter(3), ResumedAt::nothingKnown, faxesOf(7, 8)},
      // Rotated: the old lines moved out, the known one still at the top.
      {"rotated, the known line kept", logOf(3, 5), placeAfter(3), ResumedAt::knownLine,
       faxesOf(4, 5)},
      // Edited above the place: the offset moved, the line is the same.
      {"edited above the place", logOf(2, 5), placeAfter(3), ResumedAt::knownLine, faxesOf(4, 5)},
      // An older copy put back: its newest line is one known from before.
      {"replaced by an older copy", logOf(1, 2), placeAfter(3), ResumedAt::knownLine, {}},
      // The line at the offset changed, the known lines before it did not.
      {"the known line rewritten",
       logOf(1, 2) + faxLine(30) + "\r\n" + faxLine(4) + "\r\n",
       placeAfter(3),
       ResumedAt::knownLine,
       {faxLine(30), faxLine(4)}},
      // An erased log the run took aside: the place is the start of a new one.
      {"after a run erased it", logOf(9, 9), KnownPlace{true, 0, "", {}}, ResumedAt::position,
       faxesOf(9, 9)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const NewLines found = newLinesOf(row.log, row.known, none, 32);
    EXPECT_EQ(found.from, row.from);
    EXPECT_EQ(texts(found), row.expected);
    EXPECT_EQ(found.faxes, row.expected.size());
    EXPECT_EQ(found.faxesWaiting, 0U);
  }
}

// A first run goes on after the newest fax the history holds, or takes the
// newest fax alone: installing the program never floods the sysop.
TEST(NewLines, AFirstRunGoesOnAfterTheNewestAnnouncedFax) {
  const std::string log = logOf(1, 6);
  const AnnouncedBefore holdsFour = [](std::string_view line) { return line == faxLine(4); };
  const NewLines after = newLinesOf(log, KnownPlace{}, holdsFour, 32);
  EXPECT_EQ(after.from, ResumedAt::announcedFax);
  EXPECT_EQ(texts(after), faxesOf(5, 6));
  EXPECT_EQ(after.lineBefore, faxLine(4));
  EXPECT_EQ(after.after, logOf(1, 4).size());
  EXPECT_EQ(after.fingerprintsBefore.front(), lineFingerprint(faxLine(3)));

  const NewLines newest = newLinesOf(log, KnownPlace{}, none, 32);
  EXPECT_EQ(newest.from, ResumedAt::newestFax);
  EXPECT_EQ(texts(newest), faxesOf(6, 6));
  EXPECT_EQ(newest.lineBefore, faxLine(5));

  const NewLines empty = newLinesOf("\r\n  \r\n", KnownPlace{}, none, 32);
  EXPECT_FALSE(empty.anyFax);
  EXPECT_EQ(empty.skipped.size(), 2U);
}

// The bound: the oldest faxes first, the rest counted for the next run, and
// the lines that are none passed over with the faxes around them.
TEST(NewLines, AtMostTheLimitOldestFirst) {
  const std::string log = logOf(1, 2) + "garbage\r\n" + logOf(3, 41);
  KnownPlace known;
  known.seeded = true;
  known.offset = logOf(1, 1).size();
  known.line = faxLine(1);
  const NewLines found = newLinesOf(log, known, none, 32);
  EXPECT_EQ(found.faxes, 32U);
  EXPECT_EQ(found.faxesWaiting, 8U);
  ASSERT_EQ(found.lines.size(), 33U);
  EXPECT_EQ(found.lines[1].text, "garbage");
  EXPECT_EQ(found.lines.back().text, faxLine(33));
  ASSERT_EQ(found.skipped.size(), 1U);
  EXPECT_EQ(found.skipped[0].fromEnd, 40U);  // 39 fax lines after it, and itself
}

// A line still being written waits; one ended by the padding of an editor
// does not.
TEST(NewLines, ALineWithoutItsEndWaits) {
  const std::string whole = logOf(1, 2);
  const std::string partial = whole + faxLine(3).substr(0, 50);
  const NewLines mid = newLinesOf(partial, placeAfter(1), none, 32);
  EXPECT_TRUE(mid.unendedLine);
  EXPECT_EQ(texts(mid), faxesOf(2, 2));
  const NewLines padded = newLinesOf(whole + faxLine(3) + "\x1A\x1A", placeAfter(1), none, 32);
  EXPECT_FALSE(padded.unendedLine);
  EXPECT_EQ(texts(padded), faxesOf(2, 3));
  // A first run takes the newest whole fax, not the one being written.
  const NewLines first = newLinesOf(partial, KnownPlace{}, none, 32);
  EXPECT_EQ(texts(first), faxesOf(2, 2));
}

// The place is found the same way whether the lines end in CR LF or LF, and
// each line's end is where the next begins.
TEST(NewLines, OffsetsAreTheLinesOwn) {
  const std::string log = faxLine(1) + "\n" + faxLine(2) + "\r\n" + faxLine(3) + "\n";
  KnownPlace known;
  known.seeded = true;
  known.offset = faxLine(1).size() + 1;
  known.line = faxLine(1);
  const NewLines found = newLinesOf(log, known, none, 32);
  EXPECT_EQ(found.from, ResumedAt::position);
  ASSERT_EQ(found.lines.size(), 2U);
  EXPECT_EQ(found.lines[0].start, known.offset);
  EXPECT_EQ(found.lines[0].end, found.lines[1].start);
  EXPECT_EQ(found.lines[1].end, log.size());
}

}  // namespace
}  // namespace pagelet
