#pragma once

// Ends the process at each mutating file call of an operation in turn and
// checks that the next start puts everything right. One clean run (in this
// process) counts the K mutating calls and shows the state after the
// operation; then, for k = 1..K, the world is brought back to its starting
// state and a forked child runs the operation and ends at once (_exit) at
// call k, before the call is made. The parent then starts over as the
// program would (recover) and checks:
//
//   - every root tree is byte-identical (TreeSnapshot: bytes and modes) to
//     the state before the operation or to the state after it; once a
//     crash left the state after, no later one may leave the state before;
//   - the in-memory state a fresh start renders equals the one of the same
//     side;
//   - no root holds a name that contains one of the stray names;
//   - the temporary folder holds no name it did not hold before, other
//     than those the case allows (what the sweep of the temporary root
//     removes).
//
// A crash during the recovery itself is a case too: the recovery is the
// operation (run), and recover is the next start.

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/FileSystem.h"

namespace testsupport {

class CrashProbe {
 public:
  struct Case {
    // Brings the world to the state every run starts from (no faults).
    std::function<void()> prepare;
    // Runs the operation; true when it reports success. In the child for
    // the crashing runs.
    std::function<bool()> run;
    // What a new start of the program does before it takes a command
    // (in the parent, after the child ended).
    std::function<void()> recover;
    // A rendering of what a fresh start shows (the installed lists);
    // optional.
    std::function<std::string()> memory;
    std::vector<std::string> roots;
    std::vector<std::string> skip;
    std::string temporaryFolder;
    // Parts of names the sweep of the temporary root takes care of.
    std::vector<std::string> temporaryAllowed;
    std::vector<std::string> strayNames;
    uint32_t ops = platform::kFsMutatingOps;
    // Stops after this many crashes (0: all K).
    int limit = 0;
  };

  struct Result {
    int calls = 0;
    bool cleanRunSucceeded = false;
    int endedBefore = 0;  // crashes that left the state before
    int endedAfter = 0;   // crashes that left the state after
    std::vector<std::string> faults;

    bool ok() const { return cleanRunSucceeded && faults.empty(); }
    std::string report() const;
  };

  static Result run(const Case& c);

  // The status a crashed child ends with.
  static constexpr int kCrashStatus = 86;
};

}  // namespace testsupport
