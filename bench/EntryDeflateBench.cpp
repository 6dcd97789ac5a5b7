// Deflating an archive entry the size of a large report page (32 MiB of HTML table rows, written
// in 16 KiB pieces as the report writers hand them on): in one stream on the writer's thread, as
// AddFile deflates it, and in chunks on one and on two threads of the deflater's own.
//
// BM_DeflateEntry/threads: wall time of one entry. Counters: compressed_kib the deflated size,
// cpu_s the processor time on all the process's threads. Run pinned to the cores it is meant for
// (taskset): on two cores the chunked deflater on two threads takes about half the wall time of
// the single stream, with the same processor time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "COMMON/src/ZipInMemoryFile.h"
#include "bench/ProcessUsage.h"

namespace {

const std::string& PageBytes() {
    static const std::string* page = [] {
        auto* bytes = new std::string();
        for (unsigned row = 0; bytes->size() < (32u << 20); ++row)
            *bytes += "<tr class=\"altRowColor\"><td>Physical Drive " + std::to_string(row % 1000) +
                      "</td><td>" + std::to_string(row * 2654435761u % 100000) +
                      "</td><td>OK</td></tr>\n";
        return bytes;
    }();
    return *page;
}

using benchusage::ProcessCpuSeconds;

void BM_DeflateEntry(benchmark::State& state) {
    const std::string& page = PageBytes();
    const auto threads = static_cast<unsigned>(state.range(0));
    constexpr std::size_t kPiece = 16 * 1024;
    std::size_t compressed = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        std::unique_ptr<Common::Compression::DeflatedEntry> entry;
        if (threads == 0)
            entry = std::make_unique<Common::Compression::EntryDeflater>();
        else
            entry = std::make_unique<Common::Compression::ChunkedDeflater>(threads);
        for (std::size_t at = 0; at < page.size(); at += kPiece)
            entry->Write(page.data() + at, std::min(kPiece, page.size() - at));
        if (!entry->Finish()) return state.SkipWithError("deflate failed");
        compressed = entry->Compressed().size();
        cpu = ProcessCpuSeconds() - before;
    }
    state.counters["compressed_kib"] = static_cast<double>(compressed) / 1024.0;
    state.counters["cpu_s"] = cpu;
}
BENCHMARK(BM_DeflateEntry)->ArgName("threads")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kSecond);

}  // namespace
