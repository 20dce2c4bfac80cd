/*
 * Implements the crash probe. run prepares and saves the world, then recordRun forks a fault-free
 * child that pauses before each mutating call while the parent saves one tree per call. For each
 * call k, check restores that state (or, on chosen calls, crashAt forks a child that really ends
 * at call k) and calls recover. It then compares root snapshots, the memory rendering, stray names
 * and the temporary root against the before and after references. Findings accumulate in Result
 * counters and fault lines. endsAtPath forks a child whose first file call on a matching path ends
 * it, and reports whether it ended with kCrashStatus.
 */
#include "testsupport/CrashProbe.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/TemporaryRoot.h"
#include "testsupport/SavedTree.h"
#include "testsupport/TreeSnapshot.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// One snapshot per root, in roots order, so diff can pair index i across calls.
std::vector<TreeSnapshot> snapshots(const CrashProbe::Case& c) {
  std::vector<TreeSnapshot> out;
  for (const std::string& root : c.roots) out.push_back(TreeSnapshot::take(root, c.skip));
  return out;
}

// Both vectors come from snapshots(c), so they have one entry per root; an empty result means
// every root matched.
std::string diff(const CrashProbe::Case& c, const std::vector<TreeSnapshot>& want,
                 const std::vector<TreeSnapshot>& have) {
  std::string out;
  for (size_t i = 0; i < want.size(); ++i) {
    const std::string d = want[i].diff(have[i]);
    if (!d.empty()) out += c.roots[i] + " differs:\n" + d;
  }
  return out;
}

// Reports each path whose file name contains any stray name as a substring, so a path matching two
// names is listed twice; an iteration error ends that root's walk without a report.
std::vector<std::string> strays(const CrashProbe::Case& c) {
  std::vector<std::string> out;
  for (const std::string& root : c.roots) {
    std::error_code ec;
    for (fs::recursive_directory_iterator
             it(root, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      for (const std::string& stray : c.strayNames)
        if (name.find(stray) != std::string::npos) out.push_back(it->path().string());
    }
  }
  return out;
}

// Retries waitpid on EINTR and returns -1 on any other failure; a death by signal maps to 128 plus
// the signal, e.g. SIGKILL (9) gives 137.
int statusOf(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the operation in a child that ends at call k; its exit status.
int crashAt(const CrashProbe::Case& c, int k) {
  // Flushing stdio before fork keeps buffered output from being written twice, once by each
  // process.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    platform::FaultInjectingFileSystem faults;
    platform::FileSystemOverride use(faults);
    faults.crashNth(k, CrashProbe::kCrashStatus, c.ops);
    const bool ok = c.run();
    // _exit skips atexit handlers and static destructors, which belong to the parent's state.
    std::fflush(nullptr);
    ::_exit(ok ? 0 : 1);
  }
  return pid < 0 ? -1 : statusOf(pid);
}

// Runs the operation in a child without faults; before each counted call
// the child waits while the world is recorded. The states, one per call,
// in order, each sharing unchanged bytes with the one before (the first
// with start); the child's exit status in status.
std::vector<SavedTree> recordRun(const CrashProbe::Case& c, const SavedTree& start, int& status) {
  std::vector<SavedTree> states;
  // The child writes each call number to toParent and then blocks until one byte arrives on
  // toChild, so the world is saved while the call has not yet been made.
  int toParent[2], toChild[2];
  if (::pipe(toParent) != 0) return states;
  if (::pipe(toChild) != 0) {
    ::close(toParent[0]);
    ::close(toParent[1]);
    return states;
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(toParent[0]);
    ::close(toChild[1]);
    platform::FaultInjectingFileSystem faults;
    platform::FaultInjectingFileSystem::Rule rule;
    rule.ops = c.ops;
    // If either pipe end fails, the child ends with the crash status at once instead of running on
    // unrecorded.
    rule.before = [&](int number) {
      char go = 0;
      if (::write(toParent[1], &number, sizeof number) != sizeof number ||
          ::read(toChild[0], &go, 1) != 1)
        ::_exit(CrashProbe::kCrashStatus);
    };
    faults.addRule(rule);
    bool ok = false;
    {
      // The override is scoped so it is gone before the flush and exit.
      platform::FileSystemOverride use(faults);
      ok = c.run();
    }
    std::fflush(nullptr);
    ::_exit(ok ? 0 : 1);
  }
  ::close(toParent[1]);
  ::close(toChild[0]);
  int number = 0;
  // Reading stops at end of file once the child exits; this needs the parent's own write end
  // closed above. A failed fork yields no states.
  while (pid > 0 && ::read(toParent[0], &number, sizeof number) == sizeof number) {
    // Each state is taken relative to the one before (the first relative to start), so unchanged
    // bytes are shared.
    states.push_back(SavedTree::take(c.world, c.worldSkip, states.empty() ? start : states.back()));
    const char go = 1;
    if (::write(toChild[1], &go, 1) != 1) break;
  }
  ::close(toParent[0]);
  ::close(toChild[1]);
  status = pid < 0 ? -1 : statusOf(pid);
  return states;
}

}  // namespace

std::string CrashProbe::Result::report() const {
  std::ostringstream out;
  if (!cleanRunSucceeded) out << "the run without faults failed\n";
  out << calls << " mutating calls; " << endedBefore << " crashes undone, " << endedAfter
      << " finished; " << realCrashes << " of them real\n";
  for (const std::string& line : faults) out << line << "\n";
  return out.str();
}

CrashProbe::Result CrashProbe::run(const Case& c) {
  Result result;
  // prepare runs once, in the parent, so its in-memory setup is inherited by every child.
  c.prepare();
  // This process's own lock and work folder are part of the world saved.
  (void)platform::TemporaryRoot::holdProcessLock();
  const SavedTree saved = SavedTree::take(c.world, c.worldSkip);
  // Paths present in the temporary root before any run; anything new later counts as left behind.
  const std::vector<std::string> temporaryBefore = SavedTree::take(c.temporaryRoot).paths();
  // What the next start leaves in the temporary root that was not there.
  auto leftInTemporaryRoot = [&](const std::string& where) {
    if (c.temporaryRoot.empty()) return;
    const std::set<std::string> before(temporaryBefore.begin(), temporaryBefore.end());
    for (const std::string& path : SavedTree::pathsBelow(c.temporaryRoot))
      if (!before.count(path))
        result.faults.push_back(where + "left in the temporary root: " + path);
  };

  const std::vector<TreeSnapshot> before = snapshots(c);
  // An empty string stands in when there is no memory callback, so the memory comparisons below
  // always match then.
  const std::string memoryBefore = c.memory ? c.memory() : std::string();
  // What the rendering touched (a fresh engine's load) is put back too.
  saved.restore();
  int status = -1;
  const std::vector<SavedTree> states = recordRun(c, saved, status);
  result.cleanRunSucceeded = status == 0;
  // Without a successful clean run there is no after reference, so no crash is checked and calls
  // stays 0.
  if (!result.cleanRunSucceeded) return result;
  result.calls = static_cast<int>(states.size());
  // Recovery after the clean run gives the after reference that every crash is compared with.
  c.recover();
  const std::vector<TreeSnapshot> after = snapshots(c);
  const std::string memoryAfter = c.memory ? c.memory() : std::string();
  for (const std::string& path : strays(c))
    result.faults.push_back("the run without faults left " + path);
  leftInTemporaryRoot("the run without faults: ");

  // Only recorded crashes set sawAfter, and k rises, so once one ends after, a later recorded
  // crash that ends before is reported.
  bool sawAfter = false;
  // The next start after a crash at call k, as recorded or for real: which
  // state it left ('b' before, 'a' after, 'x' neither, '?' no start).
  auto check = [&](int k, bool real) -> char {
    const std::string where =
        std::string(real ? "real crash" : "crash") + " at call " + std::to_string(k) + ": ";
    // A real crash starts from the saved world; any status other than kCrashStatus means the child
    // did not end at call k, reported with '?'.
    if (real) {
      saved.restore();
      const int crashed = crashAt(c, k);
      ++result.realCrashes;
      if (crashed != kCrashStatus) {
        result.faults.push_back(where + "the child ended with status " + std::to_string(crashed));
        return '?';
      }
    } else {
      // states[k - 1] was saved just before call k was made.
      states[static_cast<size_t>(k - 1)].restore();
    }
    c.recover();
    const std::vector<TreeSnapshot> now = snapshots(c);
    const std::string fromBefore = diff(c, before, now);
    const std::string fromAfter = diff(c, after, now);
    const std::string memoryNow = c.memory ? c.memory() : std::string();
    char side = 'x';
    // Before is tested first, so when the before and after states are identical every crash counts
    // as before.
    if (fromBefore.empty() && memoryNow == memoryBefore) {
      side = 'b';
      ++result.endedBefore;
      if (sawAfter && !real)
        result.faults.push_back(where + "undone although an earlier crash finished");
    } else if (fromAfter.empty() && memoryNow == memoryAfter) {
      side = 'a';
      ++result.endedAfter;
      if (!real) sawAfter = true;
    } else {
      std::string text = where + "neither the state before nor after:\n";
      if (!fromBefore.empty()) text += "  from before: " + fromBefore;
      if (!fromAfter.empty()) text += "  from after: " + fromAfter;
      if (memoryNow != memoryBefore && memoryNow != memoryAfter)
        text +=
            "  lists: " + memoryNow + "\n  before: " + memoryBefore + "\n  after: " + memoryAfter;
      result.faults.push_back(text);
    }
    for (const std::string& path : strays(c)) result.faults.push_back(where + "left " + path);
    leftInTemporaryRoot(where);
    return side;
  };
  // For example, 100 calls with limit 10 check calls 1 to 10.
  const int last = c.limit > 0 ? std::min(c.limit, result.calls) : result.calls;
  for (int k = 1; k <= last; ++k) {
    const char recorded = check(k, false);
    // Real crashes run at the first call, the last call and multiples of realCrashEvery; with 32
    // and last 100 that is 1, 32, 64, 96 and 100.
    if (c.realCrashEvery <= 0 || (k != 1 && k != last && k % c.realCrashEvery != 0)) continue;
    const char real = check(k, true);
    // A '?' result was already reported, so only a disagreement between two decided outcomes adds
    // a fault.
    if (real != recorded && real != '?')
      result.faults.push_back("real crash at call " + std::to_string(k) +
                              ": the next start ended otherwise than after the recorded state");
  }
  return result;
}

bool CrashProbe::endsAtPath(const std::string& pathContains, const std::function<void()>& work) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    platform::FaultInjectingFileSystem faults;
    platform::FileSystemOverride use(faults);
    platform::FaultInjectingFileSystem::Rule rule;
    rule.pathContains = pathContains;
    rule.crash = true;
    rule.error = kCrashStatus;
    faults.addRule(rule);
    // If work returns without touching a matching path, the child exits 0 and the result is false.
    work();
    ::_exit(0);
  }
  int status = 0;
  // False also when fork or waitpid fails.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == kCrashStatus;
}

}  // namespace testsupport
