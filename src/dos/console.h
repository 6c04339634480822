// The checked console every layer writes through. A failed write ends the run
// with an I/O stop; a pending Ctrl-Break ends it with 255 at the next output.
#pragma once

#include <cstdint>
#include <string_view>

namespace pagelet::console {

inline constexpr std::uint8_t lightGrey = 7;
inline constexpr std::uint8_t lightCyan = 11;
inline constexpr std::uint8_t lightRed = 12;
inline constexpr std::uint8_t yellow = 14;
inline constexpr std::uint8_t blink = 0x80;

// The name an I/O stop on the console reports.
inline constexpr std::string_view consoleName = "standard output";

// Ends the run as Ctrl-Break does (a "^C" line, exit code 255) when one is
// pending. Every output below does it first; a wait that a break cuts
// short calls it itself.
void stopOnBreak();

void write(std::string_view cp437);
// Writes the text, then a line break.
void line(std::string_view cp437 = {});
void setAttribute(std::uint8_t attribute);
void clearToEndOfLine();

// For messages whose own failure the program ignores (a run that is ending
// already): failures are dropped, Ctrl-Break still ends the run.
void lineIgnoringFailure(std::string_view cp437 = {});
void setAttributeIgnoringFailure(std::uint8_t attribute);

}  // namespace pagelet::console
