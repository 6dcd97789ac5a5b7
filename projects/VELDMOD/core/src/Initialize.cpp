#include "VELDMOD/core/src/Initialize.h"

#include <atomic>
#include <mutex>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/EventSource.h"
#include "VELDMOD/core/src/LibraryOptions.h"

namespace Core {

namespace {
std::atomic<bool> g_initialized{false};
}  // namespace

void Initialize(const bool& xmlDump, const bool& resultLogging) {
    static std::once_flag once;
    std::call_once(once, [&] {
        SetLibraryOptions(xmlDump, resultLogging);
        EventSourceRegistry::Register(EVENT_SOURCE_VELDMOD_TREE_DELTA,
                                      Common::shared_ptr<EventSourceCreatorBase>(
                                          new EventSourceCreator<EventSourceVELDModTreeDelta>()));
        g_initialized.store(true);
    });
}

bool IsInitialized() {
    return g_initialized.load();
}

}  // namespace Core
