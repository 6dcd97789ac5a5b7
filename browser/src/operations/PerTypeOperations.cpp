/*
 * Appends cache operations to a list the caller owns, asking the master device for each one as it
 * goes. Both enumerations run the same walk over a fixed name table; the wider one then goes on to
 * the controller's caching array. Nothing here clears the list or looks for duplicates, so entries
 * land after whatever it already holds.
 */
#include "browser/src/operations/PerTypeOperations.h"

#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/StatusMessageKeys.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

// The name tested and the name listed may differ: a caching array is asked for
// OPERATION_WRITE_DELETE_ARRAY but listed under OPERATION_WRITE_DELETE_CACHING_ARRAY. A null
// device adds nothing, so callers may pass the master device unchecked.
void AppendIfOffered(const Core::DevicePtr& device, const char* offered, const char* listed,
                     Common::vector<Operation>& operations) {
    if (device && device->HasOperation(offered)) operations.PushBack(Operation(listed));
}

// The controller's own cache operations, in menu order.
constexpr const char* kControllerCacheOperations[] = {OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR,
                                                      OPERATION_WRITE_RECOVER_CACHE_MODULE,
                                                      OPERATION_WRITE_CREATE_CACHING_ARRAY};

void AppendControllerCacheOperations(const Core::DevicePtr& controller,
                                     Common::vector<Operation>& operations) {
    for (const char* name : kControllerCacheOperations)
        AppendIfOffered(controller, name, name, operations);
}

}  // namespace

bool IsControllerCacheOperation(const std::string& operationId) {
    for (const char* name : kControllerCacheOperations)
        if (operationId == name) return true;
    return false;
}

void EnumerateControllerCacheOperations(Common::vector<Operation>& operations) {
    AppendControllerCacheOperations(KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice(),
                                    operations);
}

void EnumerateCacheManagerOperations(Common::vector<Operation>& operations) {
    const Core::DevicePtr controller = KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice();
    // The controller is dereferenced below, so the null test in AppendIfOffered is not enough
    // here.
    if (!controller) return;
    AppendControllerCacheOperations(controller, operations);
    // While a caching array can be created there is none to extend or delete.
    if (controller->HasOperation(OPERATION_WRITE_CREATE_CACHING_ARRAY)) return;
    for (const Core::DevicePtr& array :
         Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY)) {
        if (!Schema::IsCacheArray(array)) continue;
        AppendIfOffered(array, OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE,
                        OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE, operations);
        AppendIfOffered(array, OPERATION_WRITE_DELETE_ARRAY, OPERATION_WRITE_DELETE_CACHING_ARRAY,
                        operations);
        // Only the first caching array found is asked, even when it offers neither operation.
        break;
    }
}

}  // namespace KVTSAL
