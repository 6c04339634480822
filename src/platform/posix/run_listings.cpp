// The run's listings: each directory that a case-blind name or the message
// numbering needs is read once per run and its listing kept, with what the
// run itself creates, renames and erases there written into it. A netmail
// directory of tens of thousands of messages is then read once, not once for
// the numbering and again for every name looked up.
#include "platform/posix/run_listings.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "platform/posix/directory_listing.h"

namespace pagelet::platform {

namespace posix::runListings {

namespace {

// The run's kept listings, by native directory; only while a RunListings
// lives. Looked up by a view of the name, with nothing built to ask.
int keepingDepth = 0;
std::map<std::string, std::unique_ptr<DirectoryListing>, std::less<>>& keptListings() {
  static std::map<std::string, std::unique_ptr<DirectoryListing>, std::less<>> listings;
  return listings;
}

DirectoryListing* keptListing(std::string_view nativeDirectory) {
  if (keepingDepth == 0) {
    return nullptr;
  }
  const auto found = keptListings().find(directoryKeyOf(nativeDirectory));
  return found == keptListings().end() ? nullptr : found->second.get();
}

// The directory read now into `fresh`; kept for the run (in place of any
// listing held) while a RunListings lives. nullptr when it cannot be read.
DirectoryListing* readNow(const std::string& nativeDirectory, DirectoryListing& fresh, int& error) {
  if (keepingDepth == 0) {
    error = fresh.read(nativeDirectory);
    return error == 0 ? &fresh : nullptr;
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

// The directory and the name of a native path.
std::pair<std::string, std::string_view> splitNative(std::string_view nativePath) {
  const std::size_t slash = nativePath.find_last_of('/');
  if (slash == std::string_view::npos) {
    return {".", nativePath};
  }
  return {directoryKey(slash == 0 ? std::string_view("/") : nativePath.substr(0, slash)),
          nativePath.substr(slash + 1)};
}

// The directories resolved on the way to the run's files: by the resolved
// directory above each, then by the name as a text gave it.
using NamedDirectories = std::map<std::string, std::string, std::less<>>;
std::map<std::string, NamedDirectories, std::less<>>& foundDirectories() {
  static std::map<std::string, NamedDirectories, std::less<>> directories;
  return directories;
}

// Directory texts resolved, by the text as given.
std::map<std::string, std::string, std::less<>>& resolvedTexts() {
  static std::map<std::string, std::string, std::less<>> texts;
  return texts;
}

}  // namespace

Listed lookUpKept(std::string_view directory, std::string_view name) {
  DirectoryListing* listing = keptListing(directory);
  if (listing == nullptr) {
    return {};
  }
  return {true, std::string(listing->find(name))};
}

Listed listNow(const std::string& directory, std::string_view name) {
  DirectoryListing fresh;
  int error = 0;
  DirectoryListing* listing = readNow(directory, fresh, error);
  if (listing == nullptr) {
    return {};
  }
  return {true, std::string(listing->find(name))};
}

int forEachName(const std::string& directory, const std::function<void(std::string_view)>& visit) {
  DirectoryListing fresh;
  int error = 0;
  DirectoryListing* listing = keptListing(directory);
  if (listing == nullptr) {
    listing = readNow(directory, fresh, error);
  }
  if (listing == nullptr) {
    return error;
  }
  listing->forEach(visit);
  return 0;
}

const std::string* foundDirectory(std::string_view parent, std::string_view name) {
  if (keepingDepth == 0) {
    return nullptr;
  }
  const auto inParent = foundDirectories().find(parent);
  if (inParent == foundDirectories().end()) {
    return nullptr;
  }
  const auto found = inParent->second.find(name);
  return found == inParent->second.end() ? nullptr : &found->second;
}

void rememberDirectory(std::string_view parent, std::string_view name,
                       const std::string& resolved) {
  if (keepingDepth == 0) {
    return;
  }
  auto inParent = foundDirectories().find(parent);
  if (inParent == foundDirectories().end()) {
    inParent = foundDirectories().emplace(std::string(parent), NamedDirectories()).first;
  }
  inParent->second.emplace(std::string(name), resolved);
}

const std::string* resolvedDirectoryText(std::string_view directoryText) {
  if (keepingDepth == 0) {
    return nullptr;
  }
  const auto found = resolvedTexts().find(directoryText);
  return found == resolvedTexts().end() ? nullptr : &found->second;
}

void rememberDirectoryText(std::string_view directoryText, const std::string& resolved) {
  if (keepingDepth != 0) {
    resolvedTexts().emplace(std::string(directoryText), resolved);
  }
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

}  // namespace posix::runListings

RunListings::RunListings() {
  ++posix::runListings::keepingDepth;
}

RunListings::~RunListings() {
  if (--posix::runListings::keepingDepth == 0) {
    posix::runListings::keptListings().clear();
    posix::runListings::foundDirectories().clear();
    posix::runListings::resolvedTexts().clear();
  }
}

}  // namespace pagelet::platform
