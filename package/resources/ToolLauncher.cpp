// A launcher of one of the system's archive tools, built once per tool: the
// build names the launcher, the tool's path and, where the tool needs one,
// its locale. It becomes the tool with the arguments as given. Linked
// statically, it loads no library, and no PATH look-up can put another
// program in the tool's place.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

void say(const char* text) {
  size_t left = strlen(text);
  while (left > 0) {
    const ssize_t n = write(2, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

int cannotStart(const char* what, int error) {
  say(PLEXAR_LAUNCHER ": can't ");
  say(what);
  say(" " PLEXAR_TOOL ": ");
  say(strerror(error));
  say("\n");
  return 127;
}

}  // namespace

int main(int, char** argv) {
#ifdef PLEXAR_TOOL_LOCALE
  // The tool writes the names it unpacks in UTF-8 only under a UTF-8 locale.
  if (setenv("LC_ALL", PLEXAR_TOOL_LOCALE, 1) != 0) return cannotStart("set the locale for", errno);
#endif
  // The tool sees its own name first, as a shell would give it.
  const char* name = strrchr(PLEXAR_TOOL, '/');
  name = name ? name + 1 : PLEXAR_TOOL;
  char* alone[] = {const_cast<char*>(name), nullptr};
  if (argv[0])
    argv[0] = const_cast<char*>(name);
  else
    argv = alone;
  execv(PLEXAR_TOOL, argv);
  return cannotStart("start", errno);
}
