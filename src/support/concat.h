// Text put together piece by piece.
#pragma once

#include <string>

namespace pagelet {

// The pieces appended in turn to an empty text. Use it where a text starts
// with a literal or a character: g++ 12 (at -O2 for i686, at -O3 for x86-64)
// warns falsely of an overlapping copy (-Wrestrict) in "x" + std::string, and
// in the assignment of a literal to a std::string within a longer function.
template <typename... Pieces>
std::string concat(const Pieces&... pieces) {
  std::string text;
  ((text += pieces), ...);
  return text;
}

}  // namespace pagelet
