// Reenumeration of a stub tree: 1 root, 8 controllers, 1,000 drives (125 per controller), every
// device with scripted discovery, read, association and write operations. Reports the time of one
// full reenumeration and, as items, per device.
#include <benchmark/benchmark.h>

#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/tests/StubTree.h"

namespace {

constexpr int kControllers = 8;
constexpr int kDrivesPerController = 125;
constexpr int kDevices = 1 + kControllers + kControllers * kDrivesPerController;

Common::shared_ptr<Core::Device> DiscoveredStubTree() {
    stubtree::RegisterStubOperations();
    stubtree::Hardware::Get().Clear();
    stubtree::Hardware::Get().SetRecording(false);
    stubtree::ScriptControllers(kControllers, kDrivesPerController);
    Common::shared_ptr<Core::Device> root = Schema::ModRoot::Create();
    Core::Device::ReenumeratePredicate everything;
    root->Reenumerate(everything);
    return root;
}

// Every device rediscovered (found again, merged), reread, associated and its writes evaluated.
void BM_ReenumerateStubTree(benchmark::State& state) {
    Common::shared_ptr<Core::Device> root = DiscoveredStubTree();
    Core::Device::ReenumeratePredicate everything;
    for (auto _ : state) benchmark::DoNotOptimize(root->Reenumerate(everything));
    state.SetItemsProcessed(state.iterations() * kDevices);
    state.counters["devices"] = kDevices;
    state.counters["per_device"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kDevices,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    root->Reset();
}
BENCHMARK(BM_ReenumerateStubTree)->Unit(benchmark::kMillisecond);

// The same with the write operations deferred to first use.
void BM_ReenumerateStubTreeDeferred(benchmark::State& state) {
    class Deferring : public Core::Device::ReenumeratePredicate {
    public:
        bool DeferWriteOperations() override { return true; }
    } deferring;
    Common::shared_ptr<Core::Device> root = DiscoveredStubTree();
    for (auto _ : state) benchmark::DoNotOptimize(root->Reenumerate(deferring));
    state.SetItemsProcessed(state.iterations() * kDevices);
    root->Reset();
}
BENCHMARK(BM_ReenumerateStubTreeDeferred)->Unit(benchmark::kMillisecond);

// Building the tree from nothing: the first discovery of all 1,009 devices.
void BM_DiscoverStubTreeFromScratch(benchmark::State& state) {
    stubtree::RegisterStubOperations();
    stubtree::Hardware::Get().Clear();
    stubtree::Hardware::Get().SetRecording(false);
    stubtree::ScriptControllers(kControllers, kDrivesPerController);
    Core::Device::ReenumeratePredicate everything;
    for (auto _ : state) {
        Common::shared_ptr<Core::Device> root = Schema::ModRoot::Create();
        benchmark::DoNotOptimize(root->Reenumerate(everything));
    }
    state.SetItemsProcessed(state.iterations() * kDevices);
}
BENCHMARK(BM_DiscoverStubTreeFromScratch)->Unit(benchmark::kMillisecond);

}  // namespace
