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
// run's end, the simulated controllers' command log keeping what it keeps in kvt (its latest
// CommandLog::kServingCapacity records; all of the run's when it is dumped, see below); floor_s,
// the zlib floor of the run's own bytes: the wall time zlib takes to deflate the archive's entries
// afresh (their plain bytes, inflated from the archive after the run), each in one stream at the
// archive's level, all side by side on threads of their own, so the longest entry's (the report
// page's) time, the least of three; and floor_ratio, the run's wall time over it.
//
// BM_ReportViewOutput: after a run (not timed), the report's HTML as the page's view asks for it
// (KVTSDL::GetReportOutput(0)), which the server renders whole before it answers. Counters:
// html_mib its size, cpu_s the processor time.
//
// With KVT_BENCH_REPORT_DUMP naming a folder, the run's command log (one line per command: where
// it went, its CDB and its outcome) goes to commands.txt there and the archive to report.zip, so
// that two builds can be shown to send the same commands and write the same archive.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// The plain bytes of every entry of a zip archive (deflated or stored, no Zip64); empty when the
// archive cannot be read.
std::vector<std::string> ArchiveEntryBytes(const std::string& zip) {
    const auto le16 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(zip[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
    };
    const auto le32 = [&](std::size_t at) { return le16(at) | le16(at + 2) << 16; };
    std::vector<std::string> entries;
    if (zip.size() < 22) return entries;
    std::size_t end = zip.size() - 22;
    while (end > 0 && le32(end) != 0x06054b50) --end;
    if (le32(end) != 0x06054b50) return entries;
    std::size_t at = le32(end + 16);
    for (std::uint32_t n = le16(end + 10); n > 0 && at + 46 <= zip.size(); --n) {
        if (le32(at) != 0x02014b50) return {};
        const std::uint32_t method = le16(at + 10);
        const std::uint32_t packed = le32(at + 20), plain = le32(at + 24);
        const std::size_t local = le32(at + 42);
        at += 46 + le16(at + 28) + le16(at + 30) + le16(at + 32);
        if (local + 30 > zip.size()) return {};
        const std::size_t data = local + 30 + le16(local + 26) + le16(local + 28);
        if (data + packed > zip.size()) return {};
        std::string bytes(plain, '\0');
        if (method == 0) {
            bytes.assign(zip, data, packed);
        } else {
            z_stream z{};
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return {};
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
            z.avail_in = packed;
            z.next_out = reinterpret_cast<Bytef*>(bytes.data());
            z.avail_out = plain;
            const int rc = inflate(&z, Z_FINISH);
            inflateEnd(&z);
            if (rc != Z_STREAM_END) return {};
        }
        entries.push_back(std::move(bytes));
    }
    return entries;
}

// The wall seconds zlib takes to deflate each entry in one stream at the default level (raw, as
// the archive's entries are), all at once on a thread each.
double DeflateFloorSeconds(const std::vector<std::string>& entries) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (const std::string& entry : entries)
        threads.emplace_back([&entry] {
            z_stream z{};
            if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                             Z_DEFAULT_STRATEGY) != Z_OK)
                return;
            std::vector<unsigned char> out(deflateBound(&z, entry.size()));
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.data()));
            z.avail_in = static_cast<uInt>(entry.size());
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, Z_FINISH);
            deflateEnd(&z);
        });
    for (std::thread& thread : threads) thread.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
        // The simulated controllers keep their record of the commands as in kvt, unless a dump
        // of the run needs all of it.
        const char* dump = std::getenv("KVT_BENCH_REPORT_DUMP");
        if (dump == nullptr || *dump == '\0')
            loaded.machine->Log().SetCapacity(sim::CommandLog::kServingCapacity);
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
    double runSeconds = 0;
    std::string saved;
    std::uint64_t archiveBytes = 0;
    std::int64_t devices = 0;
    double cpu = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.loaded.machine->Log().Clear();
        const double cpuBefore = ProcessCpuSeconds();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        Common::OutputStreamToBuffer archive;
        RunAndSave(archive);
        runSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        cpu = ProcessCpuSeconds() - cpuBefore;
        peak = PeakResidentMiB();                        // before the dump's copies of the log
        commands = bench.loaded.machine->Log().Count();  // the count, not a copy of the log
        archiveBytes = archive.GetSize();
        saved.assign(archive.GetData(), archive.GetSize());
        devices = KVTSDL_PRIVATE::LastReportProgress().devicesTotal;
        DumpRun(*bench.loaded.machine, archive);
        state.ResumeTiming();
    }
    state.counters["commands"] = static_cast<double>(commands);
    state.counters["devices"] = static_cast<double>(devices);
    state.counters["archive_kib"] = static_cast<double>(archiveBytes) / 1024.0;
    state.counters["cpu_s"] = cpu;
    state.counters["peak_rss_mib"] = peak;
    // After the run and its peak: the floor needs the entries' plain bytes at once.
    const std::vector<std::string> entries = ArchiveEntryBytes(saved);
    if (entries.empty()) return state.SkipWithError("the archive could not be read back");
    // The least of three: the machine is shared.
    double floor = DeflateFloorSeconds(entries);
    for (int again = 0; again < 2; ++again) floor = std::min(floor, DeflateFloorSeconds(entries));
    state.counters["floor_s"] = floor;
    state.counters["floor_ratio"] = runSeconds / floor;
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
