// OPERATION_WRITE_EXPAND_ARRAY and OPERATION_WRITE_SHRINK_ARRAY (TransformOperations.h): data
// drives join or leave an array while its logical drives stay online. Each plans the new layout on
// the array's VirtualArray and applies it; nothing reaches the controller before every named
// drive and count has been checked.
#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/ArrayDriveSelection.h"
#include "CONFIGMOD/operations/src/filters/EncryptionFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/filters/TransformationFilters.h"
#include "CONFIGMOD/operations/src/transform/DriveCountRules.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "CONFIGMOD/operations/src/transform/TransformationEligibility.h"
#include "CONFIGMOD/operations/src/transform/VirtualArray.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/RaidGeometry.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Operations {

namespace {

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;

PhysicalDriveMap EmptyMapFor(const Core::DevicePtr& controller) {
    const auto* transport = dynamic_cast<const BMICDevice*>(controller.Get());
    return transport ? PhysicalDriveMap(*transport) : PhysicalDriveMap(128);
}

bool IsMirror(const std::string& level) {
    return level == ATTR_VALUE_RAID_1 || level == ATTR_VALUE_RAID_10;
}

bool IsStripeLimitFree(const std::string& level) {
    return level == ATTR_VALUE_RAID_0 || IsMirror(level) || level == ATTR_VALUE_RAID_1TVL ||
           level == ATTR_VALUE_RAID_10TVL;
}

// The logical drive's full stripe in 512-byte sectors, the unit of
// ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE (its stripe is in blocks of its own block size).
std::uint64_t FullStripeSectors(std::uint64_t groupWidth, std::uint64_t stripe,
                                const Core::Device& ld) {
    const std::uint64_t blockSize =
        ld.HasAttribute(ATTR_NAME_BLOCK_SIZE) ? ld.GetAttributeAsUInt16(ATTR_NAME_BLOCK_SIZE) : 512;
    return groupWidth * stripe * blockSize / 512;
}

// Finishing a capability: the class goes under the root when it got an instance (a reason a
// type left is dropped), else the root keeps the last reason.
void FinishTypeChoice(const TransformCapability& root, const TransformCapability& typeClass) {
    if (typeClass->ChildCount() == 0) return;
    root->RemoveAttribute(ATTR_NAME_UNAVAILABLE_REASON);
    Core::CapabilitySubscriber::AddCapability(root, typeClass);
}

void SetRootReason(const TransformCapability& root, const char* reason) {
    root->SetAttribute(ATTR_NAME_UNAVAILABLE_REASON, Core::AttributeValue(reason));
}

// The unassigned drives an expansion may add: same class, block size and recording as the
// array, on its side of the boot connector, not erasing, not in predictive failure while
// predictive spare rebuild is on, no unusable managed self-encrypting drive, large enough.
TransformDeviceList ExpandCandidates(const Core::DevicePtr& array,
                                     const Core::DevicePtr& controller) {
    TransformDeviceList kept;
    if (!array || !controller) return kept;
    const bool arrayOnBoot = array->IsAttributeTrue(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR);
    const int placement =
        controller->IsAttributeTrue(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED) ? (arrayOnBoot ? 0 : 1) : 2;
    const std::uint64_t minBlocks =
        array->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE);
    const bool predictive = controller->AttributeEquals(
        ATTR_NAME_PREDICTIVE_SPARE_REBUILD, ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED);
    const bool managedSed = controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED);
    for (const auto& drive : CollectCandidateDrives(array, true, true, true, placement, true)) {
        const std::string status = drive->GetAttributeString(ATTR_NAME_STATUS);
        bool skip = false;
        for (const char* s :
             {ATTR_VALUE_STATUS_NOT_SUPPORTED, ATTR_VALUE_STATUS_QUEUED_FOR_ERASE,
              ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, ATTR_VALUE_STATUS_ERASE_COMPLETED,
              ATTR_VALUE_STATUS_ERASE_FAILED, ATTR_VALUE_STATUS_ERASE_ABORTED})
            skip = skip || status == s;
        skip = skip || (status == ATTR_VALUE_STATUS_PREDICTIVE_FAILURE && predictive);
        if (managedSed)
            for (const char* flag : {ATTR_NAME_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED,
                                     ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED,
                                     ATTR_NAME_DRIVE_MANAGED_SED_IS_INCOMPATIBLE,
                                     ATTR_NAME_DRIVE_MANAGED_SED_IS_LOCKED_OUT,
                                     ATTR_NAME_DRIVE_MANAGED_SED_IS_DATA_LOCKED})
                skip = skip || drive->IsAttributeTrue(flag);
        skip = skip || drive->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS) < minBlocks;
        if (!skip) kept.PushBack(drive);
    }
    return kept;
}

bool ListHolds(const TransformDeviceList& list, const Core::DevicePtr& device) {
    for (const auto& d : list)
        if (d.Get() == device.Get()) return true;
    return false;
}

// One expand type of the capability; false (with the root's reason) when it is not offered.
bool OfferExpandType(const Core::DevicePtr& array, const Core::DevicePtr& controller,
                     const TransformDeviceList& candidates, bool addParityGroups,
                     const TransformCapability& root, const TransformCapability& typeClass) {
    const std::uint64_t n = candidates.Size();
    if (n == 0) {
        SetRootReason(root, ATTR_VALUE_UNAVAILABLE_REASON_DRIVES_FOR_TRANSFORMATION_NOT_AVAILABLE);
        return false;
    }
    const std::uint64_t dataDrives = ArrayDataDriveCount(array);
    const bool parityRaid = controller->IsAttributeTrue(ATTR_NAME_PARITY_RAID_SUPPORTED);
    const auto logicalDrives = Schema::FindLogicalDrives(array);
    std::uint64_t groupsLcm = 1, widthLcm = 1, keyLcm = 1;
    for (const auto& ld : logicalDrives) {
        const std::string level = ld->GetAttributeString(ATTR_NAME_RAID);
        const bool grouped = level == ATTR_VALUE_RAID_50 || level == ATTR_VALUE_RAID_60;
        if (grouped || ld->HasAttribute(ATTR_NAME_PARITY_GROUP_COUNT)) {
            const std::uint64_t g = ld->GetAttributeAsUInt16(ATTR_NAME_PARITY_GROUP_COUNT);
            // A grouped layout without groups has no valid growth.
            if (g == 0 || dataDrives / g == 0) {
                SetRootReason(root,
                              ATTR_VALUE_UNAVAILABLE_REASON_NOT_ENOUGH_DRIVES_FOR_PARITY_GROUPS);
                return false;
            }
            const std::uint64_t perGroup = dataDrives / g;
            groupsLcm = LcmOfCounts(groupsLcm, g);
            widthLcm = LcmOfCounts(widthLcm, perGroup);
            keyLcm = LcmOfCounts(keyLcm, addParityGroups ? perGroup : g);
        } else if (level == ATTR_VALUE_RAID_1TVL || level == ATTR_VALUE_RAID_10TVL) {
            groupsLcm = LcmOfCounts(groupsLcm, 3);
            widthLcm = LcmOfCounts(widthLcm, 3);
            keyLcm = LcmOfCounts(keyLcm, 3);
        } else if (IsMirror(level) && !parityRaid) {
            groupsLcm = LcmOfCounts(groupsLcm, 2);
            widthLcm = LcmOfCounts(widthLcm, 2);
            keyLcm = LcmOfCounts(keyLcm, 2);
        }
    }
    const std::uint64_t step = addParityGroups ? widthLcm : groupsLcm;
    std::uint64_t maxTotal = step * ((dataDrives + n) / step);
    std::uint64_t maxAdd = step * (n / step);
    const std::int64_t maxSafe = Common::ParseInt64Value(
        controller->GetAttributeString(ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE));
    const auto shrinkBy = [&] {
        maxTotal -= step;
        maxAdd -= step;
    };
    for (const auto& device : logicalDrives) {
        if (maxAdd == 0) break;
        auto* ld = dynamic_cast<Schema::LogicalDrive*>(device.Get());
        if (!ld) continue;
        std::string raid = ld->GetAttributeString(ATTR_NAME_RAID);
        if (IsMirror(raid) && maxTotal % 2 != 0) raid = ATTR_VALUE_RAID_5;
        const std::uint16_t stripe = ld->GetAttributeAsUInt16(ATTR_NAME_STRIPE_SIZE);
        if (!addParityGroups && !IsStripeLimitFree(raid)) {
            while (maxAdd != 0 &&
                   static_cast<std::int64_t>(FullStripeSectors(
                       ld->RaidGroupWidthForConfig(static_cast<std::uint16_t>(maxTotal), raid),
                       stripe, *ld)) > maxSafe)
                shrinkBy();
        }
        std::uint16_t groups =
            static_cast<std::uint8_t>(ld->HasAttribute(ATTR_NAME_PARITY_GROUP_COUNT)
                                          ? ld->GetAttributeAsUInt16(ATTR_NAME_PARITY_GROUP_COUNT)
                                          : 0);
        const std::uint64_t perGroup = groups > 1 ? dataDrives / groups : 0;
        const std::uint64_t blockSize = ld->HasAttribute(ATTR_NAME_BLOCK_SIZE)
                                            ? ld->GetAttributeAsUInt16(ATTR_NAME_BLOCK_SIZE)
                                            : 512;
        const std::uint64_t stripeKb = (blockSize * stripe) >> 10;
        while (maxAdd > 0) {
            if (addParityGroups && perGroup != 0)
                groups = static_cast<std::uint16_t>(maxTotal / perGroup);
            if (ld->FitsTransformationCache(static_cast<std::uint16_t>(maxTotal), raid, groups,
                                            stripeKb))
                break;
            shrinkBy();
        }
    }
    const std::uint64_t candidatesRounded = keyLcm * (n / keyLcm);
    const std::uint64_t addRounded = keyLcm * (maxAdd / keyLcm);
    if (candidatesRounded < keyLcm) {
        SetRootReason(root, ATTR_VALUE_UNAVAILABLE_REASON_NOT_ENOUGH_DRIVES_FOR_PARITY_GROUPS);
        return false;
    }
    if (addRounded < keyLcm) {
        SetRootReason(root,
                      ATTR_VALUE_UNAVAILABLE_REASON_MAX_PHYSICAL_DRIVE_AND_STRIPE_SIZE_REACHED);
        return false;
    }
    const std::uint64_t maximum = controller->GetAttributeAsUInt16(ATTR_NAME_MAX_DRIVES_PER_ARRAY);
    const std::uint64_t room = maximum > dataDrives ? maximum - dataDrives : 0;
    const TransformCapability drives =
        NewDriveIdClass(keyLcm, addRounded >= room ? room : addRounded, step);
    for (const auto& drive : candidates)
        Core::CapabilitySubscriber::AddCapability(
            drives,
            NewTransformInstance(drive->GetAttributeString(ATTR_NAME_UNIQUE_ID), false, false));
    const TransformCapability instance =
        NewTransformInstance(addParityGroups ? ATTR_VALUE_EXPAND_TYPE_ADD_PARITY_GROUPS
                                             : ATTR_VALUE_EXPAND_TYPE_ORIGINAL,
                             !addParityGroups || typeClass->ChildCount() == 0, false);
    Core::CapabilitySubscriber::AddCapability(instance, drives);
    Core::CapabilitySubscriber::AddCapability(typeClass, instance);
    return true;
}

// The largest full stripe after adding `added` drives fits the controller's safe maximum;
// otherwise result is a failure naming how many drives would still fit.
void ValidateExpandFullStripe(const Core::DevicePtr& array, const Core::DevicePtr& controller,
                              std::uint16_t added, bool addParityGroups,
                              Core::OperationReturn& result) {
    const std::uint16_t dataDrives = ArrayDataDriveCount(array);
    const auto newCount = static_cast<std::uint16_t>(added + dataDrives);
    const std::int64_t maxSafe = Common::ParseInt64Value(
        controller->GetAttributeString(ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE));
    std::uint64_t largest = 0;
    for (const auto& ld : Schema::FindLogicalDrives(array)) {
        const std::string raid = ld->GetAttributeString(ATTR_NAME_RAID);
        const std::uint64_t stripe = ld->GetAttributeAsUInt16(ATTR_NAME_STRIPE_SIZE);
        std::uint64_t width = 0;
        if (IsMirror(raid) && newCount % 2 != 0) {
            width = RaidGroupWidth(newCount, ATTR_VALUE_RAID_5, 0);
        } else if (IsStripeLimitFree(raid)) {
            continue;
        } else {
            std::uint16_t g = ld->GetAttributeAsUInt16(ATTR_NAME_PARITY_GROUP_COUNT);
            if (g > 1 && addParityGroups && dataDrives / g != 0)
                g = static_cast<std::uint16_t>(g + added / (dataDrives / g));
            width = RaidGroupWidth(newCount, raid, g);
        }
        largest = std::max(largest, FullStripeSectors(width, stripe, *ld));
    }
    if (static_cast<std::int64_t>(largest) <= maxSafe) return;
    result =
        Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_MAX_STRIP_SIZE_EXCEEDED);
    // The drive count at which the largest full stripe would just fit, in proportion.
    const std::uint64_t fits =
        maxSafe > 0 ? std::uint64_t{newCount} * static_cast<std::uint64_t>(maxSafe) / largest : 0;
    result.SetAttribute(ATTR_NAME_OPERATION_FAILURE_REASON_MAX_DISKS,
                        Core::AttributeValue(Common::UInt64ToString(fits)));
}

// The shrink types of the capability.
void OfferShrinkType(const Core::DevicePtr& array, bool removeParityGroups,
                     const TransformCapability& root, const TransformCapability& typeClass) {
    const std::uint16_t d = ArrayDataDriveCount(array);
    const auto logicalDrives = Schema::FindLogicalDrives(array);
    const std::uint64_t alignment = array->GetAttributeAsUInt64(ATTR_NAME_ALIGNMENT_SIZE);
    const std::uint64_t blockSize =
        array->HasAttribute(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE)
            ? array->GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE)
            : 512;
    // Alignment below one block, or one logical drive, wastes nothing between drives.
    const std::uint64_t pad =
        (blockSize != 0 && alignment / blockSize > 1 && logicalDrives.Size() > 1)
            ? (alignment / blockSize - 1) * (logicalDrives.Size() - 1)
            : 0;
    std::uint64_t step = 1, keep = 1;
    for (const auto& ld : logicalDrives) {
        step = LcmOfCounts(step, GetDataDriveIncrement(ld, d, removeParityGroups));
        keep = std::max<std::uint64_t>(keep, GetMinimumDataDrives(ld, d, removeParityGroups));
    }
    const std::uint64_t top = step * (d / step);
    const std::uint64_t perDrive = RequiredDriveBlocks(array, false);
    while (keep < top) {
        const std::uint64_t have = perDrive * keep;
        const std::uint64_t need =
            GetRequiredArrayBlocks(array, d, static_cast<std::uint16_t>(keep), removeParityGroups);
        if (have >= need && have - need >= keep * pad) break;
        keep += step;
    }
    const std::uint64_t maxRemove = keep > d ? 0 : step * ((d - keep) / step);
    bool offered = false;
    for (std::uint64_t remove = step; remove < top && !offered;) {
        bool fits = true;
        for (const auto& device : logicalDrives) {
            auto* ld = dynamic_cast<Schema::LogicalDrive*>(device.Get());
            if (!ld) continue;
            const std::uint16_t stripe = ld->GetAttributeAsUInt16(ATTR_NAME_STRIPE_SIZE_KB);
            std::uint16_t groups = static_cast<std::uint8_t>(
                ld->HasAttribute(ATTR_NAME_PARITY_GROUP_COUNT)
                    ? ld->GetAttributeAsUInt16(ATTR_NAME_PARITY_GROUP_COUNT)
                    : 0);
            const std::uint64_t perGroup = groups != 0 ? d / groups : 0;
            if (groups > 1 && removeParityGroups && perGroup != 0)
                groups = static_cast<std::uint16_t>(groups - remove / perGroup);
            if (!ld->FitsTransformationCache(static_cast<std::uint16_t>(d - remove), std::string(),
                                             groups, stripe)) {
                fits = false;
                break;
            }
        }
        if (!fits) {
            remove += step;
            continue;
        }
        // Counts the cache allows but the capacity does not: nothing to offer.
        if (maxRemove == 0 || remove > maxRemove) break;
        const TransformCapability drives = NewDriveIdClass(remove, maxRemove, step);
        if (const auto association = array->GetAssociation(ASSOCIATION_DATA_DRIVE))
            for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it)
                Core::CapabilitySubscriber::AddCapability(
                    drives, NewTransformInstance((*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID),
                                                 false, false));
        const TransformCapability instance =
            NewTransformInstance(removeParityGroups ? ATTR_VALUE_SHRINK_TYPE_REMOVE_PARITY_GROUPS
                                                    : ATTR_VALUE_SHRINK_TYPE_ORIGINAL,
                                 !removeParityGroups || typeClass->ChildCount() == 0, false);
        Core::CapabilitySubscriber::AddCapability(instance, drives);
        Core::CapabilitySubscriber::AddCapability(typeClass, instance);
        offered = true;
    }
    if (!offered)
        SetRootReason(root, ATTR_VALUE_UNAVAILABLE_REASON_MINIMUM_PHYSICAL_DRIVES_REACHED);
}

class WriteExpandArrayFilter : public Core::Filter {
public:
    explicit WriteExpandArrayFilter(const WriteExpandArray* operation) : operation_(operation) {}

    Core::FilterReturn Apply(Core::DevicePtr array) override {
        Core::FilterReturn answer = ArrayTransformFilterStart(array);
        if (!answer.IsAvailable()) return answer;
        if (!array->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK);
            return answer;
        }
        const Core::DevicePtr controller = Schema::FindOwningController(array);
        if (!controller) {
            ConfigFilterShape::FailMissingDevice(answer, "No controller above the array");
            return answer;
        }
        if (controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED) &&
            array->AttributeEquals(ATTR_NAME_ARRAY_MANAGED_SED_TYPE,
                                   ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_MIXED)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_MIXED_SED_AND_NON_SED,
                 "Arrays of mixed SED and non-SED drives cannot be modified.");
            return answer;
        }
        Chain(answer, FilterArrayLDStatus(), array);
        Chain(answer, FilterArrayLDTransformStatus(), array);
        if (!answer.IsAvailable()) return answer;
        const auto capability = const_cast<WriteExpandArray*>(operation_)->GetCapability(array);
        if (capability && capability->HasAttribute(ATTR_NAME_UNAVAILABLE_REASON)) {
            Fail(answer, capability->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON).c_str());
            return answer;
        }
        if (controller->GetAttributeAsUInt16(ATTR_NAME_MAX_DRIVES_PER_ARRAY) ==
            ArrayDataDriveCount(array)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_REACHED_MAXIMUM_PHYSICAL_DRIVES);
            return answer;
        }
        return FilterEncryptionCheckControllerLockout().Apply(controller);
    }

private:
    const WriteExpandArray* operation_;
};

class WriteShrinkArrayFilter : public Core::Filter {
public:
    explicit WriteShrinkArrayFilter(const WriteShrinkArray* operation) : operation_(operation) {}

    Core::FilterReturn Apply(Core::DevicePtr array) override {
        Core::FilterReturn answer = ArrayTransformFilterStart(array);
        if (!answer.IsAvailable()) return answer;
        if (!array->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK);
            return answer;
        }
        Chain(answer, ACERequirementFilter(), array);
        if (!answer.IsAvailable()) return answer;
        if (array->AttributeEquals(ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES,
                                   ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES);
            return answer;
        }
        Chain(answer, FilterArrayLDStatus(), array);
        Chain(answer, FilterArrayLDTransformStatus(), array);
        if (!answer.IsAvailable()) return answer;
        const auto capability = const_cast<WriteShrinkArray*>(operation_)->GetCapability(array);
        if (capability && capability->HasAttribute(ATTR_NAME_UNAVAILABLE_REASON))
            Fail(answer, capability->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON).c_str());
        return answer;
    }

private:
    const WriteShrinkArray* operation_;
};

}  // namespace

// ---- expand ----

WriteExpandArray::WriteExpandArray() : Core::DeviceOperation(7) {}
WriteExpandArray::~WriteExpandArray() = default;

Common::shared_ptr<Core::Filter> WriteExpandArray::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteExpandArrayFilter(this));
}

Common::shared_ptr<Core::Capability> WriteExpandArray::GetCapability(
    Common::shared_ptr<Core::Device> array) {
    TransformCapability root(new Core::Capability());
    const Core::DevicePtr controller = array ? Schema::FindOwningController(array) : array;
    if (!controller) return root;
    const TransformCapability typeClass = NewTransformTypeClass(ATTR_NAME_EXPAND_TYPE);
    const TransformDeviceList candidates = ExpandCandidates(array, controller);
    OfferExpandType(array, controller, candidates, false, root, typeClass);
    if (ArrayHasParityGroups(array) && controller->IsAttributeTrue(ATTR_NAME_MPG_SUPPORTED))
        OfferExpandType(array, controller, candidates, true, root, typeClass);
    FinishTypeChoice(root, typeClass);
    return root;
}

Core::OperationReturn WriteExpandArray::visit(Schema::Array& schemaArray) {
    const Core::DevicePtr array = schemaArray.GetSelf();
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const std::string type = GetAttributeString(ATTR_NAME_EXPAND_TYPE);
    if (!HasAttribute(ATTR_NAME_EXPAND_TYPE))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_EXPAND_TYPE);
    else if (type != ATTR_VALUE_EXPAND_TYPE_ORIGINAL &&
             type != ATTR_VALUE_EXPAND_TYPE_ADD_PARITY_GROUPS)
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_EXPAND_TYPE);
    const Common::list<std::string> ids = ChosenDriveIds(*this);
    if (result.IsSuccess() && ids.Empty())
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_UNIQUE_ID);
    const Core::DevicePtr controller = Schema::FindOwningController(array);
    if (!controller) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    PhysicalDriveMap added = EmptyMapFor(controller);
    std::uint32_t alignment = static_cast<std::uint32_t>(std::max<std::int64_t>(
        0, Common::ParseInt64Value(array->GetAttributeString(ATTR_NAME_ALIGNMENT_SIZE))));
    const std::string smr =
        array->GetAttributeString(ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT);
    // Only drives the capability offers may join: another array's drive would be overwritten.
    const TransformDeviceList candidates = ExpandCandidates(array, controller);
    TransformDeviceList drives;
    for (const std::string& id : ids) {
        const Core::DevicePtr drive = FindPhysicalDriveById(controller, id);
        if (!drive) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            continue;
        }
        if (drive->GetAttributeString(ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT) != smr) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            result.SetAttribute(
                ATTR_NAME_OPERATION_FAILURE_REASON,
                Core::AttributeValue(ATTR_VALUE_OPERATION_FAILURE_REASON_SMR_DISK_TYPE_MISMATCH));
            continue;
        }
        if (!ListHolds(candidates, drive) ||
            !AlignForDrive(alignment, drive->GetAttributeAsUInt32(ATTR_NAME_NATIVE_BLOCK_SIZE))) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            continue;
        }
        const std::uint32_t index = static_cast<Schema::PhysicalDrive&>(*drive).GetDriveMapIndex();
        if (index < added.BitCapacity() && !added.IsBitSet(index)) {
            added.SetBit(index);
            drives.PushBack(drive);
        }
    }
    const std::uint64_t count = added.CountSetBits();
    if (controller->GetAttributeAsUInt16(ATTR_NAME_MAX_DRIVES_PER_ARRAY) <
        count + ArrayDataDriveCount(array))
        result = Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_EXCEEDED_MAXIMUM_PHYSICAL_DRIVES_PER_ARRAY);
    bool addParityGroups = type == ATTR_VALUE_EXPAND_TYPE_ADD_PARITY_GROUPS;
    if (result.IsSuccess())
        ValidateExpandFullStripe(array, controller, static_cast<std::uint16_t>(count),
                                 addParityGroups, result);
    if (!result.IsSuccess()) return result;
    {
        const bool secured = array->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED);
        VirtualArray::Lease plan(array);
        plan->AddDataDrives(added, addParityGroups, alignment);
        result = plan->ApplyConfiguration(false, secured);
        SayTransformationStarted(result, STR_NOTE_EXPANSION_STARTED);
    }
    if (result.IsSuccess()) ReleaseDrivesFromBootVolumes(controller, drives);
    return result;
}

// ---- shrink ----

WriteShrinkArray::WriteShrinkArray() : Core::DeviceOperation(7) {}
WriteShrinkArray::~WriteShrinkArray() = default;

Common::shared_ptr<Core::Filter> WriteShrinkArray::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteShrinkArrayFilter(this));
}

Common::shared_ptr<Core::Capability> WriteShrinkArray::GetCapability(
    Common::shared_ptr<Core::Device> array) {
    TransformCapability root(new Core::Capability());
    const Core::DevicePtr controller = array ? Schema::FindOwningController(array) : array;
    if (!controller) return root;
    const TransformCapability typeClass = NewTransformTypeClass(ATTR_NAME_SHRINK_TYPE);
    OfferShrinkType(array, false, root, typeClass);
    if (ArrayHasParityGroups(array) && controller->IsAttributeTrue(ATTR_NAME_MPG_SUPPORTED))
        OfferShrinkType(array, true, root, typeClass);
    FinishTypeChoice(root, typeClass);
    return root;
}

Core::OperationReturn WriteShrinkArray::visit(Schema::Array& schemaArray) {
    const Core::DevicePtr array = schemaArray.GetSelf();
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const std::string type = GetAttributeString(ATTR_NAME_SHRINK_TYPE);
    if (!HasAttribute(ATTR_NAME_SHRINK_TYPE))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_SHRINK_TYPE);
    else if (type != ATTR_VALUE_SHRINK_TYPE_ORIGINAL &&
             type != ATTR_VALUE_SHRINK_TYPE_REMOVE_PARITY_GROUPS)
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SHRINK_TYPE);
    const Common::list<std::string> ids = ChosenDriveIds(*this);
    if (result.IsSuccess() && ids.Empty())
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_UNIQUE_ID);
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(array);
    const Core::DevicePtr controller = Schema::FindOwningController(array);
    if (!adapter || !controller) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    PhysicalDriveMap removal = EmptyMapFor(controller);
    const PhysicalDriveMap& data = schemaArray.GetDataDriveMap();
    for (const std::string& id : ids) {
        const Core::DevicePtr drive = FindPhysicalDriveById(adapter, id);
        const std::uint32_t index =
            drive ? static_cast<Schema::PhysicalDrive&>(*drive).GetDriveMapIndex() : 0;
        // Only this array's data drives can leave it.
        if (!drive || !data.IsBitSet(index)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            continue;
        }
        removal.SetBit(index);
    }
    std::uint32_t alignment = static_cast<std::uint32_t>(std::max<std::int64_t>(
        0, Common::ParseInt64Value(array->GetAttributeString(ATTR_NAME_ALIGNMENT_SIZE))));
    if (const auto association = array->GetAssociation(ASSOCIATION_DATA_DRIVE)) {
        for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it) {
            auto* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get());
            if (drive && !removal.IsBitSet(drive->GetDriveMapIndex()) &&
                !AlignForDrive(alignment, drive->GetAttributeAsUInt32(ATTR_NAME_NATIVE_BLOCK_SIZE)))
                result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
        }
    }
    bool removeParityGroups = type == ATTR_VALUE_SHRINK_TYPE_REMOVE_PARITY_GROUPS;
    if (result.IsSuccess())
        if (const char* refusal = ShrinkCountRefusal(array, data.CountSetBits(),
                                                     removal.CountSetBits(), removeParityGroups))
            result = Core::OperationReturn::Failure(refusal);
    if (!result.IsSuccess()) return result;
    if (!schemaArray.GetSpareDriveMap().IsEmpty() &&
        !SparesFitRemainingDataDrives(schemaArray, adapter, removal)) {
        PhysicalDriveMap none = PhysicalDriveMap::CopyFrom(schemaArray.GetSpareDriveMap());
        none.Reset();
        schemaArray.SetSpareDriveMap(none);
    }
    const bool secured = array->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED);
    VirtualArray::Lease plan(array);
    plan->RemoveDataDrives(removal, removeParityGroups, alignment);
    return plan->ApplyConfiguration(false, secured);
}

}  // namespace Operations
