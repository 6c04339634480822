#include "faxlog/log_lines.h"

#include <algorithm>

#include "support/run_stop.h"

namespace pagelet {
namespace {

constexpr std::size_t pageSize = 4096;
constexpr std::align_val_t blockAlignment{pageSize};

// The block for a log of `length` bytes: whole pages enough for all of it,
// up to the fixed size. A short log then costs no mapping of its own (the
// allocator maps a block of 128 KiB apart and unmaps it again).
std::size_t blockSizeFor(std::uint64_t length) {
  const std::uint64_t pages = std::max<std::uint64_t>(1, (length + pageSize - 1) / pageSize);
  return static_cast<std::size_t>(std::min<std::uint64_t>(pages * pageSize, faxLogBlockSize));
}

std::uint64_t sizeOf(platform::File& file, const std::string& path) {
  std::uint64_t length = 0;
  ioCheck(file.size(length), path);
  return length;
}

}  // namespace

std::uint64_t lineFingerprint(std::string_view line) {
  constexpr std::uint64_t offsetBasis = 0xCBF29CE484222325ULL;
  constexpr std::uint64_t prime = 0x100000001B3ULL;
  std::uint64_t hash = offsetBasis;
  for (const char c : line) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= prime;
  }
  return hash;
}

void FileSource::AlignedDelete::operator()(std::uint8_t* bytes) const {
  ::operator delete[](bytes, blockAlignment);
}

// The first block: the newest lines of a log, a run's usual reading.
constexpr std::uint64_t firstBlockSize = std::uint64_t{2} * pageSize;

FileSource::FileSource(platform::File& file, const std::string& path)
    : file_(file), path_(path), length_(sizeOf(file, path)) {
  allocate(blockSizeFor(std::min(length_, firstBlockSize)));
}

void FileSource::allocate(std::size_t size) {
  // Page-aligned, which the system's copy into it needs to run at full
  // speed, and not filled in advance: a short log touches only what it fills.
  storage_.reset(new (blockAlignment) std::uint8_t[size]);
  block_ = std::span<std::uint8_t>(storage_.get(), size);
  blockLength_ = 0;
}

void FileSource::growIfWalking() {
  // A second load is a walk past the newest lines: the full block from here on.
  if (++loads_ == 2 && block_.size() < blockSizeFor(length_)) {
    allocate(blockSizeFor(length_));
  }
}

std::string_view FileSource::window(std::uint64_t from, std::uint64_t to) {
  if (to > blockAt_ + blockLength_) {
    growIfWalking();
    load(from, std::min<std::uint64_t>(length_, from + block_.size()));
  } else if (from < blockAt_) {
    growIfWalking();
    loadEndingAt(to);
  }
  return view(static_cast<std::size_t>(from - blockAt_), static_cast<std::size_t>(to - from));
}

std::pair<std::uint64_t, std::string_view> FileSource::windowEndingAt(std::uint64_t to) {
  if (to <= blockAt_ || to > blockAt_ + blockLength_) {
    growIfWalking();
    loadEndingAt(to);
  }
  return {blockAt_, view(0, static_cast<std::size_t>(to - blockAt_))};
}

void FileSource::loadEndingAt(std::uint64_t to) {
  load(to - std::min<std::uint64_t>(to, block_.size()), to);
}

void FileSource::load(std::uint64_t from, std::uint64_t to) {
  const std::span<std::uint8_t> part(block_.data(), static_cast<std::size_t>(to - from));
  ioCheck(file_.seek(from), path_);
  ioCheck(file_.readExactly(part), path_);
  blockAt_ = from;
  blockLength_ = part.size();
}

}  // namespace pagelet
