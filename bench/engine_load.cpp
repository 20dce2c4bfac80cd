// Loading the installed extensions (CZorbPlexar::Load) of a host with
// 1,000 extensions in its store, in the fake machine, beside expat reading
// and parsing the same description files: UTF-8 expat with element and
// attribute handlers, alternating with Load in one benchmark (goal: Load
// within 3 times), and raw expat with empty handlers as before.
#ifndef XML_UNICODE
#define XML_UNICODE
#endif
#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchData.h"
#include "bench/support/Utf8Expat.h"
#include "engine/CZorbPlexar.h"
#include "foundation/AppGlobals.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbXmlPairs.h"
#include "products/CZorbCommonProduct.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/FakeMachine.h"

using testsupport::EngineAccess;

namespace {

// BM_Load checks that exactly this many extensions were loaded.
constexpr int kExtensions = 1000;

// A description as extensions ship them: products, texts, several files
// and a menu change.
std::string Description(int i) {
  const std::string n = std::to_string(i);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<quillory-extension name=\"Tool " + n + "\" version=\"1.0." + n +
         "\" id=\"com.example.tool" + n + "\" type=\"command\" requires-restart=\"true\">\n";
  out += "\t<author name=\"Ann O'Neil\" />\n";
  out += "\t<products>\n\t\t<product name=\"Tessel\" version=\"3\" primary=\"true\" />\n";
  out += "\t\t<product name=\"Lumen\" version=\"10\" maxversion=\"11\" />\n\t</products>\n";
  out += "\t<description><![CDATA[Tool " + n +
         " builds tables & lists.\nA second line with <b>markup</b> and \"quotes\".]]>"
         "</description>\n";
  out += "\t<ui-access><![CDATA[Commands > Tool " + n + "]]></ui-access>\n";
  out += "\t<license-agreement>Use it as you like.</license-agreement>\n";
  out += "\t<files>\n";
  for (int f = 0; f < 6; ++f)
    out += "\t\t<file source=\"tool" + n + "/file" + std::to_string(f) +
           ".htm\" destination=\"$installfolder/Commands/Tool " + n + "\" />\n";
  out += "\t</files>\n";
  out += "\t<configuration-changes>\n\t\t<menu-insert insertAfterMenuId=\"LWMenu_Commands\">\n";
  out += "\t\t\t<menuitem name=\"Tool " + n + "\" id=\"Tool_" + n +
         "\" file=\"Commands:Tool.htm\" />\n";
  out += "\t\t</menu-insert>\n\t</configuration-changes>\n";
  out += "</quillory-extension>\n";
  return out;
}

struct Fixture {
  Fixture() {
    // Sets process-wide state (the XML proxy, the pinger and suppress mode); the destructor undoes
    // each of these in reverse order.
    CZorbGetXMLProxy::SetInstance(&proxy);
    CZorbProduct::SetPinger(&testsupport::FakeMachine::pingCurrent);
    g_isInSuppressMode = true;
    // The host's specifier, tessel-3.0, is the same string the product is built with below; each
    // description names Tessel version 3 as its primary product.
    testsupport::FakeHost host;
    host.name = "Tessel Studio";
    host.folder = "Applications/Tessel Studio 3";
    host.signature = "TsSt";
    host.version = "3.0.2";
    host.specifier = "tessel-3.0";
    host.config = testsupport::FakeMachine::commonHostConfig("Tessel", "Tessel Studio 3", "3.0.2");
    machine.addHost(host);
    product = std::make_unique<CZorbCommonProduct>(u"tessel-3.0", u"");
    product->Initialize();
    machine.makeFolder("Store");
    // The store path carries a trailing colon. files keeps the POSIX paths so that the expat
    // floors read the same bytes Load reads.
    product->m_pxStorePath = CString(machine.colon("Store").c_str()) + u":";
    for (int i = 0; i < kExtensions; ++i) {
      const std::string name = "Store/Tool" + std::to_string(i) + ".kxi";
      machine.writeFile(name, Description(i));
      files.push_back(machine.posix(name));
    }
    // The destructor clears this list before the unique_ptr destroys the product.
    EngineAccess::products(engine).push_back(product.get());
  }
  ~Fixture() {
    EngineAccess::products(engine).clear();
    g_isInSuppressMode = false;
    CZorbProduct::SetPinger(nullptr);
    CZorbGetXMLProxy::SetInstance(nullptr);
  }

  // Declared before product and engine, so the machine is built first and destroyed last.
  testsupport::FakeMachine machine;
  CZorbXmlPairsProxy proxy;
  std::unique_ptr<CZorbCommonProduct> product;
  CZorbPlexar engine{nullptr};
  std::vector<std::string> files;
};

Fixture& TheFixture() {
  // Runs on every call, before the static fixture is first built.
  benchdata::HeapAsInTheProgram();
  static Fixture fixture;
  return fixture;
}

void BM_Load(benchmark::State& state) {
  Fixture& f = TheFixture();
  size_t loaded = 0;
  for (auto _ : state) {
    f.engine.Load();
    // The count is read from the list under the null key; with no such entry it counts as 0. Only
    // the last iteration's count is checked.
    auto it = EngineAccess::extensionLists(f.engine).find(nullptr);
    loaded = it == EngineAccess::extensionLists(f.engine).end() ? 0 : it->second->size();
  }
  if (loaded != kExtensions) state.SkipWithError("not every extension was loaded");
  state.counters["extensions"] = static_cast<double>(loaded);
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// One parser per file, with no handlers set, and the whole file parsed in one final call. Reading
// the file and creating and freeing the parser are inside the timed loop too.
void BM_RawExpat(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    for (const std::string& path : f.files) {
      std::ifstream in(path, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
      XML_Parser parser = XML_ParserCreate(nullptr);
      const XML_Status status =
          XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
      benchmark::DoNotOptimize(status);
      XML_ParserFree(parser);
    }
  }
}
BENCHMARK(BM_RawExpat)->Unit(benchmark::kMillisecond);

// Every description read and parsed by UTF-8 expat with handlers.
bool Utf8ExpatFloor(const Fixture& f) {
  for (const std::string& path : f.files) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchdata::XmlCounts counts;
    if (!benchdata::ParseUtf8Expat(bytes.data(), bytes.size(), counts)) return false;
    benchmark::DoNotOptimize(counts.bytes);
  }
  return true;
}

void BM_LoadBesideExpat(benchmark::State& state) {
  Fixture& f = TheFixture();
  using Clock = std::chrono::steady_clock;
  // Both minima start at 1e9 ms so the first iteration replaces them. Taking the best pass damps
  // noise: with Load at 30 then 28 ms and expat at 10 then 9 ms, load_ms is 28, expat_ms is 9 and
  // x_expat is about 3.1.
  double load = 1e9, floor = 1e9;
  for (auto _ : state) {
    const auto start = Clock::now();
    f.engine.Load();
    const auto loaded = Clock::now();
    if (!Utf8ExpatFloor(f)) state.SkipWithError("UTF-8 expat refused a file or can't be loaded");
    const auto parsed = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(loaded - start).count();
    load = std::min(load, ms);
    floor = std::min(floor, std::chrono::duration<double, std::milli>(parsed - loaded).count());
    // Only Load's time counts as the iteration's time; the expat pass appears only in the
    // counters.
    state.SetIterationTime(ms / 1000);
  }
  state.counters["load_ms"] = load;
  state.counters["expat_ms"] = floor;
  state.counters["x_expat"] = load / floor;
}
BENCHMARK(BM_LoadBesideExpat)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
