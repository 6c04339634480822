// The processing sequence: the duplicate check, then each chosen output in
// its fixed order. A failure ends the run at once; what was written stays.
#pragma once

#include "app/locate_files.h"
#include "support/run_values.h"

namespace pagelet {

inline constexpr int exitDuplicate = 10;

// How a tone reaches the speaker; the platform's by default.
using ToneFunction = void (*)(unsigned frequencyHz, unsigned durationMs);

// 800 Hz for 150 ms, then 600 Hz for 100 ms.
void beep(ToneFunction tone);

void processFax(const RunValues& run, const LocatedFiles& files, ToneFunction tone);

}  // namespace pagelet
