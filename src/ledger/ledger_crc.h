// The CRC-32 (IEEE 802.3, as zip has it) that guards the ledger's header and
// each of its slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pagelet {

// The most zero bytes after the bytes that the second form below counts.
inline constexpr std::size_t ledgerCrc32ZerosMax = 64 * 128 - 1;

std::uint32_t ledgerCrc32(std::span<const std::uint8_t> bytes);
// The same CRC of `bytes` followed by `zerosAfter` zero bytes (at most
// ledgerCrc32ZerosMax), in a few steps however many: a slot's unused room.
std::uint32_t ledgerCrc32(std::span<const std::uint8_t> bytes, std::size_t zerosAfter);

// The first form computed eight bytes at a step from tables, as on a
// processor without a carry-less multiply; the tests compare the two.
std::uint32_t ledgerCrc32ByTables(std::span<const std::uint8_t> bytes);

}  // namespace pagelet
