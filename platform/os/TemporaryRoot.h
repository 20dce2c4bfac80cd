#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The per-user temporary root is shared by the processes of the user. Each
// process that works in it holds an exclusive flock on
// "<root>/.live/<name>" while it lives (the kernel lets the lock go however
// the process ends) and keeps its work (unpacked packages, packages being
// made) in "<root>/work/<name>". The copies an operation's undo needs lie
// beside its journal, not here: a reboot or a cleaner may empty the root
// before the next start. The name is the process id and
// random digits, never reused: a process whose lock nobody holds is dead,
// whatever its number says now.
class TemporaryRoot {
 public:
  TemporaryRoot() = delete;

  // Takes this process's lock and makes its work folder: once per process
  // and root (a child made by fork takes a lock of its own). noErr or a
  // status.
  static int32_t holdProcessLock();

  // This process's work folder (POSIX), made when missing; noErr or a
  // status.
  static int32_t workFolder(std::string& path);

  // The name of this process's lock and work folder; empty without a lock.
  static std::string processName();
  // The work folder of the lock this process holds now (POSIX); empty
  // without one. Makes nothing and takes no lock.
  static std::string heldWorkFolder();

  // Removes what dead processes left in the temporary root: their work
  // folders, lock files and event folders, except the work folders named
  // in keep (a journal an earlier version wrote still takes its saved
  // copies from there). Entries of the root that belong to no process (left by
  // older versions) go only while no other process lives and nothing is
  // kept. The single-instance files, the ports and this process's own
  // entries stay. Returns the number of entries removed; what can't be
  // removed is left for the next start.
  static int sweep(const std::vector<std::string>& keep = {});

  // The end of the process's work here: its work folder goes (unless it is
  // one of keep: an operation's journal still needs it), then its lock
  // file, and the lock is let go. Nothing is left for a later start to
  // sweep but what can't be removed. A process that holds no lock takes
  // none; a later call of the others takes a new one.
  static void leave(const std::vector<std::string>& keep = {});

  // Lets this process's lock go, so a test can take it in another root.
  static void releaseProcessLockForTest();
};

}  // namespace platform
