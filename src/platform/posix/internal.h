// What the files of the POSIX platform layer share, and the internals its
// tests reach directly. Paths here are native unless a name says "text".
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/last_error.h"
#include "support/text.h"

namespace pagelet::platform::posix {

// --- errors.cpp ---------------------------------------------------------------

// The DOS error code for an errno value. ENOENT gives 2 here; the layer itself
// turns it into 3 where a directory on the way is missing.
int dosErrorFromErrno(int errorNumber);

// ENOENT means "file not found" where the directory exists and "path not
// found" where a directory on the way is missing; the rest is the table.
int codeForFailure(int errorNumber, const std::string& nativePath);

// A text that ends in a separator names no file: "file not found" when the
// directory is there (so the user reads the plain words), else "path not found".
int codeForDirectoryText(const std::string& nativePath);

// --- paths.cpp ----------------------------------------------------------------

// The directory, a '/' unless it ends in one, and the name.
std::string joinNative(const std::string& directory, std::string_view name);

struct NativePath {
  int error = 0;  // set when the text cannot name anything here (an unmapped drive)
  std::string path;
  bool endsInSeparator = false;  // the text names a directory, not a file
  // The directory of the last component as resolved, and that component as
  // the text gives it (empty for a bare root).
  std::string parent;
  std::string lastName;
  // What the lstat of the last component found, where the resolution asked
  // and found no link there: then it is what a stat would have said, for
  // the look before an opening.
  bool looked = false;
  struct stat found {};
  // The last component is in its directory in no case, by the resolution's
  // own look and a listing read then: what a stat would have said.
  bool absent = false;
  // The run has a listing of the last component's directory, so that
  // directory is there: a name missing in it is "file not found".
  bool parentListed = false;
};

// Turns a path text into the native path of what it names. Components that
// exist in another case are taken as they are on disk; from the first
// component that exists in no case on, the text is kept as composed, so a new
// file gets exactly the name the program gave it.
NativePath toNative(std::string_view text);

// The native path of a text that is to be opened as a file: 0, or the DOS
// code for a text that names no file (an unmapped drive, a trailing separator).
int fileTextToNative(const std::string& text, NativePath& native);

bool isDirectory(const std::string& nativePath);

// --- directory_listing.cpp ----------------------------------------------------

// One spelling of a directory for every way a path reaches it: no trailing
// '/' but at the root, and "." for the current directory. The view is of
// the text given, or of a literal.
std::string_view directoryKeyOf(std::string_view nativeDirectory);
std::string directoryKey(std::string_view nativeDirectory);

// The names in one directory, as read once: walked in the order the system
// gave them, and looked up without regard to ASCII case, through an index
// (upper-cased name to the names on disk) once lookups repeat.
class DirectoryListing {
 public:
  // Reads the directory; 0 or the DOS code of the failure.
  int read(const std::string& nativeDirectory);
  // The entry of that name in exact case, else the lowest by bytes of those
  // that differ from it only in ASCII case; empty when there is none.
  std::string_view find(std::string_view name);
  // What the run itself created or removed there.
  void add(std::string_view name);
  void remove(std::string_view name);
  template <class Visit>
  void forEach(const Visit& visit) const {
    const char* at = records_.data();
    const char* const end = at + records_.size();
    while (at < end) {
      const unsigned header = headerAt(at);
      const std::size_t length = header & ~removedBit;
      if ((header & removedBit) == 0) {
        visit(std::string_view(at + headerSize, length));
      }
      at += headerSize + length;
    }
  }

 private:
  // Each name is one record in records_: two bytes of its length, the top
  // bit set once it is removed, then its bytes. One block of memory for the
  // lot, walked in order, with nothing allocated per name.
  static constexpr std::size_t headerSize = 2;
  static constexpr unsigned removedBit = 0x8000U;
  static unsigned headerAt(const char* at) {
    return static_cast<unsigned char>(at[0]) |
           (static_cast<unsigned>(static_cast<unsigned char>(at[1])) << 8U);
  }
  std::string_view nameAt(std::size_t at) const {
    return {records_.data() + at + headerSize, headerAt(records_.data() + at) & ~removedBit};
  }
  bool removed(std::size_t at) const { return (headerAt(records_.data() + at) & removedBit) != 0; }
  void append(std::string_view name);
  void buildSlots();
  void insertSlot(std::uint32_t record);

  std::string records_;
  std::size_t count_ = 0;             // records, removed ones too
  std::vector<std::uint32_t> slots_;  // record offset + 1, 0 for an empty slot
  // A pass over the listing costs about a tenth of building the index (by
  // instruction count, on 60,000 names), and a run looks up a handful of
  // names in a directory: the work file, the message, each created and renamed.
  static constexpr int lookupsBeforeIndex = 12;
  int lookups_ = 0;
};

// --- run_listings.cpp ---------------------------------------------------------

// This run's listing of a directory, when one was taken (and a RunListings
// lives); nullptr otherwise.
DirectoryListing* keptListing(std::string_view nativeDirectory);

// The listing of a directory: the run's kept one, read now and kept when
// there is none yet, or, while no RunListings lives, read fresh into
// `scratch`. nullptr when it cannot be read; `error` then holds the DOS code.
DirectoryListing* listingOf(const std::string& nativeDirectory, DirectoryListing& scratch,
                            int& error);

// A directory that this run's path resolution found on disk, by the
// resolved directory above it and the name as a text gave it; nullptr when
// none was kept (or no RunListings lives). The run creates, renames and
// erases no directory, so what was found stays found for the run.
const std::string* keptDirectory(std::string_view parent, std::string_view name);
void keepDirectory(const std::string& parent, std::string_view name, const std::string& resolved);

// Brings the kept listing of a path's directory up to date with a name this
// run created or removed there.
void noteCreated(const std::string& nativePath);
void noteRemoved(const std::string& nativePath);

// --- file_handle.cpp ----------------------------------------------------------

// DOS denies writes to a file whose read-only attribute is set, even to the
// administrator. Here a regular file with every write bit clear carries that
// attribute, so root is refused as any user is (root ignores mode bits).
bool hasReadOnlyAttribute(const struct stat& info);

// Writes the whole buffer: one write(2) where the system takes it all, so an
// O_APPEND entry lands in one piece; the rest of a short write follows.
// `written`, when given, gets the bytes that reached the file, also on failure.
int writeAll(int fd, const std::uint8_t* data, std::size_t size, std::size_t* written = nullptr);

// --- rename.cpp -----------------------------------------------------------------

// Renames native paths without replacing an existing name: renameat2's
// RENAME_NOREPLACE, or renameByLink where the file system lacks it. A DOS code.
int renameWithoutReplacing(const std::string& from, const std::string& to);

// The exclusive rename for file systems without renameat2's RENAME_NOREPLACE:
// a hard link, then the old name removed. Native paths; returns a DOS code.
int renameByLink(const std::string& from, const std::string& to);

// --- signals.cpp --------------------------------------------------------------

// SIGPIPE ignored, SIGINT noted for breakPressed.
void installSignalHandlers();

// --- clock.cpp ----------------------------------------------------------------

// Waits the whole time, a signal or not: the lock wait and the speaker's tones.
void sleepMilliseconds(unsigned milliseconds);

}  // namespace pagelet::platform::posix
