#include "netmail/msgid_serial.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/record_bytes.h"
#include "common/scratch.h"
#include "platform/platform.h"

namespace pagelet {
namespace {

constexpr std::uint32_t day = 16U * 86400U;

TEST(MsgidSerial, BesideSetupFd) {
  EXPECT_EQ(msgidSerialPath("C:\\FD\\SETUP.FD"), "C:\\FD\\PAGELET.MID");
  EXPECT_EQ(msgidSerialPath("/srv/fd/SETUP.FD"), "/srv/fd/PAGELET.MID");
  EXPECT_EQ(msgidSerialPath("C:SETUP.FD"), "C:PAGELET.MID");
  EXPECT_EQ(msgidSerialPath("SETUP.FD"), "PAGELET.MID");
}

// The later of last + 1 and the time, as serials that wrap at 2^32; with no
// last one known, a day ahead of the time.
TEST(MsgidSerial, NextIsTheLaterOfLastPlusOneAndTheTime) {
  struct Case {
    std::optional<std::uint32_t> last;
    std::uint32_t now;
    std::uint32_t next;
  };
  const Case cases[] = {
      {100, 50, 101},                        // filed faster than the clock: one more
      {100, 100, 101},                       // within the same sixteenth
      {100, 200, 200},                       // the clock is ahead: the time
      {0xFFFFFFFFU, 5, 5},                   // the time wrapped past the last one
      {0xFFFFFFF0U, 0x10, 0x10},             //
      {0x10, 0xFFFFFFF0U, 0x11},             // the clock set back a little
      {std::nullopt, 1000, 1000 + day},      // nothing known: a day ahead
      {std::nullopt, 0xFFFFFFFFU, day - 1},  // which wraps as serials do
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.last.value_or(0)) + " at " + std::to_string(c.now));
    EXPECT_EQ(nextMsgidSerial(c.last, c.now), c.next);
  }
}

class SerialFile : public ::testing::Test {
 protected:
  std::string path() const { return (dir_ / "PAGELET.MID").string(); }
  std::uint32_t take() const {
    MsgidSerialFile file(path());
    return file.take();
  }
  test::Bytes bytes() const { return test::readBytes(dir_ / "PAGELET.MID"); }
  static test::Bytes slots(std::uint32_t first, std::uint32_t second) {
    test::Bytes data(16, 0);
    test::putLe32(data, 0, first);
    test::putLe32(data, 4, ~first);
    test::putLe32(data, 8, second);
    test::putLe32(data, 12, ~second);
    return data;
  }

  test::ScratchDir dir_;
};

// As runs take them, one after another: each its own, each later than the one
// before, whatever the clock does meanwhile.
TEST_F(SerialFile, TenThousandInARowAreEachTheirOwn) {
  std::set<std::uint32_t> seen;
  std::uint32_t previous = take();
  seen.insert(previous);
  for (int i = 1; i < 10000; ++i) {
    const std::uint32_t serial = take();
    ASSERT_GT(static_cast<std::int32_t>(serial - previous), 0) << "run " << i;
    ASSERT_TRUE(seen.insert(serial).second) << "run " << i << " repeats " << serial;
    previous = serial;
  }
  EXPECT_EQ(seen.size(), 10000U);
  EXPECT_EQ(std::filesystem::file_size(path()), 16U);
}

// Each serial goes into the slot that does not hold the latest, so a torn
// write leaves the last one used in the other.
TEST_F(SerialFile, SlotsTakeTurnsAndATornSlotLosesNothing) {
  const std::uint32_t ahead = platform::msgidValue() + 1000000U;  // the time stays behind
  test::writeFile(dir_ / "PAGELET.MID", slots(ahead, ahead - 1));
  EXPECT_EQ(take(), ahead + 1);
  EXPECT_EQ(bytes(), slots(ahead, ahead + 1));
  EXPECT_EQ(take(), ahead + 2);
  EXPECT_EQ(bytes(), slots(ahead + 2, ahead + 1));

  // The write of slot 0 torn half way: slot 1 still says ahead + 1, and
  // ahead + 2, which no message carried (it never reached the disk), is given.
  test::Bytes torn = slots(ahead + 2, ahead + 1);
  torn[4] ^= 0xFFU;
  test::writeFile(dir_ / "PAGELET.MID", torn);
  EXPECT_EQ(take(), ahead + 2);
  EXPECT_EQ(take(), ahead + 3);
}

// A file with no checked slot (cut short, or another program's bytes) cannot
// say what was used: the serials go on a day ahead of the clock, and the file
// is whole again afterwards. Bytes past the slots are left alone.
TEST_F(SerialFile, DamagedFileGoesOnADayAheadAndIsMadeWhole) {
  const std::vector<test::Bytes> damaged = {
      {}, test::Bytes(7, 0x41), test::Bytes(16, 0), test::Bytes(16, 0xFF), test::Bytes(40, 0x5A)};
  for (const test::Bytes& content : damaged) {
    SCOPED_TRACE(std::to_string(content.size()) + " bytes");
    test::writeFile(dir_ / "PAGELET.MID", content);
    const std::uint32_t before = platform::msgidValue();
    const std::uint32_t serial = take();
    const std::uint32_t after = platform::msgidValue();
    EXPECT_GE(static_cast<std::int32_t>(serial - (before + day)), 0);
    EXPECT_LE(static_cast<std::int32_t>(serial - (after + day)), 0);
    const test::Bytes now = bytes();
    ASSERT_GE(now.size(), 16U);
    EXPECT_EQ(test::Bytes(now.begin(), now.begin() + 16), slots(serial, serial));
    if (content.size() > 16) {
      EXPECT_EQ(test::Bytes(now.begin() + 16, now.end()),
                test::Bytes(content.begin() + 16, content.end()));
    }
    EXPECT_EQ(take(), serial + 1);
  }
}

// A missing file is made on the first take, with the time as its serial.
TEST_F(SerialFile, MissingFileIsMadeWhenTheSerialIsTaken) {
  MsgidSerialFile file(path());
  EXPECT_FALSE(std::filesystem::exists(path())) << "nothing made before the take";
  const std::uint32_t before = platform::msgidValue();
  const std::uint32_t serial = file.take();
  EXPECT_GE(static_cast<std::int32_t>(serial - before), 0);
  EXPECT_LE(static_cast<std::int32_t>(serial - platform::msgidValue()), 0);
  const test::Bytes made = bytes();
  ASSERT_EQ(made.size(), 16U);
  EXPECT_EQ(test::le32At(made, 8), serial);
  EXPECT_EQ(test::le32At(made, 12), ~serial);
  EXPECT_EQ(test::le32At(made, 4), ~test::le32At(made, 0)) << "slot 0 whole too";
}

TEST_F(SerialFile, UnusableFileIsAnIoStopBeforeTheTake) {
  std::filesystem::create_directory(path());
  EXPECT_EQ(test::exitCodeOf([&] { MsgidSerialFile file(path()); }), 5);
  EXPECT_EQ(test::exitCodeOf([&] { checkMsgidSerialFile(path()); }), 5);
  EXPECT_EQ(test::exitCodeOf([&] { MsgidSerialFile file((dir_ / "no" / "PAGELET.MID").string()); }),
            3);
}

}  // namespace
}  // namespace pagelet
