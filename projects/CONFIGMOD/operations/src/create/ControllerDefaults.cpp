#include "CONFIGMOD/operations/src/create/ControllerDefaults.h"

#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/settings/PredictiveSpareRebuild.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace {

// The device's operation of that name with its defaults filled; empty when it is not offered.
Common::shared_ptr<Core::DeviceOperation> DefaultedOperation(
    const Common::shared_ptr<Core::Device>& device, const char* name) {
    if (!device->HasOperation(name)) return Common::shared_ptr<Core::DeviceOperation>();
    Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(name);
    if (operation) operation->ApplyCapabilityDefaults(device);
    return operation;
}

void ReplaceArgument(Core::DeviceOperation& operation, const char* name, const std::string& value) {
    for (auto it = operation.AttributesBegin(); it != operation.AttributesEnd(); ++it) {
        if (it->second.first != name) continue;
        operation.RemoveAttribute(*it);
        break;
    }
    operation.SetAttribute(8, name, Core::AttributeValue(value));
}

}  // namespace

Core::OperationReturn ApplyDefaultControllerSettings(Common::shared_ptr<Core::Device> device,
                                                     bool full, bool* sent) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (sent != nullptr) *sent = false;
    if (!device) return result;
    bool performed = false;
    const bool cacheVolume =
        device->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE);
    for (const char* name : {OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS,
                             OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS}) {
        if (!result.IsSuccess()) break;
        if (const auto operation = DefaultedOperation(device, name)) {
            result = device->PerformOperation(operation);
            performed = true;
        }
    }
    if (result.IsSuccess()) {
        auto* controller = dynamic_cast<Schema::ArrayController*>(device.Get());
        if (full && controller &&
            device->AttributeEquals(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                    ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED)) {
            Core::OperationReturn own(ATTR_VALUE_STATUS_SUCCESS);
            DisablePredictiveSpareRebuild(*controller, own);
            performed = true;
            Core::Device::ReenumeratePredicate everything;
            device->Reenumerate(everything);
        }
        // Every step's failure is the caller's: a default not put back is not a success.
        if (const auto spareMode = DefaultedOperation(device, OPERATION_WRITE_SET_SPARE_MODE)) {
            result = device->PerformOperation(spareMode);
            performed = true;
        }
    }
    if (result.IsSuccess()) {
        if (const auto accelerator =
                DefaultedOperation(device, OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR)) {
            Core::OperationReturn first = device->PerformOperation(accelerator);
            performed = true;
            if (full &&
                first.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON) ==
                    ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_CACHE_RATIO &&
                Common::ParseInt64Value(
                    device->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_COUNT)) == 1) {
                accelerator->ClearAttributes();
                accelerator->ApplyCapabilityDefaults(device);
                const double write = ::GetDirEvizuRatioPercent(device, 1);
                const double read = 100 - write;
                ReplaceArgument(*accelerator, ATTR_NAME_CACHE_RATIO_READ_PERCENT,
                                std::to_string(read));
                ReplaceArgument(*accelerator, ATTR_NAME_CACHE_RATIO,
                                "ATTR_VALUE_CACHE_RATIO_" +
                                    std::to_string(static_cast<std::uint8_t>(read)) + "_" +
                                    std::to_string(static_cast<std::uint8_t>(write)));
                first = device->PerformOperation(accelerator);
            }
            // A ratio the controller will not take leaves its split as it is; any other
            // failure of the cache write is the caller's.
            if (first.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON) !=
                ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_CACHE_RATIO)
                result = first;
        }
    }
    // A cache volume going: its array puts the controller's cache split back, whatever happened.
    if (cacheVolume)
        if (auto* array = dynamic_cast<Schema::Array*>(Schema::FindOwningArray(device).Get())) {
            array->ApplyDefaultCacheRatio(result);
            performed = true;
        }
    if (sent != nullptr) *sent = performed;
    // A default the controller had already is no word on the write these steps follow.
    result.RemoveAttribute(ATTR_NAME_OPERATION_NOTHING_CHANGED);
    return result;
}

}  // namespace Operations
