#include "testsupport/CrashProbe.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "platform/os/FaultInjectingFileSystem.h"
#include "testsupport/RollbackProbe.h"
#include "testsupport/TreeSnapshot.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

std::vector<TreeSnapshot> snapshots(const CrashProbe::Case& c) {
  std::vector<TreeSnapshot> out;
  for (const std::string& root : c.roots) out.push_back(TreeSnapshot::take(root, c.skip));
  return out;
}

std::string diff(const CrashProbe::Case& c, const std::vector<TreeSnapshot>& want,
                 const std::vector<TreeSnapshot>& have) {
  std::string out;
  for (size_t i = 0; i < want.size(); ++i) {
    const std::string d = want[i].diff(have[i]);
    if (!d.empty()) out += c.roots[i] + " differs:\n" + d;
  }
  return out;
}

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

// Runs the operation in a child that ends at call k; its exit status.
int crashAt(const CrashProbe::Case& c, int k) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    platform::FaultInjectingFileSystem faults;
    platform::FileSystemOverride use(faults);
    faults.crashNth(k, CrashProbe::kCrashStatus, c.ops);
    const bool ok = c.run();
    std::fflush(nullptr);
    ::_exit(ok ? 0 : 1);
  }
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

std::string CrashProbe::Result::report() const {
  std::ostringstream out;
  if (!cleanRunSucceeded) out << "the run without faults failed\n";
  out << calls << " mutating calls; " << endedBefore << " crashes undone, " << endedAfter
      << " finished\n";
  for (const std::string& line : faults) out << line << "\n";
  return out.str();
}

CrashProbe::Result CrashProbe::run(const Case& c) {
  Result result;
  c.prepare();
  const std::vector<TreeSnapshot> before = snapshots(c);
  const std::string memoryBefore = c.memory ? c.memory() : std::string();
  {
    platform::FaultInjectingFileSystem counter;
    platform::FileSystemOverride use(counter);
    result.cleanRunSucceeded = c.run();
    result.calls = counter.callCount(c.ops);
  }
  if (!result.cleanRunSucceeded) {
    result.calls = 0;
    return result;
  }
  c.recover();
  const std::vector<TreeSnapshot> after = snapshots(c);
  const std::string memoryAfter = c.memory ? c.memory() : std::string();
  for (const std::string& path : strays(c))
    result.faults.push_back("the run without faults left " + path);

  const int last = c.limit > 0 ? std::min(c.limit, result.calls) : result.calls;
  bool sawAfter = false;
  for (int k = 1; k <= last; ++k) {
    c.prepare();
    const std::vector<std::string> tempBefore = c.temporaryFolder.empty()
                                                    ? std::vector<std::string>{}
                                                    : RollbackProbe::names(c.temporaryFolder);
    const int status = crashAt(c, k);
    const std::string where = "crash at call " + std::to_string(k) + ": ";
    if (status != kCrashStatus && status != 0 && status != 1) {
      result.faults.push_back(where + "the child ended with status " + std::to_string(status));
      continue;
    }
    c.recover();
    const std::vector<TreeSnapshot> now = snapshots(c);
    const std::string fromBefore = diff(c, before, now);
    const std::string fromAfter = diff(c, after, now);
    const std::string memoryNow = c.memory ? c.memory() : std::string();
    if (fromBefore.empty() && memoryNow == memoryBefore) {
      ++result.endedBefore;
      if (sawAfter) result.faults.push_back(where + "undone although an earlier crash finished");
    } else if (fromAfter.empty() && memoryNow == memoryAfter) {
      ++result.endedAfter;
      sawAfter = true;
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
    if (!c.temporaryFolder.empty()) {
      for (const std::string& name : RollbackProbe::newNames(c.temporaryFolder, tempBefore)) {
        const bool allowed = std::any_of(
            c.temporaryAllowed.begin(), c.temporaryAllowed.end(),
            [&name](const std::string& part) { return name.find(part) != std::string::npos; });
        if (!allowed) result.faults.push_back(where + "left in the temporary folder: " + name);
      }
    }
  }
  return result;
}

}  // namespace testsupport
