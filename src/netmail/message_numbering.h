// Numbers for stored netmail messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace pagelet {

inline constexpr std::string_view messageExtension = ".MSG";

// The highest number a message can have: the numbers are 16 bits, and they
// never wrap to 0, which no mailer reads as a message.
inline constexpr std::uint16_t highestMessageNumber = 65535;

struct NextMessage {
  // One more than the highest number among the directory's *.MSG entries (of
  // any kind), counting from 1; 0 when that highest is 65535 already and no
  // number is left.
  std::uint16_t number = 2;
  // ".MSG" in the case the directory uses where other programs tell case
  // apart, taken from its highest-numbered message or the directory's name.
  std::string extension;
};

// The number and the extension of a new message in the directory; the
// directory text is a prefix.
NextMessage nextMessage(std::string_view directory);

}  // namespace pagelet
