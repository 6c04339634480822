// The processor's carry-less multiply, for zip's CRC-32: where the compiler
// can use it and the C library says the processor has it (GCC on x86-64 with
// glibc; clang cannot read glibc's header in C++, for its _Bool).
#pragma once

#include <cstdint>
#include <span>

namespace pagelet::platform {

// The CRC-32 register (the reflected polynomial 0xEDB88320, no final
// inversion) carried over `bytes`, which are at least 64 bytes and a
// multiple of 16; false, and `crc` as it was, where there is no such multiply.
bool carrylessCrc32(std::uint32_t& crc, std::span<const std::uint8_t> bytes);

}  // namespace pagelet::platform
