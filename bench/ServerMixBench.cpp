// The program `kvt` under a browser-like load: it is started headless on the default simulated
// machine (bin/kvt beside this benchmark, or the program KVT_MIX_PROGRAM names), and 64 clients,
// each over its own kept-alive connection, send a mix of the static style sheet, GetVariables,
// EnumerateDevices and GetDeviceDetails for KVT_MIX_SECONDS seconds (default 120). Reports the
// round-trip times (p50_ms, p99_ms, max_ms), the requests served, the failures and the resident
// memory of `kvt` before the load, after the first tenth of it (warm) and at its end (rss_*_kb).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/KvtProcess.h"

namespace {

using benchkvt::Encoded;
using benchkvt::KvtProcess;
using benchkvt::MixClient;
using benchkvt::Percentile;
using benchkvt::ResidentKb;
using benchkvt::ResultTexts;
using MixClock = std::chrono::steady_clock;

constexpr int kMixClients = 64;

void BM_KvtMixedLoad(benchmark::State& state) {
    const char* secondsText = std::getenv("KVT_MIX_SECONDS");
    const int seconds =
        secondsText != nullptr && std::atoi(secondsText) > 0 ? std::atoi(secondsText) : 120;
    KvtProcess kvt;
    std::string error;
    if (!kvt.Start(error)) return state.SkipWithError(error.c_str());

    // What a page would show: every device type and every device of each.
    MixClient probe(kvt);
    std::string reply;
    if (!probe.Request("POST", "/EnumerateAvailableDeviceTypes.json", "", reply) ||
        ResultTexts(reply).empty())
        return state.SkipWithError(("no device types: " + reply).c_str());
    const std::vector<std::string> types = ResultTexts(reply);
    std::vector<std::string> ids;
    for (const std::string& type : types) {
        if (!probe.Request("POST", "/EnumerateDevices.json", "PV0=" + Encoded(type), reply))
            return state.SkipWithError(("no devices: " + reply).c_str());
        for (const std::string& id : ResultTexts(reply)) ids.push_back(id);
    }
    if (ids.empty()) return state.SkipWithError("no devices");
    state.counters["devices"] = static_cast<double>(ids.size());

    const long rssBefore = ResidentKb(kvt.Pid());
    long rssWarm = -1;
    std::vector<std::vector<double>> times(kMixClients);
    std::atomic<long> failures{0};
    std::atomic<bool> stop{false};
    for (auto _ : state) {
        const MixClock::time_point start = MixClock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < kMixClients; ++c)
            clients.emplace_back([&, c] {
                MixClient client(kvt);
                std::string body;
                for (std::size_t i = static_cast<std::size_t>(c); !stop; ++i) {
                    const MixClock::time_point sent = MixClock::now();
                    bool ok = false;
                    switch (i % 4) {
                        case 0:
                            ok = client.Request("GET", "/kvt.css", "", body);
                            break;
                        case 1:
                            ok = client.Request("POST", "/GetVariables.json", "", body);
                            break;
                        case 2:
                            ok =
                                client.Request("POST", "/EnumerateDevices.json",
                                               "PV0=" + Encoded(types[i / 4 % types.size()]), body);
                            break;
                        default:
                            ok = client.Request("POST", "/GetDeviceDetails.json",
                                                "PV0=" + Encoded(ids[i / 4 % ids.size()]), body);
                    }
                    if (!ok) ++failures;
                    times[static_cast<std::size_t>(c)].push_back(
                        std::chrono::duration<double, std::milli>(MixClock::now() - sent).count());
                }
            });
        std::this_thread::sleep_for(std::chrono::seconds(seconds) / 10);
        rssWarm = ResidentKb(kvt.Pid());
        while (MixClock::now() - start < std::chrono::seconds(seconds))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
        for (std::thread& t : clients) t.join();
    }
    const long rssAfter = ResidentKb(kvt.Pid());
    std::vector<double> all;
    for (const auto& t : times) all.insert(all.end(), t.begin(), t.end());
    state.SetItemsProcessed(static_cast<std::int64_t>(all.size()));
    state.counters["requests"] = static_cast<double>(all.size());
    state.counters["failures"] = static_cast<double>(failures.load());
    state.counters["p50_ms"] = Percentile(all, 0.50);
    state.counters["p99_ms"] = Percentile(all, 0.99);
    state.counters["max_ms"] = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
    state.counters["rss_before_kb"] = static_cast<double>(rssBefore);
    state.counters["rss_warm_kb"] = static_cast<double>(rssWarm);
    state.counters["rss_after_kb"] = static_cast<double>(rssAfter);
}
BENCHMARK(BM_KvtMixedLoad)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
