// A diagnostic report run over sim/tests/configs/report-1000.json (one controller, 1,000 drives in
// 44 boxes, eight logical drives), as the page's report command runs it: selection, reenumeration,
// every device's diagnostic, configuration and extra-information reads, the report tree, the three
// report files, the device-tree dump and the archive.
//
// BM_ReportRun/earlier:N: wall time of one run on the caller's thread, after N runs of the same
// report in the same process (not timed), under the allocation policy the program applies
// (Platform::ApplyAllocationPolicy). Counters: commands the I/O controls that reached the
// simulator during the run, devices the report devices it covered, archive_kib the archive's size,
// cpu_s the processor time of the run on all the process's threads (the readers, the section
// renderers, the writers and deflaters), peak_rss_mib the process's peak resident memory at the
// run's end (before the dump below copies the log).
//
// BM_ReportViewOutput: after a run (not timed), the report's HTML as the page's view asks for it
// (KVTSDL::GetReportOutput(0)), which the server renders whole before it answers. Counters:
// html_mib its size, cpu_s the processor time.
//
// With KVT_BENCH_REPORT_DUMP naming a folder, the run's command log (one line per command: where
// it went, its CDB and its outcome) goes to commands.txt there and the archive to report.zip, so
// that two builds can be shown to send the same commands and write the same archive.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "COMMON/src/Streams.h"
#include "LIBKVTSDL/src/DiagnosticReports.h"
#include "LIBKVTSDL/src/ReportEngine.h"
#include "LIBKVTSDL/src/ReportRun.h"
#include "bench/ProcessUsage.h"
#include "platform/src/FakeClock.h"
#include "platform/src/ProcessPolicy.h"
#include "platform/src/Services.h"
#include "sim/src/Machine.h"

namespace {

std::string CommandRecordLine(const sim::CommandRecord& r) {
    std::string line = r.path.str() + " | " + r.adapter + " | " + r.device + " | " +
                       sim::TransportName(r.transport);
    char number[64];
    std::snprintf(number, sizeof number, " | %08X %08X len %u dir %d |", r.ioctl, r.controlCode,
                  r.length, static_cast<int>(r.direction));
    line += number;
    for (const std::uint8_t b : r.cdb) {
        std::snprintf(number, sizeof number, " %02X", b);
        line += number;
    }
    std::snprintf(number, sizeof number, " | err %u scsi %u status %u", r.error, r.scsiStatus,
                  r.commandStatus);
    return line + number + (r.fault.empty() ? "" : " fault " + r.fault);
}

void DumpRun(const sim::Machine& machine, Common::OutputStreamToBuffer& archive) {
    const char* folder = std::getenv("KVT_BENCH_REPORT_DUMP");
    if (folder == nullptr || *folder == '\0') return;
    std::ofstream commands(std::string(folder) + "/commands.txt");
    for (const sim::CommandRecord& record : machine.Log().Records())
        commands << CommandRecordLine(record) << "\n";
    std::ofstream zip(std::string(folder) + "/report.zip", std::ios::binary);
    zip.write(archive.GetData(), static_cast<std::streamsize>(archive.GetSize()));
}

using benchusage::PeakResidentMiB;
using benchusage::ProcessCpuSeconds;

// The report machine loaded and the engine started on it, as the benchmarks' process holds it.
struct ReportBenchMachine {
    ReportBenchMachine()
        : loaded(sim::Machine::FromFile(std::string(KVT_ROOT_DIR) +
                                        "/sim/tests/configs/report-1000.json")) {
        if (!loaded.ok()) return;
        Platform::ServiceSet services = loaded.machine->Services();
        services.clock = &clock;
        scope = std::make_unique<Platform::ScopedServices>(services);
        KVTSDL::Initialize(false, nullptr);
        KVTSDL::SelectControllers("SDLClassZORReport");
    }
    sim::LoadResult loaded;
    Platform::FakeClock clock;
    std::unique_ptr<Platform::ScopedServices> scope;
};

// One run with its archive saved, as the page's report command and download make it.
void RunAndSave(Common::OutputStreamToBuffer& archive) {
    KVTSDL::StartDiagnosticReport(1);
    KVTSDL::SaveReportArchive(archive);
}

void BM_ReportRun(benchmark::State& state) {
    // The allocation policy the kvt program applies as it starts.
    Platform::ApplyAllocationPolicy();
    ReportBenchMachine bench;
    if (!bench.loaded.ok()) return state.SkipWithError(bench.loaded.error.c_str());
    for (std::int64_t earlier = 0; earlier < state.range(0); ++earlier) {
        Common::OutputStreamToBuffer archive;
        RunAndSave(archive);
    }
    std::size_t commands = 0;
    std::uint64_t archiveBytes = 0;
    std::int64_t devices = 0;
    double cpu = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.loaded.machine->Log().Clear();
        const double cpuBefore = ProcessCpuSeconds();
        state.ResumeTiming();
        Common::OutputStreamToBuffer archive;
        RunAndSave(archive);
        state.PauseTiming();
        cpu = ProcessCpuSeconds() - cpuBefore;
        peak = PeakResidentMiB();                        // before the dump's copies of the log
        commands = bench.loaded.machine->Log().Count();  // the count, not a copy of the log
        archiveBytes = archive.GetSize();
        devices = KVTSDL_PRIVATE::LastReportProgress().devicesTotal;
        DumpRun(*bench.loaded.machine, archive);
        state.ResumeTiming();
    }
    state.counters["commands"] = static_cast<double>(commands);
    state.counters["devices"] = static_cast<double>(devices);
    state.counters["archive_kib"] = static_cast<double>(archiveBytes) / 1024.0;
    state.counters["cpu_s"] = cpu;
    state.counters["peak_rss_mib"] = peak;
}
BENCHMARK(BM_ReportRun)
    ->ArgName("earlier")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_ReportViewOutput(benchmark::State& state) {
    Platform::ApplyAllocationPolicy();
    ReportBenchMachine bench;
    if (!bench.loaded.ok()) return state.SkipWithError(bench.loaded.error.c_str());
    {
        Common::OutputStreamToBuffer archive;
        RunAndSave(archive);
    }
    std::size_t bytes = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        const std::string html = KVTSDL::GetReportOutput(0);
        cpu = ProcessCpuSeconds() - cpuBefore;
        bytes = html.size();
    }
    state.counters["html_mib"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["cpu_s"] = cpu;
}
BENCHMARK(BM_ReportViewOutput)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
