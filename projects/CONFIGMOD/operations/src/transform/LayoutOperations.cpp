// The layout operations that re-lay logical drives in place: extend a logical drive, remove the
// gaps of an array, align its logical drives (TransformOperations.h). Each plans on the array's
// VirtualArray and applies it; the plan is dropped when the body ends, whatever the outcome.
#include <algorithm>
#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/CreationFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/filters/TransformationFilters.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "CONFIGMOD/operations/src/transform/TransformationEligibility.h"
#include "CONFIGMOD/operations/src/transform/VirtualArray.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/RaidGeometry.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "SYSMOD/core/src/routing/BusRescanSettings.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace {

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;

// Asks the operating system to rescan the bus of the device's adapter, when rescans are allowed.
void RescanAfterLayoutChange(const Core::DevicePtr& device) {
    if (!BusRescanSettings::AllowBusScans()) return;
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(device);
    if (auto* scsi = dynamic_cast<SCSIDevice*>(adapter.Get())) scsi->RescanBus();
}

// Plans with plan on the array's virtual array and applies it; a plan that keeps every logical
// drive as it is sends nothing and says so.
template <class Plan>
Core::OperationReturn PlanAndApply(const Core::DevicePtr& array, Plan plan) {
    const bool secured = array && array->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED);
    VirtualArray::Lease virtualArray(array);
    plan(*virtualArray);
    if (!virtualArray->AnyChanged()) return Core::NothingChanged("STR_NOTE_NOTHING_CHANGED_LAYOUT");
    return virtualArray->ApplyConfiguration(false, secured);
}

class WriteRemoveGapsFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr array) override {
        Core::FilterReturn answer = ArrayTransformFilterStart(array);
        if (!answer.IsAvailable()) return answer;
        if (!array->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) &&
            !array->AttributeEquals(ATTR_NAME_STATUS,
                                    ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK);
            return answer;
        }
        if (!array->AttributeEquals(ATTR_NAME_STATUS,
                                    ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_NO_GAPS);
            return answer;
        }
        Chain(answer, FilterArrayLDStatus(), array);
        Chain(answer, FilterArrayLDTransformStatus(), array);
        return answer;
    }
};

class WriteAlignLogicalDrivesFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr array) override {
        Core::FilterReturn answer = ArrayTransformFilterStart(array);
        if (!answer.IsAvailable()) return answer;
        if (!array->AttributeEquals(ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES,
                                    ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NO_UNALIGNED_LOGICAL_DRIVES);
            return answer;
        }
        if (!array->HasAttribute(ATTR_NAME_FREE_BLOCKS)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN);
            return answer;
        }
        if (Common::ParseUInt64Value(array->GetAttributeString(ATTR_NAME_FREE_BLOCKS)) == 0) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NO_ENOUGH_SPACE_FOR_ALIGNMENT);
            return answer;
        }
        if (!array->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK,
                 "The array status is not OK - ATTR_NAME_STATUS != OK");
            return answer;
        }
        Chain(answer, FilterArrayLDStatus(), array);
        Chain(answer, FilterArrayLDTransformStatus(), array);
        return answer;
    }
};

class WriteExtendLogicalDriveFilter : public Core::Filter {
public:
    explicit WriteExtendLogicalDriveFilter(const WriteExtendLogicalDrive* operation)
        : operation_(operation) {}

    Core::FilterReturn Apply(Core::DevicePtr drive) override {
        Core::FilterReturn answer;
        Chain(answer, FilterIsDataLogicalDevice(false), drive);
        Chain(answer, FilterIsNotCaching(), drive);
        Chain(answer, FilterControllerStatus(), drive);
        Chain(answer, FilterOFAStatus(1), drive);
        Chain(answer, FilterTransformationCapable(), drive);
        Chain(answer, FilterCacheStatus(false), drive);
        if (!answer.IsAvailable()) return answer;
        const Core::DevicePtr array = Schema::FindOwningArray(drive);
        if (!array) {
            ConfigFilterShape::FailMissingDevice(answer, "No array above the logical drive");
            return answer;
        }
        Chain(answer, FilterArrayTransformationCapable(), array);
        if (!answer.IsAvailable()) return answer;
        if (!ArrayAllowsLogicalDriveChange(answer, array, drive)) return answer;
        Chain(answer, FilterArrayLDStatus(), array);
        Chain(answer, FilterArrayLDTransformStatus(), array);
        if (!answer.IsAvailable()) return answer;
        const auto capability =
            const_cast<WriteExtendLogicalDrive*>(operation_)->GetCapability(drive);
        const bool room = FilterCreateLogicalDrive(true, false).Apply(array).IsAvailable();
        if (!room || !capability || capability->ChildCount() == 0)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_TRANSFORMATION_NOT_AVAILABLE);
        return answer;
    }

private:
    const WriteExtendLogicalDrive* operation_;
};

// The sizes an extension offers, from the least that grows the drive to the maximum (the
// default). The current size is no extension: no instance is marked current, so a form starts at
// the maximum.
Common::shared_ptr<Core::Capability> SizeClass(const char* name, std::uint64_t least,
                                               std::uint64_t maximum) {
    Common::shared_ptr<Core::Capability> sizes(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_BLOCK),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
        Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_OPEN)));
    sizes->SetAttribute(ATTR_NAME_MAXIMUM_VALUE,
                        Core::AttributeValue(Common::UInt64ToString(maximum)));
    sizes->SetAttribute(ATTR_NAME_MINIMUM_VALUE,
                        Core::AttributeValue(Common::UInt64ToString(least)));
    Core::CapabilitySubscriber::AddCapability(
        sizes, Common::shared_ptr<Core::Capability>(new Core::CapabilityInstance(
                   Core::AttributeValue(Common::UInt64ToString(least)), false, false)));
    Core::CapabilitySubscriber::AddCapability(
        sizes, Common::shared_ptr<Core::Capability>(new Core::CapabilityInstance(
                   Core::AttributeValue(Common::UInt64ToString(maximum)), true, false)));
    return sizes;
}

// The maximum of the capability's class for name; false when the class is missing.
bool MaximumOf(const Common::shared_ptr<Core::Capability>& capability, const char* name,
               std::uint64_t& maximum) {
    const auto sizes = capability ? capability->FindCapability(name) : capability;
    if (!sizes) return false;
    maximum = Common::ParseUInt64Value(sizes->GetAttributeString(ATTR_NAME_MAXIMUM_VALUE));
    return true;
}

}  // namespace

// ---- remove gaps, align ----

WriteRemoveArrayGaps::WriteRemoveArrayGaps() : Core::DeviceOperation(7) {}
WriteRemoveArrayGaps::~WriteRemoveArrayGaps() = default;
Common::shared_ptr<Core::Filter> WriteRemoveArrayGaps::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteRemoveGapsFilter());
}
Core::OperationReturn WriteRemoveArrayGaps::visit(Schema::Array& array) {
    return PlanAndApply(array.GetSelf(), [](VirtualArray& plan) { plan.RemoveGaps(); });
}

WriteAlignLogicalDrives::WriteAlignLogicalDrives() : Core::DeviceOperation(7) {}
WriteAlignLogicalDrives::~WriteAlignLogicalDrives() = default;
Common::shared_ptr<Core::Filter> WriteAlignLogicalDrives::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteAlignLogicalDrivesFilter());
}
Core::OperationReturn WriteAlignLogicalDrives::visit(Schema::Array& array) {
    return PlanAndApply(array.GetSelf(), [](VirtualArray& plan) { plan.AlignLogicalDrives(); });
}

// ---- extend ----

WriteExtendLogicalDrive::WriteExtendLogicalDrive() : Core::DeviceOperation(7) {}
WriteExtendLogicalDrive::~WriteExtendLogicalDrive() = default;
Common::shared_ptr<Core::Filter> WriteExtendLogicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteExtendLogicalDriveFilter(this));
}

Common::shared_ptr<Core::Capability> WriteExtendLogicalDrive::GetCapability(
    Common::shared_ptr<Core::Device> drive) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const Core::DevicePtr array = drive ? Schema::FindOwningArray(drive) : Core::DevicePtr();
    if (!array || !array->HasAttribute(ATTR_NAME_FREE_BLOCKS) ||
        !drive->HasAttribute(ATTR_NAME_USEABLE_BLOCKS))
        return root;
    // Without a block size no size can be converted: not extendable.
    const std::uint64_t blockSize =
        array->GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE);
    if (blockSize == 0) return root;
    const std::uint64_t currentUsable = drive->GetAttributeAsUInt64(ATTR_NAME_USEABLE_BLOCKS);
    const std::string raid = drive->GetAttributeString(ATTR_NAME_RAID);
    const auto sectors = static_cast<std::uint8_t>(drive->GetAttributeAsUInt16(ATTR_NAME_SECTORS));
    const auto groups =
        static_cast<std::uint8_t>(drive->GetAttributeAsUInt16(ATTR_NAME_PARITY_GROUP_COUNT));
    const std::uint64_t total = drive->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS);
    auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
    const auto drives =
        static_cast<std::uint16_t>(schemaArray ? schemaArray->GetDataDriveMap().CountSetBits() : 0);
    const std::uint64_t freeBlocks = array->GetAttributeAsUInt64(ATTR_NAME_FREE_BLOCKS);
    const std::uint16_t stripe = Schema::ArrayController::GetMaxStripeSizeKB(drive);
    std::uint16_t dataDrives = 0;
    ValidateRaidDriveCount(raid, drives, groups, dataDrives);
    std::uint64_t raw = total + freeBlocks;
    if (array->HasAttribute(ATTR_NAME_ALIGNMENT_SIZE) &&
        drive->HasAttribute(ATTR_NAME_BLOCK_SIZE)) {
        const std::uint64_t alignmentBytes = array->GetAttributeAsUInt32(ATTR_NAME_ALIGNMENT_SIZE);
        const std::uint64_t logicalBlock = drive->GetAttributeAsUInt16(ATTR_NAME_BLOCK_SIZE);
        if (logicalBlock == 0) return root;
        // An alignment below one block needs no padding (the count would wrap).
        const std::uint64_t pad =
            alignmentBytes >= logicalBlock ? (alignmentBytes / logicalBlock - 1) * drives : 0;
        raw = freeBlocks > pad ? total + freeBlocks - pad : total;
    }
    const auto* controller =
        dynamic_cast<Schema::ArrayController*>(Schema::FindOwningController(drive).Get());
    const std::uint64_t maxUsable =
        Schema::LogicalDrive::ComputeSizeBlocks(raw, drives, stripe, dataDrives, sectors,
                                                controller && controller->IsLargeVolumeSupported());
    // The least size the controller takes above the current one; in KiB the whole mebibytes
    // that cover it (sizes are typed and shown in MiB), at most the maximum.
    const std::uint64_t least = CoveringUsableBlocks(currentUsable + 1, sectors);
    const std::uint64_t maxKb = (maxUsable * blockSize) >> 10;
    const std::uint64_t leastKb =
        std::min(((least * blockSize + (1u << 20) - 1) >> 20) << 10, maxKb);
    if (least > maxUsable || leastKb * 1024 / blockSize <= currentUsable) return root;
    Core::CapabilitySubscriber::AddCapability(
        root, SizeClass(ATTR_NAME_USEABLE_BLOCKS, least, maxUsable));
    Core::CapabilitySubscriber::AddCapability(root,
                                              SizeClass(ATTR_NAME_VOLUME_SIZE_KB, leastKb, maxKb));
    return root;
}

Core::OperationReturn WriteExtendLogicalDrive::visit(Schema::LogicalDrive& drive) {
    const Core::DevicePtr self = drive.GetSelf();
    const Core::DevicePtr array = Schema::FindOwningArray(self);
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const std::uint64_t blockSize =
        array ? array->GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE) : 0;
    const bool byKilobytes =
        HasAttribute(ATTR_NAME_VOLUME_SIZE_KB) &&
        Common::ParseInt64Value(GetAttributeString(ATTR_NAME_VOLUME_SIZE_KB)) != 0;
    const char* argument = byKilobytes ? ATTR_NAME_VOLUME_SIZE_KB : ATTR_NAME_USEABLE_BLOCKS;
    if (!HasAttribute(argument)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_USEABLE_BLOCKS);
        return result;
    }
    const std::int64_t requested = Common::ParseInt64Value(GetAttributeString(argument));
    const auto capability = GetCapability(self);
    std::uint64_t maxBlocks = 0, maxKb = 0;
    if (!array || blockSize == 0 || !MaximumOf(capability, ATTR_NAME_USEABLE_BLOCKS, maxBlocks) ||
        !MaximumOf(capability, ATTR_NAME_VOLUME_SIZE_KB, maxKb)) {
        // No larger size is possible: nothing to plan.
        return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    }
    if (requested <= 0) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, argument);
        return result;
    }
    const std::uint64_t asked = static_cast<std::uint64_t>(requested);
    std::uint64_t blocks = !byKilobytes                       ? asked
                           : asked > ~std::uint64_t{0} / 1024 ? ~std::uint64_t{0}
                                                              : asked * 1024 / blockSize;
    // A size that reads as the drive's own (its block count, or in KiB within its mebibyte, as
    // sizes are typed) asks for nothing: nothing is sent. Only growth is sent: a size smaller
    // than now is refused before anything is.
    const std::uint64_t current = drive.GetAttributeAsUInt64(ATTR_NAME_USEABLE_BLOCKS);
    if (byKilobytes ? (asked >> 10) == ((current * blockSize) >> 20) : blocks == current)
        return Core::NothingChanged(STR_NOTE_NOTHING_CHANGED_EXTEND);
    if (blocks <= current)
        return Core::RefusedBeforeSending(ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_NOT_LARGER);
    // A size in the maximum's mebibyte is the maximum.
    if (byKilobytes ? (asked >> 10) == (maxKb >> 10)
                    : blocks <= ~std::uint64_t{0} / blockSize &&
                          ((blockSize * blocks) >> 20) == ((blockSize * maxBlocks) >> 20))
        blocks = maxBlocks;
    // What the controller takes covers the request: rounded up, never below it, at most the
    // capability's maximum.
    blocks = CoveringUsableBlocks(
        blocks, static_cast<std::uint8_t>(drive.GetAttributeAsUInt16(ATTR_NAME_SECTORS)));
    if (blocks > maxBlocks) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, argument);
        return result;
    }
    const std::uint16_t number = Schema::GetDriveNumber(drive);
    result =
        PlanAndApply(array, [&](VirtualArray& plan) { plan.ExtendLogicalDrive(number, blocks); });
    RescanAfterLayoutChange(array);
    SayTransformationStarted(result, STR_NOTE_EXTENSION_STARTED);
    return result;
}

}  // namespace Operations
