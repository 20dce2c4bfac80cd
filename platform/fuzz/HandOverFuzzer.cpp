// Hands arbitrary bytes to the single instance's listener, as any process of
// the user may connect and send, and reads the bytes as a message body too.
// Checks that the body reader takes only what the writer gives back byte for
// byte, and that the listener hands over exactly the message a well-formed
// frame ("PSI1", a big-endian length within the limit, a body the reader
// takes) holds and answers it, and for anything else hands over nothing and
// just closes the connection.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/PlatformConfig.h"
#include "platform/os/SingleInstance.h"

using platform::SingleInstance;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Long enough for a listener that is slow under the sanitizers, short
// enough to end a fuzz run that hangs.
constexpr int kAnswerLimitMs = 10000;

SingleInstance* g_instance = nullptr;
sockaddr_un g_address;
std::mutex g_mutex;
std::vector<SingleInstance::Message> g_handed;

void take(const SingleInstance::Message& message,
          const std::shared_ptr<SingleInstance::Connection>& from) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handed.push_back(message);
  }
  from->finish(0);
}

// What the listener must hand over for these bytes.
bool expected(const std::string& bytes, SingleInstance::Message& message) {
  if (bytes.size() < 8 || bytes.compare(0, 4, "PSI1") != 0) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 4;
  const uint32_t length =
      (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  if (length > SingleInstance::kMaxBodyBytes || bytes.size() - 8 < length) return false;
  return SingleInstance::decode(bytes.substr(8, length), message);
}

// Everything the listener answers until it closes the connection.
std::string answers(int fd) {
  std::string got;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    check(::poll(&ready, 1, kAnswerLimitMs) == 1);
    char buffer[64];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return got;
    got.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A temporary root of its own, gone with the process.
  static char folder[] = "/tmp/plexar-handover-fuzz-XXXXXX";
  check(::mkdtemp(folder) != nullptr);
  static platform::PlatformConfig config;
  config.tempRoot = folder;
  static platform::PlatformConfig::Override own(config);
  g_instance = new SingleInstance("fuzz");
  bool first = false;
  check(g_instance->claim(first) == 0 && first);
  check(g_instance->listen(&take) == 0);
  const std::string path = g_instance->socketPath();
  std::memset(&g_address, 0, sizeof g_address);
  g_address.sun_family = AF_UNIX;
  check(path.size() < sizeof g_address.sun_path);
  std::memcpy(g_address.sun_path, path.c_str(), path.size() + 1);
  std::atexit([] {
    const std::string lock = g_instance->lockPath();
    delete g_instance;
    (void)::unlink(lock.c_str());
    (void)::rmdir(folder);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // The body reader alone: whatever it takes writes back the same.
  SingleInstance::Message read;
  if (SingleInstance::decode(bytes, read)) check(SingleInstance::encode(read) == bytes);

  // Through the listener, the whole input at once, then the end.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  check(fd >= 0);
  check(::connect(fd, reinterpret_cast<const sockaddr*>(&g_address), sizeof g_address) == 0);
  // Inputs are small: the socket's buffer takes them whole.
  check(bytes.empty() ||
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(size));
  (void)::shutdown(fd, SHUT_WR);  // a listener that closed already has read all it will
  const std::string got = answers(fd);
  ::close(fd);

  std::vector<SingleInstance::Message> handed;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    handed.swap(g_handed);
  }
  SingleInstance::Message message;
  if (expected(bytes, message)) {
    check(handed.size() == 1 && handed[0] == message);
    // Taken, then done with status 0.
    check(got == std::string("AS\0\0\0\0", 6));
  } else {
    check(handed.empty());
    check(got.empty());
  }
  return 0;
}
