#include "faxlog/fax_log_search.h"

#include <string>

#include "dos/file_search.h"

namespace pagelet {

std::string findFaxLog(std::string_view faxLogDirList) {
  // The current directory and PATH win over the /F directories.
  std::string path = findInEnvDirs(faxLogName, "PATH").path;
  if (path.empty()) {
    path = searchDirList(faxLogName, faxLogDirList, dirListSeparator);
  }
  return path;
}

}  // namespace pagelet
