#include "VELDMOD/core/src/DeviceFactory.h"

#include <atomic>
#include <mutex>

#include "COMMON/src/MainLane.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace Core {

namespace {

struct ProcessRoot {
    std::recursive_mutex mutex;
    Common::shared_ptr<Device> root;
    // Set once the root's full discovery has run (root is set then and never changes again).
    std::atomic<bool> discovered{false};
};

ProcessRoot& GetProcessRoot() {
    static ProcessRoot processRoot;
    return processRoot;
}

// Makes the root when there is none; the caller holds the factory lock.
void MakeRefreshedRoot(ProcessRoot& processRoot) {
    if (processRoot.root) return;
    processRoot.root = Schema::ModRoot::Create();
    processRoot.root->Refresh();
}

// The whole discovery's policy: everything found and read, side by side where the controllers
// allow it, each device's write operations evaluated when a lookup first asks for them. A tree of
// thousands of drives is mostly shown or searched, not written: evaluating every drive's dozens of
// write filters up front would cost more than the discovery itself.
class WholeDiscoveryPredicate : public Device::ReenumeratePredicate {
public:
    bool DeferWriteOperations() override { return true; }
    // Stateless, as the base policy.
    bool AllowsSideBySide() override { return true; }
};

// Discovers the root in full once, making it first when there is none; the same lock held.
void MakeDiscoveredRoot(ProcessRoot& processRoot) {
    if (processRoot.discovered.load(std::memory_order_relaxed)) return;
    if (!processRoot.root) processRoot.root = Schema::ModRoot::Create();
    WholeDiscoveryPredicate everything;
    processRoot.root->Reenumerate(everything);
    processRoot.discovered.store(true, std::memory_order_release);
}

// The root after make ran on it under the factory lock; a root discovered already is answered at
// once.
Common::shared_ptr<Device> RootAfter(void (*make)(ProcessRoot&)) {
    Common::ReachMainLaneState("the device tree");
    ProcessRoot& processRoot = GetProcessRoot();
    if (processRoot.discovered.load(std::memory_order_acquire)) return processRoot.root;
    std::lock_guard<std::recursive_mutex> lock(processRoot.mutex);
    make(processRoot);
    return processRoot.root;
}

}  // namespace

Common::shared_ptr<Device> DeviceFactory::CreateRoot() {
    return RootAfter(&MakeDiscoveredRoot);
}

Common::shared_ptr<Device> DeviceFactory::CreateRefreshedRoot() {
    return RootAfter(&MakeRefreshedRoot);
}

bool DeviceFactory::RootDiscovered() {
    return GetProcessRoot().discovered.load(std::memory_order_acquire);
}

}  // namespace Core
