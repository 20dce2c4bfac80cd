#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The per-user temporary root is shared by the processes of the user. Each
// process that works in it holds an exclusive flock on "<root>/.live/<pid>"
// while it lives; the kernel lets the lock go however the process ends. A
// process whose file nobody holds is dead, whatever its number says now.
class TemporaryRoot {
 public:
  TemporaryRoot() = delete;

  // Takes this process's lock (once; later calls do nothing). noErr or a
  // status.
  static int32_t holdProcessLock();

  // Removes what dead processes left in the temporary root: every entry
  // there when no other process holds its lock, and always the event
  // folders and lock files of dead processes. The single-instance files
  // and this process's own entries stay. Returns the number of entries
  // removed; what can't be removed is left for the next start.
  static int sweep();

  // Lets this process's lock go, so a test can take it in another root.
  static void releaseProcessLockForTest();
};

}  // namespace platform
