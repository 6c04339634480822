// The names of one directory as read once, packed for a walk and a case-blind
// lookup. Only the run's listings (run_listings.cpp) hold one: everything
// else asks through run_listings.h, which says what a listing may be trusted for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pagelet::platform::posix {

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

}  // namespace pagelet::platform::posix
