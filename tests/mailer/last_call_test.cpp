#include "mailer/last_call.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/record_bytes.h"
#include "common/scratch.h"
#include "fixtures/frontdoor_fixture.h"

namespace pagelet {
namespace {

using test::Bytes;
using test::exampleFax;

TEST(SecondsSince1970, KnownDates) {
  struct Case {
    std::int16_t year, month, day, hour, minute, second;
    std::int32_t seconds;
  };
  const Case cases[] = {
      {1970, 1, 1, 0, 0, 0, 0},
      {1994, 10, 15, 9, 23, 0, 782212980},
      {1996, 3, 1, 0, 0, 0, 825638400},  // 29 February counted
      {2000, 3, 1, 0, 0, 0, 951868800},
      {1969, 12, 31, 23, 59, 59, 0},
      {-5, 1, 1, 0, 0, 0, 0},
      {2038, 1, 19, 3, 14, 7, 2147483647},
      {2038, 1, 19, 3, 14, 8, -2147483647 - 1},  // wraps in 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    EXPECT_EQ(secondsSince1970(c.year, c.month, c.day, c.hour, c.minute, c.second), c.seconds);
  }
}

TEST(SecondsSince1970, MalformedFieldsStillGiveATime) {
  const auto at = [](std::int16_t year, std::int16_t month, std::int16_t day) {
    return static_cast<std::uint32_t>(secondsSince1970(year, month, day, 0, 0, 0));
  };
  // Day 0: the last day of the month before, no error.
  EXPECT_EQ(at(1994, 3, 0), at(1994, 2, 28));
  EXPECT_EQ(at(1996, 3, 0), at(1996, 2, 29));
  // Month 0 or below counts no month; months past 12 count the twelve there are.
  EXPECT_EQ(at(1994, 0, 1), at(1994, 1, 1));
  EXPECT_EQ(at(1994, -3, 1), at(1994, 1, 1));
  EXPECT_EQ(at(1994, 13, 1), at(1995, 1, 1));
  EXPECT_EQ(at(1994, 40, 1), at(1995, 1, 1));
  // Every fourth year is a leap year, 2100 included.
  EXPECT_EQ(at(2100, 3, 1) - at(2100, 2, 28), 2U * 86400U);
}

// Bytes 0 to 83 as the example fax gives them. The call summary's squeeze
// leftovers of the history record are not carried over.
Bytes expectedFirstPart() {
  Bytes part(84, 0);
  test::putPascal(part, 0, "FAX: Rcvd 3 pgs at 9600 bps");
  test::putPascal(part, 31, "555 1234            ");
  test::putLe32(part, 80, 782212980);  // 15 Oct 1994 09:23:00
  return part;
}

class LastCallFile : public ::testing::Test {
 protected:
  std::string path() const { return (dir_ / "LASTCALL.FD").string(); }
  void write() {
    platform::File file;
    (void)readLastCallRecord(file, path());
    writeLastCallRecord(
        file, path(),
        lastCallFields(buildHistoryRecord(exampleFax(), 1994, "1"), exampleFax(), 1994));
  }
  test::ScratchDir dir_;
};

TEST_F(LastCallFile, FreshFileGetsTheFaxInItsFirst84Bytes) {
  test::writeFile(path(), test::zeroRecords(224, 1));
  write();
  Bytes expected = expectedFirstPart();
  expected.resize(224, 0);
  EXPECT_EQ(test::readBytes(path()), expected);
}

TEST_F(LastCallFile, EverythingPastByte83StaysAsItWas) {
  Bytes before(2 * 224);
  for (std::size_t i = 0; i < before.size(); ++i) {
    before[i] = static_cast<std::uint8_t>(0xA0 + i % 7);
  }
  test::writeFile(path(), before);
  write();
  Bytes expected = expectedFirstPart();  // old bytes inside 0..83 are zeroed
  expected.insert(expected.end(), before.begin() + 84, before.end());
  EXPECT_EQ(test::readBytes(path()), expected);
}

TEST_F(LastCallFile, ShortOrMissingFileIsAnIoStopAndNothingIsWritten) {
  const Bytes before(223, 0x55);
  test::writeFile(path(), before);
  EXPECT_EQ(test::exitCodeOf([&] { write(); }), 100);
  EXPECT_EQ(test::readBytes(path()), before);

  std::filesystem::remove(path());
  EXPECT_EQ(test::exitCodeOf([&] { write(); }), 2);
  EXPECT_FALSE(std::filesystem::exists(path()));
}

}  // namespace
}  // namespace pagelet
