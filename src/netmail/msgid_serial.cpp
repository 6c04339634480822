#include "netmail/msgid_serial.h"

#include <array>
#include <span>
#include <utility>

#include "dos/file_lock.h"
#include "support/bytes.h"
#include "support/run_stop.h"
#include "support/text.h"

// PAGELET.MID, 16 bytes, little-endian: two slots, each a serial and its
// check (the serial's bitwise complement).
//
//   offset width  field
//      0     4    serial of slot 0
//      4     4    check of slot 0
//      8     4    serial of slot 1
//     12     4    check of slot 1
//
// A run writes its serial into the slot that does not hold the latest one,
// and forces it to the disk before the serial is used, so a write torn by a
// crash spoils only a slot whose serial no message carries: the other slot
// still holds the last one used. Bytes past 16 are left alone.
//
// A file with no slot whose check holds (cut short, or written by something
// else) cannot say which serials were used. The run then goes on from a day
// ahead of the clock, past every serial the lost file can have held unless
// more than sixteen messages a second were filed for a whole day or the
// clock was set back, and writes both slots afresh.

namespace pagelet {
namespace {

constexpr std::size_t slotSize = 8;
constexpr std::size_t slotCount = 2;
constexpr std::size_t fileSize = slotSize * slotCount;
constexpr std::uint32_t dayInSixteenths = 16U * 60U * 60U * 24U;

using Slots = std::array<std::uint8_t, fileSize>;

// `a` is later than `b` as serials that wrap: less than half the range ahead.
bool isLater(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::int32_t>(a - b) > 0;
}

void putSlot(Slots& slots, std::size_t slot, std::uint32_t serial) {
  bytes::putU32(slots, slot * slotSize, serial);
  bytes::putU32(slots, slot * slotSize + 4, ~serial);
}

std::optional<std::uint32_t> slotSerial(const Slots& slots, std::size_t slot, std::size_t length) {
  if (length < (slot + 1) * slotSize) {
    return std::nullopt;
  }
  const std::uint32_t serial = bytes::getU32(slots, slot * slotSize);
  if (bytes::getU32(slots, slot * slotSize + 4) != static_cast<std::uint32_t>(~serial)) {
    return std::nullopt;
  }
  return serial;
}

}  // namespace

std::string msgidSerialPath(std::string_view setupPath) {
  return std::string(directoryPartOf(setupPath)) + std::string(msgidSerialFileName);
}

std::uint32_t nextMsgidSerial(std::optional<std::uint32_t> last, std::uint32_t now) {
  if (!last) {
    return now + dayInSixteenths;
  }
  const std::uint32_t afterLast = *last + 1;
  return isLater(now, afterLast) ? now : afterLast;
}

MsgidSerialFile::MsgidSerialFile(std::string path) : path_(std::move(path)) {
  // The program's own file: never written through a link planted at its name.
  int code = file_.open(path_, platform::OpenMode::readWriteOwn);
  if (code == platform::dosError::fileNotFound) {
    // Made when the serial is taken: nothing is written before every check.
    code = platform::probeNewFile(path_);
  }
  ioCheck(code, path_);
}

std::uint32_t MsgidSerialFile::take() {
  if (!file_.isOpen()) {
    // A new file says that the serial before now was the last one used. It
    // appears whole or not at all; one that another run made meanwhile is used.
    Slots slots{};
    const std::uint32_t beforeNow = platform::msgidValue() - 1;
    putSlot(slots, 0, beforeNow);
    putSlot(slots, 1, beforeNow);
    int code = platform::createWholeFile(path_, slots);
    if (code == 0 || code == platform::dosError::fileExists) {
      code = file_.open(path_, platform::OpenMode::readWriteOwn);
    }
    ioCheck(code, path_);
  }
  // Reading the last serial and storing the next are one step for all the
  // tasks of the system; without the lock two runs take the same serial.
  lockOrStop(file_, path_);
  std::uint64_t length = 0;
  ioCheck(file_.size(length), path_);
  Slots slots{};
  const std::size_t held = length < fileSize ? static_cast<std::size_t>(length) : fileSize;
  if (held > 0) {
    ioCheck(file_.seek(0), path_);
    ioCheck(file_.readExactly(std::span<std::uint8_t>(slots).first(held)), path_);
  }
  const std::optional<std::uint32_t> first = slotSerial(slots, 0, held);
  const std::optional<std::uint32_t> second = slotSerial(slots, 1, held);
  std::optional<std::uint32_t> last;
  std::size_t writeTo = 0;  // the slot that does not hold the latest serial
  if (first && (!second || !isLater(*second, *first))) {
    last = first;
    writeTo = 1;
  } else if (second) {
    last = second;
  }
  const std::uint32_t serial = nextMsgidSerial(last, platform::msgidValue());
  if (last) {
    putSlot(slots, writeTo, serial);
    ioCheck(file_.seek(writeTo * slotSize), path_);
    ioCheck(file_.write(std::span<const std::uint8_t>(slots).subspan(writeTo * slotSize, slotSize)),
            path_);
  } else {
    putSlot(slots, 0, serial);
    putSlot(slots, 1, serial);
    ioCheck(file_.seek(0), path_);
    ioCheck(file_.write(slots), path_);
  }
  // On the disk before any message carries it.
  ioCheck(file_.flush(), path_);
  ioCheck(file_.close(), path_);
  return serial;
}

void checkMsgidSerialFile(const std::string& path) {
  if (platform::entryKind(path) == platform::EntryKind::none) {
    ioCheck(platform::probeNewFile(path), path);
    return;
  }
  platform::File file;
  ioCheck(file.open(path, platform::OpenMode::read), path);
  ioCheck(file.close(), path);
}

}  // namespace pagelet
