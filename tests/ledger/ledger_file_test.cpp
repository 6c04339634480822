// The ledger file: every field kept, a store torn at any byte, a file cut at
// any length or damaged, a newer format, a full entry, two processes, a link.
#include "ledger/ledger_file.h"
#include "faxlog/log_lines.h"
#include "ledger/ledger_crc.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/scratch.h"
#include "support/bytes.h"

namespace pagelet {
namespace {

using test::Bytes;
using test::readBytes;
using test::ScratchDir;
using test::sortedNames;
using test::writeFile;

constexpr std::size_t headerSize = 4096;
constexpr std::size_t recordSize = 16384;

LedgerEntry positionOnly(const std::string& faxLog, std::uint64_t offset) {
  LedgerEntry entry;
  entry.faxLog = faxLog;
  entry.position.seeded = true;
  entry.position.offset = offset;
  entry.position.line = "line at " + std::to_string(offset);
  return entry;
}

// Every field at its largest, and bytes that a text could lose (NUL, 0xFF).
LedgerEntry fullEntry(const std::string& faxLog) {
  LedgerEntry entry;
  entry.faxLog = faxLog;
  entry.position.seeded = true;
  entry.position.offset = UINT64_MAX;
  entry.position.line = std::string(255, '\xFF');
  entry.position.seedOffset = 0x0123456789ABCDEFULL;
  for (std::uint64_t i = 0; i < 48; ++i) {
    entry.position.fingerprints.push_back(lineFingerprint(std::to_string(i)));
  }
  FaxInFlight& fax = entry.inFlight.emplace();
  fax.line = std::string("08-23-94 09:23:00\0", 18) + std::string(237, 'x');
  fax.lineEnd = 0xFEDCBA9876543210ULL;
  fax.startDate = {2026, 12, 25, 5};
  fax.taskSuffix = "2 ";
  fax.asked = 31;
  fax.done = bitOf(LedgerOutput::history) | bitOf(LedgerOutput::lastCall);
  fax.historyPath = "C:\\FD\\INB2.HIS";
  fax.mailerLogPath = "/srv/fd/FD.LOG";
  fax.netmailDir = "C:\\FD\\NETMAIL\\";
  fax.workFilePath = "C:\\FD\\NETMAIL\\PL00ABCD.TMP";
  fax.lastCallPath = "C:\\FD\\LASTC2.FD";
  fax.faxLogPath = faxLog;
  for (std::size_t i = 0; i < fax.historyRecord.size(); ++i) {
    fax.historyRecord.at(i) = static_cast<std::uint8_t>(255 - i);
  }
  fax.mailerLogEntry = "\r\n----------  Fri 25 Dec 26, Pagewatch+\r\n+ 09.23.00  FAX\r\n";
  fax.msgidValue = 0xDEADBEEFU;
  fax.messageDate = "25 Dec 26  09:23:00";
  fax.messageNumber = 65535;
  return entry;
}

// A fax just recorded: nothing done, texts empty.
LedgerEntry emptyInFlight(const std::string& faxLog) {
  LedgerEntry entry;
  entry.faxLog = faxLog;
  entry.inFlight.emplace();
  return entry;
}

struct Ledger {
  ScratchDir dir;
  std::string path = (dir / "PAGELET.LDG").string();

  // Opens for writing, stores each entry and closes.
  void store(const std::vector<LedgerEntry>& entries) {
    LedgerFile ledger;
    LedgerFile::Report report;
    ASSERT_EQ(ledger.openForWriting(path, report), 0);
    for (const LedgerEntry& entry : entries) {
      ASSERT_EQ(ledger.store(entry), 0);
    }
    ASSERT_EQ(ledger.close(), 0);
  }
  std::vector<LedgerEntry> read(LedgerFile::Report& report, int expectCode = 0) {
    LedgerFile ledger;
    EXPECT_EQ(ledger.openForWriting(path, report), expectCode);
    std::vector<LedgerEntry> entries = ledger.entries();
    EXPECT_EQ(ledger.close(), 0);
    return entries;
  }
  std::vector<LedgerEntry> read() {
    LedgerFile::Report report;
    std::vector<LedgerEntry> entries = read(report);
    EXPECT_EQ(report.movedAsideTo, "");
    return entries;
  }
};

// Both ways of computing the CRC, the processor's carry-less multiply where it
// has one and the tables, give zip's CRC-32 of every length and alignment
// (the multiply takes 64 bytes and more in steps of 16, the tables the rest).
TEST(LedgerCrc, BothWaysGiveZipsCrc) {
  const auto bitByBit = [](std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const std::uint8_t byte : bytes) {
      crc ^= byte;
      for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 1U) != 0 ? (crc >> 1U) ^ 0xEDB88320U : crc >> 1U;
      }
    }
    return crc ^ 0xFFFFFFFFU;
  };
  std::vector<std::uint8_t> bytes(2100);
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : bytes) {
    state = state * 1103515245U + 12345U;
    byte = static_cast<std::uint8_t>(state >> 24U);
  }
  for (const std::size_t start : {0U, 1U, 7U}) {
    for (std::size_t length = 0; length <= 300; ++length) {
      const auto part = std::span(bytes).subspan(start, length);
      ASSERT_EQ(ledgerCrc32(part), bitByBit(part)) << start << "+" << length;
      ASSERT_EQ(ledgerCrc32ByTables(part), bitByBit(part)) << start << "+" << length;
    }
    for (const std::size_t length : {1023U, 1024U, 1031U, 2048U}) {
      const auto part = std::span(bytes).subspan(start, length);
      EXPECT_EQ(ledgerCrc32(part), bitByBit(part)) << start << "+" << length;
      EXPECT_EQ(ledgerCrc32ByTables(part), bitByBit(part)) << start << "+" << length;
    }
  }
}

// The zeros of a slot's unused room are counted, not read: the CRC must be
// the one of the bytes and the zeros read one by one, which zip's CRC-32 gives.
TEST(LedgerCrc, CountedZerosGiveTheCrcOfTheZerosRead) {
  EXPECT_EQ(ledgerCrc32(std::vector<std::uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8', '9'}),
            0xCBF43926U);
  for (const std::size_t length : {0U, 1U, 7U, 100U}) {
    for (const std::size_t zeros : {0U, 1U, 8U, 255U, 8178U}) {
      std::vector<std::uint8_t> bytes(length + zeros, 0);
      for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 1);
      }
      EXPECT_EQ(ledgerCrc32(std::span(bytes).first(length), zeros), ledgerCrc32(bytes))
          << length << " bytes, " << zeros << " zeros";
    }
  }
}

// Each field comes back as stored, from both slots of a record (a second
// store writes the other one), for a reader and for a writer.
TEST(LedgerFile, KeepsEveryFieldOfEveryKey) {
  Ledger ledger;
  const std::vector<LedgerEntry> first = {positionOnly("/srv/fax/FAXIN.LOG", 0),
                                          fullEntry("C:\\BGFAX\\FAXIN.LOG"),
                                          emptyInFlight("/srv/fax2/FAXIN.LOG"), LedgerEntry{}};
  ledger.store(first);
  EXPECT_EQ(ledger.read(), first);

  std::vector<LedgerEntry> second = first;
  second[0] = fullEntry("/srv/fax/FAXIN.LOG");
  second[1].inFlight.reset();
  second[1].position.offset = 7;
  ledger.store({second[0], second[1]});
  EXPECT_EQ(ledger.read(), second);
  second[0].position.fingerprints.clear();
  ledger.store({second[0]});
  LedgerFile reader;
  LedgerFile::Report report;
  ASSERT_EQ(reader.openForReading(ledger.path, report), 0);
  EXPECT_EQ(reader.entries(), second);
  EXPECT_EQ(reader.find("/srv/fax2/FAXIN.LOG"), second[2]);
  EXPECT_EQ(reader.find("/srv/fax3/FAXIN.LOG"), std::nullopt);
  EXPECT_EQ(std::filesystem::file_size(ledger.path), headerSize + 4 * recordSize);
}

// A store torn at any byte leaves the state before it: into a record's
// other slot, and as a new record behind the others.
TEST(LedgerFile, StoreTornAtAnyByteKeepsTheStateBefore) {
  struct Case {
    const char* name;
    LedgerEntry stored;
  };
  const Case cases[] = {
      {"the other slot of a record", fullEntry("/fax/A.LOG")},
      {"a new record", fullEntry("/fax/B.LOG")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger ledger;
    const std::vector<LedgerEntry> before = {positionOnly("/fax/A.LOG", 1)};
    ledger.store(before);
    const Bytes old = readBytes(ledger.path);
    ledger.store({c.stored});
    const Bytes stored = readBytes(ledger.path);
    ASSERT_GE(stored.size(), old.size());
    Bytes grown = old;
    grown.resize(stored.size(), 0);
    std::size_t first = 0;
    while (first < stored.size() && stored[first] == grown[first]) {
      ++first;
    }
    std::size_t end = stored.size();
    while (end > first && stored[end - 1] == grown[end - 1]) {
      --end;
    }
    ASSERT_LT(first, end);
    // The file as long as the bytes that got there, and as long as the whole
    // write with zeros where they did not (a file system that grew it first).
    for (std::size_t written = 0; written < end - first; ++written) {
      for (const bool grownFirst : {false, true}) {
        Bytes torn = old;
        torn.resize(grownFirst ? stored.size() : std::max(old.size(), first + written), 0);
        std::copy(stored.begin() + static_cast<std::ptrdiff_t>(first),
                  stored.begin() + static_cast<std::ptrdiff_t>(first + written),
                  torn.begin() + static_cast<std::ptrdiff_t>(first));
        writeFile(ledger.path, torn);
        ASSERT_EQ(ledger.read(), before) << written << " of " << end - first << " bytes";
      }
    }
    writeFile(ledger.path, stored);
    EXPECT_EQ(ledger.read().back(), c.stored);
  }
}

// Cut at any length: the records that are whole are kept; a header cut short
// is a damaged ledger, kept aside.
TEST(LedgerFile, CutAtAnyLengthKeepsTheWholeRecords) {
  Ledger ledger;
  const std::vector<LedgerEntry> both = {fullEntry("/fax/A.LOG"), positionOnly("/fax/B.LOG", 9)};
  ledger.store(both);
  const Bytes whole = readBytes(ledger.path);
  ASSERT_EQ(whole.size(), headerSize + 2 * recordSize);
  // Cut shorter and shorter: a writer that finds a sound header writes nothing.
  for (std::size_t length = whole.size(); length-- > 0;) {
    std::filesystem::resize_file(ledger.path, length);
    LedgerFile::Report report;
    if (length < headerSize) {
      // Every cut header is damaged; a writer keeps it aside (tried at a few
      // lengths: each keeps a copy, synced).
      LedgerFile reader;
      ASSERT_EQ(reader.openForReading(ledger.path, report), ledgerResult::damaged) << length;
      if (length % 1024 == 0 || length == headerSize - 1) {
        std::filesystem::remove(ledger.dir / "PAGELET.BAD");
        EXPECT_EQ(ledger.read(report), std::vector<LedgerEntry>{}) << length;
        EXPECT_EQ(readBytes(ledger.dir / "PAGELET.BAD"),
                  Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
        writeFile(ledger.path,
                  Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
      }
      continue;
    }
    const std::size_t records = (length - headerSize) / recordSize;
    ASSERT_EQ(ledger.read(report), std::vector<LedgerEntry>(both.begin(), both.begin() + records))
        << length;
    ASSERT_EQ(report.movedAsideTo, "") << length;
  }
}

Bytes withHeaderField(Bytes file, std::size_t at, std::uint32_t value, bool fixCrc) {
  bytes::putU32(file, at, value);
  if (fixCrc) {
    bytes::putU32(file, 20, ledgerCrc32(std::span(file).first(20)));
  }
  return file;
}

// Damaged ledgers are kept aside byte for byte, never deleted, and the run
// goes on with a fresh one; a reader says so and changes nothing.
TEST(LedgerFile, DamagedLedgerIsKeptAsideAndStartedAfresh) {
  Ledger sound;
  sound.store({positionOnly("/fax/A.LOG", 3)});
  const Bytes good = readBytes(sound.path);
  Bytes random(10000);
  for (std::size_t i = 0; i < random.size(); ++i) {
    random[i] = static_cast<std::uint8_t>((i * 2654435761U) >> 13U);
  }
  struct Case {
    const char* name;
    Bytes content;
  };
  const Case cases[] = {
      {"empty", {}},
      {"random bytes", random},
      {"another magic", withHeaderField(good, 0, 0x454C4946U, true)},
      {"header CRC wrong", withHeaderField(good, 12, 4096, false)},
      {"slot size nonsense", withHeaderField(good, 12, 4096, true)},
      {"slots per record nonsense", withHeaderField(good, 16, 3, true)},
      {"format 0", withHeaderField(good, 8, 0x00000000U | (4096U << 16U), true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger ledger;
    writeFile(ledger.path, c.content);
    LedgerFile reader;
    LedgerFile::Report report;
    EXPECT_EQ(reader.openForReading(ledger.path, report), ledgerResult::damaged);
    EXPECT_EQ(readBytes(ledger.path), c.content);
    EXPECT_EQ(sortedNames(ledger.dir.path()), std::vector<std::string>{"PAGELET.LDG"});

    EXPECT_EQ(ledger.read(report), std::vector<LedgerEntry>{});
    EXPECT_EQ(report.movedAsideTo, (ledger.dir / "PAGELET.BAD").string());
    EXPECT_EQ(readBytes(ledger.dir / "PAGELET.BAD"), c.content);
    ledger.store({positionOnly("/fax/B.LOG", 4)});
    EXPECT_EQ(ledger.read(), std::vector<LedgerEntry>{positionOnly("/fax/B.LOG", 4)});
  }
  // A second damaged ledger takes the next name: the first one stays.
  Ledger twice;
  for (const char* expected : {"PAGELET.BAD", "PAGELET.BA1", "PAGELET.BA2"}) {
    writeFile(twice.path, random);
    LedgerFile::Report report;
    twice.read(report);
    EXPECT_EQ(report.movedAsideTo, (twice.dir / expected).string());
    EXPECT_EQ(readBytes(twice.dir / expected), random);
  }
}

// A key found twice (runs without locks) counts by its first record; a new
// key that takes the second one is what that record then holds.
TEST(LedgerFile, KeyTwiceCountsOnceAndItsSecondRecordIsTakenOver) {
  Ledger ledger;
  ledger.store({positionOnly("/fax/A.LOG", 1), positionOnly("/fax/B.LOG", 2)});
  ledger.store({positionOnly("/fax/A.LOG", 3)});
  Bytes file = readBytes(ledger.path);
  std::copy_n(file.begin() + headerSize, recordSize, file.begin() + headerSize + recordSize);
  writeFile(ledger.path, file);
  EXPECT_EQ(ledger.read(), std::vector<LedgerEntry>{positionOnly("/fax/A.LOG", 3)});
  ledger.store({positionOnly("/fax/C.LOG", 4)});
  EXPECT_EQ(ledger.read(), (std::vector<LedgerEntry>{positionOnly("/fax/A.LOG", 3),
                                                     positionOnly("/fax/C.LOG", 4)}));
}

// A ledger of a newer format is left exactly as it is, by a writer too,
// whatever it holds behind its version: a shorter header as well.
TEST(LedgerFile, NewerFormatIsLeftAlone) {
  Ledger sound;
  sound.store({fullEntry("/fax/A.LOG")});
  Bytes longer = readBytes(sound.path);
  bytes::putU16(longer, 8, 2);
  longer.resize(longer.size() + 100, 0x5A);
  Bytes shorter(longer.begin(), longer.begin() + 10);
  for (const Bytes& newer : {longer, shorter}) {
    Ledger ledger;
    writeFile(ledger.path, newer);
    for (const bool writing : {false, true}) {
      LedgerFile file;
      LedgerFile::Report report;
      EXPECT_EQ(writing ? file.openForWriting(ledger.path, report)
                        : file.openForReading(ledger.path, report),
                ledgerResult::newerFormat);
      EXPECT_EQ(report.newerFormat, 2);
      EXPECT_EQ(file.entries(), std::vector<LedgerEntry>{});
      EXPECT_EQ(file.store(positionOnly("/fax/A.LOG", 1)), platform::dosError::invalidHandle);
      EXPECT_EQ(readBytes(ledger.path), newer);
      EXPECT_EQ(sortedNames(ledger.dir.path()), std::vector<std::string>{"PAGELET.LDG"});
    }
  }
}

// What does not fit is refused, not cut, and leaves the file as it was.
TEST(LedgerFile, OversizedEntryIsRefused) {
  const auto with = [](auto change) {
    LedgerEntry entry = fullEntry("/fax/A.LOG");
    change(entry);
    return entry;
  };
  const LedgerEntry cases[] = {
      with([](LedgerEntry& e) { e.inFlight->historyPath = std::string(8000, 'h'); }),
      with([](LedgerEntry& e) {
        for (std::string* path : {&e.inFlight->historyPath, &e.inFlight->mailerLogPath,
                                  &e.inFlight->netmailDir, &e.inFlight->workFilePath}) {
          *path = std::string(1900, 'p');
        }
      }),
      with([](LedgerEntry& e) { e.faxLog = std::string(70000, 'k'); }),
      with([](LedgerEntry& e) { e.position.line += 'x'; }),
      with([](LedgerEntry& e) { e.inFlight->line += 'x'; }),
      with([](LedgerEntry& e) { e.inFlight->taskSuffix = "123"; }),
      with([](LedgerEntry& e) { e.inFlight->messageDate += 'x'; }),
      with([](LedgerEntry& e) { e.position.fingerprints.push_back(1); }),
  };
  Ledger ledger;
  ledger.store({positionOnly("/fax/A.LOG", 5)});
  const Bytes before = readBytes(ledger.path);
  LedgerFile file;
  LedgerFile::Report report;
  ASSERT_EQ(file.openForWriting(ledger.path, report), 0);
  for (const LedgerEntry& entry : cases) {
    EXPECT_EQ(file.store(entry), ledgerResult::entryTooLarge);
  }
  EXPECT_EQ(readBytes(ledger.path), before);
  // A short entry after the refused ones reads back whole: nothing of what
  // they did not store is left in its slot.
  const LedgerEntry shorter = positionOnly("/fax/A.LOG", 6);
  ASSERT_EQ(file.store(shorter), 0);
  {
    LedgerFile reader;
    ASSERT_EQ(reader.openForReading(ledger.path, report), 0);
    EXPECT_EQ(reader.entries(), std::vector<LedgerEntry>{shorter});
  }
  // The largest paths that fit are taken.
  LedgerEntry largest = with([](LedgerEntry& e) { e.inFlight->historyPath.clear(); });
  largest.inFlight->historyPath = std::string(8192 - 14 - (largest.faxLog.size() + 1400), 'h');
  while (file.store(largest) == ledgerResult::entryTooLarge) {
    largest.inFlight->historyPath.pop_back();
  }
  EXPECT_GT(largest.inFlight->historyPath.size(), 6500U);
  ASSERT_EQ(file.close(), 0);
  EXPECT_EQ(ledger.read(), std::vector<LedgerEntry>{largest});
}

// Two processes, each reading the ledger and storing one more: under the
// lock no store is lost between another's read and store.
TEST(LedgerFile, TwoProcessesTakeTurnsUnderTheLock) {
  Ledger ledger;
  constexpr int rounds = 40;
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int round = 0; round < rounds; ++round) {
        LedgerFile file;
        LedgerFile::Report report;
        if (file.openForWriting(ledger.path, report) != 0) {
          ++failures;
          continue;
        }
        LedgerEntry entry = file.find("/fax/A.LOG").value_or(positionOnly("/fax/A.LOG", 0));
        ++entry.position.offset;
        entry.position.fingerprints.insert(entry.position.fingerprints.begin(),
                                           static_cast<std::uint64_t>(child));
        entry.position.fingerprints.resize(
            std::min<std::size_t>(entry.position.fingerprints.size(), 48));
        failures += file.store(entry) != 0 ? 1 : 0;
        failures += file.close() != 0 ? 1 : 0;
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  EXPECT_EQ(test::childrenFailed(children), 0);
  const std::vector<LedgerEntry> entries = ledger.read();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].position.offset, 2U * rounds);
}

// A link at the ledger's name is refused, never written through or replaced.
TEST(LedgerFile, LinkAtTheNameIsNotWrittenThrough) {
  struct Case {
    const char* name;
    bool hardLink;
    bool targetExists;
  };
  const Case cases[] = {
      {"symbolic link to a file", false, true},
      {"dangling symbolic link", false, false},
      {"second name of a file", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger ledger;
    const std::filesystem::path target = ledger.dir / "elsewhere";
    if (c.targetExists) {
      writeFile(target, "not the ledger");
    }
    if (c.hardLink) {
      std::filesystem::create_hard_link(target, ledger.path);
    } else {
      std::filesystem::create_symlink(target, ledger.path);
    }
    LedgerFile file;
    LedgerFile::Report report;
    EXPECT_EQ(file.openForWriting(ledger.path, report), platform::dosError::accessDenied);
    EXPECT_EQ(std::filesystem::exists(target), c.targetExists);
    if (c.targetExists) {
      EXPECT_EQ(test::readText(target), "not the ledger");
    }
    EXPECT_EQ(c.hardLink, !std::filesystem::is_symlink(ledger.path));
    EXPECT_EQ(sortedNames(ledger.dir.path()).size(), c.targetExists ? 2U : 1U);
  }
}

// A reader finds no ledger where there is none, and makes none.
TEST(LedgerFile, ReaderCreatesNothing) {
  ScratchDir dir;
  LedgerFile file;
  LedgerFile::Report report;
  EXPECT_EQ(file.openForReading((dir / "PAGELET.LDG").string(), report),
            platform::dosError::fileNotFound);
  EXPECT_EQ(file.openForWriting((dir / "missing" / "PAGELET.LDG").string(), report),
            platform::dosError::pathNotFound);
  EXPECT_EQ(sortedNames(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace pagelet
