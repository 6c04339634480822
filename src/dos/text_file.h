// Checked opening and closing of text files: a failure is reported with the
// DOS error in words and ends the run with the operation's own exit code.
#pragma once

#include <string>

#include "platform/platform.h"

namespace pagelet {

// Opens an existing file for reading, or prints "Error (otf) ══► " and the
// error text and ends the run with 4.
void openTextFile(platform::File& file, const std::string& path);
// The same opening and lines, for a run that goes on without the file (a
// dry run): false where openTextFile would have ended the run with 4.
bool openTextFileOrReport(platform::File& file, const std::string& path);
// Closes it, or prints "Error (ctf) ══► " and the error text and ends the run
// with 6; `path` is the file's name, for the line on standard error.
void closeTextFile(platform::File& file, const std::string& path);

}  // namespace pagelet
