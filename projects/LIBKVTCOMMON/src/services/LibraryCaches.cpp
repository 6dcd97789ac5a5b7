/*
 * Switches caching by filling an OPERATION_WRITE_CACHE_SETTINGS operation with absolute values and
 * performing it on the device. Enabling takes one run; a reset takes two on the root and one
 * elsewhere. Operation results are not looked at, so a caller does not learn of a failure.
 */
#include "LIBKVTCOMMON/src/services/LibraryCaches.h"

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTCOMMON {

namespace {

constexpr auto kAbsolute = Core::DeviceOperation::ACTION_ABSOLUTE;

void SetCacheOn(Core::DeviceOperation& operation) {
    operation.SetAttribute(kAbsolute, ATTR_NAME_COMMAND_CACHE,
                           Core::AttributeValue(ATTR_VALUE_COMMAND_CACHE_ENABLED));
    operation.SetAttribute(kAbsolute, ATTR_NAME_DEVICE_CACHE_DEFAULT,
                           Core::AttributeValue(ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED));
}

}  // namespace

void EnableLibraryCaches(Common::shared_ptr<Core::Device> device) {
    if (!device) return;
    Common::shared_ptr<Core::DeviceOperation> operation =
        device->NewOperation(OPERATION_WRITE_CACHE_SETTINGS);
    if (!operation) return;
    SetCacheOn(*operation);
    device->PerformOperation(operation);
}

void ResetLibraryCaches(Common::shared_ptr<Core::Device> device) {
    if (!device) return;
    bool root = false;
    {
        // Held only while the type is read; the block ends before the operation is created and
        // performed.
        Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(
            *device->GetTreeMutex());
        root = device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_MOD_ROOT);
    }
    Common::shared_ptr<Core::DeviceOperation> operation =
        device->NewOperation(OPERATION_WRITE_CACHE_SETTINGS);
    if (!operation) return;
    // The order matters: disabling first empties the caches, and the second run turns caching back
    // on. The other way round, the command cache would stay off.
    if (root) {
        operation->SetAttribute(kAbsolute, ATTR_NAME_COMMAND_CACHE,
                                Core::AttributeValue(ATTR_VALUE_COMMAND_CACHE_DISABLED));
        device->PerformOperation(operation);
        // Performing cleared the entries: the second run sees only these.
        SetCacheOn(*operation);
        device->PerformOperation(operation);
        return;
    }
    // Below the root the command cache switch is not touched; the device's cache is enabled and
    // cleared in one run.
    operation->SetAttribute(kAbsolute, ATTR_NAME_DEVICE_CACHE,
                            Core::AttributeValue(ATTR_VALUE_DEVICE_CACHE_ENABLED));
    operation->SetAttribute(kAbsolute, ATTR_NAME_CLEAR_DEVICE_CACHE,
                            Core::AttributeValue(ATTR_VALUE_CLEAR_DEVICE_CACHE_TRUE));
    device->PerformOperation(operation);
}

}  // namespace KVTCOMMON
