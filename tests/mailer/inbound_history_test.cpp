/*
 * Checks the 102-byte history record kept for a received fax, first in memory and then on disk.
 * The first tests build records from an example fax and compare exact bytes, decoded fields and
 * the outcome of the duplicate check. The file tests follow one path: a read opens the file and
 * yields its last whole record, and an append then writes through that same File object and leaves
 * it closed. The read must therefore come first, and an append without it fails. A file holds an
 * all-zero header record in front of the faxes.
 */
#include "mailer/inbound_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/record_bytes.h"
#include "common/scratch.h"
#include "fixtures/frontdoor_fixture.h"

namespace pagelet {
namespace {

using test::Bytes;
using test::exampleFax;

Bytes recordBytes(const HistoryRecord& record) {
  return {record.bytes.begin(), record.bytes.end()};
}

// Overwrites bytes in place, with no length byte and no terminator. The caller must keep offset
// plus text size within the buffer, as nothing is checked here.
void poke(Bytes& bytes, std::size_t offset, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(text[i]);
  }
}

TEST(BuildHistoryRecord, MatchesTheLayoutByteForByte) {
  Bytes expected(102, 0);
  // Five little-endian 16-bit words: 1994, 10, 15, 9, 23. The explicit length 10 is needed because
  // the text holds zero bytes, and a plain literal would end at the first one. The seconds at
  // offset 10 stay zero.
  poke(expected, 0, std::string("\xCA\x07\x0A\x00\x0F\x00\x09\x00\x17\x00", 10));
  // Squeezing deletes in place: the two characters left over after the
  // squeezed text ("ss") stay, then the field's last byte is still zero.
  expected[20] = 27;
  poke(expected, 21, "FAX: Rcvd 3 pgs at 9600 bps");
  // Each deleted blank moves the tail one place left and leaves the old last character behind, so
  // two deletions turn a 29-character text into 27 characters followed by "ss" at offsets 48 and
  // 49.
  poke(expected, 48, "ss");
  expected[51] = 20;
  poke(expected, 52, "555 1234            ");
  expected[89] = 7;
  poke(expected, 90, std::string("\x87\x00", 2));          // 135 seconds
  poke(expected, 92, std::string("\x40\xE2\x01\x00", 4));  // 123456

  const HistoryRecord record = buildHistoryRecord(exampleFax(), 1994, "7");
  EXPECT_EQ(recordBytes(record), expected);
  EXPECT_EQ(record.callSummary(), "FAX: Rcvd 3 pgs at 9600 bps");
  EXPECT_EQ(record.remoteId(), "555 1234            ");
  EXPECT_EQ(record.duration(), 135);
  EXPECT_EQ(record.second(), 0);
}

TEST(BuildHistoryRecord, CallSummaryIsCutBeforeItIsSqueezed) {
  struct Case {
    std::string pages, speed;
    std::string field;  // the 31 bytes at offset 20: length, text, leftovers
  };
  using namespace std::string_literals;
  // Each length byte is a literal of its own because a hex escape takes in every hex digit after
  // it, and the F and A of "FAX" would become part of the number. First row: length 20, 20
  // characters, "ss" and 8 zeros make 31 bytes.
  const Case cases[] = {
      {"", "",
       "\x14"s
       "FAX: Rcvd pgs at bps"
       "ss" +
           std::string(8, '\0')},
      {"12", "14400",
       "\x1D"s
       "FAX: Rcvd 12 pgs at 14400 bps" +
           std::string(1, '\0')},
      // 33 characters: the cut leaves "... 12345678 " and only then the two
      // blank pairs go; squeezing first would have kept "bp".
      {" 3", " 12345678",
       "\x1C"s
       "FAX: Rcvd 3 pgs at 12345678 "
       "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pages '" + c.pages + "', speed '" + c.speed + "'");
    ASSERT_EQ(c.field.size(), 31U);
    FaxRecord fax = exampleFax();
    fax.pages = c.pages;
    fax.speed = c.speed;
    const HistoryRecord record = buildHistoryRecord(fax, 1994, "");
    EXPECT_EQ(std::string(record.bytes.begin() + 20, record.bytes.begin() + 51), c.field);
    EXPECT_EQ(record.callSummary(), c.field.substr(1, static_cast<unsigned char>(c.field[0])));
  }
}

TEST(BuildHistoryRecord, NumbersFromTheLogAndTheTask) {
  struct Case {
    std::string task, minutes, seconds, size;
    std::uint8_t taskNumber;
    std::int16_t duration;
    std::int32_t bytes;
  };
  // Minutes and seconds are converted separately: "02" and "15" give 2 * 60 + 15 = 135, while "1x"
  // counts as 0 and leaves just the 30 seconds. Leading blanks in a number are accepted, but the
  // trailing blank in "123456 " makes the size 0.
  const Case cases[] = {
      {"7", "02", "15", "  123456", 7, 135, 123456},
      {"A", " 0", " 9", "12345678", 0, 9, 12345678},
      {"", "", "", "", 0, 0, 0},
      {"-1", "1x", "30", "123456 ", 255, 30, 0},  // low 8 bits; malformed texts read 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("task '" + c.task + "'");
    FaxRecord fax = exampleFax();
    fax.durationMinutes = c.minutes;
    fax.durationSeconds = c.seconds;
    fax.sizeText = c.size;
    const HistoryRecord record = buildHistoryRecord(fax, 2024, c.task);
    EXPECT_EQ(record.bytes[89], c.taskNumber);
    EXPECT_EQ(record.duration(), c.duration);
    EXPECT_EQ(static_cast<std::int32_t>(test::le32At(record.bytes, 92)), c.bytes);
  }
}

TEST(IsDuplicate, OnlyTheSameFax) {
  const HistoryRecord fresh = buildHistoryRecord(exampleFax(), 1994, "1");
  struct Case {
    const char* what;
    void (*change)(FaxRecord&);
    bool duplicate;
  };
  // Each row changes the example fax in one respect, so a wrong result points to the field behind
  // it. The row without trailing blanks shows that the station is compared exactly as stored, not
  // trimmed.
  const Case cases[] = {
      {"the same fax", [](FaxRecord&) {}, true},
      {"another month", [](FaxRecord& f) { f.month = 11; }, false},
      {"another day", [](FaxRecord& f) { f.day = 2; }, false},
      {"another hour", [](FaxRecord& f) { f.hour = 23; }, false},
      {"another minute", [](FaxRecord& f) { f.minute = 24; }, false},
      {"another station", [](FaxRecord& f) { f.remoteId = "555 9999            "; }, false},
      {"a trailing blank less in the station", [](FaxRecord& f) { f.remoteId = "555 1234"; },
       false},
      {"another size", [](FaxRecord& f) { f.sizeText = "  123457"; }, false},
      {"one second longer", [](FaxRecord& f) { f.durationSeconds = "16"; }, false},
      {"another page count", [](FaxRecord& f) { f.pages = " 4"; }, false},
      {"another speed", [](FaxRecord& f) { f.speed = "14400"; }, false},
      // What the log does not give, or what is the run's: not compared.
      {"another file and status",
       [](FaxRecord& f) {
         f.faxFile = "FAX0002.FAX";
         f.status = "ERROR";
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaxRecord fax = exampleFax();
    c.change(fax);
    // Another year and task: the year is the run's, the task the line's.
    EXPECT_EQ(isDuplicate(fresh, buildHistoryRecord(fax, 1995, "2")), c.duplicate);
  }
  HistoryRecord later = fresh;
  later.bytes[10] = 30;  // the seconds, which the log never gives
  EXPECT_TRUE(isDuplicate(fresh, later)) << "seconds are not compared";
  HistoryRecord upper = fresh;
  // Offset 20 holds the length of the call summary, so 21 is its first character.
  upper.bytes[21] = 'f';  // "fAX: ..."
  EXPECT_FALSE(isDuplicate(fresh, upper)) << "case counts";
  EXPECT_FALSE(isDuplicate(fresh, HistoryRecord{})) << "the header record of a fresh file";
}

class HistoryFile : public ::testing::Test {
 protected:
  // Only names the file. Each test creates it with the content it needs, or leaves it missing on
  // purpose.
  std::string path() const { return (dir_ / "INBOUND.HIS").string(); }
  test::ScratchDir dir_;
};

TEST_F(HistoryFile, ReadsTheLastWholeRecordAtEveryLength) {
  const HistoryRecord first = buildHistoryRecord(exampleFax(), 1994, "1");
  FaxRecord fax = exampleFax();
  fax.pages = "12";
  const HistoryRecord second = buildHistoryRecord(fax, 1994, "2");
  Bytes content = test::zeroRecords(102, 1);
  const Bytes a = recordBytes(first), b = recordBytes(second);
  content.insert(content.end(), a.begin(), a.end());
  content.insert(content.end(), b.begin(), b.end());

  // Runs from an empty file up to all 306 bytes, so every possible cut inside the header and both
  // records is tried.
  for (std::size_t length = 0; length <= content.size(); ++length) {
    SCOPED_TRACE("file of " + std::to_string(length) + " bytes");
    test::writeFile(path(), Bytes(content.begin(), content.begin() + length));
    platform::File file;
    const std::optional<HistoryRecord> last = readLastHistoryRecord(file, path());
    // Integer division drops a partial tail: 250 bytes hold 2 whole records, so the one at bytes
    // 102 to 203 is expected.
    const std::size_t whole = length / 102;
    // Must stop the test on a mismatch, since the optional is dereferenced below.
    ASSERT_EQ(last.has_value(), whole > 0);
    if (whole > 0) {
      EXPECT_EQ(recordBytes(*last),
                Bytes(content.begin() + (whole - 1) * 102, content.begin() + whole * 102));
    }
    EXPECT_EQ(test::readBytes(path()).size(), length) << "reading changes nothing";
  }
}

TEST_F(HistoryFile, AppendGoesAfterTheLastWholeRecord) {
  const HistoryRecord record = buildHistoryRecord(exampleFax(), 1994, "1");
  const Bytes recordData = recordBytes(record);
  struct Case {
    std::size_t length;
    std::size_t writtenAt;
    bool headerFirst;  // no whole record: the header goes in before the fax
  };
  // 250 bytes: two whole records, and the 46-byte tail is written over.
  for (const Case c :
       {Case{0, 0, true}, Case{50, 0, true}, Case{102, 102, false}, Case{250, 204, false}}) {
    SCOPED_TRACE("file of " + std::to_string(c.length) + " bytes");
    Bytes before(c.length);
    for (std::size_t i = 0; i < before.size(); ++i) {
      // The high bit keeps the filler apart from zero bytes and plain text. The period of 101 is
      // one less than the record size, so the records differ: the first starts with 0x80, the
      // second with 0x81.
      before[i] = static_cast<std::uint8_t>(0x80 | (i % 101));
    }
    test::writeFile(path(), before);
    platform::File file;
    (void)readLastHistoryRecord(file, path());
    // Relies on the read just above, which left the file open even when it found no whole record.
    appendHistoryRecord(file, path(), record);
    EXPECT_FALSE(file.isOpen());
    // Whole records in front of the write position must survive. A partial tail is shorter than
    // 102 bytes, so the new record covers it completely: 250 bytes become 204 + 102 = 306.
    Bytes expected(before.begin(), before.begin() + c.writtenAt);
    if (c.headerFirst) {
      expected = test::zeroRecords(102, 1);
    }
    expected.insert(expected.end(), recordData.begin(), recordData.end());
    EXPECT_EQ(test::readBytes(path()), expected);
  }
}

TEST_F(HistoryFile, FreshFileHasNoDuplicateAndGetsASecondRecord) {
  test::writeFile(path(), test::zeroRecords(102, 1));
  const HistoryRecord record = buildHistoryRecord(exampleFax(), 1994, "");
  platform::File file;
  const auto last = readLastHistoryRecord(file, path());
  ASSERT_TRUE(last.has_value());
  EXPECT_FALSE(isDuplicate(record, *last));
  appendHistoryRecord(file, path(), record);
  // The append closed the first File, so a new one reads the result back from disk.
  platform::File again_file;
  const auto again = readLastHistoryRecord(again_file, path());
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(isDuplicate(record, *again));
  EXPECT_EQ(test::readBytes(path()).size(), 204U);
}

TEST_F(HistoryFile, FailuresAreIoStops) {
  platform::File file;
  EXPECT_EQ(test::exitCodeOf([&] { readLastHistoryRecord(file, path()); }), 2);
  EXPECT_FALSE(std::filesystem::exists(path())) << "the history is never created here";
  // A directory under the same name makes the path exist but not open as a file, which gives a
  // different exit code from a missing file.
  std::filesystem::create_directory(path());
  EXPECT_EQ(test::exitCodeOf([&] { readLastHistoryRecord(file, path()); }), 5);
  // An append with no opening behind it writes nowhere.
  const HistoryRecord record = buildHistoryRecord(exampleFax(), 1994, "");
  EXPECT_EQ(test::exitCodeOf([&] { appendHistoryRecord(file, path(), record); }), 6);
}

}  // namespace
}  // namespace pagelet
