#include "ledger/ledger_crc.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The processor's carry-less multiply, where the compiler can use it in a
// function of its own and the C library says whether the processor has it
// (GCC: clang cannot read the C library's header in C++, for its _Bool).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    __has_include(<sys/platform/x86.h>)
#include <immintrin.h>
#include <sys/platform/x86.h>
#define PAGELET_CRC_FOLDING 1
#endif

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

#ifdef PAGELET_CRC_FOLDING

// The 16 bytes at `at`, wherever they lie.
__attribute__((target("pclmul,sse4.1"))) __m128i blockAt(std::span<const std::uint8_t> bytes,
                                                         std::size_t at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.subspan(at, 16).data()));
}

// `x` folded over 128 bits further on, onto the block there.
__attribute__((target("pclmul,sse4.1"))) __m128i foldOnto(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// The register carried over `bytes` by folding 64 bytes at a step with the
// carry-less multiply, then a Barrett reduction (Intel's "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ", for the reflected
// polynomial); `bytes` is at least 64 bytes long and a multiple of 16. The
// constants are x^(4*128+32), x^(4*128-32), x^(128+32), x^(128-32) and x^64
// modulo the polynomial, the polynomial itself and its Barrett quotient.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t crcFolded(
    std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  __m128i x1 = _mm_xor_si128(blockAt(bytes, 0), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = blockAt(bytes, 16);
  __m128i x3 = blockAt(bytes, 32);
  __m128i x4 = blockAt(bytes, 48);
  std::size_t at = 64;
  const __m128i byFour = _mm_set_epi64x(0x01C6E41596, 0x0154442BD4);
  for (; bytes.size() - at >= 64; at += 64) {
    x1 = foldOnto(x1, byFour, blockAt(bytes, at));
    x2 = foldOnto(x2, byFour, blockAt(bytes, at + 16));
    x3 = foldOnto(x3, byFour, blockAt(bytes, at + 32));
    x4 = foldOnto(x4, byFour, blockAt(bytes, at + 48));
  }
  const __m128i byOne = _mm_set_epi64x(0x00CCAA009E, 0x01751997D0);
  x1 = foldOnto(x1, byOne, x2);
  x1 = foldOnto(x1, byOne, x3);
  x1 = foldOnto(x1, byOne, x4);
  for (; at < bytes.size(); at += 16) {
    x1 = foldOnto(x1, byOne, blockAt(bytes, at));
  }
  // 128 bits to 64, then to 32 with the Barrett reduction.
  const __m128i low32 = _mm_set_epi32(0, -1, 0, -1);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, byOne, 0x10));
  x1 = _mm_xor_si128(
      _mm_srli_si128(x1, 4),
      _mm_clmulepi64_si128(_mm_and_si128(x1, low32), _mm_set_epi64x(0, 0x0163CD6124), 0x00));
  const __m128i barrett = _mm_set_epi64x(0x01F7011641, 0x01DB710641);
  __m128i reduced = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
  reduced = _mm_clmulepi64_si128(_mm_and_si128(reduced, low32), barrett, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, reduced), 1));
}

bool canFold() {
  static const bool able = CPU_FEATURE_ACTIVE(PCLMULQDQ) && CPU_FEATURE_ACTIVE(SSE4_1);
  return able;
}

#endif

// The register carried over `bytes`: folded where the processor can and the
// bytes are many, the rest from the tables.
std::uint32_t crcUpdate(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
#ifdef PAGELET_CRC_FOLDING
  if (bytes.size() >= 64 && canFold()) {
    const std::size_t folded = bytes.size() & ~std::size_t{15};
    return crcByTables(crcFolded(crc, bytes.first(folded)), bytes.subspan(folded));
  }
#endif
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
