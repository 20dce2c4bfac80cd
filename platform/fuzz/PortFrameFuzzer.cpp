// Sends arbitrary bytes to a message port on one connection, as any process
// of the user may, in pieces whose sizes the first byte picks, with the
// port collecting between pieces. Checks that the port hands out exactly
// the one message a well-formed frame holds ("AKT1", a big-endian length
// within the limit, that many bytes; what follows is not read), nothing for
// any other bytes, and that it keeps nothing once the connection has ended.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/MessagePort.h"
#include "platform/os/PlatformConfig.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr char kName[] = "fuzz-port";

platform::MessagePort* g_port = nullptr;
sockaddr_un g_address;

// The message the bytes make, as the port must read them.
bool expected(const std::string& bytes, std::string& message) {
  if (bytes.size() < 8 || bytes.compare(0, 4, "AKT1") != 0) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 4;
  const uint32_t length =
      (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  if (length > platform::kMessagePortMaxBytes || bytes.size() - 8 < length) return false;
  message = bytes.substr(8, length);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A temporary root of its own, gone with the process.
  static char folder[] = "/tmp/plexar-port-fuzz-XXXXXX";
  check(::mkdtemp(folder) != nullptr);
  static platform::PlatformConfig config;
  config.tempRoot = folder;
  static platform::PlatformConfig::Override own(config);
  g_port = new platform::MessagePort;
  check(g_port->open(kName) == 0);
  const std::string path = platform::messagePortPath(kName);
  std::memset(&g_address, 0, sizeof g_address);
  g_address.sun_family = AF_UNIX;
  check(path.size() < sizeof g_address.sun_path);
  std::memcpy(g_address.sun_path, path.c_str(), path.size() + 1);
  std::atexit([] {
    delete g_port;
    const std::string root(folder);
    (void)::rmdir((root + "/ports").c_str());
    (void)::rmdir(root.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte sets the piece size (1 to 16 bytes, or all at once).
  const size_t piece = data[0] >= 0xF0 ? size : (data[0] & 0x0F) + 1;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  check(fd >= 0);
  check(::connect(fd, reinterpret_cast<const sockaddr*>(&g_address), sizeof g_address) == 0);
  std::vector<std::string> got;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const size_t n = std::min(piece, bytes.size() - at);
    // Inputs are small: the socket's buffer takes every piece at once,
    // unless the port has closed the connection on a bad frame.
    const ssize_t sent = ::send(fd, bytes.data() + at, n, MSG_NOSIGNAL);
    check(sent == static_cast<ssize_t>(n) || (sent < 0 && (errno == EPIPE || errno == ECONNRESET)));
    g_port->collect(got);
    if (sent < 0) break;
  }
  ::close(fd);
  // The end of the connection is read, and with it any message not yet
  // taken; one more pass finds nothing.
  g_port->collect(got);
  g_port->collect(got);

  std::string message;
  if (expected(bytes, message)) {
    check(got.size() == 1);
    check(got[0] == message);
  } else {
    check(got.empty());
  }
  check(g_port->bufferedBytes() == 0);
  return 0;
}
