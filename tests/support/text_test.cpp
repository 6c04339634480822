/*
 * Pins down text helpers that turn numbers into text and back, pad, trim, group and compare text,
 * and split paths. Most tests walk a table of inputs and expected results, with the row's input
 * put in the trace so that a failure names it. Bad input is expected to give a plain value, such
 * as 0 for text that is no number, and not an error. The edge rows matter most: they fix where a
 * value wraps, where it is refused and which characters count as blanks.
 */
#include "support/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pagelet {
namespace {

TEST(Hex8, EightLowerCaseDigitsWithLeadingZeros) {
  // The last row has only its top bit set, so a reading of the value as signed would show up here.
  const std::vector<std::pair<std::uint32_t, std::string>> rows = {
      {0, "00000000"},           {9, "00000009"},           {255, "000000ff"},
      {0xFFFFFFFFU, "ffffffff"}, {0x12AB34CDU, "12ab34cd"}, {0x80000000U, "80000000"},
  };
  for (const auto& [value, expected] : rows) {
    SCOPED_TRACE(value);
    EXPECT_EQ(hex8(value), expected);
  }
}

TEST(NumberToText, DecimalWithoutPaddingOrGrouping) {
  EXPECT_EQ(longToText(0), "0");
  EXPECT_EQ(longToText(-1), "-1");
  EXPECT_EQ(longToText(1234567), "1234567");
  EXPECT_EQ(longToText(INT32_MAX), "2147483647");
  EXPECT_EQ(longToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(wordToText(0), "0");
  EXPECT_EQ(wordToText(65535), "65535");
}

// Two is a least width, not a limit: 7 gains a zero, while 100 keeps its three digits.
TEST(TwoDigits, PadsOnlyASingleDigit) {
  const std::vector<std::pair<std::uint16_t, std::string>> rows = {
      {0, "00"}, {7, "07"}, {10, "10"}, {100, "100"}, {123, "123"},
  };
  for (const auto& [value, expected] : rows) {
    SCOPED_TRACE(value);
    EXPECT_EQ(twoDigits(value), expected);
  }
}

TEST(TextToNumber, ReadsLeadingSpacesSignDecimalAndHex) {
  struct Row {
    std::string text;
    std::int32_t expected;
  };
  // Decimal must fit the signed 32-bit range, or the result is 0. Hex is taken as a bit pattern of
  // up to eight significant digits, so $FFFFFFFF is -1, and a minus sign then negates that:
  // -$FFFFFFFF is 1, while -$80000000 wraps back to INT32_MIN.
  const std::vector<Row> rows = {
      {" 12", 12},
      {"12 ", 0},  // a trailing space is not part of a number
      {"+5", 5},
      {"-5", -5},
      {"$1f", 31},
      {"$1F", 31},
      {"-$10", -16},
      {"+$10", 16},
      {"  $ff", 255},
      {"-", 0},
      {"+", 0},
      {"$", 0},
      {"-$", 0},
      {"", 0},
      {"   ", 0},
      {"\t5", 0},  // only character 32 is skipped
      {"- 5", 0},
      {"5x", 0},
      {"$fg", 0},
      {"1.5", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"-2147483648", INT32_MIN},
      {"-2147483649", 0},
      {"99999999999999999999", 0},
      {"$FFFFFFFF", -1},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", INT32_MIN},
      {"-$80000000", INT32_MIN},
      {"-$FFFFFFFF", 1},
      {"$0000000012345678", 0x12345678},  // leading zeros are not significant
      {"$100000000", 0},                  // nine significant digits
  };
  for (const Row& row : rows) {
    // The quotes make leading and trailing spaces visible in a failure message.
    SCOPED_TRACE("'" + row.text + "'");
    EXPECT_EQ(textToLong(row.text), row.expected);
  }
}

// 70000 is 65536 too large for 16 bits and leaves 4464. 40000 fits 16 bits but not a signed
// reading, so textToInt gives 40000 - 65536 = -25536, and -1 read as a word is 65535.
TEST(TextToNumber, SixteenBitReadsKeepTheLowBits) {
  EXPECT_EQ(textToInt(" 12"), 12);
  EXPECT_EQ(textToInt("$1f"), 31);
  EXPECT_EQ(textToInt("70000"), 4464);
  EXPECT_EQ(textToInt("40000"), -25536);
  EXPECT_EQ(textToInt("-1"), -1);
  EXPECT_EQ(textToInt("12 "), 0);
  EXPECT_EQ(textToWord("-1"), 65535);
  EXPECT_EQ(textToWord("70000"), 4464);
  EXPECT_EQ(textToWord("123"), 123);
  EXPECT_EQ(textToWord("2147483648"), 0);
  // Either side of the plain-digits shortcut reads as the general reading does.
  EXPECT_EQ(textToWord("999999999"), 999999999U & 0xFFFFU);
  // Ten digits, yet still below 2147483647, so the number is read and its low 16 bits are kept,
  // not refused as too large.
  EXPECT_EQ(textToWord("1234567890"), 1234567890U & 0xFFFFU);
  // Nine characters with leading zeros: 65536 is one past the largest word, so its low 16 bits are
  // 0.
  EXPECT_EQ(textToWord("000065536"), 0);
  EXPECT_EQ(textToWord(""), 0);
  EXPECT_EQ(textToWord("12a"), 0);
  EXPECT_EQ(textToWord("1.2"), 0);
}

TEST(PadLeft, FillsOnTheLeftOrCutsOnTheLeft) {
  struct Row {
    std::string text;
    std::uint8_t width;
    char fill;
    std::string expected;
  };
  // The width is exact: "2024" at width 2 loses its left half, and width 0 leaves nothing. The
  // last row uses the largest width a uint8_t holds, giving 254 fill characters and the "x".
  const std::vector<Row> rows = {
      {"7", 2, '0', "07"}, {"2024", 2, '0', "24"}, {"2024", 0, '0', ""},
      {"", 3, ' ', "   "}, {"ab", 2, '*', "ab"},   {"x", 255, '-', std::string(254, '-') + "x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text + "/" + std::to_string(row.width));
    EXPECT_EQ(padLeft(row.text, row.width, row.fill), row.expected);
  }
}

TEST(RightChars, LastCountCharactersOrTheWholeText) {
  EXPECT_EQ(rightChars(2, "1994"), "94");
  EXPECT_EQ(rightChars(2, "5"), "5");
  EXPECT_EQ(rightChars(0, "1994"), "");
  EXPECT_EQ(rightChars(4, "1994"), "1994");
  EXPECT_EQ(rightChars(3, ""), "");
}

// DOS's case rule: ASCII letters only; the letters of code page 437 beyond
// ASCII ('\x84' a-umlaut, '\x8E' A-umlaut) and the bytes beside 'A'..'Z' and
// 'a'..'z' stay as they are.
TEST(AsciiCase, OnlyAsciiLettersChangeCase) {
  const std::string mixed = "09.Msg @AZ[`az{\x84\x8E";
  EXPECT_EQ(upperAscii(mixed), "09.MSG @AZ[`AZ{\x84\x8E");
  EXPECT_EQ(lowerAscii(mixed), "09.msg @az[`az{\x84\x8E");
  EXPECT_TRUE(equalIgnoringAsciiCase(".Msg", ".MSG"));
  EXPECT_TRUE(equalIgnoringAsciiCase("", ""));
  EXPECT_FALSE(equalIgnoringAsciiCase("\x84", "\x8E"));
  // These two differ only in bit 0x20, just as a capital and its small letter do, so a comparison
  // that merely masked that bit would wrongly call them equal.
  EXPECT_FALSE(equalIgnoringAsciiCase("@", "`"));
  EXPECT_FALSE(equalIgnoringAsciiCase(".MSG", ".MS"));
}

TEST(TrimBlanks, RemovesOnlyOuterSpaces) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"   ", ""},          {"", ""},   {"  a b  ", "a b"}, {"\ta \t", "\ta \t"},
      {" \tx\t ", "\tx\t"}, {"x", "x"},
  };
  for (const auto& [text, expected] : rows) {
    SCOPED_TRACE("'" + text + "'");
    EXPECT_EQ(trimBlanks(text), expected);
  }
}

TEST(GroupThousands, AtMostThreeSeparators) {
  // Leading blanks go before the characters are counted off in threes from the right. With 13
  // digits the third separator is the last, so the four digits left over stay together as "1234".
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", ""},
      {"   123", "123"},
      {"1234", "1,234"},
      {"12345", "12,345"},
      {"123456", "123,456"},
      {"  123456", "123,456"},
      {"1234567", "1,234,567"},
      {"123456789", "123,456,789"},
      {"1234567890", "1,234,567,890"},
      {"123456789012", "123,456,789,012"},
      {"1234567890123", "1234,567,890,123"},
      {"-1234", "-1,234"},  // characters are counted, not examined
      {"abcd", "a,bcd"},
  };
  for (const auto& [text, expected] : rows) {
    SCOPED_TRACE("'" + text + "'");
    EXPECT_EQ(groupThousands(text), expected);
  }
}

TEST(SqueezeSpaces, EveryRunOfBlanksBecomesOne) {
  // Runs at either end shrink to one blank but do not vanish, unlike with trimBlanks.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"FAX: Rcvd  3 pgs at  9600 bps", "FAX: Rcvd 3 pgs at 9600 bps"},
      {"a     b", "a b"},
      {"  lead", " lead"},
      {"trail   ", "trail "},
      {"a\t\tb", "a\t\tb"},  // only blanks are squeezed
      {"", ""},
  };
  for (const auto& [text, expected] : rows) {
    SCOPED_TRACE("'" + text + "'");
    EXPECT_EQ(squeezeSpaces(text), expected);
  }
}

// A text never grows beyond 255 characters, and a longer argument counts only
// with its first 255.
TEST(TextLimit, ResultsAndArgumentsStayWithin255) {
  const std::string digits(255, '9');
  // Three separators would make this 258 characters, so the result has to be cut to the limit.
  EXPECT_EQ(groupThousands(digits).size(), maxTextLength);
  EXPECT_EQ(trimBlanks(std::string(300, 'x')).size(), maxTextLength);
  EXPECT_EQ(cut("abcdef", 3), "abc");
  EXPECT_EQ(cut("ab", 3), "ab");
}

// Both separators split; empty parts are dropped; "." and ".." are taken by
// name only when asked, and ".." at the root takes nothing back.
TEST(PathParts, SplitAtEitherSeparatorAndResolveDotsWhenAsked) {
  using Parts = std::vector<std::string_view>;
  // The paths are string literals, so parts that view into them stay valid for the comparison.
  struct Row {
    const char* path;
    bool resolveDots;
    Parts parts;
  };
  // In the sixth row "." is skipped and ".." takes back "X", leaving "FD" and "LOG"; the same path
  // without resolving keeps all five parts.
  const std::vector<Row> rows = {
      {"", true, {}},
      {"\\", true, {}},
      {"FD\\NETMAIL\\", true, {"FD", "NETMAIL"}},
      {"/srv//fd/", false, {"srv", "fd"}},
      {"a\\b/c", false, {"a", "b", "c"}},
      {"FD\\.\\X\\..\\LOG", true, {"FD", "LOG"}},
      {"FD\\.\\X\\..\\LOG", false, {"FD", ".", "X", "..", "LOG"}},
      {"..\\..\\FD", true, {"FD"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(pathParts(row.path, row.resolveDots), row.parts);
  }
}

}  // namespace
}  // namespace pagelet
