#include "CONFIGMOD/operations/src/create/ArrayDriveSelection.h"

#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ControllerValueTexts.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

void AddBootConnectorCriterion(Core::DeviceFinder& finder, int selector) {
    if (selector == 0)
        finder.AddAttribute(ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR,
                            Core::AttributeValue(ATTR_VALUE_DRIVE_ON_BOOT_CONNECTOR_TRUE));
    else if (selector == 1)
        finder.AddAttribute(ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR,
                            Core::AttributeValue(ATTR_VALUE_DRIVE_ON_BOOT_CONNECTOR_FALSE));
}

// Capacity in KiB less the space the controller reserves on the drive.
std::uint64_t UsableSizeKb(const Core::Device& drive) {
    const std::uint64_t blockSize = static_cast<std::uint64_t>(
        Common::ParseInt64Value(drive.GetAttributeString(ATTR_NAME_BLOCK_SIZE)));
    const std::uint64_t total = static_cast<std::uint64_t>(
        Common::ParseInt64Value(drive.GetAttributeString(ATTR_NAME_TOTAL_BLOCKS)));
    const std::uint64_t reserved = static_cast<std::uint64_t>(
        Common::ParseInt64Value(drive.GetAttributeString(ATTR_NAME_RIS_BLOCKS)));
    return (blockSize * (total > reserved ? total - reserved : 0)) >> 10;
}

}  // namespace

bool CheckDriveSEDState(Common::shared_ptr<Core::Device> drive, bool excludePredictiveFailure) {
    if (!drive) return false;
    static const char* const kRefusedStatus[] = {
        ATTR_VALUE_STATUS_NOT_SUPPORTED,     ATTR_VALUE_STATUS_QUEUED_FOR_ERASE,
        ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, ATTR_VALUE_STATUS_ERASE_COMPLETED,
        ATTR_VALUE_STATUS_ERASE_FAILED,      ATTR_VALUE_STATUS_ERASE_ABORTED,
        ATTR_VALUE_STATUS_SIZE_NOT_VALID,    ATTR_VALUE_STATUS_FAILED};
    bool allowed = true;
    for (const char* status : kRefusedStatus)
        if (drive->AttributeEquals(ATTR_NAME_STATUS, status)) allowed = false;
    if (excludePredictiveFailure &&
        drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_PREDICTIVE_FAILURE))
        allowed = false;
    if (drive->AttributeEquals(ATTR_NAME_DRIVE_SED_SECURITY_STATUS,
                               ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED))
        allowed = false;
    const bool sed = drive->IsAttributeTrue(ATTR_NAME_DRIVE_FEATURE_SED);
    const Core::DevicePtr controller = Schema::FindOwningController(drive);
    if (sed && controller &&
        controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED) &&
        !drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OFS) &&
        !drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_KWEX_OWNED))
        allowed = false;
    if (sed && (drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED) ||
                drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED)))
        allowed = false;
    if (drive->IsAttributeTrue(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE)) allowed = false;
    return allowed;
}

Common::list<Common::shared_ptr<Core::Device>> CollectCandidateDrives(
    Common::shared_ptr<Core::Device> device, bool matchDataDriveKey, bool matchBlockSize,
    bool matchSmrSupport, int bootConnectorSelector, bool unassignedOnly) {
    Common::list<Core::DevicePtr> result;
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (!device || !controller) return result;
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    if (unassignedOnly)
        finder.AddAttribute(ATTR_NAME_DRIVE_TYPE,
                            Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED));
    if (matchBlockSize)
        finder.AddAttribute(ATTR_NAME_BLOCK_SIZE,
                            device->GetAttribute(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE));
    if (matchDataDriveKey && device->HasAssociation(ASSOCIATION_DATA_DRIVE)) {
        const Common::shared_ptr<Core::DeviceAssociation> data =
            device->GetAssociation(ASSOCIATION_DATA_DRIVE);
        if (data && data->DevicesBegin() != data->DevicesEnd() && *data->DevicesBegin())
            finder.AddAttribute(ATTR_NAME_ARRAY_DRIVE,
                                (*data->DevicesBegin())->GetAttribute(ATTR_NAME_ARRAY_DRIVE));
    }
    if (matchSmrSupport)
        finder.AddAttribute(ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT,
                            device->GetAttribute(ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT));
    if (controller->IsAttributeTrue(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED))
        AddBootConnectorCriterion(finder, bootConnectorSelector);
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    for (auto it = found.Begin(); it != found.End(); ++it)
        if (*it && !(*it)->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED))
            result.PushBack(*it);
    return result;
}

void BuildArrayDriveTypeKeys(Common::list<std::string>& keys, bool managedSedEnabled, bool ssdOnly,
                             bool allow4kWithSsdOnly) {
    static const char* const kProtocols[] = {"SATA", "SAS", "NVME"};
    const std::string prefix = "ATTR_VALUE_ARRAY_DRIVE_";
    for (const char* protocol : kProtocols) {
        for (const char* media : {"HDD", "SSD"}) {
            const bool ssd = std::string(media) == "SSD";
            if (ssdOnly && !ssd) continue;
            for (const char* sedKind : {"", "OPAL_SED", "ENTERPRISE_SED"}) {
                if (!managedSedEnabled && *sedKind) break;
                for (const char* smr : {"", "SMR_DM"}) {
                    if (*smr && (ssd || std::string(protocol) == "NVME")) break;
                    for (const char* block : {"", "4K"}) {
                        if (*block && ssdOnly && !allow4kWithSsdOnly) break;
                        std::string key = prefix + protocol + "_" + media;
                        for (const char* part : {sedKind, smr, block})
                            if (*part) key += std::string("_") + part;
                        keys.PushBack(key);
                    }
                }
            }
        }
    }
}

Common::shared_ptr<Core::Capability> PublishDriveChoiceCapability(
    Common::shared_ptr<Core::Device> device, std::uint64_t minimumSizeKb,
    std::uint16_t minimumDrives, std::uint16_t maximumDrives, std::uint16_t blockSize,
    bool classOnly, int bootConnectorSelector, bool sedDrivesOnly, bool ssdOnly,
    bool allow4kWithSsdOnly) {
    Common::shared_ptr<Core::Capability> driveClass(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_ARRAY_DRIVE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_NONE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    root->ReceiveCapability(driveClass);
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (!controller) return classOnly ? driveClass : root;

    const bool managedSed = controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED);
    const std::uint16_t minimum = minimumDrives ? minimumDrives : 1;
    const std::uint16_t maximum =
        maximumDrives ? maximumDrives
                      : Common::StringToUInt16(
                            controller->GetAttributeString(ATTR_NAME_MAX_DRIVES_PER_ARRAY));
    const bool excludePredictive = controller->AttributeEquals(
        ATTR_NAME_PREDICTIVE_SPARE_REBUILD, ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED);

    Core::DeviceFinder finder(controller);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    finder.AddAttribute(ATTR_NAME_DRIVE_TYPE,
                        Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED));
    if (sedDrivesOnly)
        finder.AddAttribute(ATTR_NAME_DRIVE_FEATURE_SED,
                            Core::AttributeValue(ATTR_VALUE_DRIVE_FEATURE_SED_TRUE));
    AddBootConnectorCriterion(finder, bootConnectorSelector);
    if (blockSize != 0)
        finder.AddAttribute(ATTR_NAME_BLOCK_SIZE, Core::AttributeValue(std::to_string(blockSize)));
    Core::DeviceList drives;
    finder.FindAll(drives, Core::DeviceFinder::DIRECTION_DOWN);

    // Each drive's key and eligibility once, not once per key.
    Common::list<Common::pair<std::string, std::string>> eligible;  // (key, unique id)
    for (auto it = drives.Begin(); it != drives.End(); ++it) {
        if (!*it || !CheckDriveSEDState(*it, excludePredictive)) continue;
        if (minimumSizeKb != 0 && UsableSizeKb(**it) < minimumSizeKb) continue;
        eligible.PushBack(Common::pair<std::string, std::string>(
            DriveTypeKey(*it), (*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID)));
    }

    Common::list<std::string> keys;
    BuildArrayDriveTypeKeys(keys, managedSed, ssdOnly, allow4kWithSsdOnly);
    std::vector<std::string> ordered(keys.Begin(), keys.End());
    for (auto key = ordered.rbegin(); key != ordered.rend(); ++key) {
        Common::shared_ptr<Core::Capability> idClass(
            new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_UNIQUE_ID),
                                      Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_DEVICE),
                                      Core::AttributeValue(ATTR_VALUE_CARDINALITY_MULTIPLE),
                                      Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                      Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
        std::uint16_t count = 0;
        for (auto it = eligible.Begin(); it != eligible.End(); ++it) {
            if (it->first != *key) continue;
            idClass->ReceiveCapability(Common::shared_ptr<Core::Capability>(
                new Core::CapabilityInstance(Core::AttributeValue(it->second), false, false)));
            ++count;
        }
        if (count < minimum) continue;
        Common::shared_ptr<Core::Capability> keyInstance(
            new Core::CapabilityInstance(Core::AttributeValue(*key), false, false));
        driveClass->ReceiveCapability(keyInstance);
        (*driveClass->ChildrenBegin())
            ->SetAttribute(ATTR_NAME_DEFAULT_VALUE,
                           Core::AttributeValue(ATTR_VALUE_DEFAULT_VALUE_TRUE));
        keyInstance->ReceiveCapability(idClass);
        idClass->SetAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM,
                              Core::AttributeValue(std::to_string(maximum)));
        idClass->SetAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM,
                              Core::AttributeValue(std::to_string(minimum)));
    }
    return classOnly ? driveClass : root;
}

}  // namespace Operations
