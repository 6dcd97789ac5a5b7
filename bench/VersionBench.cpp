/*
 * Times a call of Core::GetLibraryVersionText, with DoNotOptimize keeping its unused result alive.
 */
#include <benchmark/benchmark.h>

#include "VELDMOD/core/src/LibraryOptions.h"

static void BM_LibraryVersionText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Core::GetLibraryVersionText());
}
BENCHMARK(BM_LibraryVersionText);
