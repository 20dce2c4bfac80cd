// The strings table every run reads as it starts: the English texts the
// build lays out beside the program, read whole into the table.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/AppGlobals.h"
#include "foundation/CStartupCLIParser.h"
#include "foundation/CString.h"

namespace {

void ReadShippedStrings(benchmark::State& state) {
  const std::string savedPath = gAppPath;
  const CString savedCode = CStartupCLIParser::getInstance()->getLocaleCode();
  CStartupCLIParser::getInstance()->setLocaleCode(CString(u"en_US"));
  for (auto _ : state) {
    CString::g_DataMap.clear();
    // The read points gAppPath at the Resources folder: from the program's
    // folder again each time.
    gAppPath = std::string(PLEXAR_BINARY_DIR) + "/Plexar.app/Contents/MacOS/";
    CString::processStringDataMap();
    if (CString::g_DataMap.empty()) return state.SkipWithError("no strings were read");
    benchmark::DoNotOptimize(CString::g_DataMap.size());
  }
  state.counters["texts"] = static_cast<double>(CString::g_DataMap.size());
  CString::g_DataMap.clear();
  gAppPath = savedPath;
  CStartupCLIParser::getInstance()->setLocaleCode(savedCode);
}
BENCHMARK(ReadShippedStrings)->Unit(benchmark::kMicrosecond);

}  // namespace
