#include "ledger/ledger_crc.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/carryless_crc.h"

namespace pagelet {
namespace {

// The table of the byte-at-a-time CRC.
constexpr std::array<std::uint32_t, 256> crcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 1U) != 0 ? 0xEDB88320U ^ (value >> 1U) : value >> 1U;
    }
    table.at(i) = value;
  }
  return table;
}();

// The same CRC eight bytes at a step (slicing by eight): table k holds the
// CRC of a byte followed by k zero bytes.
constexpr std::array<std::array<std::uint32_t, 256>, 8> crcTables = [] {
  std::array<std::array<std::uint32_t, 256>, 8> tables{};
  tables[0] = crcTable;
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint32_t previous = tables[k - 1][i];
      tables[k][i] = (previous >> 8U) ^ crcTable[previous & 0xFFU];
    }
  }
  return tables;
}();

// The CRC's register carried over `bytes` (no final inversion), from the tables.
std::uint32_t crcByTables(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* at = bytes.data();
  std::size_t left = bytes.size();
  const auto& t = crcTables;
  for (; left >= 8; left -= 8, at += 8) {
    const std::uint32_t low =
        crc ^
        (static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8U) |
         (static_cast<std::uint32_t>(at[2]) << 16U) | (static_cast<std::uint32_t>(at[3]) << 24U));
    crc = t[7][low & 0xFFU] ^ t[6][(low >> 8U) & 0xFFU] ^ t[5][(low >> 16U) & 0xFFU] ^
          t[4][low >> 24U] ^ t[3][at[4]] ^ t[2][at[5]] ^ t[1][at[6]] ^ t[0][at[7]];
  }
  for (; left > 0; --left, ++at) {
    crc = crcTable[(crc ^ *at) & 0xFFU] ^ (crc >> 8U);
  }
  return crc;
}

// Polynomials over GF(2) modulo the CRC's, in its bit order (x^0 the top
// bit): the register after zero bytes is the register times x^(8 * count).
constexpr std::uint32_t timesModP(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = 1U << 31U; bit != 0; bit >>= 1U) {
    if ((a & bit) != 0) {
      product ^= b;
    }
    b = (b & 1U) != 0 ? (b >> 1U) ^ 0xEDB88320U : b >> 1U;
  }
  return product;
}

// x^(8 * k) for k below 64, and x^(8 * 64 * k) for k below 128: any count of
// zero bytes in a slot is two factors from these.
constexpr std::size_t zerosLowCount = 64;
constexpr std::size_t zerosHighCount = 128;
static_assert(zerosLowCount * zerosHighCount > ledgerCrc32ZerosMax);

constexpr std::array<std::uint32_t, zerosLowCount> zerosLow = [] {
  std::array<std::uint32_t, zerosLowCount> powers{};
  powers[0] = 1U << 31U;  // x^0
  for (std::size_t k = 1; k < powers.size(); ++k) {
    powers.at(k) = timesModP(powers.at(k - 1), 1U << 23U);  // times x^8
  }
  return powers;
}();

constexpr std::array<std::uint32_t, zerosHighCount> zerosHigh = [] {
  const std::uint32_t step = timesModP(zerosLow[zerosLowCount - 1], 1U << 23U);  // x^(8 * 64)
  std::array<std::uint32_t, zerosHighCount> powers{};
  powers[0] = 1U << 31U;
  for (std::size_t k = 1; k < powers.size(); ++k) {
    powers.at(k) = timesModP(powers.at(k - 1), step);
  }
  return powers;
}();

// The register carried over `count` zero bytes (at most ledgerCrc32ZerosMax), in two
// multiplications whatever the count.
std::uint32_t crcOverZeros(std::uint32_t crc, std::size_t count) {
  const std::uint32_t factor =
      timesModP(zerosHigh.at(count / zerosLowCount), zerosLow.at(count % zerosLowCount));
  return timesModP(factor, crc);
}

// The register carried over `bytes`: with the processor's carry-less
// multiply where it has one and the bytes are many, the rest from the tables.
std::uint32_t crcUpdate(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 64) {
    const std::size_t folded = bytes.size() & ~std::size_t{15};
    if (platform::carrylessCrc32(crc, bytes.first(folded))) {
      return crcByTables(crc, bytes.subspan(folded));
    }
  }
  return crcByTables(crc, bytes);
}

}  // namespace

std::uint32_t ledgerCrc32(std::span<const std::uint8_t> bytes) {
  return crcUpdate(0xFFFFFFFFU, bytes) ^ 0xFFFFFFFFU;
}

std::uint32_t ledgerCrc32(std::span<const std::uint8_t> bytes, std::size_t zerosAfter) {
  return crcOverZeros(crcUpdate(0xFFFFFFFFU, bytes), zerosAfter) ^ 0xFFFFFFFFU;
}

std::uint32_t ledgerCrc32ByTables(std::span<const std::uint8_t> bytes) {
  return crcByTables(0xFFFFFFFFU, bytes) ^ 0xFFFFFFFFU;
}

}  // namespace pagelet
