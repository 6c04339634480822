#include "faxlog/fax_log.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "dos/diagnostics.h"
#include "dos/text_file.h"
#include "platform/platform.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"
#include "support/text.h"

namespace pagelet {
namespace {

constexpr char ctrlZ = '\x1A';

// The lines of a log's text from the newest back. A source hands out windows
// of its bytes: [from, to) for a `to - from` of at most 255, and one that ends
// at a given offset and starts where it can (at least one byte before it).
template <class Source>
class LinesFromEnd {
 public:
  LinesFromEnd(Source& source, std::uint64_t length) : source_(source) {
    lineEnd_ = textEnd(length);
    // A line end at the very end closes the last line rather than opening an
    // empty one.
    if (lineEnd_ > 0 && byteAt(lineEnd_ - 1) == '\n') {
      --lineEnd_;
      ended_ = true;
    }
    done_ = lineEnd_ == 0 && !ended_;
  }

  // The next older line, cut to 255 characters; none before the first.
  std::optional<std::string> previous() {
    if (done_) {
      return std::nullopt;
    }
    const std::uint64_t start = lineStart(lineEnd_);
    std::uint64_t contentEnd = lineEnd_;
    if (ended_ && contentEnd > start && byteAt(contentEnd - 1) == '\r') {
      --contentEnd;
    }
    // The rest of an over-long line is not read at all.
    const std::uint64_t kept = std::min<std::uint64_t>(contentEnd - start, maxTextLength);
    std::string line = kept == 0 ? std::string() : std::string(source_.window(start, start + kept));
    if (start == 0) {
      done_ = true;
    } else {
      lineEnd_ = start - 1;  // the LF that ends the line before
      ended_ = true;
    }
    return line;
  }

 private:
  char byteAt(std::uint64_t offset) { return source_.window(offset, offset + 1).front(); }

  // Where the text ends: at the first Ctrl-Z of the run of Ctrl-Z, CR and LF
  // that ends the file, or at the end of the file when that run has none.
  std::uint64_t textEnd(std::uint64_t length) {
    std::uint64_t end = length;
    for (std::uint64_t to = length; to > 0;) {
      const auto [from, window] = source_.windowEndingAt(to);
      const std::size_t other = window.find_last_not_of("\x1A\r\n");
      const std::size_t runStart = other == std::string_view::npos ? 0 : other + 1;
      const std::size_t firstCtrlZ = window.find(ctrlZ, runStart);
      if (firstCtrlZ != std::string_view::npos) {
        end = from + firstCtrlZ;
      }
      if (other != std::string_view::npos) {
        break;
      }
      to = from;
    }
    return end;
  }

  // After the last LF before `end`, or the start of the file.
  std::uint64_t lineStart(std::uint64_t end) {
    for (std::uint64_t to = end; to > 0;) {
      const auto [from, window] = source_.windowEndingAt(to);
      const std::size_t lf = window.rfind('\n');
      if (lf != std::string_view::npos) {
        return from + lf + 1;
      }
      to = from;
    }
    return 0;
  }

  Source& source_;
  std::uint64_t lineEnd_ = 0;  // where the next line's content (and its CR) ends
  bool ended_ = false;         // that line is ended by an LF
  bool done_ = false;
};

// Looks back from the newest line to the first fax line; what lies between is
// skipped. A log whose newest lines are damaged still gives its fax.
template <class Source>
NewestFaxLine newestOf(Source& source, std::uint64_t length) {
  NewestFaxLine found;
  LinesFromEnd<Source> lines(source, length);
  for (std::size_t fromEnd = 1;; ++fromEnd) {
    std::optional<std::string> line = lines.previous();
    if (!line) {
      break;
    }
    const LineFault fault = faxLineFault(*line);
    if (fault == LineFault::none) {
      found.line = std::move(line);
      break;
    }
    found.skipped.push_back(SkippedLine{fromEnd, std::move(*line), fault});
  }
  return found;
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
// allocator maps a block of 128 KiB apart and unmaps it again).
std::size_t blockSizeFor(std::uint64_t length) {
  const std::uint64_t pages = std::max<std::uint64_t>(1, (length + pageSize - 1) / pageSize);
  return static_cast<std::size_t>(std::min<std::uint64_t>(pages * pageSize, faxLogBlockSize));
}

// The open log, read backwards through one fixed block: memory stays the same
// however long the log grows, and the block keeps what was read last, which
// is where the next older line usually is.
class FileSource {
 public:
  FileSource(platform::File& file, const std::string& path, std::size_t blockSize)
      : file_(file),
        path_(path),
        // Page-aligned, which the system's copy into it needs to run at full
        // speed, and not filled in advance: a short log touches only what it fills.
        storage_(new (blockAlignment) std::uint8_t[blockSize]),
        block_(storage_.get(), blockSize) {}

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
};

// Enough lines to show what went wrong at the log's end; a log of nothing
// else does not flood standard error.
constexpr std::size_t skippedLinesShown = 10;
// Enough of a skipped line to recognize it.
constexpr std::size_t skippedTextShown = 80;

void warnSkipped(const NewestFaxLine& found, const std::string& path) {
  const std::size_t shown = std::min(found.skipped.size(), skippedLinesShown);
  for (std::size_t i = 0; i < shown; ++i) {
    const SkippedLine& skipped = found.skipped[i];
    const std::string which = skipped.fromEnd == 1
                                  ? std::string("the last line")
                                  : "line " + std::to_string(skipped.fromEnd) + " from the end";
    diagnostics::line("skipped " + which + " of " + diagnostics::fileName(path) + " (" +
                      std::string(faultText(skipped.fault)) +
                      "): " + diagnostics::quoted(cut(skipped.text, skippedTextShown)));
  }
  if (found.skipped.size() > shown) {
    diagnostics::line("skipped " + std::to_string(found.skipped.size() - shown) +
                      " more lines of " + diagnostics::fileName(path) + " that are no fax lines");
  }
}

// The newest fax line of the open log, read backwards through one block.
NewestFaxLine newestOfFile(platform::File& file, const std::string& path) {
  std::uint64_t length = 0;
  ioCheck(file.size(length), path);
  FileSource source(file, path, blockSizeFor(length));
  return newestOf(source, length);
}

}  // namespace

NewestFaxLine newestFaxLine(std::string_view content) {
  MemorySource source(content);
  return newestOf(source, content.size());
}

std::optional<FaxRecord> readFaxLogOrReport(const std::string& path) {
  platform::File file;
  if (!openTextFileOrReport(file, path)) {
    return std::nullopt;
  }
  const NewestFaxLine found = newestOfFile(file, path);
  closeTextFile(file, path);
  warnSkipped(found, path);
  if (!found.line) {
    // Announcing an empty or blank log would make a phantom fax.
    diagnostics::line("no fax to announce: " + diagnostics::fileName(path) + " holds no fax line");
    return std::nullopt;
  }
  return parseFaxLine(*found.line);
}

std::optional<std::string> newestFaxLineQuietly(const std::string& path) {
  platform::File file;
  if (file.open(path, platform::OpenMode::read) != 0) {
    return std::nullopt;
  }
  const NewestFaxLine found = newestOfFile(file, path);
  ioCheck(file.close(), path);
  return found.line;
}

FaxRecord readFaxLog(const std::string& path) {
  std::optional<FaxRecord> fax = readFaxLogOrReport(path);
  if (!fax) {
    endRun(exitNoFax);
  }
  return *fax;
}

}  // namespace pagelet
