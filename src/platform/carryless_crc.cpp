#include "platform/carryless_crc.h"

#include <cstddef>
#include <cstdint>
#include <span>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    __has_include(<sys/platform/x86.h>)
#include <immintrin.h>
#include <sys/platform/x86.h>

namespace pagelet::platform {
namespace {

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

}  // namespace

bool carrylessCrc32(std::uint32_t& crc, std::span<const std::uint8_t> bytes) {
  if (!canFold()) {
    return false;
  }
  crc = crcFolded(crc, bytes);
  return true;
}

}  // namespace pagelet::platform

#else

namespace pagelet::platform {

bool carrylessCrc32(std::uint32_t& /*crc*/, std::span<const std::uint8_t> /*bytes*/) {
  return false;
}

}  // namespace pagelet::platform

#endif
