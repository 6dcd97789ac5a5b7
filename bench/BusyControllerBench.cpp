// The program `kvt` (bin/kvt beside this benchmark, or the program KVT_BUSY_PROGRAM names, to
// compare another build) on the default simulated machine, in real time:
//
// BM_RequestsBesideABusyWrite: the second controller (slot 4) answers every state-changing
// command busy, so a write to it waits out its busy retries (15 s). The milliseconds (median of
// the repeats) of the tree's listing of the first controller's logical drives (listing_*),
// GetDeviceDetails of the first controller (details_*) and a console line for it, "ctrl slot=3
// show status" (console_*): first with no write in flight (*_idle_ms, the median of the repeats),
// then the two page requests while a console rename of a slot 4 logical drive waits, and the
// console line while a page rename does (a second kvt) (*_busy_ms, the slowest of the repeats,
// since a request that waited for the write holds up only the first); each as a ratio to its
// idle time (*_ratio).
//
// BM_RequestsBesideATransformation: console lines for the first controller ("ctrl slot=3 ld 3
// show") and for the second ("ctrl slot=4 show status"), and the activity view's poll
// (RefreshDeviceDetails of the transforming logical drive and GetControllerActivities), before
// (the median) and while (the slowest) a logical drive of the first controller expands ("ctrl
// slot=3 ld 3 modify size=max forced"); the lines' times during it as ratios to before.
//
// BM_FlashFileChecks: how long a 3 GiB sparse file takes to be refused for the first controller
// and for one of its drives (refused_*_ms), and how much the resident memory of kvt grows at its
// peak during a good flash (validated, flashed twice) of a 60 MiB image that is mostly a hole
// (flash_growth_kb), also as a share of the image (flash_growth_ratio).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "bench/KvtProcess.h"

namespace {

using benchkvt::Encoded;
using benchkvt::KvtProcess;
using benchkvt::MixClient;
using benchkvt::Percentile;
using benchkvt::ResultTexts;
using BusyClock = std::chrono::steady_clock;

constexpr char kFreeController[] = "AC:3134319683";  // slot 3
constexpr char kBusyController[] = "AC:3732954344";  // slot 4
constexpr int kRepeats = 15;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of its own for the machine files, the command log and the images.
struct BenchFolder {
    BenchFolder() {
        char pattern[] = "/tmp/kvt-busy-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) path = pattern;
    }
    ~BenchFolder() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string path;
};

// The default machine, its second controller answering every write busy when asked; the
// platform text for kvt.
std::string MachineFile(const BenchFolder& folder, bool busy) {
    std::string machine = ReadText(std::string(KVT_ROOT_DIR) + "/sim/configs/default.json");
    if (busy)
        machine.insert(machine.find('{') + 1,
                       "\"faults\": [{\"controller\": \"ctl2\", \"writesOnly\": true, "
                       "\"action\": \"busy\", \"times\": 0}],");
    const std::string file = folder.path + (busy ? "/busy.json" : "/plain.json");
    std::ofstream(file) << machine;
    return "sim:" + file;
}

// kvt on the default machine, its second controller answering every write busy when asked, in a
// folder of its own that keeps its command log (commands.log).
struct BenchKvt {
    bool Start(bool busy) {
        ::setenv("KVT_SIM_LOG", (folder.path + "/commands.log").c_str(), 1);
        const bool started = kvt.Start(error, "KVT_BUSY_PROGRAM", MachineFile(folder, busy));
        ::unsetenv("KVT_SIM_LOG");
        return started;
    }

    BenchFolder folder;
    KvtProcess kvt;
    std::string error;
};

// Milliseconds of one request.
double Timed(MixClient& client, const std::string& path, const std::string& body) {
    std::string reply;
    const BusyClock::time_point start = BusyClock::now();
    client.Request("POST", path, body, reply);
    return std::chrono::duration<double, std::milli>(BusyClock::now() - start).count();
}

// The median of kRepeats runs of request, and the slowest of them.
double Median(const std::function<double()>& request) {
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) times.push_back(request());
    return Percentile(times, 0.5);
}
double Slowest(const std::function<double()>& request) {
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) times.push_back(request());
    return *std::max_element(times.begin(), times.end());
}

std::string Line(const std::string& text) {
    return "PV0=" + Encoded(text);
}

// A write on a thread of its own, joined when the object goes.
class BusyWrite {
public:
    explicit BusyWrite(const std::function<void()>& write) : thread_(write) {}
    ~BusyWrite() { thread_.join(); }
    BusyWrite(const BusyWrite&) = delete;
    BusyWrite& operator=(const BusyWrite&) = delete;
    // Waits until the command log shows a busy answer (the write now waits on it); false after
    // 30 s.
    static bool Waiting(const BenchKvt& run) {
        for (int i = 0; i < 3000; ++i) {
            if (ReadText(run.folder.path + "/commands.log").find("fault busy") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::thread thread_;
};

// The page's rename of a slot 4 logical drive, as its operation page submits it.
void PageRename(MixClient& client, const std::string& name) {
    std::string reply;
    client.Request("POST", "/EnumerateDevices.json",
                   "PV0=TypeLogicalDrive&PV1=" + Encoded(kBusyController), reply);
    const std::vector<std::string> drives = ResultTexts(reply);
    if (drives.empty()) return;
    client.Request("POST", "/GetOperationDetails.json",
                   "PV0=OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME&PV1=" + Encoded(drives[0]), reply);
    const std::size_t at = reply.find("\"PageId\" : \"");
    if (at == std::string::npos) return;
    const std::size_t from = at + 12;
    const std::string pageId = reply.substr(from, reply.find('"', from) - from);
    client.Request("POST", "/ExecuteOperation.json",
                   "PN0=PageId&PV0=" + pageId +
                       "&PN1=Button&PV1=Execute&PN2=ATTR_NAME_LOGICAL_DRIVE_NAME&PV2=" + name,
                   reply);
}

// A time with the word that names it in a counter.
struct Figure {
    const char* word;
    double ms;
};

// The counters <name>_<word>_ms of both figures and <name>_ratio, the second over the first.
void Report(benchmark::State& state, const std::string& name, Figure before, Figure during) {
    state.counters[name + "_" + before.word + "_ms"] = before.ms;
    state.counters[name + "_" + during.word + "_ms"] = during.ms;
    state.counters[name + "_ratio"] = during.ms / before.ms;
}

void BM_RequestsBesideABusyWrite(benchmark::State& state) {
    const std::string listingBody = "PV0=TypeLogicalDrive&PV1=" + Encoded(kFreeController);
    const std::string detailsBody = "PV0=" + Encoded(kFreeController) + "&PV1=0";
    const std::string consoleBody = Line("ctrl slot=3 show status");
    for (auto _ : state) {
        BenchKvt first;
        if (!first.Start(true)) return state.SkipWithError(first.error.c_str());
        MixClient page(first.kvt);
        MixClient console(first.kvt);
        const auto listing = [&] { return Timed(page, "/EnumerateDevices.json", listingBody); };
        const auto details = [&] { return Timed(page, "/GetDeviceDetails.json", detailsBody); };
        const double listingIdle = Median(listing);
        const double detailsIdle = Median(details);
        const double consoleIdle =
            Median([&] { return Timed(console, "/BeginCLICommand.json", consoleBody); });
        double listingBusy = 0;
        double detailsBusy = 0;
        {
            const BusyWrite write([&] {
                Timed(console, "/BeginCLICommand.json",
                      Line("ctrl slot=4 ld 1 modify logicaldrivelabel=later"));
            });
            if (!BusyWrite::Waiting(first)) return state.SkipWithError("no busy answer");
            listingBusy = Slowest(listing);
            detailsBusy = Slowest(details);
        }
        // A second kvt: the first remembers the controller as busy and would not wait again.
        BenchKvt second;
        if (!second.Start(true)) return state.SkipWithError(second.error.c_str());
        MixClient secondPage(second.kvt);
        MixClient secondConsole(second.kvt);
        double consoleBusy = 0;
        {
            const BusyWrite write([&] { PageRename(secondPage, "later"); });
            if (!BusyWrite::Waiting(second)) return state.SkipWithError("no busy answer");
            consoleBusy =
                Slowest([&] { return Timed(secondConsole, "/BeginCLICommand.json", consoleBody); });
        }
        Report(state, "listing", {"idle", listingIdle}, {"busy", listingBusy});
        Report(state, "details", {"idle", detailsIdle}, {"busy", detailsBusy});
        Report(state, "console", {"idle", consoleIdle}, {"busy", consoleBusy});
    }
}
BENCHMARK(BM_RequestsBesideABusyWrite)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_RequestsBesideATransformation(benchmark::State& state) {
    const std::string ownLine = Line("ctrl slot=3 ld 3 show");
    const std::string otherLine = Line("ctrl slot=4 show status");
    for (auto _ : state) {
        BenchKvt run;
        if (!run.Start(false)) return state.SkipWithError(run.error.c_str());
        MixClient console(run.kvt);
        MixClient page(run.kvt);
        const double ownBefore =
            Median([&] { return Timed(console, "/BeginCLICommand.json", ownLine); });
        const double otherBefore =
            Median([&] { return Timed(console, "/BeginCLICommand.json", otherLine); });
        Timed(console, "/BeginCLICommand.json", Line("ctrl slot=3 ld 3 modify size=max forced"));
        // The activity view: its poll of the transforming drive, every 3 s in the page.
        std::string reply;
        page.Request("POST", "/EnumerateDevices.json",
                     "PV0=TypeLogicalDrive&PV1=" + Encoded(kFreeController), reply);
        const std::vector<std::string> drives = ResultTexts(reply);
        const std::string drive = drives.size() > 2 ? drives[2] : std::string(kFreeController);
        const double pollDuring = Median([&] {
            return Timed(page, "/RefreshDeviceDetails.json", "PV0=" + Encoded(drive) + "&PV1=0") +
                   Timed(page, "/GetControllerActivities.json", "");
        });
        const double ownDuring =
            Slowest([&] { return Timed(console, "/BeginCLICommand.json", ownLine); });
        const double otherDuring =
            Slowest([&] { return Timed(console, "/BeginCLICommand.json", otherLine); });
        Report(state, "own", {"before", ownBefore}, {"during", ownDuring});
        Report(state, "other", {"before", otherBefore}, {"during", otherDuring});
        state.counters["poll_during_ms"] = pollDuring;
    }
}
BENCHMARK(BM_RequestsBesideATransformation)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A sparse file of size bytes: data at its start, tail as its last bytes, a hole between.
void WriteSparseFile(const std::string& path, std::uint64_t size, const std::string& data,
                     const std::string& tail) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    std::fwrite(data.data(), 1, data.size(), file);
    if (::ftruncate(::fileno(file), static_cast<off_t>(size)) == 0 &&
        ::fseeko(file, static_cast<off_t>(size - tail.size()), SEEK_SET) == 0)
        std::fwrite(tail.data(), 1, tail.size(), file);
    std::fclose(file);
}

// A good image for the first controller's model (sim/src/controller/FirmwareImage.h): its header,
// a payload of zeros left as a hole, the CRC of both.
void WriteSparseImage(const std::string& path, std::uint32_t payload) {
    std::string header(48, '\0');
    header.replace(0, 7, "SIMFW1C");
    header.replace(8, 9, "ZK RA-840");
    header.replace(40, 4, "2.30");
    for (int i = 0; i < 4; ++i) header[44 + i] = static_cast<char>((payload >> (8 * i)) & 0xFF);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(header.data()), 48);
    const std::vector<Bytef> zeros(1 << 20, 0);
    for (std::uint32_t done = 0; done < payload; done += 1 << 20)
        crc = crc32(crc, zeros.data(), static_cast<uInt>(zeros.size()));
    std::string tail(4, '\0');
    for (int i = 0; i < 4; ++i) tail[i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    WriteSparseFile(path, 48ull + payload + 4, header, tail);
}

void BM_FlashFileChecks(benchmark::State& state) {
    constexpr std::uint32_t kPayload = 60u << 20;
    for (auto _ : state) {
        BenchKvt run;
        const std::string big = run.folder.path + "/big.bin";
        WriteSparseFile(big, 3ull << 30, std::string(8 << 20, 'Z'), std::string());
        const std::string image = run.folder.path + "/image.bin";
        WriteSparseImage(image, kPayload);
        if (!run.Start(false)) return state.SkipWithError(run.error.c_str());
        const KvtProcess& kvt = run.kvt;
        MixClient console(kvt);
        state.counters["refused_controller_ms"] =
            Timed(console, "/BeginCLICommand.json", Line("ctrl slot=3 flash file=" + big));
        state.counters["refused_drive_ms"] =
            Timed(console, "/BeginCLICommand.json",
                  Line("ctrl slot=3 pd 1I:1:1 flash file=" + big + " mode=7 forced"));
        const long before = benchkvt::StatusKb(kvt.Pid(), "VmRSS:");
        std::ofstream("/proc/" + std::to_string(kvt.Pid()) + "/clear_refs") << "5";
        std::string reply;
        console.Request("POST", "/BeginCLICommand.json", Line("ctrl slot=3 flash file=" + image),
                        reply);
        const long peak = benchkvt::StatusKb(kvt.Pid(), "VmHWM:");
        if (reply.find("\\u0044\\u006f\\u006e\\u0065") == std::string::npos)  // "Done"
            return state.SkipWithError("the flash did not succeed");
        state.counters["flash_growth_kb"] = static_cast<double>(peak - before);
        state.counters["flash_growth_ratio"] =
            static_cast<double>(peak - before) * 1024.0 / static_cast<double>(kPayload);
    }
}
BENCHMARK(BM_FlashFileChecks)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
