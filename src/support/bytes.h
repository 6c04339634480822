// Little-endian packing of fixed-layout records, byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pagelet::bytes {

inline void putU16(std::span<std::uint8_t> record, std::size_t offset, std::uint16_t value) {
  record[offset] = static_cast<std::uint8_t>(value & 0xFFU);
  record[offset + 1] = static_cast<std::uint8_t>(value >> 8U);
}

inline void putI16(std::span<std::uint8_t> record, std::size_t offset, std::int16_t value) {
  putU16(record, offset, static_cast<std::uint16_t>(value));
}

inline void putU32(std::span<std::uint8_t> record, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    record[offset + i] = static_cast<std::uint8_t>((value >> (8U * i)) & 0xFFU);
  }
}

inline void putI32(std::span<std::uint8_t> record, std::size_t offset, std::int32_t value) {
  putU32(record, offset, static_cast<std::uint32_t>(value));
}

inline void putU64(std::span<std::uint8_t> record, std::size_t offset, std::uint64_t value) {
  for (std::size_t i = 0; i < 8; ++i) {
    record[offset + i] = static_cast<std::uint8_t>((value >> (8U * i)) & 0xFFU);
  }
}

inline std::uint16_t getU16(std::span<const std::uint8_t> record, std::size_t offset) {
  return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8U));
}

inline std::int16_t getI16(std::span<const std::uint8_t> record, std::size_t offset) {
  return static_cast<std::int16_t>(getU16(record, offset));
}

inline std::uint32_t getU32(std::span<const std::uint8_t> record, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(record[offset + i]) << (8U * i);
  }
  return value;
}

inline std::uint64_t getU64(std::span<const std::uint8_t> record, std::size_t offset) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    value |= static_cast<std::uint64_t>(record[offset + i]) << (8U * i);
  }
  return value;
}

inline std::int32_t getI32(std::span<const std::uint8_t> record, std::size_t offset) {
  return static_cast<std::int32_t>(getU32(record, offset));
}

// A length-prefixed text field: one length byte, then the characters, in a
// field of maxLength + 1 bytes. The caller cuts the text first (support::cut),
// so the cut shows where it happens.
inline void putLengthPrefixed(std::span<std::uint8_t> record, std::size_t offset,
                              std::size_t maxLength, std::string_view text) {
  const std::size_t length = text.size() < maxLength ? text.size() : maxLength;
  record[offset] = static_cast<std::uint8_t>(length);
  for (std::size_t i = 0; i < length; ++i) {
    record[offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
  }
}

// The field's characters, seen where they are in the record: no copy is
// made, so comparing two records' fields costs no allocation.
inline std::string_view getLengthPrefixed(std::span<const std::uint8_t> record, std::size_t offset,
                                          std::size_t maxLength) {
  std::size_t length = record[offset];
  if (length > maxLength) {
    length = maxLength;
  }
  return {reinterpret_cast<const char*>(record.data() + offset + 1), length};
}

// A character field: the text ends at the first zero byte, or fills the field.
inline std::string getZeroEnded(std::span<const std::uint8_t> record, std::size_t offset,
                                std::size_t width) {
  std::string text;
  for (std::size_t i = 0; i < width && record[offset + i] != 0; ++i) {
    text.push_back(static_cast<char>(record[offset + i]));
  }
  return text;
}

// Copies a text into a field with no terminator; a shorter text leaves the
// field's remaining bytes as they are (zero in a fresh record).
inline void putUnterminated(std::span<std::uint8_t> record, std::size_t offset, std::size_t width,
                            std::string_view text) {
  for (std::size_t i = 0; i < width && i < text.size(); ++i) {
    record[offset + i] = static_cast<std::uint8_t>(text[i]);
  }
}

}  // namespace pagelet::bytes
