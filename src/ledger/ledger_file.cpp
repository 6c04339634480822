#include "ledger/ledger_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/file_lock.h"
#include "ledger/ledger_crc.h"
#include "platform/platform.h"
#include "support/bytes.h"
#include "support/concat.h"
#include "support/text.h"

// Ledger file, little-endian.
//
// Header: the file's first 4096 bytes, written once when the file is made,
// so that every slot starts on a 4096-byte boundary: a sector torn by a
// power cut never holds bytes of two slots.
//
//   offset size  field
//      0    8    magic: "PAGELDG" and 0x1A
//      8    2    format version (1); a later format keeps the magic and this field here
//     10    2    header size (4096)
//     12    4    slot size (8192)
//     16    4    slots per record (2)
//     20    4    CRC-32 of bytes 0 to 19
//     24 4072    zero
//
// Records from offset 4096 on, one per fax log, each two slots (16384 bytes).
// A record's state is that of its valid slot with the higher sequence; a
// store writes the other slot, so a write torn at any byte leaves the state
// before it in the slot it did not touch. A record with no valid slot is
// free (a new record whose write was torn), and the next new key takes it;
// bytes past the last whole record are a torn append, ignored and written over.
//
// Slot:
//      0    4    CRC-32 of bytes 4 to 8191
//      4    8    sequence: 1 for a record's first state, one more for each store
//     12    2    n: the entry's length
//     14    n    the entry, below
//   14+n         zero to the slot's end
//
// The entry, field after field; "text" is a u16 length and that many bytes:
//   text     the fax log's resolved path (the key)
//   u8       position seeded (0 or 1)
//   u64      position offset
//   text     position line (at most 255)
//   u64      seed offset
//   u8       fingerprints' count (at most 48), then each as a u64, newest first
//   u8       a fax in flight (0 or 1); only where 1, the rest:
//   text     line (at most 255)
//   u64      line end: just after the line in its log
//   u16 u8 u8 u8   start date: year, month, day, weekday (0 = Sunday)
//   text     task suffix (at most 2)
//   u8 u8    outputs asked, outputs done (LedgerOutput bits)
//   text x6  paths: history, mailer log, netmail directory, work file, last call, fax log
//   102      the history record's bytes
//   text     mailer log entry
//   u32      MSGID value
//   text     message date (at most 19)
//   u16      message number
//   text     the taken log's path; an entry that ends before it has none

namespace pagelet {
namespace {

using platform::dosError::fileExists;
using platform::dosError::fileNotFound;

constexpr std::array<std::uint8_t, 8> magic = {'P', 'A', 'G', 'E', 'L', 'D', 'G', 0x1A};
constexpr std::uint16_t formatVersion = 1;
constexpr std::size_t headerSize = 4096;
constexpr std::size_t slotSize = 8192;
constexpr std::size_t slotsPerRecord = 2;
constexpr std::size_t recordSize = slotSize * slotsPerRecord;

constexpr std::size_t versionAt = 8;
constexpr std::size_t headerSizeAt = 10;
constexpr std::size_t slotSizeAt = 12;
constexpr std::size_t slotsAt = 16;
constexpr std::size_t headerCrcAt = 20;

constexpr std::size_t slotCrcAt = 0;
constexpr std::size_t sequenceAt = 4;
constexpr std::size_t entryLengthAt = 12;
constexpr std::size_t entryAt = 14;
constexpr std::size_t entryMax = slotSize - entryAt;
// A slot's room after its entry is counted as zeros.
static_assert(slotSize - entryAt <= ledgerCrc32ZerosMax);

using Bytes = std::vector<std::uint8_t>;

// Writes fields of an entry into the room given, in place; `fits` turns
// false for good once the entry or a field is past its maximum, and nothing
// more is written then.
class Packer {
 public:
  explicit Packer(std::span<std::uint8_t> room) : room_(room) {}

  bool fits = true;
  std::size_t size() const { return size_; }

  void u8(std::uint8_t value) {
    if (take(1)) {
      room_[size_ - 1] = value;
    }
  }
  void u16(std::uint16_t value) {
    if (take(2)) {
      bytes::putU16(room_, size_ - 2, value);
    }
  }
  void u32(std::uint32_t value) {
    if (take(4)) {
      bytes::putU32(room_, size_ - 4, value);
    }
  }
  void u64(std::uint64_t value) {
    if (take(8)) {
      bytes::putU64(room_, size_ - 8, value);
    }
  }
  void text(std::string_view value, std::size_t maxLength = entryMax) {
    if (value.size() > maxLength) {
      fits = false;
      return;
    }
    u16(static_cast<std::uint16_t>(value.size()));
    raw(std::span(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
  }
  void raw(std::span<const std::uint8_t> value) {
    if (take(value.size())) {
      std::copy(value.begin(), value.end(),
                room_.begin() + static_cast<std::ptrdiff_t>(size_ - value.size()));
    }
  }

 private:
  // Past the room nothing more is written: the entry is refused anyway.
  bool take(std::size_t size) {
    if (!fits || room_.size() - size_ < size) {
      fits = false;
      return false;
    }
    size_ += size;
    return true;
  }
  std::span<std::uint8_t> room_;
  std::size_t size_ = 0;
};

// Reads fields of an entry back; `ok` turns false for good at the first
// field that runs past the entry or its maximum.
class Unpacker {
 public:
  explicit Unpacker(std::span<const std::uint8_t> entry) : entry_(entry) {}
  bool ok = true;

  std::uint8_t u8() { return take(1) ? entry_[at_ - 1] : 0; }
  std::uint16_t u16() { return take(2) ? bytes::getU16(entry_, at_ - 2) : 0; }
  std::uint32_t u32() { return take(4) ? bytes::getU32(entry_, at_ - 4) : 0; }
  std::uint64_t u64() { return take(8) ? bytes::getU64(entry_, at_ - 8) : 0; }
  bool flag() {
    const std::uint8_t value = u8();
    ok = ok && value <= 1;
    return value == 1;
  }
  std::string text(std::size_t maxLength = entryMax) {
    const std::size_t length = u16();
    if (length > maxLength || !take(length)) {
      ok = false;
      return {};
    }
    const std::span<const std::uint8_t> from = entry_.subspan(at_ - length, length);
    return {from.begin(), from.end()};
  }
  template <std::size_t size>
  void raw(std::array<std::uint8_t, size>& to) {
    if (take(size)) {
      for (std::size_t i = 0; i < size; ++i) {
        to.at(i) = entry_[at_ - size + i];
      }
    }
  }
  bool atEnd() const { return at_ == entry_.size(); }

 private:
  bool take(std::size_t size) {
    if (!ok || entry_.size() - at_ < size) {
      ok = false;
      return false;
    }
    at_ += size;
    return true;
  }
  std::span<const std::uint8_t> entry_;
  std::size_t at_ = 0;
};

void packInFlight(Packer& out, const FaxInFlight& fax) {
  out.text(fax.line, ledgerLineMax);
  out.u64(fax.lineEnd);
  out.u16(fax.startDate.year);
  out.u8(fax.startDate.month);
  out.u8(fax.startDate.day);
  out.u8(fax.startDate.dayOfWeek);
  out.text(fax.taskSuffix, ledgerTaskSuffixMax);
  out.u8(fax.asked);
  out.u8(fax.done);
  for (const std::string* path : {&fax.historyPath, &fax.mailerLogPath, &fax.netmailDir,
                                  &fax.workFilePath, &fax.lastCallPath, &fax.faxLogPath}) {
    out.text(*path);
  }
  out.raw(fax.historyRecord);
  out.text(fax.mailerLogEntry);
  out.u32(fax.msgidValue);
  out.text(fax.messageDate, ledgerMessageDateMax);
  out.u16(fax.messageNumber);
}

void packEntry(Packer& out, const LedgerEntry& entry) {
  out.text(entry.faxLog);
  const LogPosition& position = entry.position;
  out.u8(position.seeded ? 1 : 0);
  out.u64(position.offset);
  out.text(position.line, ledgerLineMax);
  out.u64(position.seedOffset);
  if (position.fingerprints.size() > ledgerFingerprintsMax) {
    out.fits = false;
    return;
  }
  out.u8(static_cast<std::uint8_t>(position.fingerprints.size()));
  for (const std::uint64_t fingerprint : position.fingerprints) {
    out.u64(fingerprint);
  }
  out.u8(entry.inFlight ? 1 : 0);
  if (entry.inFlight) {
    packInFlight(out, *entry.inFlight);
  }
  if (!entry.takenLog.empty()) {
    out.text(entry.takenLog);
  }
}

std::optional<LedgerEntry> unpackEntry(std::span<const std::uint8_t> bytes) {
  Unpacker in(bytes);
  LedgerEntry entry;
  entry.faxLog = in.text();
  LogPosition& position = entry.position;
  position.seeded = in.flag();
  position.offset = in.u64();
  position.line = in.text(ledgerLineMax);
  position.seedOffset = in.u64();
  const std::size_t fingerprints = in.u8();
  if (fingerprints > ledgerFingerprintsMax) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < fingerprints && in.ok; ++i) {
    position.fingerprints.push_back(in.u64());
  }
  if (in.flag()) {
    FaxInFlight& fax = entry.inFlight.emplace();
    fax.line = in.text(ledgerLineMax);
    fax.lineEnd = in.u64();
    fax.startDate.year = in.u16();
    fax.startDate.month = in.u8();
    fax.startDate.day = in.u8();
    fax.startDate.dayOfWeek = in.u8();
    fax.taskSuffix = in.text(ledgerTaskSuffixMax);
    fax.asked = in.u8();
    fax.done = in.u8();
    for (std::string* path : {&fax.historyPath, &fax.mailerLogPath, &fax.netmailDir,
                              &fax.workFilePath, &fax.lastCallPath, &fax.faxLogPath}) {
      *path = in.text();
    }
    in.raw(fax.historyRecord);
    fax.mailerLogEntry = in.text();
    fax.msgidValue = in.u32();
    fax.messageDate = in.text(ledgerMessageDateMax);
    fax.messageNumber = in.u16();
  }
  if (in.ok && !in.atEnd()) {
    entry.takenLog = in.text();
  }
  if (!in.ok || !in.atEnd()) {
    return std::nullopt;
  }
  return entry;
}

// The slot's bytes for an entry in its state of `sequence`, packed straight
// into `slot`: a slot whose room after its entry is zero, as this leaves it,
// so that only the bytes of the entry before are cleared, not the whole slot.
// False when the entry does not fit; the slot then holds no entry, its room
// zero again.
bool packSlot(const LedgerEntry& entry, std::uint64_t sequence, Bytes& slot) {
  if (slot.size() != slotSize) {
    slot.assign(slotSize, 0);
  }
  const std::size_t before = entryAt + bytes::getU16(slot, entryLengthAt);
  Packer packer(std::span<std::uint8_t>(slot).subspan(entryAt));
  packEntry(packer, entry);
  // What this packing wrote, and what of it the slot keeps: nothing of an
  // entry that does not fit.
  const std::size_t written = entryAt + packer.size();
  const std::size_t used = packer.fits ? written : entryAt;
  const std::size_t dirty = std::max(before, written);
  if (dirty > used) {
    std::fill(slot.begin() + static_cast<std::ptrdiff_t>(used),
              slot.begin() + static_cast<std::ptrdiff_t>(dirty), std::uint8_t{0});
  }
  bytes::putU16(slot, entryLengthAt, static_cast<std::uint16_t>(used - entryAt));
  if (!packer.fits) {
    return false;
  }
  bytes::putU64(slot, sequenceAt, sequence);
  // The slot's zeros after the entry are counted, not read.
  bytes::putU32(
      slot, slotCrcAt,
      ledgerCrc32(std::span(slot).subspan(sequenceAt, used - sequenceAt), slotSize - used));
  return true;
}

// The CRC of a slot as read: where its room after the entry is all zero, as
// every store leaves it, the zeros are counted rather than read.
std::uint32_t slotCrc(std::span<const std::uint8_t> slot, std::size_t length) {
  const std::size_t used = entryAt + length;
  // All zero: the first byte is, and each byte equals the one after it (the
  // slot compared with itself, one byte on, so no page of zeros is read).
  const std::size_t room = slotSize - used;
  if (room == 0 ||
      (slot[used] == 0 && std::memcmp(slot.data() + used, slot.data() + used + 1, room - 1) == 0)) {
    return ledgerCrc32(slot.subspan(sequenceAt, used - sequenceAt), slotSize - used);
  }
  return ledgerCrc32(slot.subspan(sequenceAt));
}

// The slot's sequence where its CRC holds, else 0: a slot never written, or
// one a torn write left.
std::uint64_t soundSequence(std::span<const std::uint8_t> slot) {
  const std::uint64_t sequence = bytes::getU64(slot, sequenceAt);
  const std::size_t length = bytes::getU16(slot, entryLengthAt);
  if (sequence == 0 || length > entryMax ||
      bytes::getU32(slot, slotCrcAt) != slotCrc(slot, length)) {
    return 0;
  }
  return sequence;
}

std::optional<LedgerEntry> slotEntry(std::span<const std::uint8_t> slot) {
  return unpackEntry(slot.subspan(entryAt, bytes::getU16(slot, entryLengthAt)));
}

Bytes freshHeader() {
  Bytes header(headerSize, 0);
  for (std::size_t i = 0; i < magic.size(); ++i) {
    header[i] = magic.at(i);
  }
  bytes::putU16(header, versionAt, formatVersion);
  bytes::putU16(header, headerSizeAt, static_cast<std::uint16_t>(headerSize));
  bytes::putU32(header, slotSizeAt, static_cast<std::uint32_t>(slotSize));
  bytes::putU32(header, slotsAt, static_cast<std::uint32_t>(slotsPerRecord));
  bytes::putU32(header, headerCrcAt, ledgerCrc32(std::span(header).first(headerCrcAt)));
  return header;
}

enum class Verdict { whole, damaged, newer };

// Judges the file's header; `version` gets the format a newer file says it has.
Verdict judgeHeader(std::span<const std::uint8_t> file, std::uint16_t& version) {
  if (file.size() < versionAt + 2) {
    return Verdict::damaged;
  }
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (file[i] != magic.at(i)) {
      return Verdict::damaged;
    }
  }
  // A later format may lay out the rest otherwise, a shorter header too.
  version = bytes::getU16(file, versionAt);
  if (version > formatVersion) {
    return Verdict::newer;
  }
  const bool sound = version == formatVersion && file.size() >= headerSize &&
                     bytes::getU32(file, headerCrcAt) == ledgerCrc32(file.first(headerCrcAt)) &&
                     bytes::getU16(file, headerSizeAt) == headerSize &&
                     bytes::getU32(file, slotSizeAt) == slotSize &&
                     bytes::getU32(file, slotsAt) == slotsPerRecord;
  return sound ? Verdict::whole : Verdict::damaged;
}

// A file's bytes as read whole; not zeroed first, since the read fills them.
struct FileContent {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  std::span<const std::uint8_t> bytes() const { return {data.get(), size}; }
};

int readWhole(platform::File& file, FileContent& content) {
  std::uint64_t size = 0;
  if (const int code = file.size(size); code != 0) {
    return code;
  }
  if (size > std::numeric_limits<std::size_t>::max() / 2) {
    return platform::dosError::insufficientMemory;
  }
  content.size = static_cast<std::size_t>(size);
  content.data = std::make_unique_for_overwrite<std::uint8_t[]>(content.size);
  if (const int code = file.seek(0); code != 0) {
    return code;
  }
  return file.readExactly(std::span(content.data.get(), content.size));
}

}  // namespace

int LedgerFile::openForWriting(const std::string& path, Report& report) {
  report = {};
  (void)close();
  path_ = path;
  // Made when missing: whole or not at all, never over what stands there. A
  // run that made it first meanwhile leaves it to be opened.
  int code = fileNotFound;
  for (int attempt = 0; attempt < 3 && !file_.isOpen(); ++attempt) {
    code = file_.open(path, platform::OpenMode::readWriteOwn);
    if (code != fileNotFound) {
      break;
    }
    code = platform::createWholeFile(path, freshHeader());
    if (code == 0) {
      code = platform::syncDirectoryOf(path);
    }
    if (code != 0 && code != fileExists) {
      return code;
    }
  }
  if (!file_.isOpen()) {
    return code != 0 ? code : fileNotFound;
  }
  bool locksUnsupported = false;
  code = lockEndingOnBreak(file_, ledgerLockWaitSeconds * 1000U, locksUnsupported);
  report.locksUnsupported = locksUnsupported;
  FileContent content;
  if (code == 0) {
    code = readWhole(file_, content);
  }
  if (code == 0) {
    code = takeRecords(content.bytes(), report);
    if (code == ledgerResult::damaged) {
      code = startAfresh(content.bytes(), report);
    }
  }
  if (code != 0) {
    (void)file_.close();
    return code;
  }
  writable_ = true;
  return 0;
}

int LedgerFile::openForReading(const std::string& path, Report& report) {
  report = {};
  (void)close();
  path_ = path;
  FileContent content;
  int code = file_.open(path, platform::OpenMode::read);
  if (code == 0) {
    code = readWhole(file_, content);
  }
  if (file_.isOpen()) {
    const int closed = file_.close();
    code = code == 0 ? closed : code;
  }
  return code == 0 ? takeRecords(content.bytes(), report) : code;
}

int LedgerFile::takeRecords(std::span<const std::uint8_t> content, Report& report) {
  records_.clear();
  std::uint16_t version = 0;
  switch (judgeHeader(content, version)) {
    case Verdict::newer:
      report.newerFormat = version;
      return ledgerResult::newerFormat;
    case Verdict::damaged:
      return ledgerResult::damaged;
    case Verdict::whole:
      break;
  }
  std::set<std::string, std::less<>> keys;
  const std::size_t count = (content.size() - headerSize) / recordSize;
  for (std::size_t index = 0; index < count; ++index) {
    const std::span<const std::uint8_t> record =
        content.subspan(headerSize + index * recordSize, recordSize);
    const std::array<std::span<const std::uint8_t>, slotsPerRecord> slots = {
        record.first(slotSize), record.subspan(slotSize)};
    const std::array<std::uint64_t, slotsPerRecord> sequences = {soundSequence(slots[0]),
                                                                 soundSequence(slots[1])};
    // The state is the sound slot with the higher sequence (the first on a
    // tie) whose entry reads; only that one is unpacked, the other only
    // where it does not read.
    const std::size_t newer = sequences[1] > sequences[0] ? 1 : 0;
    Record kept;
    for (const std::size_t slot : {newer, 1 - newer}) {
      if (sequences.at(slot) == 0) {
        continue;
      }
      if (std::optional<LedgerEntry> entry = slotEntry(slots.at(slot))) {
        kept.sequence = sequences.at(slot);
        kept.slot = static_cast<int>(slot);
        kept.entry = std::move(*entry);
        break;
      }
    }
    // A key twice (runs on a file system without locks) counts once, by its
    // first record; the later one is free, its slots' sequence kept, so that
    // the state a new key stores there is the newer one.
    kept.live = kept.slot >= 0 && keys.insert(kept.entry.faxLog).second;
    records_.push_back(std::move(kept));
  }
  return 0;
}

int LedgerFile::startAfresh(std::span<const std::uint8_t> damaged, Report& report) {
  // The damaged bytes are kept under a name of their own, never deleted; the
  // file itself stays where it is, so a run waiting for its lock meanwhile
  // finds the fresh ledger in it, not a name that is gone.
  const std::string directory(directoryPartOf(path_));
  int code = fileExists;
  for (int copy = 0; copy < 10 && code == fileExists; ++copy) {
    const std::string aside = copy == 0 ? concat(directory, "PAGELET.BAD")
                                        : concat(directory, "PAGELET.BA", std::to_string(copy));
    code = platform::createWholeFile(aside, damaged);
    if (code == 0) {
      report.movedAsideTo = aside;
      code = platform::syncDirectoryOf(aside);
    }
  }
  if (code != 0) {
    return code;
  }
  // Cut first, then the header: a run killed between finds a damaged
  // ledger again, never records of the damaged one behind a sound header.
  const Bytes header = freshHeader();
  if ((code = file_.resize(headerSize)) == 0 && (code = file_.seek(0)) == 0 &&
      (code = file_.write(header)) == 0) {
    code = file_.flush();
  }
  records_.clear();
  return code;
}

const LedgerEntry* LedgerFile::entryOf(std::string_view faxLog) const {
  for (const Record& record : records_) {
    if (record.live && record.entry.faxLog == faxLog) {
      return &record.entry;
    }
  }
  return nullptr;
}

std::optional<LedgerEntry> LedgerFile::find(std::string_view faxLog) const {
  if (const LedgerEntry* entry = entryOf(faxLog)) {
    return *entry;
  }
  return std::nullopt;
}

std::vector<const LedgerEntry*> LedgerFile::liveEntries() const {
  std::vector<const LedgerEntry*> live;
  for (const Record& record : records_) {
    if (record.live) {
      live.push_back(&record.entry);
    }
  }
  return live;
}

std::vector<LedgerEntry> LedgerFile::entries() const {
  std::vector<LedgerEntry> all;
  for (const LedgerEntry* entry : liveEntries()) {
    all.push_back(*entry);
  }
  return all;
}

int LedgerFile::store(const LedgerEntry& entry) {
  if (!writable_ || !file_.isOpen()) {
    return platform::dosError::invalidHandle;
  }
  std::size_t index = records_.size();
  std::size_t firstFree = records_.size();
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].live && records_[i].entry.faxLog == entry.faxLog) {
      index = i;
      break;
    }
    if (!records_[i].live && firstFree == records_.size()) {
      firstFree = i;
    }
  }
  if (index == records_.size()) {
    index = firstFree;
  }
  // A new key takes a free record where there is one, else one more behind.
  const bool appended = index == records_.size();
  const std::uint64_t sequence = appended ? 1 : records_[index].sequence + 1;
  const int slotIndex = !appended && records_[index].slot == 0 ? 1 : 0;
  if (!packSlot(entry, sequence, slot_)) {
    return ledgerResult::entryTooLarge;
  }
  const std::uint64_t at =
      headerSize + index * recordSize + static_cast<std::size_t>(slotIndex) * slotSize;
  int code = file_.seek(at);
  if (code == 0 && appended) {
    // A new record goes in whole, its second slot never written yet; one past
    // the last whole record writes over what a torn append left there.
    Bytes record(recordSize, 0);
    std::copy(slot_.begin(), slot_.end(), record.begin());
    code = file_.write(record);
  } else if (code == 0) {
    code = file_.write(slot_);
  }
  if (code == 0) {
    code = file_.flush();
  }
  if (code != 0) {
    // The slot written part way is made invalid again, so that what a later
    // read finds is the state before, however much of the write got there.
    if (appended) {
      (void)file_.resize(at);
    } else if (file_.seek(at) == 0) {
      (void)file_.write(Bytes(slotSize, 0));
    }
    (void)file_.flush();
    return code;
  }
  if (appended) {
    records_.emplace_back();
  }
  // Assigned in place: the record's texts keep their room from the last store.
  Record& stored = records_[index];
  stored.entry = entry;
  stored.live = true;
  stored.sequence = sequence;
  stored.slot = slotIndex;
  return 0;
}

int LedgerFile::close() {
  writable_ = false;
  records_.clear();
  return file_.isOpen() ? file_.close() : 0;
}

}  // namespace pagelet
