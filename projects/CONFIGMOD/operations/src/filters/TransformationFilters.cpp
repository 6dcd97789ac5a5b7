#include "CONFIGMOD/operations/src/filters/TransformationFilters.h"

#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/CreationFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/DeviceFinder.h"

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;
using ConfigFilterShape::FailMissingDevice;

namespace {

constexpr char kTransformNoControllerComment[] = "The owning controller was not found";

bool StatusIsOneOf(const Core::Device& drive, std::initializer_list<const char*> values) {
    for (const char* value : values)
        if (drive.AttributeEquals(ATTR_NAME_STATUS, value)) return true;
    return false;
}

// A logical drive whose keys are being waited for, changed or applied.
bool BusyWithKeys(const Core::Device& drive) {
    for (const char* name :
         {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_WAIT,
          ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_WAITING,
          ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING,
          ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING})
        if (drive.IsAttributeTrue(name)) return true;
    return StatusIsOneOf(
        drive, {ATTR_VALUE_STATUS_VOLUME_ENCODE_REQUESTED,
                ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEY_REQUESTED,
                ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING, ATTR_VALUE_STATUS_NOT_YET_AVAILABLE,
                ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_WITHOUT_KEY});
}

Core::FilterReturn StripeTooLarge(const Core::DevicePtr& device, const char* comment) {
    Core::FilterReturn answer;
    for (const Core::DevicePtr& drive : Schema::FindLogicalDrives(device)) {
        if (drive->IsAttributeTrue(ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM,
                 comment);
            break;
        }
    }
    return answer;
}

}  // namespace

Core::FilterReturn FilterArrayLDStatus::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (!controller) {
        FailMissingDevice(answer, kTransformNoControllerComment);
        return answer;
    }
    Core::DeviceFinder failed(device);
    failed.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    failed.AddAttribute(ATTR_NAME_STATUS, Core::AttributeValue(ATTR_VALUE_STATUS_FAILED));
    if (failed.FindFirst(Core::DeviceFinder::DIRECTION_DOWN)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_FAILED_LOGICAL_DRIVE,
             "One or more logical drives have failed - ATTR_NAME_STATUS = FAILED",
             "Replace the failed physical drives or perform Heal Array");
        return answer;
    }
    for (const Core::DevicePtr& drive : Schema::FindLogicalDrives(device)) {
        if (StatusIsOneOf(*drive,
                          {ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_ENCRYPTION_OFF,
                           ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_WITHOUT_KEY,
                           ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION,
                           ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING, ATTR_VALUE_STATUS_UNKNOWN,
                           ATTR_VALUE_STATUS_PLAINTEXT_VOLUME_REJECTED_IN_ENCRYPTING_MODE})) {
            Fail(
                answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONFIG_LOCKOUT,
                "The ATTR_NAME_STATUS attribute is ENCRYPTED_VOLUME_ENCRYPTION_OFF or "
                "ENCRYPTED_VOLUME_WITHOUT_KEY or ENCRYPTION_MIGRATION or ENCRYPTED_VOLUME_REKEYING "
                "or PLAINTEXT_VOLUME_REJECTED_IN_ENCRYPTING_MODE or UNKNOWN");
            return answer;
        }
        if (drive->HasAttribute(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS) &&
            !drive->AttributeEquals(
                ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS,
                ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_NO_OP)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                 "DEK backup/restore is in progress");
            return answer;
        }
    }
    if (controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED) &&
        controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_MASTER_KEY) &&
        device->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_MASTER_KEY,
             "The Controller is waiting for the Master Key from the Key Manager");
        return answer;
    }
    Chain(answer, FilterAbnormalVolumeState(), device);
    return answer;
}

Core::FilterReturn FilterArrayLDTransformStatus::Apply(Common::shared_ptr<Core::Device> device) {
    return StripeTooLarge(
        device,
        "The volume full stripe size is larger than the controller transformation "
        "memory");
}

Core::FilterReturn FilterArrayTransformationCapable::Apply(
    Common::shared_ptr<Core::Device> device) {
    return StripeTooLarge(device,
                          "A logical drive in the array has a stripe size too large to transform");
}

Core::FilterReturn FilterTransformationCapable::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (!controller) {
        FailMissingDevice(answer, kTransformNoControllerComment);
        return answer;
    }
    const Core::DevicePtr array = Schema::FindOwningArray(device);
    const bool logicalDrive =
        device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    // A logical drive always sits below its array; one that does not has nothing to transform.
    if (!array) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
             "Cannot find the array or logical drive.");
        return answer;
    }
    if (array->AttributeEquals(ATTR_NAME_IS_ARRAY_TRANSFORMING,
                               ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING,
             "The array is transforming - ATTR_NAME_IS_ARRAY_TRANSFORMING is TRUE",
             "Wait for the transformation to complete");
        return answer;
    }
    if (controller->AttributeEquals(ATTR_NAME_ENCRYPTION_SUPPORTED,
                                    ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE)) {
        for (const Core::DevicePtr& drive : Schema::FindLogicalDrives(array)) {
            if (drive->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                                       ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON) &&
                BusyWithKeys(*drive)) {
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_ENCRYPTION_STATUS_NOT_OK,
                     "The logical drive status is not OK");
                return answer;
            }
        }
    }
    if (logicalDrive && device->AttributeEquals(
                            ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_ENCRYPTION_OFF)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONFIG_LOCKOUT,
             "The logical drive is encrypted but controller encryption is OFF",
             "Enable encryption on the controller");
        return answer;
    }
    if (logicalDrive &&
        device->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_CONFIGURED)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_CONFIGURED,
             "The logical drive status is bad - ATTR_NAME_STATUS = NOT_CONFIGURED",
             "Can occur when a logical drive is deleted after an erase");
        return answer;
    }
    if (controller->GetAttributeString(ATTR_NAME_TRANSFORMATION_CACHE_SIZE) == "0" &&
        controller->HasAttribute(ATTR_NAME_TRANSFORMATION_CACHE_SIZE) &&
        !controller->IsAttributeTrue(ATTR_NAME_POWERLESS_TRANSFORMATION_SUPPORT)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_SIZE_ZERO,
             "There is no cache memory - ATTR_NAME_TRANSFORMATION_CACHE_SIZE = 0 or doesn't exist",
             "Repair or add a cache board");
        return answer;
    }
    Chain(answer, FilterSEDIssues(), device);
    return answer;
}

Core::FilterReturn FilterSplitMirrorSupported::Apply(Common::shared_ptr<Core::Device> device) {
    using Switches = Operations::WriteSetCapabilityMask;
    Core::FilterReturn answer;
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    // The capability is what the controller information read publishes from the RAID feature
    // flags: split mirrors at all, and split mirrors while the host runs (not needed offline).
    if (controller && controller->AttributeEquals(ATTR_NAME_SPLIT_MIRROR_SUPPORTED,
                                                  ATTR_VALUE_SPLIT_MIRROR_SUPPORTED_TRUE)) {
        if (!Switches::Offline.load() &&
            !controller->AttributeEquals(ATTR_NAME_ONLINE_SPLIT_MIRROR_SUPPORTED,
                                         ATTR_VALUE_ONLINE_SPLIT_MIRROR_SUPPORTED_TRUE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ONLINE_SPLIT_MIRROR_NOT_SUPPORTED);
    } else if (!dynamic_cast<Schema::ArrayController*>(controller.Get())) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR);
    } else {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_SPLIT_MIRROR_NOT_SUPPORTED);
    }
    if (Switches::KvtScriptingSplitJoin.load()) answer.SetAvailability(true);
    return answer;
}
