// A launcher of one of the system's archive tools, built once per tool: the
// build names the launcher and the tool's path. It becomes the tool with the
// arguments as given, and no PATH look-up can put another program in the
// tool's place.
//
// It runs before every pack, so it starts as little as it can:
// linked statically, it loads nothing, and on x86-64 it does without the C
// library too (whose start alone touches some twenty pages more): its only
// calls are the system's execve, write and exit.
#include <cstddef>

#if defined(__x86_64__)
#include <asm/unistd.h>
#include <linux/errno.h>
#else
#include <errno.h>
#include <string.h>
#include <unistd.h>
#endif

namespace {

#if defined(__x86_64__)
long call3(long number, long a, long b, long c) {
  long result;
  asm volatile("syscall"
               : "=a"(result)
               : "a"(number), "D"(a), "S"(b), "d"(c)
               : "rcx", "r11", "memory");
  return result;
}

// -errno, or the bytes written.
long writeSome(const char* text, size_t size) {
  return call3(__NR_write, 2, reinterpret_cast<long>(text), static_cast<long>(size));
}

// The errno of the failure (execve returns only on one).
int execTool(char** argv, char** environment) {
  return static_cast<int>(-call3(__NR_execve, reinterpret_cast<long>(PLEXAR_TOOL),
                                 reinterpret_cast<long>(argv),
                                 reinterpret_cast<long>(environment)));
}

// The C library's words for the reasons an exec fails.
const char* reason(int error) {
  switch (error) {
    case ENOENT:
      return "No such file or directory";
    case EACCES:
      return "Permission denied";
    case ENOEXEC:
      return "Exec format error";
    case ENOTDIR:
      return "Not a directory";
    case ELOOP:
      return "Too many levels of symbolic links";
    case ENAMETOOLONG:
      return "File name too long";
    case E2BIG:
      return "Argument list too long";
    case ENOMEM:
      return "Cannot allocate memory";
    case ETXTBSY:
      return "Text file busy";
    case EIO:
      return "Input/output error";
    case EPERM:
      return "Operation not permitted";
    default:
      return "Unknown error";
  }
}
#else
long writeSome(const char* text, size_t size) {
  const ssize_t n = write(2, text, size);
  return n < 0 ? -errno : n;
}

int execTool(char** argv, char** environment) {
  execve(PLEXAR_TOOL, argv, environment);
  return errno;
}

const char* reason(int error) {
  return strerror(error);
}
#endif

size_t length(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

void say(const char* text) {
  size_t left = length(text);
  while (left > 0) {
    const long n = writeSome(text, left);
    if (n == -EINTR) continue;
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

// Runs the tool; returns only when it can't be started, with the status.
int launch(int count, char** argv, char** environment) {
  // The tool sees its own name first, as a shell would give it.
  const char* name = PLEXAR_TOOL;
  for (const char* c = PLEXAR_TOOL; *c; ++c)
    if (*c == '/') name = c + 1;
  char* alone[] = {const_cast<char*>(name), nullptr};
  if (count > 0)
    argv[0] = const_cast<char*>(name);
  else
    argv = alone;
  const int error = execTool(argv, environment);
  say(PLEXAR_LAUNCHER ": can't start " PLEXAR_TOOL ": ");
  say(reason(error));
  say("\n");
  return 127;
}

}  // namespace

#if defined(__x86_64__)
// The stack as the system hands it over: the count, the arguments, a null,
// the environment, a null.
extern "C" [[noreturn]] void start(long* stack) {
  const int count = static_cast<int>(stack[0]);
  char** argv = reinterpret_cast<char**>(stack + 1);
  const int status = launch(count, argv, argv + count + 1);
  for (;;) call3(__NR_exit_group, status, 0, 0);
}

asm(".text\n.global _start\n_start:\n xor %rbp, %rbp\n mov %rsp, %rdi\n and $-16, %rsp\n"
    " call start\n hlt\n");
#else
extern char** environ;

int main(int count, char** argv) {
  return launch(count, argv, environ);
}
#endif
