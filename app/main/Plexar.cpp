// Plexar: installs, removes, enables and disables extensions of the host
// applications (see README.md).
#include "app/PlexarMain.h"

int main(int argc, char** argv) {
  RunPlexarAndExit(argc, argv);
}
