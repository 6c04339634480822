// errno becomes a DOS error code.
#include <cerrno>
#include <string>

#include "platform/last_error.h"
#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace pagelet::platform {

namespace {

// Cuts at the last slash: "a/b" gives "a", "/x" gives "/" and a bare "x" gives ".", so the result
// is never empty and can be tested as a directory as it stands.
std::string nativeParent(const std::string& nativePath) {
  const std::size_t slash = nativePath.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? std::string("/") : nativePath.substr(0, slash);
}

}  // namespace

namespace posix {

namespace {

int dosCodeOfErrno(int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
      return dosError::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return dosError::pathNotFound;
    case EMFILE:
    case ENFILE:
      return dosError::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:  // a directory opened as a file
      return dosError::accessDenied;
    case EBADF:
      return dosError::invalidHandle;
    case ENOMEM:
      return dosError::insufficientMemory;
    case EINVAL:
      return dosError::invalidParameter;
    case EROFS:
      return dosError::writeProtected;
    case EBUSY:
    case ETXTBSY:
      return dosError::sharingViolation;
    case EEXIST:
      return dosError::fileExists;
    default:  // EIO, ENOSPC and everything DOS has no word for
      return dosError::generalFailure;
  }
}

}  // namespace

int dosErrorFromErrno(int errorNumber) {
  const int code = dosCodeOfErrno(errorNumber);
  // A full disk and an exhausted quota both come out as generalFailure, so the flag carries what
  // the code alone loses.
  noteMappedFailure(code, errorNumber == ENOSPC || errorNumber == EDQUOT);
  return code;
}

int codeForFailure(int errorNumber, const std::string& nativePath) {
  // ENOENT does not say which part is missing, so the parent is looked at: for "a/b" without a
  // directory "a" the answer is pathNotFound, otherwise fileNotFound. This early return skips
  // noteMappedFailure.
  if (errorNumber == ENOENT && !isDirectory(nativeParent(nativePath))) {
    return dosError::pathNotFound;
  }
  return dosErrorFromErrno(errorNumber);
}

int codeForDirectoryText(const std::string& nativePath) {
  // No errno is involved: an existing directory means the path is good and only a file is lacking.
  return isDirectory(nativePath) ? dosError::fileNotFound : dosError::pathNotFound;
}

}  // namespace posix

}  // namespace pagelet::platform
