// The names of one directory as read once: one block of memory walked in
// order, and the case-blind index that DOS-style name lookups go through
// once they repeat.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix/directory_listing.h"
#include "platform/posix/internal.h"
#include "support/text.h"

namespace pagelet::platform::posix {

namespace {

// FNV-1a over the name's bytes with ASCII letters upper-cased, so that names
// that differ only in case meet in one slot chain.
std::uint32_t caseBlindHash(std::string_view name) {
  std::uint32_t hash = 2166136261U;
  for (const char c : name) {
    hash = (hash ^ static_cast<unsigned char>(upperAscii(c))) * 16777619U;
  }
  return hash;
}

// Hands every name of the open directory `fd` to `take` and closes it; 0,
// or the errno of a read that failed. `directoryBytes` is the directory's
// own size, 0 where it is not known.
template <class Take>
int readNames(int fd, off_t directoryBytes, const Take& take) {
#if defined(__linux__)
  // The kernel's records straight from getdents64, up to 64 KiB at a time:
  // what readdir does, less its call and its strlen per name, which in a
  // directory of tens of thousands of messages add up. A small directory
  // gets a small buffer (twice its size holds its records on tmpfs and
  // ext4), which keeps the run's memory in the pages it already has.
  constexpr std::size_t page = 4096;
  constexpr std::size_t largest = std::size_t{64} * 1024;
  const auto wanted = static_cast<std::size_t>(
      std::min<off_t>(std::max<off_t>(directoryBytes, 0) * 2, static_cast<off_t>(largest)));
  const std::size_t bufferSize =
      directoryBytes > 0 ? std::max(page, (wanted + page - 1) / page * page) : largest;
  const std::unique_ptr<std::uint64_t[]> storage(new std::uint64_t[bufferSize / 8]);
  char* const buffer = reinterpret_cast<char*>(storage.get());
  constexpr std::size_t nameAt = offsetof(dirent64, d_name);
  for (;;) {
    const ssize_t got = getdents64(fd, buffer, bufferSize);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      const int readErrno = got < 0 ? errno : 0;
      ::close(fd);
      return readErrno;
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      unsigned short length = 0;
      std::memcpy(&length, buffer + at + offsetof(dirent64, d_reclen), sizeof length);
      const char* const name = buffer + at + nameAt;
      // The name ends at its NUL; the bytes after it up to the record's end
      // are padding of no defined value.
      take(std::string_view(name, strnlen(name, length - nameAt)));
      at += length;
    }
  }
#else
  (void)directoryBytes;  // readdir picks its own buffer
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int openErrno = errno;
    ::close(fd);
    return openErrno;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      break;
    }
    take(std::string_view(entry->d_name));
  }
  const int readErrno = errno;
  closedir(dir);
  return readErrno;
#endif
}

}  // namespace

std::string_view directoryKeyOf(std::string_view nativeDirectory) {
  while (nativeDirectory.size() > 1 && nativeDirectory.back() == '/') {
    nativeDirectory.remove_suffix(1);
  }
  return nativeDirectory.empty() ? std::string_view(".") : nativeDirectory;
}

std::string directoryKey(std::string_view nativeDirectory) {
  return std::string(directoryKeyOf(nativeDirectory));
}

int DirectoryListing::read(const std::string& nativeDirectory) {
  records_.clear();
  count_ = 0;
  slots_.clear();
  lookups_ = 0;
  const int fd = ::open(directoryKey(nativeDirectory).c_str(),
                        O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // The directory is on the way to its entries: a missing one is "path not found".
    return errno == ENOENT ? dosError::pathNotFound : dosErrorFromErrno(errno);
  }
  // The directory's size is a fair guess at its names' bytes (tmpfs counts
  // 20 per entry, ext4 and btrfs more than a name takes): the listing of a
  // big directory then grows in place, with no copies on the way.
  struct stat info {};
  constexpr off_t reserveMax = off_t{16} * 1024 * 1024;
  if (fstat(fd, &info) == 0 && info.st_size > 0) {
    records_.reserve(static_cast<std::size_t>(std::min(info.st_size, reserveMax)));
  }
  const int readErrno = readNames(fd, info.st_size, [this](std::string_view name) {
    if (name != "." && name != "..") {
      append(name);
    }
  });
  if (readErrno != 0) {
    records_.clear();
    count_ = 0;
    return dosErrorFromErrno(readErrno);
  }
  return 0;
}

void DirectoryListing::append(std::string_view name) {
  // No file system here has names of more than 255 bytes; one that did
  // would not fit the record's length.
  if (name.size() >= removedBit) {
    return;
  }
  const auto at = static_cast<std::uint32_t>(records_.size());
  const std::array<char, headerSize> header{static_cast<char>(name.size() & 0xFFU),
                                            static_cast<char>(name.size() >> 8U)};
  records_.append(header.data(), header.size()).append(name);
  ++count_;
  if (!slots_.empty()) {
    insertSlot(at);
  }
}

// Open addressing over record offsets (0 = empty slot), built once lookups
// repeat, so that a listing that is walked and looked up a few times never
// pays for it.
void DirectoryListing::buildSlots() {
  std::size_t size = 16;
  while (size < count_ * 2 + 2) {
    size *= 2;
  }
  slots_.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t at = 0; at < records_.size(); at += headerSize + nameAt(at).size()) {
    std::size_t slot = caseBlindHash(nameAt(at)) & mask;
    while (slots_[slot] != 0) {
      slot = (slot + 1) & mask;
    }
    slots_[slot] = static_cast<std::uint32_t>(at + 1);
  }
}

void DirectoryListing::insertSlot(std::uint32_t record) {
  if ((count_ + 1) * 2 > slots_.size()) {
    buildSlots();  // takes in every record, this one too
    return;
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = caseBlindHash(nameAt(record)) & mask;
  while (slots_[slot] != 0) {
    slot = (slot + 1) & mask;
  }
  slots_[slot] = record + 1;
}

std::string_view DirectoryListing::find(std::string_view name) {
  // Of several names that differ only in case, the lowest by bytes, so the
  // choice is stable.
  std::string_view best;
  const auto consider = [&](std::size_t at) {
    const std::string_view candidate = nameAt(at);
    if (removed(at) || !equalIgnoringAsciiCase(candidate, name)) {
      return false;
    }
    if (candidate == name) {
      best = candidate;
      return true;
    }
    if (best.empty() || candidate < best) {
      best = candidate;
    }
    return false;
  };
  if (slots_.empty() && ++lookups_ <= lookupsBeforeIndex) {
    // The length first, from the record's header alone: most names of a big
    // directory differ in it or in their first bytes.
    const char* const begin = records_.data();
    const char* const end = begin + records_.size();
    for (const char* at = begin; at < end;) {
      const std::size_t length = headerAt(at) & ~removedBit;
      if (length == name.size() && consider(static_cast<std::size_t>(at - begin))) {
        break;
      }
      at += headerSize + length;
    }
    return best;
  }
  if (slots_.empty()) {
    buildSlots();
  }
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = caseBlindHash(name) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    if (consider(slots_[slot] - 1)) {
      break;
    }
  }
  return best;
}

void DirectoryListing::add(std::string_view name) {
  if (find(name) != name) {
    append(name);
  }
}

void DirectoryListing::remove(std::string_view name) {
  char* const end = records_.data() + records_.size();
  for (char* at = records_.data(); at < end;) {
    const unsigned header = headerAt(at);
    const std::size_t length = header & ~removedBit;
    // The whole header equals the length only while the name is not removed.
    if (header == name.size() && std::string_view(at + headerSize, length) == name) {
      at[1] = static_cast<char>(at[1] | static_cast<char>(removedBit >> 8U));
    }
    at += headerSize + length;
  }
}

}  // namespace pagelet::platform::posix
