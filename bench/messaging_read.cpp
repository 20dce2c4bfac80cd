// Reading a message as a receiver does: the text is read and its digest
// checked, and a message that is taken is copied for its handler. The cost
// per header line must stay flat however many lines a head holds: one of
// 100,000 lines (about 0.9 MB) is read past and refused for the bound on
// headers, one within the bound is read and copied whole.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "messaging/Message.h"
#include "platform/os/ArchiveSupport.h"
#include "platform/os/PlatformConfig.h"

namespace {

using Message = Velt::ArborTalk::Message;
using Velt::VtString;

// A home of its own, whose key signs and checks the messages.
class Home {
 public:
  Home()
      : mRoot(std::filesystem::temp_directory_path() /
              ("bench-read-" + std::to_string(platform::processId()))) {
    std::filesystem::create_directories(mRoot);
    platform::PlatformConfig config = platform::PlatformConfig::current();
    config.home = mRoot.string();
    mOverride = std::make_unique<platform::PlatformConfig::Override>(config);
  }
  ~Home() {
    mOverride.reset();
    std::error_code ignored;
    std::filesystem::remove_all(mRoot, ignored);
  }

 private:
  std::filesystem::path mRoot;
  std::unique_ptr<platform::PlatformConfig::Override> mOverride;
};

// A signed message whose head holds `lines` custom header lines: written by
// the library when they are within the bound, else put in after the digest
// line as a hostile sender would.
std::string messageWith(int64_t lines) {
  Message m;
  m.mTarget = "bench-1.0";
  m.mSender = "sender-1.0";
  m.mBody = "body";
  const bool written = lines <= static_cast<int64_t>(Message::kMaxHeaderLines);
  if (written)
    for (int64_t i = 0; i < lines; ++i) m.setHeader(("H" + std::to_string(i)).c_str(), "value");
  VtString text;
  if (!m.writeToString(text)) return std::string();
  std::string out(text.get(), static_cast<size_t>(text.length()));
  if (!written) {
    std::string many;
    for (int64_t i = 0; i < lines; ++i) many += "H" + std::to_string(i) + ":value\n";
    out.insert(out.find('\n') + 1, many);
  }
  return out;
}

void read(benchmark::State& state, bool taken) {
  Home home;
  const int64_t lines = state.range(0);
  const std::string text = messageWith(lines);
  if (text.empty()) {
    state.SkipWithError("no message key could be made");
    return;
  }
  for (auto _ : state) {
    Message m;
    m.readFromString(text.data(), text.size());
    if (m.isRejected() == taken) {
      state.SkipWithError(taken ? "a message within the bound was refused"
                                : "a message beyond the bound was taken");
      return;
    }
    // The receiver's copy for the handler.
    if (taken) benchmark::DoNotOptimize(Message(m));
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetComplexityN(lines);
}

// Beyond the bound: read past and refused.
void ManyHeaderLinesRefused(benchmark::State& state) {
  read(state, false);
}
BENCHMARK(ManyHeaderLinesRefused)
    ->Arg(2000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Within the bound: read, checked and copied.
void HeadersWithinTheBoundTaken(benchmark::State& state) {
  read(state, true);
}
BENCHMARK(HeadersWithinTheBoundTaken)
    ->Arg(16)
    ->Arg(128)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace
