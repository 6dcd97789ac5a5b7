#include "VELDMOD/core/src/DeviceFactory.h"

#include <mutex>

#include "VELDMOD/core/src/ModRoot.h"

namespace Core {

namespace {

struct ProcessRoot {
    std::recursive_mutex mutex;
    Common::shared_ptr<Device> root;
};

ProcessRoot& GetProcessRoot() {
    static ProcessRoot processRoot;
    return processRoot;
}

}  // namespace

Common::shared_ptr<Device> DeviceFactory::CreateRoot() {
    ProcessRoot& processRoot = GetProcessRoot();
    std::lock_guard<std::recursive_mutex> lock(processRoot.mutex);
    if (!processRoot.root) {
        processRoot.root = Schema::ModRoot::Create();
        // A refresh runs no discovery; the first caller is promised a discovered tree.
        Device::ReenumeratePredicate everything;
        processRoot.root->Reenumerate(everything);
    }
    return processRoot.root;
}

}  // namespace Core
