// Directory search, the case a new entry takes among the names there, and
// the run's listings: each directory that a case-blind
// name or the message numbering needs is read once per run and its listing
// kept, with what the run itself creates, renames and erases there written
// into it. A netmail directory of tens of thousands of messages is then read
// once, not once for the numbering and again for every name looked up.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace pagelet::platform {

namespace posix {

namespace {

// FNV-1a over the name's bytes with ASCII letters upper-cased, so that names
// that differ only in case meet in one slot chain.
std::uint32_t caseBlindHash(std::string_view name) {
  std::uint32_t hash = 2166136261U;
  for (const char c : name) {
    hash = (hash ^ static_cast<unsigned char>(asciiUpper(c))) * 16777619U;
  }
  return hash;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiUpper(a[i]) != asciiUpper(b[i])) {
      return false;
    }
  }
  return true;
}

// The run's kept listings, by native directory; only while a RunListings lives.
int keepingDepth = 0;
std::map<std::string, std::unique_ptr<DirectoryListing>>& keptListings() {
  static std::map<std::string, std::unique_ptr<DirectoryListing>> listings;
  return listings;
}

// One spelling of a directory for every way a path reaches it: no trailing
// '/' but at the root, and "." for the current directory.
std::string directoryKey(std::string_view nativeDirectory) {
  while (nativeDirectory.size() > 1 && nativeDirectory.back() == '/') {
    nativeDirectory.remove_suffix(1);
  }
  return nativeDirectory.empty() ? std::string(".") : std::string(nativeDirectory);
}

// The directory and the name of a native path.
std::pair<std::string, std::string_view> splitNative(std::string_view nativePath) {
  const std::size_t slash = nativePath.find_last_of('/');
  if (slash == std::string_view::npos) {
    return {".", nativePath};
  }
  return {directoryKey(slash == 0 ? std::string_view("/") : nativePath.substr(0, slash)),
          nativePath.substr(slash + 1)};
}

}  // namespace

int DirectoryListing::read(const std::string& nativeDirectory) {
  entries_.clear();
  names_.clear();
  slots_.clear();
  DIR* dir = opendir(directoryKey(nativeDirectory).c_str());
  if (dir == nullptr) {
    // The directory is on the way to its entries: a missing one is "path not found".
    return errno == ENOENT ? dosError::pathNotFound : dosErrorFromErrno(errno);
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      append(name);
    }
  }
  const int readErrno = errno;
  closedir(dir);
  if (readErrno != 0) {
    entries_.clear();
    names_.clear();
    return dosErrorFromErrno(readErrno);
  }
  return 0;
}

std::string_view DirectoryListing::nameOf(const Entry& entry) const {
  return std::string_view(names_).substr(entry.offset, entry.length);
}

void DirectoryListing::append(std::string_view name) {
  entries_.push_back(Entry{static_cast<std::uint32_t>(names_.size()),
                           static_cast<std::uint32_t>(name.size()), false});
  names_ += name;
  if (!slots_.empty()) {
    insertSlot(static_cast<std::uint32_t>(entries_.size() - 1));
  }
}

// Open addressing over entry numbers (0 = empty slot), built at the first
// lookup, so that a listing that is only walked never pays for it.
void DirectoryListing::buildSlots() {
  std::size_t size = 16;
  while (size < entries_.size() * 2 + 2) {
    size *= 2;
  }
  slots_.assign(size, 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    insertSlot(static_cast<std::uint32_t>(i));
  }
}

void DirectoryListing::insertSlot(std::uint32_t entry) {
  if ((entries_.size() + 1) * 2 > slots_.size()) {
    buildSlots();  // takes in every entry, this one too
    return;
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = caseBlindHash(nameOf(entries_[entry])) & mask;
  while (slots_[slot] != 0) {
    slot = (slot + 1) & mask;
  }
  slots_[slot] = entry + 1;
}

std::string_view DirectoryListing::find(std::string_view name) {
  // A run looks up a name or two in a directory (the work file, the new
  // message): a pass over the listing costs less than the index for those,
  // and the index is built once lookups repeat.
  if (slots_.empty() && ++lookups_ <= lookupsBeforeIndex) {
    std::string_view best;
    for (const Entry& entry : entries_) {
      const std::string_view candidate = nameOf(entry);
      if (entry.removed || !equalIgnoringAsciiCase(candidate, name)) {
        continue;
      }
      if (candidate == name) {
        return candidate;
      }
      if (best.empty() || candidate < best) {
        best = candidate;
      }
    }
    return best;
  }
  if (slots_.empty()) {
    buildSlots();
  }
  const std::size_t mask = slots_.size() - 1;
  std::string_view best;
  for (std::size_t slot = caseBlindHash(name) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const Entry& entry = entries_[slots_[slot] - 1];
    const std::string_view candidate = nameOf(entry);
    if (entry.removed || !equalIgnoringAsciiCase(candidate, name)) {
      continue;
    }
    if (candidate == name) {
      return candidate;
    }
    // Of several names that differ only in case, the lowest by bytes, so
    // the choice is stable.
    if (best.empty() || candidate < best) {
      best = candidate;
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
  for (Entry& entry : entries_) {
    if (!entry.removed && nameOf(entry) == name) {
      entry.removed = true;
    }
  }
}

DirectoryListing* keptListing(const std::string& nativeDirectory) {
  if (keepingDepth == 0) {
    return nullptr;
  }
  const auto found = keptListings().find(directoryKey(nativeDirectory));
  return found == keptListings().end() ? nullptr : found->second.get();
}

DirectoryListing* listingOf(const std::string& nativeDirectory, DirectoryListing& scratch,
                            int& error) {
  error = 0;
  if (DirectoryListing* kept = keptListing(nativeDirectory)) {
    return kept;
  }
  if (keepingDepth == 0) {
    error = scratch.read(nativeDirectory);
    return error == 0 ? &scratch : nullptr;
  }
  auto listing = std::make_unique<DirectoryListing>();
  error = listing->read(nativeDirectory);
  if (error != 0) {
    return nullptr;  // not kept: a later look may find the directory readable
  }
  DirectoryListing* kept = listing.get();
  keptListings()[directoryKey(nativeDirectory)] = std::move(listing);
  return kept;
}

void noteCreated(const std::string& nativePath) {
  const auto [directory, name] = splitNative(nativePath);
  if (DirectoryListing* listing = keptListing(directory)) {
    listing->add(name);
  }
}

void noteRemoved(const std::string& nativePath) {
  const auto [directory, name] = splitNative(nativePath);
  if (DirectoryListing* listing = keptListing(directory)) {
    listing->remove(name);
  }
}

}  // namespace posix

RunListings::RunListings() {
  ++posix::keepingDepth;
}

RunListings::~RunListings() {
  if (--posix::keepingDepth == 0) {
    posix::keptListings().clear();
  }
}

bool forEachDirectoryEntry(const std::string& directory,
                           const std::function<void(std::string_view)>& visit) {
  const posix::NativePath native = posix::toNative(directory);
  if (native.error != 0) {
    posix::fail(native.error);
    return false;
  }
  posix::DirectoryListing scratch;
  int error = 0;
  posix::DirectoryListing* listing = posix::listingOf(native.path, scratch, error);
  if (listing == nullptr) {
    posix::fail(error);
    return false;
  }
  listing->forEach(visit);
  return true;
}

std::vector<std::string> directoryEntries(const std::string& directory) {
  std::vector<std::string> names;
  forEachDirectoryEntry(directory, [&names](std::string_view name) { names.emplace_back(name); });
  return names;
}

namespace {

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool endsWithIgnoringAsciiCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() &&
         std::equal(tail.begin(), tail.end(), text.end() - static_cast<long>(tail.size()),
                    [](char a, char b) { return asciiLower(a) == asciiLower(b); });
}

// The last component of a native directory path as it is on disk; the
// current directory's for an empty path.
std::string ownName(std::string path) {
  if (path.empty() || path == ".") {
    path = currentDirectory();
  }
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string extensionInDirectoryCase(const std::string& directory, std::string_view extension,
                                     std::string_view example) {
  if (!example.empty() && endsWithIgnoringAsciiCase(example, extension)) {
    return std::string(example.substr(example.size() - extension.size()));
  }
  const posix::NativePath native = posix::toNative(directory);
  const std::string name = native.error != 0 ? std::string() : ownName(native.path);
  if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return std::string(extension);
  }
  std::string lower(extension);
  std::transform(lower.begin(), lower.end(), lower.begin(), asciiLower);
  return lower;
}

}  // namespace pagelet::platform
