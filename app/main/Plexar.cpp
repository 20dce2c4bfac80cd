// Plexar: installs, removes, enables and disables extensions of the host
// applications (see README.md).
#include <malloc.h>

#include "app/PlexarMain.h"

int main(int argc, char** argv) {
  // One heap for every thread: the operations run on a worker thread, whose
  // own heap would grow a page at a time (a system call and a fault each),
  // a cost paid per file installed. The main heap grows in larger steps.
  (void)mallopt(M_ARENA_MAX, 1);
  RunPlexarAndExit(argc, argv);
}
