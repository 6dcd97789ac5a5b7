// The browser pages' text tables, as the library's start reads them.
//
// BM_ShippedStringTablesReload: KVTCOMMON::ReloadStringTables over the shipped tables
//   (htmlroot/strings: HStrings.json, MStrings.json), which every start of the launcher's library
//   does once; counter entries (of the H table).
// BM_ShippedStringTablesGerman: the German map (Vantor/StringMap_de_versioned.json) read over the
//   loaded H table, as a string-map request in German does; counter replaced.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "LIBKVTCOMMON/src/StringTables.h"

namespace {

const std::string kHtmlRoot = std::string(KVT_ROOT_DIR) + "/htmlroot/KVT1";

void BM_ShippedStringTablesReload(benchmark::State& state) {
    for (auto _ : state) {
        KVTCOMMON::ReloadStringTables(kHtmlRoot);
        benchmark::DoNotOptimize(KVTCOMMON::GetStringTables().hBase.Size());
    }
    state.counters["entries"] = static_cast<double>(KVTCOMMON::GetStringTables().hBase.Size());
}
BENCHMARK(BM_ShippedStringTablesReload)->Unit(benchmark::kMicrosecond);

void BM_ShippedStringTablesGerman(benchmark::State& state) {
    KVTCOMMON::ReloadStringTables(kHtmlRoot);
    std::ifstream file(std::string(KVT_ROOT_DIR) +
                       "/htmlroot/strings/Vantor/StringMap_de_versioned.json");
    const std::string german{std::istreambuf_iterator<char>(file), {}};
    const KVTCOMMON::StringTables& tables = KVTCOMMON::GetStringTables();
    std::size_t replaced = 0;
    for (auto _ : state) {
        KVTCOMMON::StringTable reply;
        KVTCOMMON::JSONFileHandler(german).Process(tables.hBase, reply);
        replaced = reply.Size();
        benchmark::DoNotOptimize(reply);
    }
    state.counters["replaced"] = static_cast<double>(replaced);
}
BENCHMARK(BM_ShippedStringTablesGerman)->Unit(benchmark::kMicrosecond);

}  // namespace
