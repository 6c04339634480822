// Asking whether a file could be created, or erased, without touching the
// disk: the system is asked for the rights the call would need, by the
// directory's security and by an opening that asks for exactly those rights
// and makes nothing.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/platform.h"
#include "platform/win32/internal.h"
#include "support/text.h"

namespace pagelet::platform {
namespace {

// The directory part of a path text as it gives it: up to its last
// separator, a bare drive ("C:", that drive's current directory), or the
// current one.
std::string directoryOfText(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  if (cut != std::string::npos) {
    return path.substr(0, cut + 1);
  }
  if (hasDriveLetter(path)) {
    return path.substr(0, 2);
  }
  return ".";
}

// Whether the names on this volume are kept by this machine, whose own
// users and groups the security descriptors name. A share's descriptors
// name the server's, which the process's token does not hold (a Samba
// share's Unix users): there the server's answer to the opening decides.
bool isLocalVolume(const std::wstring& name) {
  const std::wstring full = [&name] {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          GetFullPathNameW(name.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
      if (length < buffer.size()) {
        buffer.resize(length);
        return buffer;
      }
      buffer.resize(length + 1);
    }
  }();
  if (full.size() < 3 || full[1] != L':' || (full[2] != L'\\' && full[2] != L'/')) {
    return false;  // a UNC path, or one the system could not make full
  }
  const wchar_t root[] = {full[0], L':', L'\\', L'\0'};
  const UINT type = GetDriveTypeW(root);
  return type == DRIVE_FIXED || type == DRIVE_REMOVABLE || type == DRIVE_RAMDISK;
}

// Whether the access control of what `name` names grants this process
// `rights`: the file's security descriptor checked against the process's
// own token, as the system checks it at an opening. True where the system
// keeps no such control (FAT) or will not show it: the opening decides then.
bool securityGrants(const std::wstring& name, DWORD rights) {
  const SECURITY_INFORMATION parts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  GetFileSecurityW(name.c_str(), parts, nullptr, 0, &needed);
  if (needed == 0) {
    return true;
  }
  std::vector<unsigned char> descriptor(needed);
  if (GetFileSecurityW(name.c_str(), parts, descriptor.data(), needed, &needed) == 0) {
    return true;
  }
  HANDLE processToken = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &processToken) == 0) {
    return true;
  }
  // AccessCheck takes an impersonation token: the process's own, copied.
  HANDLE token = nullptr;
  const BOOL copied = DuplicateToken(processToken, SecurityImpersonation, &token);
  CloseHandle(processToken);
  if (copied == 0) {
    return true;
  }
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                             FILE_ALL_ACCESS};
  DWORD desired = rights;
  MapGenericMask(&desired, &mapping);
  PRIVILEGE_SET privileges{};
  DWORD privilegesSize = sizeof(privileges);
  DWORD granted = 0;
  BOOL allowed = FALSE;
  const BOOL checked = AccessCheck(descriptor.data(), token, desired, &mapping, &privileges,
                                   &privilegesSize, &granted, &allowed);
  CloseHandle(token);
  return checked == 0 || allowed != FALSE;
}

// Opens what `name` names for `rights` alone, sharing it with everyone, and
// closes it again: the system's own answer, a share's and a volume's
// included, with nothing created, written or erased. 0 or the Win32 error.
DWORD openFor(const std::wstring& name, DWORD rights) {
  // A directory opens only with backup semantics; they bypass no check
  // unless the process has enabled the backup privileges, which it never does.
  const HANDLE handle =
      CreateFileW(name.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return GetLastError();
  }
  CloseHandle(handle);
  return ERROR_SUCCESS;
}

}  // namespace

int probeNewFile(const std::string& path) {
  if (win32::endsInSeparator(path)) {
    return fail(win32::codeForDirectoryText(path));
  }
  const std::string directory = directoryOfText(path);
  const std::wstring wideDirectory = win32::toWide(directory);
  const DWORD attributes = GetFileAttributesW(wideDirectory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const int code = win32::codeForPathFailure(GetLastError(), path);
    return fail(code == dosError::fileNotFound ? dosError::pathNotFound : code);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return fail(dosError::pathNotFound);
  }
  // The right the creation needs: to add a file to the directory.
  if (isLocalVolume(wideDirectory) && !securityGrants(wideDirectory, FILE_ADD_FILE)) {
    return fail(dosError::accessDenied);
  }
  if (const DWORD error = openFor(wideDirectory, FILE_ADD_FILE); error != ERROR_SUCCESS) {
    return fail(win32::codeForPathFailure(error, path));
  }
  return 0;
}

int probeErase(const std::string& path) {
  if (const int code = win32::checkFileText(path); code != 0) {
    return fail(code);
  }
  const std::wstring wide = win32::toWide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return fail(win32::codeForPathFailure(GetLastError(), path));
  }
  // DeleteFile refuses a directory and a read-only file alike.
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return fail(dosError::accessDenied);
  }
  // The erase needs the file's own right to be deleted or its directory's
  // right to delete what it holds.
  const std::wstring directory = win32::toWide(directoryOfText(path));
  if (isLocalVolume(wide) && !securityGrants(wide, DELETE) &&
      !securityGrants(directory, FILE_DELETE_CHILD)) {
    return fail(dosError::accessDenied);
  }
  // The erase's own opening, for that right alone: another program that
  // holds the file without letting it be deleted is a sharing violation here too.
  if (const DWORD error = openFor(wide, DELETE); error != ERROR_SUCCESS) {
    return fail(win32::codeForPathFailure(error, path));
  }
  return 0;
}

}  // namespace pagelet::platform
