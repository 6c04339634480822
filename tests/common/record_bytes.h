// Little-endian words and texts put into a record image for a test's
// expected bytes, written apart from the program's own packing so that a
// fault there shows as a difference.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/scratch.h"

namespace pagelet::test {

inline void putLe16(Bytes& record, std::size_t offset, std::uint16_t value) {
  record.at(offset) = static_cast<std::uint8_t>(value & 0xFFU);
  record.at(offset + 1) = static_cast<std::uint8_t>(value >> 8U);
}

inline void putLe32(Bytes& record, std::size_t offset, std::uint32_t value) {
  putLe16(record, offset, static_cast<std::uint16_t>(value & 0xFFFFU));
  putLe16(record, offset + 2, static_cast<std::uint16_t>(value >> 16U));
}

// Words read back from a record image or a packet held as bytes or text.
template <class Container>
std::uint16_t le16At(const Container& record, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(record.at(offset)) |
                                    (static_cast<unsigned char>(record.at(offset + 1)) << 8U));
}

template <class Container>
std::uint32_t le32At(const Container& record, std::size_t offset) {
  return le16At(record, offset) | (std::uint32_t{le16At(record, offset + 2)} << 16U);
}

// The text's bytes at `offset`, as a zero-ended or fixed field holds them.
inline void putBytes(Bytes& record, std::size_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
}

// A Pascal string: its length in one byte, then its bytes.
inline void putPascal(Bytes& record, std::size_t offset, std::string_view text) {
  record.at(offset) = static_cast<std::uint8_t>(text.size());
  putBytes(record, offset + 1, text);
}

}  // namespace pagelet::test
