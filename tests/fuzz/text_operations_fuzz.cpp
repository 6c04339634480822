// The number and text operations on any input: none of them
// fails, and each keeps the shape it promises.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "support/text.h"

using namespace pagelet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = fuzz::splitAtZero(std::span(data, size));
  const std::string text = cut(parts[0], maxTextLength);
  std::uint32_t number = 0;
  std::memcpy(&number, data, std::min<std::size_t>(size, sizeof number));

  fuzz::require(hex8(number).size() == 8);
  fuzz::require(textToLong(longToText(static_cast<std::int32_t>(number))) ==
                static_cast<std::int32_t>(number));
  fuzz::require(textToWord(wordToText(static_cast<std::uint16_t>(number))) ==
                static_cast<std::uint16_t>(number));
  fuzz::require(twoDigits(static_cast<std::uint16_t>(number)).size() >= 2);
  (void)textToInt(text);
  (void)textToWord(text);
  (void)textToLong(text);

  const auto width = static_cast<std::uint8_t>(number);
  const std::string padded = padLeft(text, width, '0');
  fuzz::require(padded.size() == width);  // filled on the left, or cut on the left
  fuzz::require(rightChars(width, text).size() == std::min<std::size_t>(width, text.size()));

  const std::string trimmed = trimBlanks(text);
  fuzz::require(trimmed.empty() || (trimmed.front() != ' ' && trimmed.back() != ' '));
  fuzz::require(squeezeSpaces(text).find("  ") == std::string::npos);
  fuzz::require(groupThousands(text).size() <= maxTextLength);
  return 0;
}
