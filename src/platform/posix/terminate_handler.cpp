// What the run prints when an exception escapes every handler, before it
// aborts: the C++ library's own report, in its words, but for the type's name,
// which stays as the compiler wrote it (St9bad_alloc, not std::bad_alloc). The
// library's handler of this name brings in its demangler, with the tables and
// the C library's functions that go with it: a sixth of the program's code,
// which every run maps and relocates at its start and none runs. Defined here,
// the library takes this one and leaves its own out. Linked into the program
// itself, not the library of its code, so that the link always takes it. (The
// Windows exe keeps to the system's own functions and the library's handler.)
#include <exception>  // says which C++ library this is

#if defined(__GLIBCXX__)

#include <cxxabi.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <typeinfo>

namespace {

void say(const char* text) {
  // Nothing is left to do about a failed write to standard error.
  (void)!::write(STDERR_FILENO, text, std::strlen(text));
}

}  // namespace

// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the C++ library looks for
namespace __gnu_cxx {

// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the C++ library looks for
void __verbose_terminate_handler() {
  static bool terminating = false;
  if (terminating) {
    say("terminate called recursively\n");
    std::abort();
  }
  terminating = true;
  if (const std::type_info* type = abi::__cxa_current_exception_type(); type != nullptr) {
    say("terminate called after throwing an instance of '");
    say(type->name());
    say("'\n");
    try {
      throw;
    } catch (const std::exception& error) {
      say("  what():  ");
      say(error.what());
      say("\n");
    } catch (...) {
    }
  } else {
    say("terminate called without an active exception\n");
  }
  std::abort();
}

}  // namespace __gnu_cxx

#endif
