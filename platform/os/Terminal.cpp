/*
 * Tells whether a descriptor is a terminal; a negative one never is.
 */
#include "platform/os/Terminal.h"

#include <unistd.h>

namespace platform {

bool isTerminal(int fd) {
  return fd >= 0 && ::isatty(fd) == 1;
}

}  // namespace platform
