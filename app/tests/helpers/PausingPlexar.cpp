// The program as it ships, which a test may hold at a file call of its
// choosing, laid out by the test as "Plexar". With PLEXAR_TEST_PAUSE set,
// the first call of the kinds it names whose path holds its text waits:
// the thread making it writes its thread id and a line feed to descriptor
// 3, which the test gave it, and goes on once the test writes a byte there
// or closes its end. The call is then made. Without the variable, this is
// the program.
//   PLEXAR_TEST_PAUSE=mutating:en_US/Commands/file150.htm
//   PLEXAR_TEST_PAUSE=close:/Plexar WB5/Journal/
// Kinds, separated by commas: open-read, read, open-write, write, close,
// rename, unlink, mkdir, rmdir, mutating (every call that changes something).
// With PLEXAR_TEST_CRASH in the same form, and PLEXAR_TEST_CRASH_AT=<n>
// (1 when not set), the process ends at once, as a kill would end it,
// before the n-th such call is made (status 86).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/PlexarMain.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/FileSystem.h"

namespace {

constexpr int kChannel = 3;

uint32_t kindsNamed(const std::string& list) {
  const struct {
    const char* name;
    uint32_t ops;
  } kinds[] = {
      {"open-read", platform::kFsOpenRead},   {"read", platform::kFsRead},
      {"open-write", platform::kFsOpenWrite}, {"write", platform::kFsWrite},
      {"close", platform::kFsClose},          {"rename", platform::kFsRename},
      {"unlink", platform::kFsUnlink},        {"mkdir", platform::kFsMkdir},
      {"rmdir", platform::kFsRmdir},          {"mutating", platform::kFsMutatingOps},
  };
  uint32_t ops = 0;
  std::istringstream in(list);
  for (std::string name; std::getline(in, name, ',');) {
    bool known = false;
    for (const auto& kind : kinds) {
      if (name != kind.name) continue;
      ops |= kind.ops;
      known = true;
    }
    if (!known) return 0;
  }
  return ops;
}

// Only system calls: the file system being paused must not be called.
void holdUntilTold() {
  const std::string said = std::to_string(::gettid()) + "\n";
  if (::write(kChannel, said.data(), said.size()) != static_cast<ssize_t>(said.size())) return;
  char byte = 0;
  while (::read(kChannel, &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

constexpr int kCrashStatus = 86;

int main(int argc, char** argv) {
  if (const char* crash = std::getenv("PLEXAR_TEST_CRASH")) {
    const std::string spec = crash;
    const size_t colon = spec.find(':');
    const uint32_t ops = colon == std::string::npos ? 0 : kindsNamed(spec.substr(0, colon));
    const char* nth = std::getenv("PLEXAR_TEST_CRASH_AT");
    const int at = nth != nullptr ? std::atoi(nth) : 1;
    if (ops == 0 || colon + 1 == spec.size() || at < 1) {
      std::fprintf(stderr, "PLEXAR_TEST_CRASH: kinds:text and a count from 1 expected, not %s\n",
                   crash);
      return 2;
    }
    platform::FaultInjectingFileSystem::Rule rule;
    rule.ops = ops;
    rule.pathContains = spec.substr(colon + 1);
    rule.skip = at - 1;
    rule.crash = true;
    rule.error = kCrashStatus;
    static auto* crashing = new platform::FaultInjectingFileSystem;
    crashing->addRule(rule);
    static const platform::FileSystemOverride use(*crashing);
  }
  if (const char* pause = std::getenv("PLEXAR_TEST_PAUSE")) {
    const std::string spec = pause;
    const size_t colon = spec.find(':');
    const uint32_t ops = colon == std::string::npos ? 0 : kindsNamed(spec.substr(0, colon));
    if (ops == 0 || colon + 1 == spec.size()) {
      std::fprintf(stderr, "PLEXAR_TEST_PAUSE: kinds:text expected, not %s\n", pause);
      return 2;
    }
    // Never a descriptor of the program's own; nor one its tools inherit.
    struct stat channel {};
    if (::fstat(kChannel, &channel) != 0 || !S_ISSOCK(channel.st_mode) ||
        ::fcntl(kChannel, F_SETFD, FD_CLOEXEC) != 0) {
      std::fprintf(stderr, "PLEXAR_TEST_PAUSE: descriptor %d is not the test's socket\n", kChannel);
      return 2;
    }
    platform::FaultInjectingFileSystem::Rule rule;
    rule.ops = ops;
    rule.pathContains = spec.substr(colon + 1);
    rule.before = [](int number) {
      if (number == 1) holdUntilTold();
    };
    // For the whole process: threads may still call it while statics go.
    static auto* pausing = new platform::FaultInjectingFileSystem;
    pausing->addRule(rule);
    static const platform::FileSystemOverride use(*pausing);
  }
  // From here on as the program's own main.
  RunPlexarAndExit(argc, argv);
}
