// OPERATION_WRITE_MANAGE_DATA_DRIVES (TransformOperations.h): one operation that expands, moves,
// shrinks, replaces or mirrors an array's data drives. The capability offers only what the
// eligibility filters allow now (TransformationEligibility.h); the body refuses any drive the
// offered choice of the requested type does not hold, then plans on the array's VirtualArray.
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/BootVolumes.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/transform/DriveCountRules.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "CONFIGMOD/operations/src/transform/TransformationEligibility.h"
#include "CONFIGMOD/operations/src/transform/VirtualArray.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

enum class ManageBranch { None, Expand, ExpandGroups, Move, Shrink, ShrinkGroups, Replace, Mirror };

struct ManageTypeRow {
    const char* value;
    ManageBranch branch;
};

// The eleven values; a pair shares its branch and the drive choice of the value offered.
constexpr ManageTypeRow kManageTypes[] = {
    {ATTR_VALUE_TRANSFORMATION_TYPE_EXPAND_ARRAY, ManageBranch::Expand},
    {ATTR_VALUE_TRANSFORMATION_TYPE_EXPAND_ARRAY_NDPG, ManageBranch::Expand},
    {ATTR_VALUE_TRANSFORMATION_TYPE_EXPAND_ARRAY_NPG, ManageBranch::ExpandGroups},
    {ATTR_VALUE_TRANSFORMATION_TYPE_MOVE_ARRAY, ManageBranch::Move},
    {ATTR_VALUE_TRANSFORMATION_TYPE_MOVE_ARRAY_ACROSS_BOOT_CONNECTOR, ManageBranch::Move},
    {ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY, ManageBranch::Shrink},
    {ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY_NDPG, ManageBranch::Shrink},
    {ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY_NPG, ManageBranch::ShrinkGroups},
    {ATTR_VALUE_TRANSFORMATION_TYPE_REPLACE_ARRAY, ManageBranch::Replace},
    {ATTR_VALUE_TRANSFORMATION_TYPE_REPLACE_ARRAY_ACROSS_BOOT_CONNECTOR, ManageBranch::Replace},
    {ATTR_VALUE_TRANSFORMATION_TYPE_MIRROR_ARRAY, ManageBranch::Mirror},
};

ManageBranch BranchOf(const std::string& type) {
    for (const ManageTypeRow& row : kManageTypes)
        if (type == row.value) return row.branch;
    return ManageBranch::None;
}

// The drives the capability offers for the type (or the other value of its pair); false when
// the type is not offered now.
bool OfferedDrivesFor(const Core::DevicePtr& array, const TransformCapability& capability,
                      ManageBranch branch, const std::string& type, std::set<std::string>& ids) {
    if (type == ATTR_VALUE_TRANSFORMATION_TYPE_MOVE_ARRAY_ACROSS_BOOT_CONNECTOR) {
        // Not offered by the capability; its own filter and choice decide.
        if (!AllowMoveArrayAcrossBootConnectorFilter().Apply(array).IsAvailable()) return false;
        const TransformCapability scratch = NewTransformTypeClass(ATTR_NAME_TRANSFORMATION_TYPE);
        const TransformCapability instance = NewTransformInstance(type, false, false);
        PublishMoveDriveChoice(array, instance, scratch,
                               array->IsAttributeTrue(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR), true);
        CollectOfferedIds(instance, ids);
        return scratch->ChildCount() != 0;
    }
    const auto types = capability ? capability->FindCapability(ATTR_NAME_TRANSFORMATION_TYPE)
                                  : TransformCapability();
    if (!types) return false;
    bool offered = false;
    for (auto child = types->ChildrenBegin(); child != types->ChildrenEnd(); ++child) {
        const std::string value = (*child)->GetAttributeString(ATTR_NAME_TRANSFORMATION_TYPE);
        if (BranchOf(value) != branch) continue;
        offered = true;
        CollectOfferedIds(*child, ids);
    }
    return offered;
}

}  // namespace

WriteManageDataDrives::WriteManageDataDrives() : Core::DeviceOperation(7) {}
WriteManageDataDrives::~WriteManageDataDrives() = default;

Common::shared_ptr<Core::Filter> WriteManageDataDrives::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteManageDataDrivesFilter());
}

Common::shared_ptr<Core::Capability> WriteManageDataDrives::GetCapability(
    Common::shared_ptr<Core::Device> array) {
    TransformCapability root(new Core::Capability());
    const Core::DevicePtr controller = array ? Schema::FindOwningController(array) : array;
    if (!controller || !dynamic_cast<Schema::Array*>(array.Get())) return root;
    const bool onBoot = array->IsAttributeTrue(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR);
    const TransformCapability typeClass = NewTransformTypeClass(ATTR_NAME_TRANSFORMATION_TYPE);
    const bool expandOK = AllowExpandArrayFilter().Apply(array).IsAvailable();
    const bool moveOK = AllowMoveArrayFilter().Apply(array).IsAvailable();
    const bool shrinkOK = AllowShrinkArrayFilter().Apply(array).IsAvailable();
    const bool replaceOK = AllowReplaceArrayFilter().Apply(array).IsAvailable();
    const bool replaceAcrossOK =
        AllowReplaceArrayAcrossBootConnectorFilter().Apply(array).IsAvailable();
    const bool mirrorOK = AllowMirrorArrayFilter().Apply(array).IsAvailable();
    const auto secured = [&] {
        const auto drives = Schema::FindLogicalDrives(array);
        return !drives.Empty() &&
               (*drives.Begin())->IsAttributeTrue(ATTR_NAME_MANAGED_SED_VOLUME_SECURED);
    };
    const auto addCandidates = [&](const TransformCapability& drives) {
        TransformDeviceList candidates;
        CollectUnassignedTransformationDrives(array, candidates, false, true, SameSideAsArray,
                                              secured());
        for (const auto& drive : candidates)
            Core::CapabilitySubscriber::AddCapability(
                drives,
                NewTransformInstance(drive->GetAttributeString(ATTR_NAME_UNIQUE_ID), false, false));
    };
    const auto offer = [&](const char* value, bool isDefault, bool isCurrent,
                           const TransformCapability& drives) {
        const TransformCapability instance = NewTransformInstance(value, isDefault, isCurrent);
        Core::CapabilitySubscriber::AddCapability(instance, drives);
        Core::CapabilitySubscriber::AddCapability(typeClass, instance);
    };
    if (expandOK) {
        const ExpandPlan plan = ComputeExpandPlan(
            array, controller, controller->GetAttributeAsUInt16(ATTR_NAME_MAX_DRIVES_PER_ARRAY));
        if (plan.canExpand) {
            const TransformCapability drives =
                NewDriveIdClass(plan.expandIncrement, plan.expandMaximum, plan.expandIncrement);
            addCandidates(drives);
            offer(plan.hasParityGroups ? ATTR_VALUE_TRANSFORMATION_TYPE_EXPAND_ARRAY_NDPG
                                       : ATTR_VALUE_TRANSFORMATION_TYPE_EXPAND_ARRAY,
                  true, false, drives);
        }
        if (plan.canExpandNewGroups) {
            const TransformCapability drives = NewDriveIdClass(
                plan.newGroupsIncrement, plan.newGroupsMaximum, plan.newGroupsIncrement);
            addCandidates(drives);
            offer(ATTR_VALUE_TRANSFORMATION_TYPE_EXPAND_ARRAY_NPG, !plan.canExpand, false, drives);
        }
    }
    if (moveOK)
        PublishMoveDriveChoice(
            array, NewTransformInstance(ATTR_VALUE_TRANSFORMATION_TYPE_MOVE_ARRAY, true, true),
            typeClass, onBoot, false);
    if (shrinkOK) PublishShrinkChoices(array, typeClass, onBoot, expandOK, moveOK);
    const bool replaceDefault = !expandOK && !moveOK && !shrinkOK;
    if (replaceOK)
        PublishReplaceDriveChoice(array,
                                  NewTransformInstance(ATTR_VALUE_TRANSFORMATION_TYPE_REPLACE_ARRAY,
                                                       replaceDefault, false),
                                  typeClass);
    if (replaceAcrossOK)
        PublishReplaceDriveChoice(
            array,
            NewTransformInstance(ATTR_VALUE_TRANSFORMATION_TYPE_REPLACE_ARRAY_ACROSS_BOOT_CONNECTOR,
                                 replaceDefault, false),
            typeClass);
    if (mirrorOK) {
        const std::uint16_t n = ArrayDataDriveCount(array);
        const TransformCapability drives = NewDriveIdClass(n, n, 0);
        addCandidates(drives);
        offer(ATTR_VALUE_TRANSFORMATION_TYPE_MIRROR_ARRAY, replaceDefault && !replaceOK, false,
              drives);
    }
    if (typeClass->ChildCount() != 0) Core::CapabilitySubscriber::AddCapability(root, typeClass);
    return root;
}

namespace {

// The drives the request names, each one the offered choice holds; the first too small for the
// array's data, or of a block size its alignment cannot take, ends the choice with a failure.
struct ManageChoice {
    explicit ManageChoice(PhysicalDriveMap initial) : map(std::move(initial)) {}
    PhysicalDriveMap map;
    TransformDeviceList drives;
    std::string interface;  // the last drive's
};

void ChooseManagedDrives(const Common::list<std::string>& ids, const Core::DevicePtr& controller,
                         const std::set<std::string>& offered, const PhysicalDriveMap& data,
                         std::uint64_t required, std::uint32_t& alignment, ManageChoice& choice,
                         Core::OperationReturn& result) {
    for (const std::string& id : ids) {
        const Core::DevicePtr drive = FindPhysicalDriveById(controller, id);
        // Only what the choice offers: another array's drive would be overwritten.
        if (!drive || offered.count(id) == 0) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            break;
        }
        const std::uint32_t index = static_cast<Schema::PhysicalDrive&>(*drive).GetDriveMapIndex();
        bool tooSmall = false;
        if (!data.IsBitSet(index) && drive->HasAttribute(ATTR_NAME_TOTAL_BLOCKS) &&
            drive->HasAttribute(ATTR_NAME_RIS_BLOCKS)) {
            const std::uint64_t total = drive->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS);
            const std::uint64_t ris = drive->GetAttributeAsUInt64(ATTR_NAME_RIS_BLOCKS);
            const std::uint64_t size = total > ris ? total - ris : 0;
            if (size != 0 && size < required) {
                result = Core::OperationReturn::Failure(
                    ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_SIZE_TOO_SMALL);
                tooSmall = true;
            }
        }
        if (!AlignForDrive(alignment, drive->GetAttributeAsUInt32(ATTR_NAME_NATIVE_BLOCK_SIZE))) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            break;
        }
        if (!choice.map.IsBitSet(index)) {
            choice.map.SetBit(index);
            choice.drives.PushBack(drive);
        }
        choice.interface = drive->GetAttributeString(ATTR_NAME_INTERFACE);
        if (tooSmall) break;
    }
}

// The array's logical drives move onto a new array of the chosen drives.
Core::OperationReturn ReplaceManagedArray(Schema::Array& schemaArray,
                                          const Core::DevicePtr& controller,
                                          const ManageChoice& choice, bool secured,
                                          Core::OperationReturn& result) {
    const Core::DevicePtr array = schemaArray.GetSelf();
    const Core::DevicePtr target =
        PublishNewArray(result, controller, choice.map, choice.interface, TransformDeviceList());
    if (!target) return result;
    if (target.Get() == array.Get()) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
        return result;
    }
    if (!target->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK)) {
        if (auto* t = dynamic_cast<Schema::Array*>(target.Get())) t->MarkConfigurationChanged(true);
        return Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_ARRAY_STATUS_NOT_OK);
    }
    const bool targetSecured =
        secured && !target->AttributeEquals(ATTR_NAME_ARRAY_MANAGED_SED_TYPE,
                                            ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_NONE);
    result = MoveLogicalDrivesOnto(array, target, targetSecured);
    if (!result.IsSuccess()) return result;
    schemaArray.MarkConfigurationChanged(true);
    ReleaseDrivesFromBootVolumes(controller, choice.drives);
    if (controller->IsAttributeTrue(ATTR_NAME_BOOT_VOLUME_SUPPORTED) &&
        controller->IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED))
        ClearArrayBootVolumesPerLogicalDrive(controller, target);
    return result;
}

}  // namespace

Core::OperationReturn WriteManageDataDrives::visit(Schema::Array& schemaArray) {
    const Core::DevicePtr array = schemaArray.GetSelf();
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_TRANSFORMATION_TYPE))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_TRANSFORMATION_TYPE);
    const Common::list<std::string> ids = ChosenDriveIds(*this);
    if (ids.Empty())
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_UNIQUE_ID);
    if (!result.IsSuccess()) return result;
    const std::string type = GetAttributeString(ATTR_NAME_TRANSFORMATION_TYPE);
    const ManageBranch branch = BranchOf(type);
    const Core::DevicePtr controller = Schema::FindOwningController(array);
    std::set<std::string> offered;
    // An unknown type, or one not offered now, names no transformation to carry out.
    if (branch == ManageBranch::None || !controller ||
        !OfferedDrivesFor(array, GetCapability(array), branch, type, offered)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_TRANSFORMATION_TYPE);
        return result;
    }

    const bool relocating = branch == ManageBranch::Move || branch == ManageBranch::Replace;
    bool secured = array->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED);
    const auto* transport = dynamic_cast<const BMICDevice*>(controller.Get());
    ManageChoice choice(transport ? PhysicalDriveMap(*transport) : PhysicalDriveMap(128));
    PhysicalDriveMap& chosen = choice.map;
    const TransformDeviceList& chosenDrives = choice.drives;
    const std::uint64_t required = RequiredDriveBlocks(array, relocating);
    std::uint32_t alignment = array->GetAttributeAsUInt32(ATTR_NAME_ALIGNMENT_SIZE);
    const PhysicalDriveMap& data = schemaArray.GetDataDriveMap();
    ChooseManagedDrives(ids, controller, offered, data, required, alignment, choice, result);
    if (!result.IsSuccess()) return result;
    const std::uint64_t dataCount = data.CountSetBits();
    const std::uint64_t chosenCount = chosen.CountSetBits();

    switch (branch) {
        case ManageBranch::Expand:
        case ManageBranch::ExpandGroups: {
            if (dataCount + chosenCount >
                controller->GetAttributeAsUInt16(ATTR_NAME_MAX_DRIVES_PER_ARRAY))
                return Core::OperationReturn::Failure(
                    ATTR_VALUE_OPERATION_FAILURE_REASON_EXCEEDED_MAXIMUM_PHYSICAL_DRIVES_PER_ARRAY);
            bool groups = branch == ManageBranch::ExpandGroups;
            VirtualArray::Lease plan(array);
            plan->AddDataDrives(chosen, groups, alignment);
            result = plan->ApplyConfiguration(false, secured);
            SayTransformationStarted(result, STR_NOTE_EXPANSION_STARTED);
            break;
        }
        case ManageBranch::Move: {
            if (chosenCount != dataCount)
                return Core::OperationReturn::Failure(
                    ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS);
            if (array->AttributeEquals(ATTR_NAME_ARRAY_MANAGED_SED_TYPE,
                                       ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_NONE))
                secured = false;
            // The moved array has no spares.
            PhysicalDriveMap noSpares = PhysicalDriveMap::CopyFrom(chosen);
            noSpares.Reset();
            VirtualArray::Lease plan(array);
            plan->SetDrives(chosen, noSpares);
            result = plan->ApplyConfiguration(false, secured);
            break;
        }
        case ManageBranch::Shrink:
        case ManageBranch::ShrinkGroups: {
            bool groups = branch == ManageBranch::ShrinkGroups;
            PhysicalDriveMap removed = PhysicalDriveMap::CopyFrom(data);
            removed.Remove(chosen);
            // Counts and room as the shrink operation checks them: a level left without a valid
            // drive count would otherwise stay as it was while the others shrink.
            if (const char* refusal =
                    ShrinkCountRefusal(array, dataCount, dataCount - chosenCount, groups))
                return Core::OperationReturn::Failure(refusal);
            const Core::DevicePtr adapter = Schema::FindOwningAdapter(array);
            if (!schemaArray.GetSpareDriveMap().IsEmpty() &&
                !SparesFitRemainingDataDrives(schemaArray, adapter, removed)) {
                PhysicalDriveMap none = PhysicalDriveMap::CopyFrom(schemaArray.GetSpareDriveMap());
                none.Reset();
                schemaArray.SetSpareDriveMap(none);
            }
            VirtualArray::Lease plan(array);
            plan->RemoveDataDrives(removed, groups, alignment);
            return plan->ApplyConfiguration(false, secured);
        }
        case ManageBranch::Replace:
            return ReplaceManagedArray(schemaArray, controller, choice, secured, result);
        case ManageBranch::Mirror: {
            if (chosenCount != dataCount)
                return Core::OperationReturn::Failure(
                    ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS);
            VirtualArray::Lease plan(array);
            bool noGroups = false;
            plan->AddDataDrives(chosen, noGroups, alignment);
            const char* level = chosenCount == 1 ? ATTR_VALUE_RAID_1 : ATTR_VALUE_RAID_10;
            for (const auto& ld : Schema::FindLogicalDrives(array))
                plan->MigrateLogicalDrive(ld->GetAttributeAsUInt16(ATTR_NAME_DRIVE_NUMBER), level,
                                          0, ld->GetAttributeAsUInt16(ATTR_NAME_STRIPE_SIZE),
                                          std::string(), std::string());
            result = plan->ApplyConfiguration(false, secured);
            break;
        }
        case ManageBranch::None:
            break;
    }
    if (result.IsSuccess()) ReleaseDrivesFromBootVolumes(controller, chosenDrives);
    return result;
}

}  // namespace Operations
