// The DOS error codes the platform layer returns, the same numbers on every
// system (Win32's own codes 0 to 88 are these), and the one the run-time
// itself gives for a record file shorter than its record.
#pragma once

namespace pagelet::platform::dosError {

inline constexpr int fileNotFound = 2;
inline constexpr int pathNotFound = 3;
inline constexpr int tooManyOpenFiles = 4;
inline constexpr int accessDenied = 5;
inline constexpr int invalidHandle = 6;
inline constexpr int insufficientMemory = 8;
inline constexpr int invalidDrive = 15;
inline constexpr int writeProtected = 19;
inline constexpr int writeFault = 29;  // also what DOS said of a full disk
inline constexpr int generalFailure = 31;
inline constexpr int sharingViolation = 32;
inline constexpr int lockViolation = 33;
inline constexpr int fileExists = 80;
inline constexpr int invalidParameter = 87;
// The highest code of the list: Win32's codes are these up to here.
inline constexpr int highestCode = 88;
// The read that ran past the end of a file (a record file shorter than its record).
inline constexpr int readPastEndOfFile = 100;

}  // namespace pagelet::platform::dosError
