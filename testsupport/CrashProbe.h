#pragma once

// Ends the process at each mutating file call of an operation in turn and
// checks that the next start puts everything right. The world is made once
// (prepare) and saved. A forked child runs the operation without faults,
// stopping before each of its K mutating calls while the world is recorded
// as it stands then: what a crash at that call (an _exit before it is
// made) leaves on disk. Then, for k = 1..K, that state is put in place and
// the parent starts over as the program would (recover: the recovery, the
// sweep of the temporary root, a fresh engine) and checks:
//
//   - every root tree is byte-identical (TreeSnapshot: bytes and modes) to
//     the state before the operation or to the state after it; once a
//     crash left the state after, no later one may leave the state before;
//   - the in-memory state a fresh start renders equals the one of the same
//     side;
//   - no root holds a name that contains one of the stray names;
//   - the temporary root holds nothing it did not hold before: nothing of
//     the dead process.
//
// Every so many calls the crash is also made for real: a child runs the
// operation from the saved world and ends at once (_exit) at that call,
// and the same checks follow, so the recorded states are held to what a
// real crash leaves.
//
// The parent never runs the operation itself, so what prepare set up in
// memory stays as it was for every run.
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
    // Makes the world every run starts from (no faults); called once.
    std::function<void()> prepare;
    // Runs the operation; true when it reports success. Always in a child.
    std::function<bool()> run;
    // What a new start of the program does before it takes a command
    // (in the parent, after the child ended).
    std::function<void()> recover;
    // A rendering of what a fresh start shows (the installed lists);
    // optional.
    std::function<std::string()> memory;
    // Compared; the skip entries (paths relative to each root) are left
    // out.
    std::vector<std::string> roots;
    std::vector<std::string> skip;
    // Everything the operation and the recovery may change, roots and
    // temporary root included (the sandbox machine's root, as a rule):
    // recorded at each call and put back in place.
    std::string world;
    std::vector<std::string> worldSkip;
    // The temporary root (all processes' work folders and locks): checked
    // for anything new after the next start.
    std::string temporaryRoot;
    std::vector<std::string> strayNames;
    uint32_t ops = platform::kFsMutatingOps;
    // Stops after this many crashes (0: all K).
    int limit = 0;
    // Every this many calls (and at the first and the last) a real crash
    // too; 0 for none.
    int realCrashEvery = 32;
  };

  struct Result {
    int calls = 0;
    bool cleanRunSucceeded = false;
    int endedBefore = 0;  // crashes that left the state before
    int endedAfter = 0;   // crashes that left the state after
    int realCrashes = 0;
    std::vector<std::string> faults;

    bool ok() const { return cleanRunSucceeded && faults.empty(); }
    std::string report() const;
  };

  static Result run(const Case& c);

  // Runs work in a forked child that ends, as a crash would, at its first
  // file call on a path holding pathContains; true when the child ended
  // there (kCrashStatus), false when it ended otherwise.
  static bool endsAtPath(const std::string& pathContains, const std::function<void()>& work);

  // The status a crashed child ends with.
  static constexpr int kCrashStatus = 86;
};

}  // namespace testsupport
