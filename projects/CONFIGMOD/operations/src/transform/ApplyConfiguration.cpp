// VirtualArray::ApplyConfiguration: the plan's changed logical drives sent as configuration
// commands (VirtualArray.h).
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/create/LogicalDriveConfigFields.h"
#include "CONFIGMOD/operations/src/settings/CacheConfiguration.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformStandIns.h"
#include "CONFIGMOD/operations/src/transform/VirtualArray.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/LogicalDriveConfig.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "SYSMOD/core/src/routing/BusRescanSettings.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/PartlyDone.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace {

using ApplyConfigSense = SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait>;
using ApplyStatusSense = SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait>;
using ApplyConfigChange = SetLogicalDriveCommand<ChangeLogicalDriveConfigurationTrait>;
using ApplyConfigSet = SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait>;

// The logical-drive device below the array with that number; empty when none.
Common::shared_ptr<Core::Device> LogicalDriveBelow(const Common::shared_ptr<Core::Device>& array,
                                                   std::uint16_t number) {
    Core::DeviceFinder finder(array);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    finder.AddAttribute(ATTR_NAME_DRIVE_NUMBER,
                        Core::AttributeValue(Common::UInt64ToString(number)));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

}  // namespace

// Writes the entry's planned values into the configuration read from the controller; exposed
// tells whether one of its drives is shown to the host.
void FillConfiguration(const VirtualLogicalDrive& entry,
                       const Common::shared_ptr<Core::Device>& controller, BMICDevice& transport,
                       Schema::LogicalDrive::ConfigBuffer& config,
                       const PhysicalDriveMap& arraySpares, bool& exposed,
                       std::uint16_t arrayBlockSize) {
    exposed = false;
    PhysicalDriveMap spares(transport.GetMaxPhysicalDrives());
    if (entry.raidLevel != ATTR_VALUE_RAID_0 || entry.predictiveSpareRebuild)
        spares.Or(arraySpares);
    LogicalDriveConfigDataDriveMap dataMap(transport);
    dataMap.CopyForController(transport, entry.driveMap);
    dataMap.WriteToStructure(config);
    LogicalDriveConfigSpareDriveMap spareMap(transport);
    spareMap.CopyForController(transport, spares);
    spareMap.WriteToStructure(config);
    if (controller && controller->AttributeEquals(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED,
                                                  ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE)) {
        for (std::uint64_t n = 0; n < entry.driveMap.BitCapacity() && !exposed; ++n)
            if (entry.driveMap.IsBitSet(n) || spares.IsBitSet(n))
                exposed = IsPhysicalDriveExposedToOS(controller, n);
    }
    PutConfigField<"wAssignedDrives">(config, entry.driveMap.CountSetBits());
    PutConfigField<"wDistributionBlocks">(config, entry.stripeSize);
    if (auto* drive = dynamic_cast<Schema::LogicalDrive*>(entry.device.Get()))
        Schema::LogicalDrive::StoreDataOffset(*drive, config, entry.dataOffset);
    else
        PutConfigField<"dwDataOffset">(config, entry.dataOffset);
    // The blocks the drive takes per drive and shows the host, as the plan has them.
    const bool largeDrives =
        controller &&
        controller->AttributeEquals(ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED,
                                    ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_TRUE);
    if (entry.blocksPerDrive >= 0xFFFFFFFFull && largeDrives) {
        PutConfigField<"dwBlocksPerDrive">(config, 0xFFFFFFFFull);
        PutConfigField<"qwExtendedBlocksPerDrive">(config, entry.blocksPerDrive);
    } else {
        PutConfigField<"dwBlocksPerDrive">(config, entry.blocksPerDrive & 0xFFFFFFFFull);
    }
    PutConfigField<"dwBlocksOnVolume">(config,
                                       std::min<std::uint64_t>(entry.usableBlocks, 0xFFFFFFFFull));
    if (entry.alignment != entry.currentAlignment) {
        std::uint8_t exponent = 0;
        if (entry.dataOffset != 0 && arrayBlockSize != 0) {
            for (std::uint64_t q = entry.alignment / arrayBlockSize; q > 1; q /= 2) ++exponent;
        }
        PutConfigField<"bKVTScratchPadVolumeAlignExponent">(config, exponent);
    }
    PutConfigField<"wPhysicalDrives">(config, entry.physicalDriveCount);
    PutConfigField<"wDrivesConsumedForFaultTolerance">(config, entry.faultToleranceDrives);
    PutConfigField<"bNumberOfParityGroups">(config, 0);
    PutConfigField<"bDataDistributionMode">(config, 2);
    if (entry.reconfigured) PutConfigField<"bDriveTypeMixFlag">(config, 0);
    const int mode = FaultToleranceModeOf(entry.raidLevel);
    if (mode >= 0) PutConfigField<"wFaultToleranceMode">(config, static_cast<std::uint64_t>(mode));
    const bool grouped =
        entry.raidLevel == ATTR_VALUE_RAID_50 || entry.raidLevel == ATTR_VALUE_RAID_60;
    if (grouped) {
        PutConfigField<"bDataDistributionMode">(config, 7);
        PutConfigField<"bNumberOfParityGroups">(config, entry.parityGroups);
        if (entry.raidLevel != entry.currentRaidLevel ||
            entry.parityGroups != entry.currentParityGroups)
            PutConfigField<"wOffsetToExtendedPhysicalDriveOrderList">(config, 0);
    }
    if (!entry.parityDistribution.empty())
        PutConfigField<"bParityDistributionMode">(config,
                                                  ParityDistributionCode(entry.parityDistribution));
    if (!entry.parityShift.empty())
        PutConfigField<"bParityShiftFactor">(config, ParityShiftCode(entry.parityShift));
    const std::uint64_t perCylinder = std::uint64_t{entry.heads} * entry.sectorsPerTrack;
    const std::uint64_t cylinders = perCylinder != 0 ? entry.usableBlocks / perCylinder : 0;
    const auto& table =
        StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", "logicalDriveParamTable">();
    const bool tableInside =
        Schema::Field::Inside(config.ByteSize(), table) && table.size >= kDriveParamTableSize;
    if (cylinders <= 0xFFFF) {
        PutConfigField<"qwBigBlocksInLogicalDrive">(config, 0);
        if (tableInside)
            FillDiskParameterTable(config.Bytes() + table.offset, entry.heads,
                                   entry.sectorsPerTrack, static_cast<std::uint16_t>(cylinders));
    } else {
        PutConfigField<"qwBigBlocksInLogicalDrive">(config, entry.usableBlocks);
        if (tableInside) {
            Schema::Field::Write(config.Bytes(), config.ByteSize(), table.offset, 2, 0xFFFF);
            Schema::Field::Write(config.Bytes(), config.ByteSize(), table.offset + 12, 2, 0xFFFF);
        }
    }
    const std::uint64_t mask =
        controller && controller->IsAttributeTrue(ATTR_NAME_IO_ACCEL_ADVANCED_WRITES_SUPPORTED)
            ? 0x28
            : 0x08;
    const std::uint64_t flags = GetConfigField<"bMoreUnitFlags">(config);
    PutConfigField<"bMoreUnitFlags">(config,
                                     entry.acceleratorBypass ? (flags | mask) : (flags & ~mask));
    Schema::LogicalDrive::InitLogicalDriveConfig(controller, transport, config);
}

Core::OperationReturn VirtualArray::ApplyConfiguration(bool replacingFailedDrives,
                                                       bool managedSedSecured) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
    // A refused plan sends nothing; the result names the check it failed.
    const char* refusal = ATTR_VALUE_OPERATION_FAILURE_REASON_INTERNAL_ERROR;
    if (!schemaArray || !Validate(replacingFailedDrives, &refusal))
        return Core::OperationReturn::Failure(refusal);
    const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(array);
    auto* transport = dynamic_cast<BMICDevice*>(controller.Get());
    if (!transport)
        return Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_INTERNAL_ERROR);
    bool ordered = false;
    Entries changes = GetChangedInApplyOrder(ordered);
    if (!ordered)
        return Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_NO_SAFE_ORDER);
    const bool sedSecured =
        managedSedSecured && controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED);
    bool anyExposed = false;
    // The drives changed so far with their configurations as sensed before: a later failure
    // puts them back, so the array's drives never end up on different plans.
    std::vector<std::pair<std::uint16_t, Schema::LogicalDrive::ConfigBuffer>> applied;
    std::size_t notApplied = 0;
    for (VirtualLogicalDrive& entry : changes) {
        if (!result.IsSuccess()) {
            ++notApplied;
            continue;
        }
        ApplyConfigSense sense(entry.number);
        sense.SetBypassCache(true);
        if (!ExecuteAndReport(sense, schemaArray, result)) break;
        Schema::LogicalDrive::ConfigBuffer config = sense.GetBuffer();
        const Schema::LogicalDrive::ConfigBuffer original = config;
        bool failed = false, rekeySuppressed = false;
        if (replacingFailedDrives) {
            ApplyStatusSense status(entry.number);
            status.SetBypassCache(true);
            Core::OperationReturn statusResult(ATTR_VALUE_STATUS_SUCCESS);
            if (ExecuteAndReport(status, schemaArray, statusResult) &&
                status.GetBufferSize() > 1026) {
                failed = status.GetBytes()[0] == 1;
                rekeySuppressed = (status.GetBytes()[1026] & 0x01) != 0;
            }
        }
        const std::uint64_t flagsBefore = GetConfigField<"bMoreUnitFlags">(config);
        bool exposed = false;
        FillConfiguration(entry, controller, *transport, config, spareDrives, exposed, blockSize);
        anyExposed = anyExposed || exposed;
        if (sedSecured) {
            PutConfigField<"bConfigurationFlags">(
                config, GetConfigField<"bConfigurationFlags">(config) | 0x10);
        }
        if (!(flagsBefore & 0x08) && (GetConfigField<"bMoreUnitFlags">(config) & 0x08))
            SetArrayAcceleratorForDrives(controller, false, {entry.number});
        if (replacingFailedDrives && failed) {
            const auto device = LogicalDriveBelow(array, entry.number);
            const std::string name =
                device ? device->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_NAME) : std::string();
            ApplyConfigSet set(config, entry.number);
            ExecuteAndReport(set, schemaArray, result);
            if (!rekeySuppressed && result.IsSuccess())
                RecordVolumeRekey(controller, entry.number, result);
            auto* drive = dynamic_cast<Schema::LogicalDrive*>(device.Get());
            if (result.IsSuccess() && drive) LabelLogicalDrive(*drive, entry.number, name, result);
        } else {
            ApplyConfigChange change(config, entry.number);
            ExecuteAndReport(change, schemaArray, result);
        }
        if (result.IsSuccess())
            applied.emplace_back(entry.number, original);
        else
            ++notApplied;
    }
    if (!result.IsSuccess() && !applied.empty()) {
        std::size_t kept = 0;
        for (auto it = applied.rbegin(); it != applied.rend(); ++it) {
            Core::OperationReturn undo(ATTR_VALUE_STATUS_SUCCESS);
            ApplyConfigChange back(it->second, it->first);
            if (!ExecuteAndReport(back, schemaArray, undo) || !undo.IsSuccess()) ++kept;
        }
        if (kept > 0)
            Core::MarkPartlyDone(result,
                                 "STR_PARTLY_DONE_LOGICAL_DRIVES_CHANGED|" + std::to_string(kept),
                                 "STR_PARTLY_DONE_LOGICAL_DRIVES_NOT_CHANGED|" +
                                     std::to_string(notApplied + applied.size() - kept));
    }
    if (anyExposed && BusRescanSettings::AllowBusScans()) {
        if (auto* scsi = dynamic_cast<SCSIDevice*>(controller.Get())) scsi->RescanBus();
    }
    return result;
}

void SayTransformationStarted(Core::OperationReturn& result, const char* line) {
    if (result.IsSuccess() && !Core::IsNothingChanged(result) &&
        Core::WhatWasDoneLine(result).empty())
        Core::SayWhatWasDone(result, line);
}

}  // namespace Operations
