/*
 * Passes beep a function that records each tone instead of sounding it, then compares the recorded
 * pairs of frequency and duration in order.
 */
#include "app/process_fax.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace pagelet {
namespace {

std::vector<std::pair<unsigned, unsigned>> tones;

void recordTone(unsigned frequencyHz, unsigned durationMs) {
  tones.emplace_back(frequencyHz, durationMs);
}

TEST(Beep, TwoTonesHighThenLow) {
  tones.clear();
  beep(recordTone);
  const std::vector<std::pair<unsigned, unsigned>> expected = {{800, 150}, {600, 100}};
  EXPECT_EQ(tones, expected);
}

}  // namespace
}  // namespace pagelet
