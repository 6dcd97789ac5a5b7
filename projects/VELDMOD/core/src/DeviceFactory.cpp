#include "VELDMOD/core/src/DeviceFactory.h"

#include <atomic>
#include <mutex>

#include "COMMON/src/MainLane.h"
#include "COMMON/src/Synchronization.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace Core {

namespace {

struct ProcessRoot {
    Common::Synchronization::RootFactoryMutex mutex;
    Common::shared_ptr<Device> root;
    // Set once the root's full discovery has run (root is set then and never changes again).
    std::atomic<bool> discovered{false};
};

ProcessRoot& GetProcessRoot() {
    static ProcessRoot processRoot;
    return processRoot;
}

// The whole discovery unless a caller gives another. A tree of thousands of drives is mostly
// shown or searched, not written: evaluating every drive's dozens of write filters up front (which
// the policy leaves to the first lookup) would cost more than the discovery itself.
bool DiscoverEverything(const Common::shared_ptr<Device>& root) {
    WholeDiscoveryPredicate everything;
    root->Reenumerate(everything);
    return true;
}

// The root after the factory lock was taken (unless it is discovered already): made when there
// is none, then, with discover, discovered in full once.
Common::shared_ptr<Device> RootAfter(DeviceFactory::WholeDiscovery discover) {
    Common::ReachMainLaneState("the device tree");
    ProcessRoot& processRoot = GetProcessRoot();
    if (processRoot.discovered.load(std::memory_order_acquire)) return processRoot.root;
    std::lock_guard<Common::Synchronization::RootFactoryMutex> lock(processRoot.mutex);
    if (processRoot.discovered.load(std::memory_order_relaxed)) return processRoot.root;
    if (!processRoot.root) {
        processRoot.root = Schema::ModRoot::Create();
        if (!discover) processRoot.root->Refresh();
    }
    if (discover && discover(processRoot.root))
        processRoot.discovered.store(true, std::memory_order_release);
    return processRoot.root;
}

}  // namespace

Common::shared_ptr<Device> DeviceFactory::CreateRoot() {
    return RootAfter(&DiscoverEverything);
}

Common::shared_ptr<Device> DeviceFactory::CreateRoot(WholeDiscovery discovery) {
    return RootAfter(discovery ? discovery : &DiscoverEverything);
}

Common::shared_ptr<Device> DeviceFactory::CreateRefreshedRoot() {
    return RootAfter(nullptr);
}

bool DeviceFactory::RootDiscovered() {
    return GetProcessRoot().discovered.load(std::memory_order_acquire);
}

}  // namespace Core
