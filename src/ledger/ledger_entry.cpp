/*
 * Hashes a line's bytes with 64-bit FNV-1a; an empty line gives the offset basis.
 */
#include "ledger/ledger_entry.h"

namespace pagelet {

std::uint64_t lineFingerprint(std::string_view line) {
  constexpr std::uint64_t offsetBasis = 0xCBF29CE484222325ULL;
  constexpr std::uint64_t prime = 0x100000001B3ULL;
  std::uint64_t hash = offsetBasis;
  for (const char c : line) {
    // Without the cast, a signed char of 0x80 or more would sign-extend and flip the upper 56
    // bits.
    hash ^= static_cast<std::uint8_t>(c);
    hash *= prime;
  }
  return hash;
}

}  // namespace pagelet
