// Start-up and page requests at scale. The library root, the browser layer and the web server are
// process-wide and made once, so every machine size needs a process of its own: each benchmark
// runs in one (BenchMain.cpp). The machines: C controllers of D drives each (bench/ScaleMachine.h).
//
// BM_StartupPass: the library's start-up pass alone (Core::DeviceFactory::CreateRoot after the
//   operations the launcher registers): discovery, every read, every association.
//   Counters: per_drive_us, pass_cpu_s (CPU seconds of the pass), heap_kb_per_drive (heap in use
//   after it, per drive).
// BM_LaunchToFirstAnswer: the launcher's steps in process: KVTCLIENT::Initialize, the server's
//   Listen and a first EnumerateDevices of the controllers over HTTP (launch_s); then the first
//   selection of the first controller (select_s). RSS grown per drive after the first answer
//   (rss_kb_per_drive) and after the selection (rss_kb_per_drive_selected), and the same for the
//   anonymous pages alone (anon_kb_per_drive, anon_kb_per_drive_selected); launch_cpu_s and
//   select_cpu_s, the CPU seconds of the whole process (server threads too) for each; listed, the
//   controllers the first answer names, and launch_commands and select_commands, the commands the
//   simulator received for each: the same whatever ran before in the process.
// BM_WarmRequests (1 x 200): warm requests over the real server on one kept-alive connection,
//   median microseconds: details_us (GetDeviceDetails of the controller, level 3), ssd_us
//   (EnumerateDevices "TypeSolidStateDevice"), details_uncached_us / ssd_uncached_us (the same
//   with the reply cache keeping nothing: every answer built), and static_details_us /
//   static_ssd_us (a static file of the same bytes from the same server).
// BM_DefaultMachineLaunch: launch to first answer on the default simulated machine with the
//   system clock, as kvt runs it.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/src/httpcommunicationserver/Server.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "bench/ChildProcess.h"
#include "bench/ScaleMachine.h"
#include "browser/src/ReplyCache.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DeviceDetails.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "platform/src/FakeClock.h"
#include "platform/src/NamedLock.h"
#include "platform/src/Services.h"
#include "platform/src/Sockets.h"
#include "sim/src/Machine.h"

namespace {

using benchchild::Figures;
using BenchClock = std::chrono::steady_clock;

double SecondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

// CPU seconds the process has spent: on a loaded machine the wall times swing by 2x, these less.
double CpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs body and answers the figures it wrote; error says why there are none. The library root,
// the browser layer and the web server are made once per process: each benchmark runs in a process
// of its own (BenchMain.cpp), and so each machine size.
Figures Measure(const std::function<void(Figures&)>& body, std::string& error) {
    Figures figures;
    body(figures);
    if (figures.count("error")) error = "failed at step " + std::to_string(figures["error"]);
    return figures;
}

double HeapKb() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1024.0;
}

// A field of /proc/self/status in KB: VmRSS (all resident pages) or RssAnon (those the process
// allocated, without the mapped code and data of the binary that the kernel faults in by windows).
double StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::atof(line.c_str() + prefix.size());
    return 0;
}

double RssKb() {
    return StatusKb("VmRSS");
}

double AnonKb() {
    return StatusKb("RssAnon");
}

// The machine's services with a clock that never moves (every request inside the browser's
// refresh window), installed for the child's life.
struct InstalledMachine {
    explicit InstalledMachine(const std::string& json, bool systemClock = false) {
        ::unsetenv("KVT_PLATFORM");
        auto loaded = sim::Machine::FromJson(json, "scale.json");
        machine = std::move(loaded.machine);
        if (!machine) return;
        Platform::ServiceSet services = machine->Services();
        if (!systemClock) services.clock = &clock;
        services.namedLock = &lock;
        Platform::Services::Install(services);
    }
    Platform::FakeClock clock;
    Platform::MemoryNamedLock lock;
    std::unique_ptr<sim::Machine> machine;
};

using Client = benchchild::LoopbackClient;

// The first quoted id in a reply's result array.
std::string FirstId(const std::string& reply) {
    const std::size_t open = reply.find("[\"");
    if (open == std::string::npos) return {};
    const std::size_t close = reply.find('"', open + 2);
    return reply.substr(open + 2, close - open - 2);
}

// The number of quoted ids in a reply's result array.
std::size_t ListedIds(const std::string& reply) {
    const std::size_t open = reply.find('[');
    const std::size_t close = reply.find(']', open);
    if (open == std::string::npos || close == std::string::npos) return 0;
    return static_cast<std::size_t>(std::count(reply.begin() + static_cast<long>(open),
                                               reply.begin() + static_cast<long>(close), '"')) /
           2;
}

// An HTML base in a temporary folder: the string tables and room for static files.
std::string MakeHtmlBase() {
    char pattern[] = "/tmp/kvt-bench-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    std::filesystem::create_directories(base + "/HTML/KVT1");
    std::filesystem::copy(std::string(KVT_ROOT_DIR) + "/htmlroot/strings", base + "/HTML/strings",
                          std::filesystem::copy_options::recursive);
    return base;
}

constexpr char kControllerListing[] =
    "/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController";

// The launcher's steps; leaves the server listening for more when warm is set.
void Launch(int controllers, int drives, bool warm, Figures& out) {
    InstalledMachine sim(benchmachine::ScaleMachineJson(controllers, drives));
    if (!sim.machine) {
        out["error"] = 1;
        return;
    }
    const std::string base = MakeHtmlBase();
    const double rss0 = RssKb();
    const double anon0 = AnonKb();
    const double cpu0 = CpuSeconds();
    const std::uint64_t commands0 = sim.machine->Log().Count();
    const auto start = BenchClock::now();
    KVTCLIENT::Initialize("kvt", (base + "/HTML/KVT1").c_str(), nullptr, false, "en", nullptr,
                          false);
    KVTCLIENT::Server server(0, nullptr, "kvt");
    char address[64];
    if (!server.Listen(address, sizeof address)) {
        out["error"] = 2;
        return;
    }
    const std::string text = address;
    const auto port = static_cast<std::uint16_t>(std::stoi(text.substr(text.rfind(':') + 1)));
    char token[64];
    KVTCLIENT::GetAccessToken(token, sizeof token);
    Client client(port, token);
    const std::string listing = client.Get(kControllerListing);
    out["launch_s"] = SecondsSince(start);
    out["launch_cpu_s"] = CpuSeconds() - cpu0;
    out["launch_commands"] = static_cast<double>(sim.machine->Log().Count() - commands0);
    out["listed"] = static_cast<double>(ListedIds(listing));
    out["rss_kb_per_drive"] = (RssKb() - rss0) / (controllers * drives);
    out["anon_kb_per_drive"] = (AnonKb() - anon0) / (controllers * drives);
    const std::string controller = FirstId(listing);
    if (controller.empty()) {
        out["error"] = 3;
        return;
    }
    const auto select = BenchClock::now();
    const double selectCpu = CpuSeconds();
    const std::uint64_t commandsBeforeSelection = sim.machine->Log().Count();
    const std::string selected = client.Get("/SelectDevice.json?PN0=a&PV0=" + controller);
    out["select_s"] = SecondsSince(select);
    out["select_cpu_s"] = CpuSeconds() - selectCpu;
    out["select_commands"] =
        static_cast<double>(sim.machine->Log().Count() - commandsBeforeSelection);
    out["rss_kb_per_drive_selected"] = (RssKb() - rss0) / (controllers * drives);
    out["anon_kb_per_drive_selected"] = (AnonKb() - anon0) / (controllers * drives);
    if (selected.find("True") == std::string::npos) {
        out["error"] = 4;
        return;
    }
    if (warm) {
        // Median of n warm requests of uri; its body in body.
        auto median = [&](const std::string& uri, std::string& body) {
            body = client.Get(uri);
            std::vector<double> times;
            for (int i = 0; i < 200; ++i) {
                const auto t = BenchClock::now();
                benchmark::DoNotOptimize(client.Get(uri));
                times.push_back(SecondsSince(t) * 1e6);
            }
            std::nth_element(times.begin(), times.begin() + 100, times.end());
            return times[100];
        };
        std::string details, ssd, ignored;
        const std::string b = "&PN1=b&PV1=" + controller;
        out["details_us"] =
            median("/GetDeviceDetails.json?PROP=Details&PN0=a&PV0=" + controller + "&PN1=b&PV1=3",
                   details);
        out["ssd_us"] =
            median("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeSolidStateDevice" + b, ssd);
        // The same requests built every time (the reply cache keeps nothing): the figures the
        // cache saves, from the same run.
        KVTSAL::Replies().SetCapacity(0);
        std::string builtDetails, builtSsd;
        out["details_uncached_us"] =
            median("/GetDeviceDetails.json?PROP=Details&PN0=a&PV0=" + controller + "&PN1=b&PV1=3",
                   builtDetails);
        out["ssd_uncached_us"] = median(
            "/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeSolidStateDevice" + b, builtSsd);
        KVTSAL::Replies().SetCapacity(KVTSAL::ReplyCache::kDefaultCapacity);
        if (builtDetails != details || builtSsd != ssd) out["error"] = 7;
        out["details_bytes"] = static_cast<double>(details.size());
        out["ssd_bytes"] = static_cast<double>(ssd.size());
        std::ofstream(base + "/HTML/KVT1/details.json", std::ios::binary) << details;
        std::ofstream(base + "/HTML/KVT1/ssd.json", std::ios::binary) << ssd;
        out["static_details_us"] = median("/details.json", ignored);
        if (ignored != details) out["error"] = 5;
        out["static_ssd_us"] = median("/ssd.json", ignored);
        if (ignored != ssd) out["error"] = 6;
    }
    server.Shutdown();
    std::filesystem::remove_all(base);
}

void StartupSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"controllers", "drives"});
    b->Args({1, 200})->Args({1, 1000})->Args({1, 4000})->Args({8, 1000});
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void ReportFigures(benchmark::State& state, const Figures& figures, const std::string& error,
                   double seconds) {
    for (auto _ : state) state.SetIterationTime(seconds);
    if (!error.empty()) return state.SkipWithError(error.c_str());
    for (const auto& [name, value] : figures) state.counters[name] = value;
}

void BM_StartupPass(benchmark::State& state) {
    const int controllers = static_cast<int>(state.range(0));
    const int drives = static_cast<int>(state.range(1));
    std::string error;
    const Figures figures = Measure(
        [&](Figures& out) {
            InstalledMachine sim(benchmachine::ScaleMachineJson(controllers, drives));
            if (!sim.machine) {
                out["error"] = 1;
                return;
            }
            // The operations "kvt" registers before the browser layer makes the root.
            KVTCOMMON::RegisterWriteOperations();
            KVTCOMMON::RegisterFlashOperations();
            KVTCOMMON::RegisterDiscoveryOperations();
            const double heap0 = HeapKb();
            const double cpu0 = CpuSeconds();
            const auto start = BenchClock::now();
            const auto root = Core::DeviceFactory().CreateRoot();
            out["pass_s"] = SecondsSince(start);
            out["pass_cpu_s"] = CpuSeconds() - cpu0;
            out["per_drive_us"] = out["pass_s"] * 1e6 / (controllers * drives);
            out["heap_kb_per_drive"] = (HeapKb() - heap0) / (controllers * drives);
        },
        error);
    ReportFigures(state, figures, error, figures.count("pass_s") ? figures.at("pass_s") : 0);
}
BENCHMARK(BM_StartupPass)->Apply(StartupSizes);

void BM_LaunchToFirstAnswer(benchmark::State& state) {
    const int controllers = static_cast<int>(state.range(0));
    const int drives = static_cast<int>(state.range(1));
    std::string error;
    Figures figures =
        Measure([&](Figures& out) { Launch(controllers, drives, false, out); }, error);
    if (figures.count("launch_s"))
        figures["launch_per_drive_us"] = figures["launch_s"] * 1e6 / (controllers * drives);
    if (figures.count("select_s"))
        figures["select_per_drive_us"] = figures["select_s"] * 1e6 / (controllers * drives);
    ReportFigures(state, figures, error, figures.count("launch_s") ? figures.at("launch_s") : 0);
}
BENCHMARK(BM_LaunchToFirstAnswer)->Apply(StartupSizes);

void BM_WarmRequests(benchmark::State& state) {
    std::string error;
    const Figures figures = Measure([&](Figures& out) { Launch(1, 200, true, out); }, error);
    ReportFigures(state, figures, error,
                  figures.count("details_us") ? figures.at("details_us") / 1e6 : 0);
}
BENCHMARK(BM_WarmRequests)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The controller's details page (level 3) of 1 x 200 built in process, without the server and its
// reply cache: each iteration builds the whole page.
void BM_ControllerPageBuild(benchmark::State& state) {
    InstalledMachine sim(benchmachine::ScaleMachineJson(1, 200));
    if (!sim.machine) return state.SkipWithError("no machine");
    KVTSAL::RegisterOperations("kvt", false, false, true);
    const Common::vector<std::string> controllers =
        KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
    if (controllers.Size() != 1 || !KVTSAL::SelectDevice(controllers[0]))
        return state.SkipWithError("no controller selected");
    std::size_t rows = 0;
    for (auto _ : state) {
        const KVTSAL::DetailsPage page = KVTSAL::GetDeviceDetails(controllers[0], 3, false);
        rows = 0;
        for (const auto& section : page) rows += section.second.Size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ControllerPageBuild)->Unit(benchmark::kMicrosecond);

void BM_DefaultMachineLaunch(benchmark::State& state) {
    std::string error;
    const Figures figures = Measure(
        [&](Figures& out) {
            std::ifstream file(std::string(KVT_ROOT_DIR) + "/sim/configs/default.json");
            std::stringstream json;
            json << file.rdbuf();
            InstalledMachine sim(json.str(), true);
            if (!sim.machine) {
                out["error"] = 1;
                return;
            }
            const std::string base = MakeHtmlBase();
            const auto start = BenchClock::now();
            KVTCLIENT::Initialize("kvt", (base + "/HTML/KVT1").c_str(), nullptr, false, "en",
                                  nullptr, false);
            KVTCLIENT::Server server(0, nullptr, "kvt");
            char address[64];
            if (!server.Listen(address, sizeof address)) {
                out["error"] = 2;
                return;
            }
            const std::string text = address;
            char token[64];
            KVTCLIENT::GetAccessToken(token, sizeof token);
            Client client(static_cast<std::uint16_t>(std::stoi(text.substr(text.rfind(':') + 1))),
                          token);
            if (FirstId(client.Get(kControllerListing)).empty()) out["error"] = 3;
            out["launch_s"] = SecondsSince(start);
            server.Shutdown();
            std::filesystem::remove_all(base);
        },
        error);
    ReportFigures(state, figures, error, figures.count("launch_s") ? figures.at("launch_s") : 0);
}
BENCHMARK(BM_DefaultMachineLaunch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
