# call_list.awk: a program's own system calls from an `strace -o` file, one line each, in
# a form two programs that make the same calls print alike: the call's name, the paths it
# names (TREE for the run's tree, given as -v tree=DIR; digits as N), the bytes a read or a
# write moved and the offset a seek went to (so that a program reading a whole file differs
# from one reading its tail), and the error it met.
# Left out: the dynamic loader's work (the files it maps and their descriptors), the
# allocator's (brk, mmap and the like) and the C library's start-up, which differ with the
# link and the allocator, not with what the program does.
BEGIN {
  split("execve brk mmap munmap mprotect madvise arch_prctl set_tid_address set_robust_list " \
        "rseq prlimit64 getrandom futex", names, " ")
  for (i in names) left_out[names[i]] = 1
  split("openat open newfstatat stat lstat statx access faccessat faccessat2 renameat2 " \
        "renameat rename linkat link unlinkat unlink getcwd readlink mkdir mkdirat", names, " ")
  for (i in names) names_paths[names[i]] = 1
}
/^(\+\+\+|---)/ { next }
{
  call = $0
  sub(/\(.*/, "", call)
  if (call in left_out) next
  args = substr($0, length(call) + 2)
  result = $0
  sub(/.*\) += /, "", result)
  first = args
  sub(/[,)].*/, "", first)
  # The loader's files: ld.so.cache, ld.so.preload and the shared libraries.
  if (call in names_paths && match(args, /"[^"]*"/)) {
    path = substr(args, RSTART + 1, RLENGTH - 2)
    # A static program's C library asks where the program is, once.
    if (call == "readlink" && path == "/proc/self/exe") next
    if (path ~ /(^\/etc\/ld\.so\.|\.so(\.[0-9]+)*$)/) {
      if (result ~ /^[0-9]+$/) loader[result] = 1
      next
    }
  }
  if (first in loader) {
    if (call == "close") delete loader[first]
    next
  }
  line = call
  if (call in names_paths) {
    rest = args
    while (match(rest, /"[^"]*"/)) {
      path = substr(rest, RSTART + 1, RLENGTH - 2)
      rest = substr(rest, RSTART + RLENGTH)
      if (tree != "" && index(path, tree) == 1) path = "TREE" substr(path, length(tree) + 1)
      gsub(/[0-9]+/, "N", path)
      line = line " " (path == "" ? "(fd)" : path)
    }
  }
  if (call ~ /^(read|pread64|write|pwrite64|lseek)$/ && result ~ /^[0-9]+$/) line = line " " result
  if (match(result, /^-1 [A-Z]+/)) line = line " " substr(result, 4, RLENGTH - 3)
  print line
}
