#include "faxlog/fax_log.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "dos/text_file.h"
#include "platform/platform.h"
#include "support/calendar_names.h"
#include "support/run_stop.h"
#include "support/text.h"
#include "support/version.h"

namespace pagelet {
namespace {

constexpr char ctrlZ = '\x1A';

// The last line of the content [0, end) of a byte source: lines end at CR LF,
// a lone CR or a lone LF, and a line end at the very end closes the last line
// rather than opening an empty one. The line is found by looking back from
// the end, so only the bytes near it are read, and at most 255 of them are
// kept. The source hands out windows of its bytes: [from, to) for a `to - from`
// of at most 255, and one that ends at a given offset and starts where it can.
template <class Source>
std::string lastLineOf(Source& source, std::uint64_t end) {
  const auto byteAt = [&source](std::uint64_t offset) {
    return source.window(offset, offset + 1).front();
  };
  std::uint64_t stop = end;
  if (stop > 0 && byteAt(stop - 1) == '\n') {
    --stop;
    if (stop > 0 && byteAt(stop - 1) == '\r') {
      --stop;
    }
  } else if (stop > 0 && byteAt(stop - 1) == '\r') {
    --stop;
  }
  // The line starts after the last line end before `stop`, or at the start.
  std::uint64_t start = 0;
  for (std::uint64_t to = stop; to > 0;) {
    const auto [from, window] = source.windowEndingAt(to);
    const std::size_t lineEnd = window.find_last_of("\r\n");
    if (lineEnd != std::string_view::npos) {
      start = from + lineEnd + 1;
      break;
    }
    to = from;
  }
  // The rest of an over-long line is not read at all.
  const std::uint64_t kept = std::min<std::uint64_t>(stop - start, maxTextLength);
  return kept == 0 ? std::string() : std::string(source.window(start, start + kept));
}

// A log held in memory.
class MemorySource {
 public:
  explicit MemorySource(std::string_view content) : content_(content) {}
  std::string_view window(std::uint64_t from, std::uint64_t to) const {
    return content_.substr(from, to - from);
  }
  std::pair<std::uint64_t, std::string_view> windowEndingAt(std::uint64_t to) const {
    return {0, content_.substr(0, to)};
  }

 private:
  std::string_view content_;
};

constexpr std::size_t pageSize = 4096;
constexpr std::align_val_t blockAlignment{pageSize};

// The block for a log of `length` bytes: whole pages enough for all of it,
// up to the fixed size. A short log then costs no mapping of its own (the
// allocator maps a block of 128 KiB apart and unmaps it again); one that
// grows while it is read is read in more blocks.
std::size_t blockSizeFor(std::uint64_t length) {
  const std::uint64_t pages = std::max<std::uint64_t>(1, (length + pageSize - 1) / pageSize);
  return static_cast<std::size_t>(std::min<std::uint64_t>(pages * pageSize, faxLogBlockSize));
}

// The open log, read through one fixed block: memory stays the same however
// long the log grows. The block also keeps what was read last, which is
// where the last line usually is.
class FileSource {
 public:
  FileSource(platform::File& file, const std::string& path, std::size_t blockSize)
      : file_(file),
        path_(path),
        // Page-aligned, which the system's copy into it needs to run at full
        // speed (a block at 16 bytes past a line is several times slower),
        // and not filled in advance: a short log touches only what it fills.
        storage_(new (blockAlignment) std::uint8_t[blockSize]),
        block_(storage_.get(), blockSize) {}

  // Reads on from the end of the last block; an empty view at the end of the file.
  std::string_view nextBlock() {
    std::size_t got = 0;
    ioCheck(file_.read(block_, got), path_);
    if (got == 0) {
      return {};  // the block keeps the bytes before the end
    }
    blockAt_ = readTo_;
    blockLength_ = got;
    readTo_ += got;
    return view(0, got);
  }

  // Where the bytes that nextBlock returned last begin in the file.
  std::uint64_t blockOffset() const { return blockAt_; }

  std::string_view window(std::uint64_t from, std::uint64_t to) {
    if (from < blockAt_ || to > blockAt_ + blockLength_) {
      loadEndingAt(to);
    }
    return view(static_cast<std::size_t>(from - blockAt_), static_cast<std::size_t>(to - from));
  }

  std::pair<std::uint64_t, std::string_view> windowEndingAt(std::uint64_t to) {
    if (to <= blockAt_ || to > blockAt_ + blockLength_) {
      loadEndingAt(to);
    }
    return {blockAt_, view(0, static_cast<std::size_t>(to - blockAt_))};
  }

 private:
  // Only a last line longer than what the last block holds gets here.
  void loadEndingAt(std::uint64_t to) {
    const std::uint64_t from = to - std::min<std::uint64_t>(to, block_.size());
    const std::span<std::uint8_t> part(block_.data(), static_cast<std::size_t>(to - from));
    ioCheck(file_.seek(from), path_);
    ioCheck(file_.readExactly(part), path_);
    blockAt_ = from;
    blockLength_ = part.size();
  }

  std::string_view view(std::size_t at, std::size_t length) const {
    return {reinterpret_cast<const char*>(block_.data()) + at, length};
  }

  platform::File& file_;
  const std::string& path_;
  struct AlignedDelete {
    void operator()(std::uint8_t* bytes) const { ::operator delete[](bytes, blockAlignment); }
  };

  std::unique_ptr<std::uint8_t[], AlignedDelete> storage_;
  std::span<std::uint8_t> block_;
  std::uint64_t blockAt_ = 0;
  std::size_t blockLength_ = 0;
  std::uint64_t readTo_ = 0;
};

// The characters of columns first..first+width-1 (from 1), as many as the line has.
std::string columns(std::string_view line, std::size_t first, std::size_t width) {
  if (line.size() < first) {
    return {};
  }
  return std::string(line.substr(first - 1, width));
}

// A number column: leading blanks, then a decimal whole number, optionally
// signed, that reaches the end of the column; anything else is 0. That is
// textToInt's reading without its '$' hexadecimal.
std::int16_t columnNumber(std::string_view text) {
  return text.find('$') == std::string_view::npos ? textToInt(text) : std::int16_t{0};
}

}  // namespace

std::string lastLogLine(std::string_view content) {
  MemorySource source(content);
  return lastLineOf(source, std::min(content.find(ctrlZ), content.size()));
}

FaxRecord parseFaxLine(std::string_view line, const StartDate& startDate) {
  FaxRecord fax;
  const std::string dayColumns = columns(line, 4, 2);
  fax.month = columnNumber(columns(line, 1, 2));
  fax.day = columnNumber(dayColumns);
  fax.hour = columnNumber(columns(line, 7, 2));
  fax.minute = columnNumber(columns(line, 10, 2));
  fax.durationMinutes = columns(line, 13, 2);
  fax.durationSeconds = columns(line, 16, 2);
  fax.sizeText = columns(line, 18, 8);
  fax.speed = columns(line, 27, 5);
  fax.faxFile = columns(line, 33, 11);
  fax.remoteId = columns(line, 46, 20);
  fax.pages = columns(line, 68, 2);
  fax.status = columns(line, 72, 8);

  // The log holds no year, and its weekday is not kept: both come from the run.
  // The year's last two digits (1994 gives 94, 2005 gives 05).
  const std::string year = twoDigits(static_cast<std::uint16_t>(startDate.year % 100U));
  fax.dateLine = cut(std::string(dayName(startDate.dayOfWeek)) + " " + dayColumns + " " +
                         std::string(monthName(fax.month)) + " " + year + ", Pagewatch+ " +
                         std::string(versionText),
                     maxTextLength);
  return fax;
}

FaxRecord readFaxLog(const std::string& path, const StartDate& startDate) {
  platform::File file;
  openTextFile(file, path);
  std::string line;
  {
    std::uint64_t length = 0;
    ioCheck(file.size(length), path);
    FileSource source(file, path, blockSizeFor(length));
    // The content ends at the first Ctrl-Z or at the end of the file: one
    // memchr per block finds the first, with no look at the bytes one by one.
    std::uint64_t end = 0;
    for (;;) {
      const std::string_view block = source.nextBlock();
      if (block.empty()) {
        break;
      }
      const void* found = std::memchr(block.data(), ctrlZ, block.size());
      if (found != nullptr) {
        end = source.blockOffset() +
              static_cast<std::uint64_t>(static_cast<const char*>(found) - block.data());
        break;
      }
      end = source.blockOffset() + block.size();
    }
    line = lastLineOf(source, end);
  }
  closeTextFile(file, path);
  return parseFaxLine(line, startDate);
}

}  // namespace pagelet
