// Code page 437, the character set of every text the program handles: shown
// on a console, and turned into the names a system's wide calls take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pagelet::platform {

// The character a byte stands for in a file name or a text: the control
// bytes 0x00-0x1F and 0x7F are themselves.
char32_t codePage437Char(std::uint8_t byte);

// The byte of a character, where code page 437 has one (the inverse of
// codePage437Char).
std::optional<std::uint8_t> codePage437Byte(char32_t character);

// The character a byte shows as on a DOS screen: the control bytes as
// glyphs (0x10 is the arrow head, 0x7F a house), except those a terminal
// acts on (NUL, bell, backspace, tab, line feed, carriage return, Ctrl-Z,
// escape), which are themselves.
char32_t codePage437Glyph(std::uint8_t byte);

// A code page 437 text as it shows on a DOS screen, in UTF-8.
std::string codePage437ToUtf8(std::string_view cp437);

}  // namespace pagelet::platform
