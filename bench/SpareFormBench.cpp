// The page's spare form as it opens, in the program `kvt` itself (bin/kvt beside this benchmark, or
// the one KVT_SPARE_FORM_PROGRAM names, to compare builds in one run) started headless on
// sim/tests/configs/report-1000.json (drives 0: 952 free drives of four kinds, every one offered to
// every array), or on a machine of its kind with D drives of the first K drive kinds in turn
// (bench/ScaleMachine.h: a RAID 5 of six drives of one kind per 125 drives), so that each array
// has D/K drives of its own kind less the arrays' own to offer as spares: on 2,000 drives of two
// kinds twice the candidates of 2,000 drives of four, on as many drives.
//
// BM_SpareFormOpening/drives:D/kinds:K: each array selected as the page selects it, then its spare
// form opened (GetOperationDetails of OPERATION_WRITE_MANAGE_SPARE_DRIVE) once cold, right after
// the selection, and three times more warm. Counters: arrays; candidates, the drives the first form
// offers; reply_bytes, its reply's size; cold_cpu_ms and warm_cpu_ms, the processor time of kvt's
// threads for one opening (the median over the arrays; warm the least of the three); and
// cold_cpu_us_per_candidate and warm_cpu_us_per_candidate, those times over the candidates, which
// stay level from 2,000 drives of four kinds to 2,000 of two while the opening grows linearly with
// its candidates.
//
// The figures are processor times of another process, read from /proc in nanoseconds: compare
// them as ratios within one run, with each build's kvt in turn.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/KvtProcess.h"
#include "bench/ScaleMachine.h"

namespace {

// The processor time every thread of pid has spent, in milliseconds (/proc/<pid>/task/*/schedstat,
// whose first field is nanoseconds on a processor); -1 when it cannot be read.
double SpareFormCpuMs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (folder == nullptr) return -1;
    double nanoseconds = 0;
    for (dirent* entry = ::readdir(folder); entry != nullptr; entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        double onProcessor = 0;
        if (stat >> onProcessor) nanoseconds += onProcessor;
    }
    ::closedir(folder);
    return nanoseconds / 1e6;
}

// The quoted ids of a listing reply's "Devices" array.
std::vector<std::string> SpareFormIds(const std::string& reply) {
    std::vector<std::string> ids;
    std::size_t at = reply.find("\"Devices\"");
    const std::size_t end = at == std::string::npos ? at : reply.find(']', at);
    for (at = reply.find('[', at); at != std::string::npos && at < end;) {
        const std::size_t open = reply.find('"', at);
        if (open == std::string::npos || open > end) break;
        const std::size_t close = reply.find('"', open + 1);
        ids.push_back(reply.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return ids;
}

// The drive ids a spare form offers: each drive's id appears once in its control's choices.
std::size_t SpareFormCandidates(const std::string& reply, const std::vector<std::string>& drives) {
    std::size_t offered = 0;
    for (const std::string& id : drives)
        if (reply.find("\"" + id + "\"") != std::string::npos) ++offered;
    return offered;
}

double SpareFormMedian(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void BM_SpareFormOpening(benchmark::State& state) {
    const int drives = static_cast<int>(state.range(0));
    const int kinds = static_cast<int>(state.range(1));
    char folder[] = "/tmp/kvt-spare-form-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return state.SkipWithError("no temporary folder");
    // drives 0: the report machine itself.
    const std::string machine =
        drives == 0 ? std::string(KVT_ROOT_DIR) + "/sim/tests/configs/report-1000.json"
                    : std::string(folder) + "/machine.json";
    if (drives != 0) std::ofstream(machine) << benchmachine::ReportKindMachineJson(drives, kinds);
    std::string error;
    std::vector<double> cold, warm;
    std::size_t candidates = 0, replyBytes = 0, arrayCount = 0;
    {
        benchkvt::KvtProcess kvt;
        if (!kvt.Start(error, "KVT_SPARE_FORM_PROGRAM", "sim:" + machine)) {
            std::filesystem::remove_all(folder);
            return state.SkipWithError(error.c_str());
        }
        benchkvt::MixClient client(kvt);
        std::string reply;
        const auto get = [&](const std::string& path) {
            reply.clear();
            return client.Request("GET", path, "", reply);
        };
        std::vector<std::string> controllers, arrays, free;
        if (get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController"))
            controllers = SpareFormIds(reply);
        if (!controllers.empty() &&
            get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalArray&PN1=b&PV1=" +
                controllers[0]))
            arrays = SpareFormIds(reply);
        if (!arrays.empty() &&
            get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeUnassignedDrive&PN1=b&PV1=" +
                controllers[0]))
            free = SpareFormIds(reply);
        if (arrays.empty() || free.empty()) error = "no arrays or no free drives listed";
        arrayCount = arrays.size();
        const std::string form =
            "/GetOperationDetails.json?PN0=a&PV0=OPERATION_WRITE_MANAGE_SPARE_DRIVE&PN1=b&PV1=";
        for (const std::string& array : arrays) {
            if (!error.empty()) break;
            if (!get("/SelectDevice.json?PN0=a&PV0=" + array) ||
                reply.find("\"SelectStatus\" : \"True\"") == std::string::npos) {
                error = "the array could not be selected";
                break;
            }
            double before = SpareFormCpuMs(kvt.Pid());
            if (!get(form + array) || reply.find("PageId") == std::string::npos) {
                error = "the spare form did not open";
                break;
            }
            cold.push_back(SpareFormCpuMs(kvt.Pid()) - before);
            if (candidates == 0) {
                candidates = SpareFormCandidates(reply, free);
                replyBytes = reply.size();
            }
            double least = 0;
            for (int again = 0; again < 3; ++again) {
                before = SpareFormCpuMs(kvt.Pid());
                if (!get(form + array)) error = "the spare form did not open again";
                const double spent = SpareFormCpuMs(kvt.Pid()) - before;
                least = again == 0 ? spent : std::min(least, spent);
            }
            warm.push_back(least);
        }
    }
    std::filesystem::remove_all(folder);
    for (auto _ : state) state.SetIterationTime(SpareFormMedian(cold) / 1e3);
    if (!error.empty()) return state.SkipWithError(error.c_str());
    state.counters["arrays"] = static_cast<double>(arrayCount);
    state.counters["candidates"] = static_cast<double>(candidates);
    state.counters["reply_bytes"] = static_cast<double>(replyBytes);
    state.counters["cold_cpu_ms"] = SpareFormMedian(cold);
    state.counters["warm_cpu_ms"] = SpareFormMedian(warm);
    if (candidates > 0) {
        state.counters["cold_cpu_us_per_candidate"] =
            SpareFormMedian(cold) * 1e3 / static_cast<double>(candidates);
        state.counters["warm_cpu_us_per_candidate"] =
            SpareFormMedian(warm) * 1e3 / static_cast<double>(candidates);
    }
}
BENCHMARK(BM_SpareFormOpening)
    ->ArgNames({"drives", "kinds"})
    ->Args({0, 4})
    ->Args({1000, 4})
    ->Args({2000, 4})
    ->Args({2000, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
