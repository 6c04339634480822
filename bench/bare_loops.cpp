// bare_loops: the plainest programs that do what pagelet's two big measures
// do, for the bench to time beside them, so that the table shows how close to
// the floor of this machine pagelet comes, measured in the same run.
//
//   bare_loops log FILE        reads FILE in 128 KiB blocks to its first Ctrl-Z (memchr)
//   bare_loops netmail DIR     readdir over DIR, keeping the highest number of a name
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

int readLog(const char* path) {
  constexpr std::size_t blockSize = std::size_t{128} * 1024;
  void* block = std::aligned_alloc(4096, blockSize);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (block == nullptr || fd < 0) {
    return 1;
  }
  long long content = 0;
  for (;;) {
    const ssize_t got = read(fd, block, blockSize);
    if (got < 0) {
      return 1;
    }
    if (got == 0) {
      break;
    }
    if (const void* found = std::memchr(block, 0x1A, static_cast<std::size_t>(got))) {
      content += static_cast<const char*>(found) - static_cast<const char*>(block);
      break;
    }
    content += got;
  }
  close(fd);
  std::free(block);
  std::printf("%lld\n", content);
  return 0;
}

int highestNumber(const char* path) {
  DIR* dir = opendir(path);
  if (dir == nullptr) {
    return 1;
  }
  long highest = 0;
  while (const dirent* entry = readdir(dir)) {
    const long number = std::atol(entry->d_name);
    if (number > highest) {
      highest = number;
    }
  }
  closedir(dir);
  std::printf("%ld\n", highest + 1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "log") {
    return readLog(argv[2]);
  }
  if (argc == 3 && std::string_view(argv[1]) == "netmail") {
    return highestNumber(argv[2]);
  }
  std::fputs("usage: bare_loops log FILE | bare_loops netmail DIR\n", stderr);
  return 2;
}
