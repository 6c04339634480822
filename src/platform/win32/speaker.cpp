// The speaker on Windows: Beep sounds the tone and returns when it is over.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/internal.h"

namespace pagelet::platform {

void tone(unsigned frequencyHz, unsigned durationMs) {
  // Beep takes 37 to 32,767 Hz; a pause, or a tone it refuses, is still
  // waited out, so the rhythm of the signal is kept.
  if (frequencyHz < 37 || frequencyHz > 32767 || Beep(frequencyHz, durationMs) == 0) {
    win32::sleepMilliseconds(durationMs);
  }
}

}  // namespace pagelet::platform
