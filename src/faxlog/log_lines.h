// The lines of a fax log as its readers walk them: back from the end (to
// find the newest fax, or a line a run announced) and forward from an offset
// (the lines after a position). Both cut a line the same way, so that a line
// found one way is byte for byte the line found the other.
//
// A line ends at LF (CR LF or a lone LF); a lone CR is data. A Ctrl-Z ends
// the text only where nothing but Ctrl-Z, CR and LF follows it to the end of
// the file (the padding of old editors), so one in a remote ID hides nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "support/text.h"

namespace pagelet {

// One line of the log.
struct LogLine {
  std::uint64_t start = 0;  // its first byte
  std::uint64_t end = 0;    // just after its LF (or where the text ends)
  std::string text;         // without CR LF, cut to 255 characters
  // Ended by an LF, or by the end of the text before a Ctrl-Z padding: a line
  // without either may still be being written.
  bool whole = true;
};

// A line's fingerprint, by which a later run knows it again wherever it has
// moved: FNV-1a of its bytes, 64 bits, the same on every system.
std::uint64_t lineFingerprint(std::string_view line);

// A log held in memory.
class MemorySource {
 public:
  explicit MemorySource(std::string_view content) : content_(content) {}
  std::uint64_t length() const { return content_.size(); }
  std::string_view window(std::uint64_t from, std::uint64_t to) const {
    return content_.substr(from, to - from);
  }
  std::pair<std::uint64_t, std::string_view> windowEndingAt(std::uint64_t to) const {
    return {0, content_.substr(0, to)};
  }

 private:
  std::string_view content_;
};

// The log is read in blocks of at most this size: memory stays flat in the
// log's size, and the bytes are searched by the library, not one by one.
inline constexpr std::size_t faxLogBlockSize = std::size_t{128} * 1024;

// An open log, read through one block: memory stays the same however long
// the log grows, and the block keeps what was read last, which is where the
// next line usually is. The block starts at a page or two, enough for the
// newest lines, and grows to its full size once a walk reads past it: a run
// that reads a few lines touches a few pages, whatever the log's size. A
// failed read is an I/O stop.
class FileSource {
 public:
  FileSource(platform::File& file, const std::string& path);
  std::uint64_t length() const { return length_; }
  // [from, to) for a `to - from` of at most a page; read from
  // `from` on where the walk goes forward, up to `to` where it goes back.
  std::string_view window(std::uint64_t from, std::uint64_t to);
  // A window that ends at `to` and starts where the block allows.
  std::pair<std::uint64_t, std::string_view> windowEndingAt(std::uint64_t to);

 private:
  void load(std::uint64_t from, std::uint64_t to);
  void loadEndingAt(std::uint64_t to);
  void allocate(std::size_t size);
  void growIfWalking();
  std::string_view view(std::size_t at, std::size_t length) const {
    return {reinterpret_cast<const char*>(block_.data()) + at, length};
  }
  struct AlignedDelete {
    void operator()(std::uint8_t* bytes) const;
  };

  platform::File& file_;
  const std::string& path_;
  std::uint64_t length_ = 0;
  std::unique_ptr<std::uint8_t[], AlignedDelete> storage_;
  std::span<std::uint8_t> block_;
  std::uint64_t blockAt_ = 0;
  std::size_t blockLength_ = 0;
  int loads_ = 0;
};

// Where the text ends: at the first Ctrl-Z of the run of Ctrl-Z, CR and LF
// that ends the file, or at the end of the file when that run has none.
template <class Source>
std::uint64_t textEndOf(Source& source) {
  const std::uint64_t length = source.length();
  std::uint64_t end = length;
  for (std::uint64_t to = length; to > 0;) {
    const auto [from, window] = source.windowEndingAt(to);
    const std::size_t other = window.find_last_not_of("\x1A\r\n");
    const std::size_t runStart = other == std::string_view::npos ? 0 : other + 1;
    const std::size_t firstCtrlZ = window.find('\x1A', runStart);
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

// The line [start, contentEnd) as both walks cut it.
template <class Source>
std::string lineText(Source& source, std::uint64_t start, std::uint64_t contentEnd) {
  const std::uint64_t kept = std::min<std::uint64_t>(contentEnd - start, maxTextLength);
  return kept == 0 ? std::string() : std::string(source.window(start, start + kept));
}

// The text of the line from `start` that the LF at `lf` ends, its CR dropped.
template <class Source>
std::string endedLineText(Source& source, std::uint64_t start, std::uint64_t lf) {
  std::uint64_t contentEnd = lf;
  if (contentEnd > start && source.window(contentEnd - 1, contentEnd).front() == '\r') {
    --contentEnd;
  }
  return lineText(source, start, contentEnd);
}

// Where the line that ends at `end` starts: after the last LF before it, or
// at the start of the file.
template <class Source>
std::uint64_t lineStartBefore(Source& source, std::uint64_t end) {
  for (std::uint64_t to = end; to > 0;) {
    const auto [from, window] = source.windowEndingAt(to);
    const std::size_t lf = window.rfind('\n');
    if (lf != std::string_view::npos) {
      return from + lf + 1;
    }
    to = from;
  }
  return 0;
}

// The lines from the newest back.
template <class Source>
class LinesFromEnd {
 public:
  explicit LinesFromEnd(Source& source) : source_(source) {
    const std::uint64_t textEnd = textEndOf(source);
    lineEnd_ = textEnd;
    // A line end at the very end closes the last line rather than opening an
    // empty one.
    if (lineEnd_ > 0 && byteAt(lineEnd_ - 1) == '\n') {
      --lineEnd_;
      ended_ = true;
    }
    newestWhole_ = ended_ || textEnd < source.length();
    done_ = lineEnd_ == 0 && !ended_;
  }

  // The next older line; none before the first.
  std::optional<LogLine> previous() {
    if (done_) {
      return std::nullopt;
    }
    LogLine line;
    line.start = lineStartBefore(source_, lineEnd_);
    line.end = ended_ ? lineEnd_ + 1 : lineEnd_;
    line.whole = ended_ || newestWhole_;
    line.text = ended_ ? endedLineText(source_, line.start, lineEnd_)
                       : lineText(source_, line.start, lineEnd_);
    if (line.start == 0) {
      done_ = true;
    } else {
      lineEnd_ = line.start - 1;  // the LF that ends the line before
      ended_ = true;
    }
    return line;
  }

 private:
  char byteAt(std::uint64_t offset) { return source_.window(offset, offset + 1).front(); }

  Source& source_;
  std::uint64_t lineEnd_ = 0;  // where the next line's content (and its CR) ends
  bool ended_ = false;         // that line is ended by an LF
  bool newestWhole_ = false;   // the newest line is ended, by an LF or the padding
  bool done_ = false;
};

// The lines from an offset where a line starts on to the end of the text.
template <class Source>
class LinesForward {
 public:
  LinesForward(Source& source, std::uint64_t from) : source_(source), at_(from) {
    textEnd_ = textEndOf(source);
    paddedEnd_ = textEnd_ < source.length();
  }

  std::optional<LogLine> next() {
    if (at_ >= textEnd_) {
      return std::nullopt;
    }
    LogLine line;
    line.start = at_;
    const std::uint64_t lf = findLf(at_);
    if (lf == textEnd_) {
      line.end = textEnd_;
      line.whole = paddedEnd_;
      line.text = lineText(source_, line.start, textEnd_);
    } else {
      line.end = lf + 1;
      line.text = endedLineText(source_, line.start, lf);
    }
    at_ = line.end;
    return line;
  }

 private:
  // Where the next LF at or after `from` lies; textEnd_ where none does. A
  // page at a time: no window is larger than a source's smallest block.
  std::uint64_t findLf(std::uint64_t from) {
    constexpr std::uint64_t step = 4096;
    for (std::uint64_t at = from; at < textEnd_;) {
      const std::uint64_t to = std::min(textEnd_, at + step);
      const std::string_view window = source_.window(at, to);
      const std::size_t lf = window.find('\n');
      if (lf != std::string_view::npos) {
        return at + lf;
      }
      at = to;
    }
    return textEnd_;
  }

  Source& source_;
  std::uint64_t at_ = 0;
  std::uint64_t textEnd_ = 0;
  bool paddedEnd_ = false;
};

}  // namespace pagelet
