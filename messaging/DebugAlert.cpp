#include "messaging/DebugAlert.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

namespace Velt {

namespace {

// Tests and the program install the hook while library threads may run.
std::atomic<DebugAlertFunc> gAlertFunc{nullptr};

constexpr std::size_t kMaxAlertText = 255;

bool debuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) {
      for (std::size_t i = 10; i < line.size(); ++i) {
        if (line[i] >= '1' && line[i] <= '9') return true;
      }
      return false;
    }
  }
  return false;
}

}  // namespace

void setDebugAlertFunc(DebugAlertFunc func) {
  gAlertFunc.store(func);
}

DebugAlertFunc getDebugAlertFunc() {
  return gAlertFunc.load();
}

void debugAlert(const char* message, const char* file, int line) {
  if (!message) message = "";
  char text[kMaxAlertText + 1];
  if (file && line != 0)
    std::snprintf(text, sizeof text, "+++ Assert in file %s, line %d\n+++ %s\n", file, line,
                  message);
  else
    std::snprintf(text, sizeof text, "+++ Assert\n+++ %s\n", message);

  if (DebugAlertFunc func = gAlertFunc.load())
    func(text);
  else
    debugStr(text);
}

void debugStr(const char* text) {
  if (!text) return;
  // Texts name senders nobody vouches for: control characters would drive
  // the terminal, so they are shown as \xNN (line feeds and tabs stay).
  std::string shown;
  for (const char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    const auto next = static_cast<unsigned char>(p[1]);
    const bool control = (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F;
    // The C1 controls in UTF-8 (U+0080 to U+009F) act on some terminals too.
    const bool c1 = c == 0xC2 && next >= 0x80 && next <= 0x9F;
    if (!control && !c1) {
      shown += static_cast<char>(c);
      continue;
    }
    char escaped[16];
    if (c1) {
      std::snprintf(escaped, sizeof escaped, "\\xC2\\x%02X", next);
      ++p;
    } else {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
    }
    shown += escaped;
  }
  std::fputs(shown.c_str(), stderr);
  std::fflush(stderr);
}

bool isDebugging() {
  return true;
}

void debugBreak() {
  // Without a debugger the trap would end the process.
  if (debuggerAttached()) std::raise(SIGTRAP);
}

}  // namespace Velt
