// Clearing a controller's configuration, the RIS of masked drives, and the raw clear command.
//
// All three send Clear Controller Configuration (6Eh) with a 512-byte buffer: dwActionBits (bit 0
// every volume, bit 1 the RIS of the drive at dwDriveSpecifier, bit 2 the NVRAM, bit 5 the logs).
#include <cstring>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/ControllerDefaults.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/filters/ClearFilters.h"
#include "STORAGEMOD/schema/src/array/LogicalDriveAttributes.h"
#include "STORAGEMOD/schema/src/array/LogicalDriveDeletion.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/PartlyDone.h"

namespace Operations {

namespace {

using ClearConfigSet = SetControllerCommand<ClearControllerConfigTrait>;
using ClearParametersSense = SenseControllerCommand<SenseControllerParametersTrait>;
using ClearParametersSet = SetControllerCommand<SetControllerParametersTrait>;

constexpr std::uint32_t kClearVolumes = 0x01;
constexpr std::uint32_t kClearRis = 0x02;
constexpr std::uint32_t kClearNvram = 0x04;
constexpr std::uint32_t kClearLogs = 0x20;
constexpr std::uint8_t kClearPredictiveSpareBit = 0x80;

// Sends 6Eh with the actions (and drive) given through transport; the outcome lands in result.
void SendClear(BMICDevice& transport, std::uint32_t actions, std::uint32_t drive,
               Core::OperationReturn& result) {
    ClearConfigSet::Buffer buffer;
    std::memset(buffer.Bytes(), 0, buffer.ByteSize());
    const std::span<std::uint8_t> bytes(buffer.Bytes(), buffer.ByteSize());
    Common::PutLe32(bytes, 0, actions);
    Common::PutLe32(bytes, 4, drive);
    ClearConfigSet clear(buffer);
    ExecuteAndReport(clear, &transport, result);
}

// A drive's RIS cleared through its own transport (forwarded to the controller).
Core::OperationReturn ClearDriveRis(Schema::PhysicalDrive& drive) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    SendClear(drive, kClearRis, drive.GetDriveMapIndex(), result);
    return result;
}

// After a clear: no boot volumes, and predictive spare rebuild off where the controller has it.
void ResetBootParameters(Schema::ArrayController& controller, Core::OperationReturn& result) {
    ClearParametersSense sense;
    sense.SetBypassCache(true);
    if (!ExecuteAndReport(sense, &controller, result)) return;
    ClearParametersSet::Buffer copy = sense.GetBuffer();
    namespace Field = Schema::Field;
    if (controller.IsAttributeTrue(ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED)) {
        const auto& flags = Field::ControllerParameters<"bDriveConfigurationFlags">();
        if (Field::Inside(copy.ByteSize(), flags))
            copy.Bytes()[flags.offset] &= static_cast<std::uint8_t>(~kClearPredictiveSpareBit);
    }
    for (const Field::FieldPlace* entry : {&Field::ControllerParameters<"sPrimaryBootLUN">(),
                                           &Field::ControllerParameters<"sSecondaryBootLUN">()}) {
        if (Field::Inside(copy.ByteSize(), *entry))
            std::memset(copy.Bytes() + entry->offset, 0, entry->size);
    }
    ClearParametersSet set(copy);
    ExecuteAndReport(set, &controller, result);
}

}  // namespace

// ---- clear configuration ----

WriteClearConfiguration::WriteClearConfiguration() : Core::DeviceOperation(7) {}
WriteClearConfiguration::~WriteClearConfiguration() = default;

Common::shared_ptr<Core::Filter> WriteClearConfiguration::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DeleteableConfigurationFilter());
}

Core::OperationReturn WriteClearConfiguration::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr self = controller.GetSelf();
    const Schema::DeviceHandleList drives = Schema::FindLogicalDrives(self);
    // Only an explicit true forces past volumes the operating system uses.
    const bool forced = AttributeEquals(ATTR_NAME_CLEAR_CONFIGURATION_FORCED,
                                        ATTR_VALUE_CLEAR_CONFIGURATION_FORCED_TRUE) ||
                        AttributeEquals(ATTR_NAME_CLEAR_CONFIGURATION_FORCED, "true");
    for (const Core::DevicePtr& drive : drives) {
        if (!forced && Schema::IsVolumeInUse(drive)) {
            result = Core::OperationReturn::Failure(
                ATTR_VALUE_OPERATION_FAILURE_REASON_HAS_MOUNTED_VOLUMES);
            return result;
        }
    }
    if (controller.AttributeEquals(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                   ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED) &&
        controller.HasOperation(OPERATION_WRITE_SET_SPARE_MODE)) {
        auto spareMode = controller.GetOperation(OPERATION_WRITE_SET_SPARE_MODE);
        if (spareMode) {
            spareMode->ApplyCapabilityDefaults(self);
            result = controller.PerformOperation(spareMode);
        }
    }
    if (result.IsSuccess()) result = ApplyDefaultControllerSettings(self, true);
    if (!result.IsSuccess()) {
        // Some defaults may be in place already; every logical drive is still there.
        Core::MarkPartlyDone(result, "STR_PARTLY_DONE_CONTROLLER_DEFAULTS_SOME",
                             "STR_PARTLY_DONE_LOGICAL_DRIVES_KEPT");
        return result;
    }

    if (controller.IsAttributeTrue(ATTR_NAME_CLEAR_CONTROLLER_CONFIG_SUPPORTED)) {
        std::vector<std::pair<Schema::LogicalDrive*, Schema::LogicalDrive::PartitionMarks>> hidden;
        for (const Core::DevicePtr& handle : drives) {
            auto* drive = dynamic_cast<Schema::LogicalDrive*>(handle.Get());
            if (!drive || !drive->IsAccessible() ||
                drive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                       ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN))
                continue;
            Schema::LogicalDrive::PartitionMarks marks;
            Schema::LogicalDrive::InvalidateMbrSignature(*drive, marks);
            Schema::LogicalDrive::InvalidateGptHeaders(*drive, marks);
            hidden.emplace_back(drive, marks);
        }
        SendClear(controller, kClearVolumes, 0, result);
        // A refused clear leaves every volume in place: its partition tables must read as before.
        if (!result.IsSuccess())
            for (const auto& [drive, marks] : hidden)
                Schema::LogicalDrive::RestorePartitionMarks(*drive, marks);
    } else {
        result = Schema::DeleteLogicalDrives(self, true, false);
    }
    // The controller's settings are its defaults now, whatever the deletion did.
    if (!result.IsSuccess())
        Core::MarkPartlyDone(result, "STR_PARTLY_DONE_CONTROLLER_DEFAULTS",
                             "STR_PARTLY_DONE_LOGICAL_DRIVES_NOT_ALL_DELETED");
    if (result.IsSuccess()) {
        for (const Core::DevicePtr& a : Schema::FindDevicesOfType(self, ATTR_VALUE_TYPE_ARRAY))
            if (auto* array = dynamic_cast<Schema::Array*>(a.Get()))
                array->MarkConfigurationChanged(true);
        ResetBootParameters(controller, result);
        if (!result.IsSuccess())
            Core::MarkPartlyDone(result, "STR_PARTLY_DONE_CONFIGURATION_CLEARED",
                                 "STR_PARTLY_DONE_BOOT_SETTINGS_KEPT");
    }
    return result;
}

// ---- clear RIS ----

WriteClearRIS::WriteClearRIS() : Core::DeviceOperation(7) {}
WriteClearRIS::~WriteClearRIS() = default;

Common::shared_ptr<Core::Filter> WriteClearRIS::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteClearRISFilter());
}

Core::OperationReturn WriteClearRIS::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    for (const Core::DevicePtr& handle :
         Schema::FindDevicesOfType(controller.GetSelf(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
        if (!result.IsSuccess()) break;
        auto* drive = dynamic_cast<Schema::PhysicalDrive*>(handle.Get());
        // Each drive by its own map index; a drive owned by another key holder keeps its data.
        if (!drive ||
            !drive->AttributeEquals(ATTR_NAME_MASKED_FROM_HBA_HAS_RIS,
                                    ATTR_VALUE_MASKED_FROM_HBA_HAS_RIS_TRUE) ||
            drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED))
            continue;
        SendClear(controller, kClearRis, drive->GetDriveMapIndex(), result);
    }
    return result;
}

Core::OperationReturn WriteClearRIS::visit(Schema::PhysicalDrive& drive) {
    return ClearDriveRis(drive);
}

// ---- clear controller configuration, command form ----

WriteClearControllerConfigBMIC::WriteClearControllerConfigBMIC() : Core::DeviceOperation(7) {}
WriteClearControllerConfigBMIC::~WriteClearControllerConfigBMIC() = default;

Common::shared_ptr<Core::Filter> WriteClearControllerConfigBMIC::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteClearControllerConfigBMICFilter());
}

Common::shared_ptr<Core::Capability> WriteClearControllerConfigBMIC::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> capability(new Core::Capability());
    if (!device || device->GetAttributeString(ATTR_NAME_TYPE) != ATTR_VALUE_TYPE_ARRAY_CONTROLLER)
        return capability;
    auto instance = [](const char* value, bool isDefault) {
        return Common::shared_ptr<Core::Capability>(
            new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, isDefault));
    };
    Common::shared_ptr<Core::Capability> volumes(
        new Core::CapabilityClass(ATTR_NAME_DELETE_ALL_VOLUMES, ATTR_VALUE_INSTANCE_TYPE_DEVICE,
                                  ATTR_VALUE_CARDINALITY_SINGLE, ATTR_VALUE_ACTION_ABSOLUTE,
                                  ATTR_VALUE_INSTANCE_RANGE_CLOSED));
    volumes->ReceiveCapability(instance(ATTR_VALUE_DELETE_ALL_VOLUMES_TRUE, true));
    volumes->ReceiveCapability(instance(ATTR_VALUE_DELETE_ALL_VOLUMES_FALSE, false));
    capability->ReceiveCapability(volumes);
    Common::shared_ptr<Core::Capability> options(new Core::CapabilityClass(
        ATTR_NAME_OPTIONS, ATTR_VALUE_INSTANCE_TYPE_DEVICE, ATTR_VALUE_CARDINALITY_MULTIPLE,
        ATTR_VALUE_ACTION_ABSOLUTE, ATTR_VALUE_INSTANCE_RANGE_CLOSED));
    if (device->IsAttributeTrue(ATTR_NAME_CLEAR_NVRAM_SUPPORTED)) {
        options->ReceiveCapability(instance(ATTR_VALUE_OPTIONS_CLEAR_NVRAM, false));
        options->ReceiveCapability(instance(ATTR_VALUE_OPTIONS_CLEAR_LOGS, false));
    }
    capability->ReceiveCapability(options);
    return capability;
}

Core::OperationReturn WriteClearControllerConfigBMIC::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    std::uint32_t actions = 0;
    for (auto it = AttributesBegin(); it != AttributesEnd(); ++it) {
        if (it->first != ACTION_ABSOLUTE) continue;
        const std::string& name = it->second.first;
        const std::string value = it->second.second.ToString();
        if (name == ATTR_NAME_DELETE_ALL_VOLUMES && value == ATTR_VALUE_DELETE_ALL_VOLUMES_TRUE)
            actions |= kClearVolumes;
        if (name == ATTR_NAME_OPTIONS && value == ATTR_VALUE_OPTIONS_CLEAR_NVRAM)
            actions |= kClearNvram;
        if (name == ATTR_NAME_OPTIONS && value == ATTR_VALUE_OPTIONS_CLEAR_LOGS)
            actions |= kClearLogs;
    }
    SendClear(controller, actions, 0, result);
    return result;
}

Core::OperationReturn WriteClearControllerConfigBMIC::visit(Schema::PhysicalDrive& drive) {
    return ClearDriveRis(drive);
}

}  // namespace Operations
