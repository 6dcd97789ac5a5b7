// The command line's text layer.
//
// BM_CliCatalogueBuild: packing the compiled-in text catalogue (htmlroot/strings/CLIStrings.json)
//   into its table, as the first lookup does once per process; counter entries.
// BM_CliLookupEveryKey: KVTSCL_PRIVATE::LookupText of every key of the catalogue, one pass per
//   iteration; counter keys_per_s.
// BM_CliExpandLine4KiB: KVTSCL_PRIVATE::ExpandAbbreviations of a 4 KiB line of short forms,
//   parameters and quoted values; counter bytes_per_s.
// BM_CliWrapLine4KiB: KVTSCL_PRIVATE::WrapText of the same line behind "Error: " at 79 columns.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/core/Vocabulary.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"

namespace {

std::string Line4KiB() {
    const char* words[] = {"ctrl",      "slot=1",
                           "ld",        "all",
                           "modify",    "ss=256",
                           "aa=enable", "ldl=\"Data Volume\"",
                           "type=ld",   "drives=1I:1:1-1I:1:8",
                           "PD",        "array",
                           "b",         "forced",
                           "x"};
    std::string line;
    for (std::size_t i = 0; line.size() < 4096; ++i) {
        if (!line.empty()) line += ' ';
        line += words[i % (sizeof words / sizeof words[0])];
    }
    line.resize(4096);
    return line;
}

void BM_CliCatalogueBuild(benchmark::State& state) {
    const std::string text(KVTSCL_PRIVATE::CLIStringsFileText());
    for (auto _ : state) {
        CLIStringMapper mapper(text);
        benchmark::DoNotOptimize(mapper);
    }
    const CLIStringMapper mapper(text);
    std::size_t count = 0;
    for (auto it = mapper.Begin(); it != mapper.End(); ++it) ++count;
    state.counters["entries"] = static_cast<double>(count);
}
BENCHMARK(BM_CliCatalogueBuild)->Unit(benchmark::kMicrosecond);

void BM_CliLookupEveryKey(benchmark::State& state) {
    const Common::shared_ptr<CLIStringMapper> mapper = KVTSCL_PRIVATE::GetCLIStringMapper();
    std::vector<std::string> keys;
    for (auto it = mapper->Begin(); it != mapper->End(); ++it) keys.emplace_back((*it).key);
    for (auto _ : state)
        for (const std::string& key : keys)
            benchmark::DoNotOptimize(KVTSCL_PRIVATE::LookupText(key));
    state.counters["keys_per_s"] = benchmark::Counter(
        static_cast<double>(keys.size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CliLookupEveryKey)->Unit(benchmark::kMicrosecond);

void BM_CliExpandLine4KiB(benchmark::State& state) {
    const std::string line = Line4KiB();
    for (auto _ : state) benchmark::DoNotOptimize(KVTSCL_PRIVATE::ExpandAbbreviations(line));
    state.SetBytesProcessed(static_cast<std::int64_t>(line.size()) * state.iterations());
}
BENCHMARK(BM_CliExpandLine4KiB)->Unit(benchmark::kMicrosecond);

void BM_CliWrapLine4KiB(benchmark::State& state) {
    const std::string line = Line4KiB();
    for (auto _ : state) benchmark::DoNotOptimize(KVTSCL_PRIVATE::WrapText(line, "Error: ", 79));
    state.SetBytesProcessed(static_cast<std::int64_t>(line.size()) * state.iterations());
}
BENCHMARK(BM_CliWrapLine4KiB)->Unit(benchmark::kMicrosecond);

}  // namespace
