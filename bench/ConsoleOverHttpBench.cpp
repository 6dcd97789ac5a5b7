// The console and the pages over HTTP at scale, as a user reaches them: `kvt`'s library started
// (KVTCLIENT::Initialize "kvt", a server on loopback), console lines POSTed as BeginCLICommand the
// way the console page sends them, page requests as the pages send them. The library root, the
// browser layer and the web server are process-wide and made once, so each benchmark runs in a
// child process of its own with its machine.
//
// The machines: sim/tests/configs/report-1000.json (one controller in slot 2, 1,000 drives in 44
// boxes, eight logical drives), and for the per-drive comparison made ones of the same kind with D
// drives (four external ports, 100 bays a box, the four drive kinds in turn, a RAID 5 of six drives
// per 125 drives).
//
// BM_ConsoleLine/<case>: one line typed warm, again and again; the median of the runs.
//   0 "ctrl slot=2 pd all show", 1 "ctrl slot=2 pd 1E:1:11 show", 2 "ctrl slot=2 show config",
//   3 "ctrl slot=2 modify rebuildpriority=high|low" (the values in turn), all on report-1000;
//   4 and 5 "ctrl slot=2 show config" on the made machines of 1,000 and 4,000 drives;
//   6 "ctrl slot=2 create type=ld drives=<ten SAS hard drives> raid=5 forced" on report-1000,
//   other free drives each run;
//   7 "ctrl slot=2 modify surfacescandelay=3|5" and 8 "ctrl slot=2 modify
//   surfacescanmode=disable|high" (the surface scan stopped and started) on report-1000;
//   9 "ctrl slot=2 modify rebuildpriority=high" again and again (the controller holds it after the
//   first: each run finds nothing to change, sends nothing and rereads nothing after it).
//   Counters: ms (median wall time of a line), commands (device commands a line sends),
//   rereads (reenumerations of the controller a line runs), writes (state changes a line sends),
//   drives, per_drive_us (ms per drive of the machine, in microseconds).
// BM_PageSetting: the same one-byte setting through the pages on report-1000: the controller
//   selected, the controller parameters page opened and submitted with the rebuild priority, the
//   values in turn. The same counters.
// BM_PageSettingKept: the same page submitted with the rebuild priority the controller holds
//   (it finds nothing to change: the read it needs and nothing after it). The same counters.
// BM_PageSurfaceSetting/<case>: the same with the surface analysis delay (the page's, in tenths of
//   a second), 0 30|50, 1 0|30 (the surface scan stopped and started).
// BM_PageSettingAfterConsole: the console's setting and then the page's, on report-1000 (the
//   controller selected in the page first), each round followed by a page setting alone, so the
//   two are measured in one process: ms, cpu_ms, commands and rereads the page's submission after
//   each console line, console_ms the console line's, alone_ms the page's submission alone and
//   ratio ms over alone_ms. Each write changes the controller: the value flips every time.
// BM_ConsoleWriteLines/show_first:S: the console's write lines from the start on report-1000,
//   "ctrl slot=2 modify rebuildpriority=high|low" (the values in turn, each a change), 13 of them,
//   with S 1 after a first line "ctrl all show": the first, second and third lines' wall times,
//   processor times and commands (first_ms, first_cpu_ms, first_commands, second_*, third_*), the
//   median of the ten later ones (ms, cpu_ms, commands), and second_ratio and second_cpu_ratio, the
//   second line's over the later ones': the lines after the first cost alike.
// BM_ConsoleFirstLine/controllers:C/drives:D: on the scale machine (bench/ScaleMachine.h) the
//   first console line after the start, "ctrl all show" (first_ms, first_cpu_ms, first_commands:
//   the whole tree read once), the second (second_ms,
//   second_cpu_ms, second_commands), then the same line later (ms, cpu_ms, commands, rereads:
//   the median of five after one more) and second_ratio, second_ms over ms; then "ctrl all show
//   status" the same way (status_ms, status_cpu_ms, status_commands).
// BM_KvtFirstLine/controllers:C/drives:D: the program `kvt` itself (bin/kvt beside this benchmark,
//   or the one KVT_FIRST_LINE_PROGRAM names, to compare builds) started headless on the scale
//   machine: its first console line "ctrl all show" (first_ms, first_cpu_ms: the process's
//   processor time, in clock ticks), the second and one later (second_*, later_*).
// BM_ConsoleHeap/controllers:1/drives:1000/page:P: the heap in use per drive, over the heap before
//   the library started: once the library has started and, with page 1, the page has shown the
//   first controller (page_heap_kb_per_drive); once the console's first line "ctrl all show" has
//   run (first_heap_kb_per_drive); once "ctrl slot=1 pd all show" twice and "ctrl slot=1 show
//   config" have followed (heap_kb_per_drive); once those four lines have run once more
//   (later_heap_kb_per_drive: no larger, nothing grows per line). Each is taken once the server
//   has let the last reply go (a keep-alive exchange follows it), and without the simulated
//   controllers' command log and their drives' identify answers (made before the library starts),
//   which are the hardware's, not the library's.
//
// The figures are the child's wall times: compare them as ratios within one run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/Reenumeration.h"
#include "bench/ChildProcess.h"
#include "bench/CreateBenchMachine.h"
#include "bench/KvtProcess.h"
#include "bench/ScaleMachine.h"
#include "platform/src/FakeClock.h"
#include "platform/src/NamedLock.h"
#include "platform/src/Services.h"
#include "platform/src/Sockets.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "sim/src/controller/ControllerFirmware.h"

namespace {

using HttpFigures = benchchild::Figures;
using HttpClock = std::chrono::steady_clock;

// Runs body in a child process; "error" set when it wrote no figures or failed at a step.
HttpFigures InOwnProcess(const std::function<void(HttpFigures&)>& body) {
    std::string error;
    HttpFigures figures = benchchild::InChild(body, error);
    if (!error.empty() && !figures.count("error")) figures["error"] = -2;
    return figures;
}

std::string FileText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// CPU milliseconds the process has spent (every thread): steadier than the wall time on a loaded
// machine.
double CpuMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The heap in use, in KB.
double ConsoleHeapKb() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1024.0;
}

// Counts the reenumerations of array controllers, in whichever tree.
class ControllerRereads : public Core::DeviceEventSubscriber {
public:
    void ReceiveDeviceEvent(Common::shared_ptr<Core::Device> device) override {
        if (device && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            ++count;
    }
    std::atomic<long> count{0};
};

// The library started on a machine as kvt starts it, a server on loopback and one kept-alive
// connection to it.
class HttpLibrary {
public:
    // prepare, when given, edits the hardware before anything reads it.
    explicit HttpLibrary(const std::string& json,
                         const std::function<void(sim::Hardware&)>& prepare = nullptr) {
        ::unsetenv("KVT_PLATFORM");
        auto loaded = sim::Machine::FromJson(json, "console-bench.json");
        machine = std::move(loaded.machine);
        if (!machine) return;
        if (prepare) machine->Modify(prepare);
        // Every command of a run kept, for the count of its writes.
        machine->Log().SetCapacity(std::size_t{1} << 22);
        Platform::ServiceSet services = machine->Services();
        services.clock = &clock_;
        services.namedLock = &lock_;
        Platform::Services::Install(services);
        char pattern[] = "/tmp/kvt-console-bench-XXXXXX";
        base_ = ::mkdtemp(pattern);
        std::filesystem::create_directories(base_ + "/HTML/KVT1");
        std::filesystem::copy(std::string(KVT_ROOT_DIR) + "/htmlroot/strings",
                              base_ + "/HTML/strings", std::filesystem::copy_options::recursive);
        // The simulated controllers build each drive's identify answer once, as the first read
        // asks it, and keep it: made here, before the heap is taken, the figures below are the
        // library's own heap, not the simulated hardware's.
        machine->Modify([](sim::Hardware& hw) {
            for (const auto& controller : hw.controllers)
                for (const auto& drive : controller->drives)
                    sim::KeptIdentifyPhysicalDrive(*controller, *drive);
        });
        heapBeforeStart = ConsoleHeapKb();
        if (!KVTCLIENT::Initialize("kvt", (base_ + "/HTML/KVT1").c_str(), nullptr, false, "en",
                                   nullptr, false))
            return;
        server_ = std::make_unique<KVTCLIENT::Server>(0, nullptr, "kvt");
        char address[64] = {};
        char token[64] = {};
        if (!server_->Listen(address, sizeof address) ||
            !KVTCLIENT::GetAccessToken(token, sizeof token))
            return;
        const std::string text = address;
        client_ = std::make_unique<benchchild::LoopbackClient>(
            static_cast<std::uint16_t>(std::stoi(text.substr(text.rfind(':') + 1))), token);
        Core::GlobalDeviceEventPublisher->Subscribe(
            Common::shared_ptr<Core::DeviceEventSubscriber>(rereads));
    }
    ~HttpLibrary() {
        Core::GlobalDeviceEventPublisher->Unsubscribe(
            Common::shared_ptr<Core::DeviceEventSubscriber>(rereads));
        client_.reset();
        if (server_) server_->Shutdown();
        if (!base_.empty()) std::filesystem::remove_all(base_);
    }
    bool Ready() const { return client_ && client_->Connected(); }

    // The body of the reply; empty when the exchange failed.
    std::string Get(const std::string& uri) { return client_->Get(uri); }
    std::string Post(const std::string& path, const std::string& body) {
        return client_->Post(path, body);
    }
    // A console line as the console page sends it: false unless it ran to its end without a
    // question and with return code 0.
    bool Type(const std::string& line) {
        const std::string reply = Post("/BeginCLICommand.json", "PV0=" + benchkvt::Encoded(line));
        return reply.find("\"ReturnCode\" : 0") != std::string::npos &&
               reply.find("\"ParamOut\" : \"\"") != std::string::npos;
    }

    std::unique_ptr<sim::Machine> machine;
    Common::shared_ptr<ControllerRereads> rereads{new ControllerRereads()};
    // The heap in use just before the library started (ConsoleHeapKb).
    double heapBeforeStart = 0;

private:
    Platform::FakeClock clock_;
    Platform::MemoryNamedLock lock_;
    std::string base_;
    std::unique_ptr<KVTCLIENT::Server> server_;
    std::unique_ptr<benchchild::LoopbackClient> client_;
};

// Runs step(run) once warm and then runs times, and writes the median wall time and what one run
// sent and reread on average; step answers false when a run failed.
void MeasureRuns(HttpLibrary& library, int runs, const std::function<bool(int)>& step,
                 HttpFigures& out) {
    // KVT_BENCH_RUNS=N runs each step N times instead, for a profiler.
    if (const char* given = std::getenv("KVT_BENCH_RUNS"); given && std::atoi(given) > 0)
        runs = std::atoi(given);
    if (!step(-1)) {
        out["error"] = 10;
        return;
    }
    std::vector<double> times, cpu;
    const std::uint64_t commands0 = library.machine->Log().Count();
    const long rereads0 = library.rereads->count;
    std::size_t writes = 0;
    for (int run = 0; run < runs; ++run) {
        // The log keeps the latest records only: the writes are counted run by run.
        const std::uint64_t mark = library.machine->Log().Mark();
        const auto start = HttpClock::now();
        const double cpu0 = CpuMilliseconds();
        if (!step(run)) {
            out["error"] = 11;
            return;
        }
        times.push_back(
            std::chrono::duration<double, std::milli>(HttpClock::now() - start).count());
        cpu.push_back(CpuMilliseconds() - cpu0);
        writes += library.machine->Log().StateChangesSince(mark).size();
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    out["ms"] = times[static_cast<std::size_t>(runs / 2)];
    std::nth_element(cpu.begin(), cpu.begin() + runs / 2, cpu.end());
    out["cpu_ms"] = cpu[static_cast<std::size_t>(runs / 2)];
    out["commands"] = static_cast<double>(library.machine->Log().Count() - commands0) / runs;
    out["writes"] = static_cast<double>(writes) / runs;
    out["rereads"] = static_cast<double>(library.rereads->count - rereads0) / runs;
}

void Report(benchmark::State& state, const HttpFigures& figures) {
    for (auto _ : state) state.SetIterationTime(figures.count("ms") ? figures.at("ms") / 1e3 : 0);
    if (figures.count("error"))
        return state.SkipWithError(
            ("failed at step " + std::to_string(static_cast<int>(figures.at("error")))).c_str());
    for (const auto& [name, value] : figures) state.counters[name] = value;
}

constexpr char kReportMachine[] = "/sim/tests/configs/report-1000.json";

void BM_ConsoleLine(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const HttpFigures figures = InOwnProcess([which](HttpFigures& out) {
        const int drives = which == 5 ? 4000 : 1000;
        HttpLibrary library(which == 4 || which == 5
                                ? benchmachine::ReportKindMachineJson(drives)
                                : FileText(std::string(KVT_ROOT_DIR) + kReportMachine));
        if (!library.Ready()) {
            out["error"] = 1;
            return;
        }
        // The console's first line reads the whole tree: outside the figures.
        if (!library.Type("ctrl all show")) {
            out["error"] = 2;
            return;
        }
        const char* const lines[] = {"ctrl slot=2 pd all show",
                                     "ctrl slot=2 pd 1E:1:11 show",
                                     "ctrl slot=2 show config",
                                     nullptr,
                                     "ctrl slot=2 show config",
                                     "ctrl slot=2 show config",
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
        // Ten free SAS hard drives for each create, from the third box on (the logical drives
        // hold drives of the first two).
        std::vector<std::string> free;
        library.machine->Inspect([&](const sim::Hardware& hw) {
            for (const auto& drive : hw.controllers.front()->drives)
                if (drive->kind == sim::DriveKind::SasHdd && drive->box > 2)
                    free.push_back(drive->location);
        });
        MeasureRuns(
            library, which == 5 ? 5 : 11,
            [&](int run) {
                if (lines[which]) return library.Type(lines[which]);
                if (which == 3)
                    return library.Type(std::string("ctrl slot=2 modify rebuildpriority=") +
                                        (run % 2 ? "low" : "high"));
                if (which == 7)
                    return library.Type(std::string("ctrl slot=2 modify surfacescandelay=") +
                                        (run % 2 ? "5" : "3"));
                if (which == 8)
                    return library.Type(std::string("ctrl slot=2 modify surfacescanmode=") +
                                        (run % 2 ? "high" : "disable"));
                if (which == 9) return library.Type("ctrl slot=2 modify rebuildpriority=high");
                std::string chosen;
                for (std::size_t k = 0; k < 10; ++k)
                    chosen += (k ? "," : "") + free.at(static_cast<std::size_t>(run + 1) * 10 + k);
                return library.Type("ctrl slot=2 create type=ld drives=" + chosen +
                                    " raid=5 forced");
            },
            out);
        out["drives"] = drives;
        if (out.count("cpu_ms")) out["cpu_us_per_drive"] = out["cpu_ms"] * 1e3 / drives;
    });
    Report(state, figures);
}
BENCHMARK(BM_ConsoleLine)
    ->DenseRange(0, 9)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first controller's page id in a listing reply.
std::string FirstDeviceId(const std::string& reply) {
    const std::size_t open = reply.find("\"AC:");
    if (open == std::string::npos) return {};
    return reply.substr(open + 1, reply.find('"', open + 1) - open - 1);
}

// The identity of the page a reply opened.
std::string PageIdOf(const std::string& reply) {
    const std::string head = "\"PageId\" : \"";
    const std::size_t at = reply.rfind(head);
    if (at == std::string::npos) return {};
    const std::size_t start = at + head.size();
    return reply.substr(start, reply.find('"', start) - start);
}

// The first controller's page id once the page has listed and selected it; empty when it failed.
std::string SelectFirstController(HttpLibrary& library) {
    const std::string controller = FirstDeviceId(
        library.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController"));
    if (controller.empty() ||
        library.Get("/SelectDevice.json?PN0=a&PV0=" + controller).find("True") == std::string::npos)
        return {};
    return controller;
}

// The page's submission of the controller parameters page on controller with one setting: false
// unless it succeeded.
bool SubmitPageValue(HttpLibrary& library, const std::string& controller, const std::string& name,
                     const std::string& value) {
    const std::string page = PageIdOf(
        library.Get("/GetOperationDetails.json?PN0=a&PV0=OPERATION_WRITE_MANAGE_CONTROLLER_"
                    "PARAMETERS&PN1=b&PV1=" +
                    controller));
    const std::string reply = library.Get("/ExecuteOperation.json?PN0=PageId&PV0=" + page +
                                          "&PN1=Button&PV1=Execute&PN2=" + name + "&PV2=" + value);
    // Written, or found in place (nothing was changed).
    return reply.find("STR_CONTROLLER_SETTING_SUCCESS") != std::string::npos ||
           reply.find("STR_NOTE_NOTHING_CHANGED_SETTINGS") != std::string::npos;
}

// The page's rebuild-priority submission on controller.
bool SubmitPageSetting(HttpLibrary& library, const std::string& controller, bool low) {
    return SubmitPageValue(library, controller, "ATTR_NAME_REBUILD_PRIORITY",
                           std::string("ATTR_VALUE_REBUILD_PRIORITY_") + (low ? "LOW" : "HIGH"));
}

void BM_PageSetting(benchmark::State& state) {
    const HttpFigures figures = InOwnProcess([](HttpFigures& out) {
        HttpLibrary library(FileText(std::string(KVT_ROOT_DIR) + kReportMachine));
        if (!library.Ready()) {
            out["error"] = 1;
            return;
        }
        const std::string controller = SelectFirstController(library);
        if (controller.empty()) {
            out["error"] = 2;
            return;
        }
        MeasureRuns(
            library, 11,
            [&](int run) { return SubmitPageSetting(library, controller, run % 2 != 0); }, out);
        out["drives"] = 1000;
    });
    Report(state, figures);
}
BENCHMARK(BM_PageSetting)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PageSettingKept(benchmark::State& state) {
    const HttpFigures figures = InOwnProcess([](HttpFigures& out) {
        HttpLibrary library(FileText(std::string(KVT_ROOT_DIR) + kReportMachine));
        const std::string controller = library.Ready() ? SelectFirstController(library) : "";
        if (controller.empty()) {
            out["error"] = 1;
            return;
        }
        // The first (warm) run writes high; every run after it finds high in place.
        MeasureRuns(
            library, 11, [&](int) { return SubmitPageSetting(library, controller, false); }, out);
        out["drives"] = 1000;
    });
    Report(state, figures);
}
BENCHMARK(BM_PageSettingKept)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PageSurfaceSetting(benchmark::State& state) {
    const bool stops = state.range(0) == 1;
    const HttpFigures figures = InOwnProcess([stops](HttpFigures& out) {
        HttpLibrary library(FileText(std::string(KVT_ROOT_DIR) + kReportMachine));
        const std::string controller = library.Ready() ? SelectFirstController(library) : "";
        if (controller.empty()) {
            out["error"] = 1;
            return;
        }
        MeasureRuns(
            library, 11,
            [&](int run) {
                const char* tenths = run % 2 ? (stops ? "0" : "50") : "30";
                return SubmitPageValue(library, controller,
                                       "ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED", tenths);
            },
            out);
        out["drives"] = 1000;
    });
    Report(state, figures);
}
BENCHMARK(BM_PageSurfaceSetting)
    ->DenseRange(0, 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void BM_PageSettingAfterConsole(benchmark::State& state) {
    const HttpFigures figures = InOwnProcess([](HttpFigures& out) {
        HttpLibrary library(FileText(std::string(KVT_ROOT_DIR) + kReportMachine));
        const std::string controller = library.Ready() ? SelectFirstController(library) : "";
        if (controller.empty() || !library.Type("ctrl all show")) {
            out["error"] = 1;
            return;
        }
        std::vector<double> page, pageCpu, console, alone;
        std::uint64_t pageCommands = 0;
        long pageRereads = 0;
        bool low = false;
        const auto since = [](HttpClock::time_point start) {
            return std::chrono::duration<double, std::milli>(HttpClock::now() - start).count();
        };
        for (int run = -1; run < 11; ++run) {
            low = !low;
            const auto typed = HttpClock::now();
            if (!library.Type(std::string("ctrl slot=2 modify rebuildpriority=") +
                              (low ? "low" : "high"))) {
                out["error"] = 2;
                return;
            }
            low = !low;
            const auto start = HttpClock::now();
            const double cpu0 = CpuMilliseconds();
            const std::uint64_t commands0 = library.machine->Log().Count();
            const long rereads0 = library.rereads->count;
            if (!SubmitPageSetting(library, controller, low)) {
                out["error"] = 3;
                return;
            }
            const double after = since(start);
            const double afterCpu = CpuMilliseconds() - cpu0;
            const std::uint64_t commands = library.machine->Log().Count() - commands0;
            const long rereads = library.rereads->count - rereads0;
            low = !low;
            const auto alone0 = HttpClock::now();
            if (!SubmitPageSetting(library, controller, low)) {
                out["error"] = 4;
                return;
            }
            if (run < 0) continue;
            alone.push_back(since(alone0));
            pageCommands += commands;
            pageRereads += rereads;
            page.push_back(after);
            pageCpu.push_back(afterCpu);
            console.push_back(std::chrono::duration<double, std::milli>(start - typed).count());
        }
        out["ms"] = Median(page);
        out["cpu_ms"] = Median(pageCpu);
        out["console_ms"] = Median(console);
        out["alone_ms"] = Median(alone);
        out["ratio"] = out["ms"] / out["alone_ms"];
        out["commands"] = static_cast<double>(pageCommands) / static_cast<double>(page.size());
        out["rereads"] = static_cast<double>(pageRereads) / static_cast<double>(page.size());
    });
    Report(state, figures);
}
BENCHMARK(BM_PageSettingAfterConsole)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ConsoleWriteLines(benchmark::State& state) {
    const bool showFirst = state.range(0) != 0;
    const HttpFigures figures = InOwnProcess([showFirst](HttpFigures& out) {
        HttpLibrary library(FileText(std::string(KVT_ROOT_DIR) + kReportMachine));
        if (!library.Ready() || (showFirst && !library.Type("ctrl all show"))) {
            out["error"] = 1;
            return;
        }
        constexpr int kLines = 13;
        constexpr const char* kNamed[] = {"first", "second", "third"};
        std::vector<double> later, laterCpu;
        for (int line = 0; line < kLines; ++line) {
            const std::uint64_t commands0 = library.machine->Log().Count();
            const auto start = HttpClock::now();
            const double cpu0 = CpuMilliseconds();
            if (!library.Type(std::string("ctrl slot=2 modify rebuildpriority=") +
                              (line % 2 ? "low" : "high"))) {
                out["error"] = 2;
                return;
            }
            const double ms =
                std::chrono::duration<double, std::milli>(HttpClock::now() - start).count();
            const double cpu = CpuMilliseconds() - cpu0;
            const auto commands = static_cast<double>(library.machine->Log().Count() - commands0);
            if (line < 3) {
                const std::string name = kNamed[line];
                out[name + "_ms"] = ms;
                out[name + "_cpu_ms"] = cpu;
                out[name + "_commands"] = commands;
            } else {
                later.push_back(ms);
                laterCpu.push_back(cpu);
                out["commands"] = commands;
            }
        }
        out["ms"] = Median(later);
        out["cpu_ms"] = Median(laterCpu);
        out["second_ratio"] = out["second_ms"] / out["ms"];
        out["second_cpu_ratio"] = out["second_cpu_ms"] / out["cpu_ms"];
    });
    Report(state, figures);
}
BENCHMARK(BM_ConsoleWriteLines)
    ->ArgName("show_first")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ConsoleFirstLine(benchmark::State& state) {
    const int controllers = static_cast<int>(state.range(0));
    const int drives = static_cast<int>(state.range(1));
    const HttpFigures figures = InOwnProcess([&](HttpFigures& out) {
        HttpLibrary library(benchmachine::ScaleMachineJson(controllers, drives));
        if (!library.Ready()) {
            out["error"] = 1;
            return;
        }
        // One line, timed on its own: <name>_ms, <name>_cpu_ms, <name>_commands.
        const auto timed = [&](const std::string& name) {
            const std::uint64_t commands0 = library.machine->Log().Count();
            const auto start = HttpClock::now();
            const double cpu0 = CpuMilliseconds();
            if (!library.Type("ctrl all show")) return false;
            out[name + "_ms"] =
                std::chrono::duration<double, std::milli>(HttpClock::now() - start).count();
            out[name + "_cpu_ms"] = CpuMilliseconds() - cpu0;
            out[name + "_commands"] =
                static_cast<double>(library.machine->Log().Count() - commands0);
            return true;
        };
        if (!timed("first") || !timed("second")) {
            out["error"] = 2;
            return;
        }
        MeasureRuns(
            library, 5, [&](int) { return library.Type("ctrl all show"); }, out);
        out["second_ratio"] = out["second_ms"] / out["ms"];
        out["drives"] = controllers * drives;
        HttpFigures status;
        MeasureRuns(
            library, 5, [&](int) { return library.Type("ctrl all show status"); }, status);
        if (status.count("error")) out["error"] = 20;
        for (const char* name : {"ms", "cpu_ms", "commands"})
            out[std::string("status_") + name] = status[name];
    });
    Report(state, figures);
}
BENCHMARK(BM_ConsoleFirstLine)
    ->ArgNames({"controllers", "drives"})
    ->Args({8, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The processor time the process pid has spent, in milliseconds (/proc/<pid>/stat: user and
// system, in clock ticks); -1 when it cannot be read.
double ProcessCpuMilliseconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // State is the 3rd field; user and system time the 14th and 15th.
    for (int at = 3; at <= 15 && fields >> field; ++at)
        if (at >= 14) ticks += std::atof(field.c_str());
    return ticks * 1e3 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void BM_KvtFirstLine(benchmark::State& state) {
    const int controllers = static_cast<int>(state.range(0));
    const int drives = static_cast<int>(state.range(1));
    char folder[] = "/tmp/kvt-first-line-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return state.SkipWithError("no temporary folder");
    const std::string machine = std::string(folder) + "/scale.json";
    std::ofstream(machine) << benchmachine::ScaleMachineJson(controllers, drives);
    HttpFigures out;
    {
        benchkvt::KvtProcess kvt;
        std::string error;
        if (!kvt.Start(error, "KVT_FIRST_LINE_PROGRAM", "sim:" + machine)) {
            std::filesystem::remove_all(folder);
            return state.SkipWithError(error.c_str());
        }
        benchkvt::MixClient client(kvt);
        const auto timed = [&](const std::string& name) {
            std::string reply;
            const double cpu0 = ProcessCpuMilliseconds(kvt.Pid());
            const auto start = HttpClock::now();
            if (!client.Request("POST", "/BeginCLICommand.json",
                                "PV0=" + benchkvt::Encoded("ctrl all show"), reply) ||
                reply.find("\"ReturnCode\" : 0") == std::string::npos)
                return false;
            out[name + "_ms"] =
                std::chrono::duration<double, std::milli>(HttpClock::now() - start).count();
            out[name + "_cpu_ms"] = ProcessCpuMilliseconds(kvt.Pid()) - cpu0;
            return true;
        };
        if (!timed("first") || !timed("second") || !timed("later")) out["error"] = 1;
    }
    std::filesystem::remove_all(folder);
    for (auto _ : state) state.SetIterationTime(out.count("first_ms") ? out["first_ms"] / 1e3 : 0);
    if (out.count("error")) return state.SkipWithError("a line failed");
    for (const auto& [name, value] : out) state.counters[name] = value;
}
BENCHMARK(BM_KvtFirstLine)
    ->ArgNames({"controllers", "drives"})
    ->Args({8, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ConsoleHeap(benchmark::State& state) {
    const int controllers = static_cast<int>(state.range(0));
    const int drives = static_cast<int>(state.range(1));
    const bool page = state.range(2) != 0;
    const HttpFigures figures = InOwnProcess([&](HttpFigures& out) {
        HttpLibrary library(benchmachine::ScaleMachineJson(controllers, drives));
        if (!library.Ready() || (page && SelectFirstController(library).empty())) {
            out["error"] = 1;
            return;
        }
        library.machine->Log().SetCapacity(1);
        const double total = controllers * drives;
        const auto perDrive = [&] {
            library.Get("/KeepSession.json");
            return (ConsoleHeapKb() - library.heapBeforeStart) / total;
        };
        out["page_heap_kb_per_drive"] = perDrive();
        const auto start = HttpClock::now();
        int typed = 0;
        for (int round = 0; round < 2; ++round) {
            for (const char* line : {"ctrl all show", "ctrl slot=1 pd all show",
                                     "ctrl slot=1 pd all show", "ctrl slot=1 show config"}) {
                if (!library.Type(line)) {
                    out["error"] = 2;
                    return;
                }
                if (typed++ == 0) out["first_heap_kb_per_drive"] = perDrive();
            }
            if (round == 0) {
                out["ms"] =
                    std::chrono::duration<double, std::milli>(HttpClock::now() - start).count();
                out["heap_kb_per_drive"] = perDrive();
            }
        }
        out["later_heap_kb_per_drive"] = perDrive();
    });
    Report(state, figures);
}
BENCHMARK(BM_ConsoleHeap)
    ->ArgNames({"controllers", "drives", "page"})
    ->Args({1, 1000, 0})
    ->Args({1, 1000, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One quick configuration of every unassigned drive of the create machine, on the console or
// through the page; its time, per array, and what it sent and reread.
void MeasureQuickConfiguration(HttpLibrary& library, int drives, const std::function<bool()>& run,
                               HttpFigures& out) {
    const std::uint64_t mark = library.machine->Log().Mark();
    const long rereads0 = library.rereads->count;
    const auto start = HttpClock::now();
    const double cpu0 = CpuMilliseconds();
    if (!run()) {
        out["error"] = 11;
        return;
    }
    out["ms"] = std::chrono::duration<double, std::milli>(HttpClock::now() - start).count();
    out["cpu_ms"] = CpuMilliseconds() - cpu0;
    std::size_t volumes = 0;
    library.machine->Inspect(
        [&](const sim::Hardware& hw) { volumes = hw.controllers.front()->logicalDrives.size(); });
    if (volumes != static_cast<std::size_t>(drives)) {
        out["error"] = 12;
        return;
    }
    const std::vector<sim::CommandRecord> writes = library.machine->Log().StateChangesSince(mark);
    out["ms_per_array"] = out["ms"] / drives;
    out["cpu_ms_per_array"] = out["cpu_ms"] / drives;
    out["commands"] = static_cast<double>(library.machine->Log().Since(mark).size());
    out["writes"] = static_cast<double>(writes.size());
    out["writes_hash"] = benchmachine::WritesHash(writes);
    out["rereads"] = static_cast<double>(library.rereads->count - rereads0);
}

// A quick configuration of 50 drives takes under a tenth of a second, where the machine's noise
// moves one run by a third: each size runs in five fresh processes, the same work each time, and
// every figure is the median of the five ("runs"). The first run that fails is reported instead.
HttpFigures MedianOfFreshRuns(const std::function<void(HttpFigures&)>& body) {
    constexpr int kRuns = 5;
    std::vector<HttpFigures> runs;
    for (int run = 0; run < kRuns; ++run) {
        runs.push_back(InOwnProcess(body));
        if (runs.back().count("error")) return runs.back();
    }
    HttpFigures median;
    for (const auto& [name, first] : runs.front()) {
        std::vector<double> values;
        for (const HttpFigures& figures : runs)
            if (const auto found = figures.find(name); found != figures.end())
                values.push_back(found->second);
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        median[name] = values[values.size() / 2];
    }
    median["runs"] = kRuns;
    return median;
}

// BM_ConsoleCreateArrayR0/drives:D: "ctrl slot=3 create type=arrayr0 drives=allunassigned
// forced" on the create machine of D drives (bench/CreateBenchMachine.h), typed once after a
// first line has read the tree.
void BM_ConsoleCreateArrayR0(benchmark::State& state) {
    const int drives = static_cast<int>(state.range(0));
    const HttpFigures figures = MedianOfFreshRuns([drives](HttpFigures& out) {
        HttpLibrary library(benchmachine::UnassignedDriveMachine(drives),
                            &benchmachine::AllowEveryDriveInOneArray);
        if (!library.Ready() || !library.Type("ctrl all show")) {
            out["error"] = 1;
            return;
        }
        MeasureQuickConfiguration(
            library, drives,
            [&] {
                return library.Type("ctrl slot=3 create type=arrayr0 drives=allunassigned forced");
            },
            out);
    });
    Report(state, figures);
}
// The quick configuration's two sizes: the time per array should not grow with the drives.
void QuickConfigurationSizes(benchmark::internal::Benchmark* bench) {
    bench->ArgName("drives")->Arg(50)->Arg(200)->Iterations(1)->UseManualTime()->Unit(
        benchmark::kMillisecond);
}
BENCHMARK(BM_ConsoleCreateArrayR0)->Apply(QuickConfigurationSizes);

// BM_PageCreateArrayR0/drives:D: the page's "create array and RAID 0" on the same machine: the
// controller's page opened, every unassigned drive checked and submitted, the confirmation
// answered.
void BM_PageCreateArrayR0(benchmark::State& state) {
    const int drives = static_cast<int>(state.range(0));
    const HttpFigures figures = MedianOfFreshRuns([drives](HttpFigures& out) {
        HttpLibrary library(benchmachine::UnassignedDriveMachine(drives),
                            &benchmachine::AllowEveryDriveInOneArray);
        if (!library.Ready()) {
            out["error"] = 1;
            return;
        }
        const std::string controller = FirstDeviceId(
            library.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController"));
        const std::string listing = library.Get(
            "/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeUnassignedDrive&PN1=b&PV1=" +
            controller);
        std::string ids;
        for (std::size_t at = listing.find("\"AC:"); at != std::string::npos;
             at = listing.find("\"AC:", at + 1)) {
            const std::size_t end = listing.find('"', at + 1);
            ids += (ids.empty() ? "" : "%7C") + listing.substr(at + 1, end - at - 1);
        }
        if (controller.empty() || ids.empty()) {
            out["error"] = 2;
            return;
        }
        const std::string selection = "&PN2=STR_MSG_SEL_PDRIVES_FOR_ARRAY_AND_RAID0&PV2=" + ids;
        MeasureQuickConfiguration(
            library, drives,
            [&] {
                const std::string page = PageIdOf(library.Get(
                    "/GetOperationDetails.json?PN0=a&PV0=OPERATION_WRITE_CREATE_ARRAY_AND_"
                    "RAID0&PN1=b&PV1=" +
                    controller));
                const std::string submit =
                    "/ExecuteOperation.json?PN0=PageId&PV0=" + page + "&PN1=Button&PV1=Execute";
                if (library.Get(submit + selection).find("ConfirmNeeded") == std::string::npos)
                    return false;
                return library.Get(submit + selection + "&PN3=Confirmed&PV3=Yes")
                           .find("\"Status\" : \"Executed") != std::string::npos;
            },
            out);
    });
    Report(state, figures);
}
BENCHMARK(BM_PageCreateArrayR0)->Apply(QuickConfigurationSizes);

}  // namespace
