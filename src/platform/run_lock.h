// Inside the platform layer: the per-system halves of File::lock, whose
// bounded wait is written once (file.cpp). The lock is one byte far past
// any data, which only another run of this program asks for: no reader's
// lock, and no other program's lock on the data, ever holds a run up.
#pragma once

#include <cstdint>

namespace pagelet::platform::runLock {

enum class Attempt {
  taken,        // this run holds it now
  held,         // another run holds it
  unsupported,  // the file system has no locks
  failed,       // the call failed: `code` says why
};

// One try, without waiting.
Attempt tryTake(std::intptr_t handle, int& code);

// A step of the wait.
void pause(unsigned milliseconds);

}  // namespace pagelet::platform::runLock
