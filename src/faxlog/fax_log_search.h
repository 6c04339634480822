// Where the fax log lies: the current directory, PATH, then the /F list.
#pragma once

#include <string>
#include <string_view>

namespace pagelet {

inline constexpr std::string_view faxLogName = "FAXIN.LOG";

// FAXIN.LOG in the current directory or on PATH, else in the /F directories;
// empty when it is found nowhere.
std::string findFaxLog(std::string_view faxLogDirList);

}  // namespace pagelet
