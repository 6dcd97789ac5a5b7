// The verify mode's cost per console line, as ratios inside one run: the program `kvt` (bin/kvt
// beside this benchmark) started headless on sim/tests/configs/report-1000.json twice, without the
// mode and with it (KVT_VERIFY_REUSE=1), and, when KVT_VERIFY_BASE_PROGRAM names another build's
// kvt, that one with the mode as well, to compare builds. After each one's first line, the rounds
// type the line in each process in turn, so that what loads the machine loads them alike.
//
// BM_VerifyModeLine/<case>: 0 "ctrl slot=2 pd all show", 1 "ctrl slot=2 show config", 2 "ctrl
//   slot=2 modify rebuildpriority=high|low" (the values in turn: each line writes). Counters, the
//   medians of the rounds: plain_cpu_ms, verify_cpu_ms (the process's processor time for a line),
//   verify_ms (its wall time), verify_over_plain; with a base program base_cpu_ms, base_ms and
//   verify_over_base (this build's verify mode over the base's, the figure to hold at 1.1 or less).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/KvtProcess.h"

namespace {

constexpr char kVerifyMachine[] = "/sim/tests/configs/report-1000.json";
constexpr int kVerifyRounds = 9;

// The processor time pid has used, in milliseconds.
double VerifyProcessCpuMs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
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

// One kvt and its console, with the figures of its lines.
struct VerifyRun {
    std::unique_ptr<benchkvt::KvtProcess> kvt = std::make_unique<benchkvt::KvtProcess>();
    std::unique_ptr<benchkvt::MixClient> client;
    std::vector<double> cpu, wall;

    // Starts it (the verify mode on or off; programVariable as KvtProcess::Start takes it).
    bool Start(bool verifying, const char* programVariable, std::string& error) {
        if (verifying)
            ::setenv("KVT_VERIFY_REUSE", "1", 1);
        else
            ::unsetenv("KVT_VERIFY_REUSE");
        const bool started =
            kvt->Start(error, programVariable, std::string("sim:") + KVT_ROOT_DIR + kVerifyMachine);
        ::unsetenv("KVT_VERIFY_REUSE");
        if (started) client = std::make_unique<benchkvt::MixClient>(*kvt);
        return started;
    }
    // Types line; with measured, its figures are kept.
    bool Type(const std::string& line, bool measured) {
        std::string reply;
        const double cpu0 = VerifyProcessCpuMs(kvt->Pid());
        const auto start = std::chrono::steady_clock::now();
        if (!client->Request("POST", "/BeginCLICommand.json", "PV0=" + benchkvt::Encoded(line),
                             reply) ||
            reply.find("\"ReturnCode\" : 0") == std::string::npos)
            return false;
        if (!measured) return true;
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        cpu.push_back(VerifyProcessCpuMs(kvt->Pid()) - cpu0);
        return true;
    }
};

void BM_VerifyModeLine(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const char* base = std::getenv("KVT_VERIFY_BASE_PROGRAM");
    const bool withBase = base != nullptr && *base != '\0';
    VerifyRun plain, verifying, based;
    std::vector<VerifyRun*> runs = {&plain, &verifying};
    if (withBase) runs.push_back(&based);
    std::string error;
    // The default names no variable that is set: this build's kvt.
    if (!plain.Start(false, "KVT_VERIFY_THIS_PROGRAM", error) ||
        !verifying.Start(true, "KVT_VERIFY_THIS_PROGRAM", error) ||
        (withBase && !based.Start(true, "KVT_VERIFY_BASE_PROGRAM", error)))
        return state.SkipWithError(error.c_str());
    const auto line = [which](int round) -> std::string {
        if (which == 0) return "ctrl slot=2 pd all show";
        if (which == 1) return "ctrl slot=2 show config";
        return std::string("ctrl slot=2 modify rebuildpriority=") + (round % 2 ? "low" : "high");
    };
    // The first line reads the whole tree, and the first write's reread is the first full one.
    for (VerifyRun* run : runs)
        if (!run->Type("ctrl all show", false) || !run->Type(line(-1), false))
            return state.SkipWithError("a first line failed");
    for (int round = 0; round < kVerifyRounds; ++round)
        for (VerifyRun* run : runs)
            if (!run->Type(line(round), true)) return state.SkipWithError("a line failed");
    const auto median = [](std::vector<double> values) {
        return benchkvt::Percentile(values, 0.5);
    };
    for (auto _ : state) state.SetIterationTime(median(verifying.wall) / 1e3);
    state.counters["plain_cpu_ms"] = median(plain.cpu);
    state.counters["verify_cpu_ms"] = median(verifying.cpu);
    state.counters["verify_ms"] = median(verifying.wall);
    state.counters["verify_over_plain"] = median(verifying.cpu) / median(plain.cpu);
    if (!withBase) return;
    state.counters["base_cpu_ms"] = median(based.cpu);
    state.counters["base_ms"] = median(based.wall);
    state.counters["verify_over_base"] = median(verifying.cpu) / median(based.cpu);
}
BENCHMARK(BM_VerifyModeLine)
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
