// OPERATION_WRITE_MOVE_LOGICAL_DRIVE (TransformOperations.h): one logical drive leaves its array
// for another array of as many data drives, or for a new array of unassigned drives. It is
// appended to the target's plan and applied; then the source closes the gap it leaves. Only the
// targets and drives the capability offers are taken, so no other array's drive is overwritten.
#include <cstdint>
#include <set>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/create/ArrayDriveSelection.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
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
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

using MoveLdCapability = Common::shared_ptr<Core::Capability>;
using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;

// The search goes down from root and stops at the first device carrying the id. A null return
// means nothing matched, and visit tests for that before it uses the target.
Core::DevicePtr FindByUniqueId(const Core::DevicePtr& root, const std::string& id) {
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// The width of an array is the number of bits set in its data drive map: bits 0, 1 and 4 give 3. A
// device that is no Schema::Array counts as 0, so it cannot match a source that has data drives.
std::uint16_t MapBits(const Core::DevicePtr& array) {
    auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
    return schemaArray ? static_cast<std::uint16_t>(schemaArray->GetDataDriveMap().CountSetBits())
                       : 0;
}

// One logical drive in either state is enough to rule the array out as a target. An array without
// logical drives gives false and stays in the running.
bool HoldsFailedLogicalDrive(const Core::DevicePtr& array) {
    for (const auto& ld : Schema::FindLogicalDrives(array))
        if (ld->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED) ||
            ld->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_WITHOUT_KEY))
            return true;
    return false;
}

// The arrays the logical drive may join: another data array of as many data drives and the same
// block size, healthy, with room for it.
MoveLdCapability TargetArrayClass(const Core::DevicePtr& drive, const Core::DevicePtr& source,
                                  const Core::DevicePtr& controller) {
    // The class is returned even when no array qualifies, so the caller gets an empty class here,
    // not a null one.
    const MoveLdCapability targets(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_UNIQUE_ID),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_DEVICE),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
    const std::uint16_t n = MapBits(source);
    const std::string blockSize = source->GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE);
    // Kept signed so that a negative size can be dropped below before the cast to unsigned, where
    // -1 would read as 18446744073709551615.
    const std::int64_t total =
        Common::ParseInt64Value(drive->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS));
    // RAID 0 has no redundancy to rebuild from once a drive has failed. A target whose spares work
    // in roaming mode is therefore passed over for it, unless the controller has predictive spare
    // rebuild enabled.
    const bool raid0 = drive->AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_0);
    const bool predictive = controller->AttributeEquals(
        ATTR_NAME_PREDICTIVE_SPARE_REBUILD, ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED);
    // This depends on the controller and the source, not on the candidate. While a secured source
    // waits for the master key, each candidate is skipped and the class stays empty.
    const bool keyWait =
        controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED) &&
        controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_MASTER_KEY) &&
        source->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED);
    Core::DeviceList arrays;
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY));
    finder.FindAll(arrays, Core::DeviceFinder::DIRECTION_DOWN);
    for (const auto& array : arrays) {
        // The source is told apart by its pointer, since it would pass the width test itself. A
        // source on 4 data drives leaves just the other arrays whose maps also have 4 bits set.
        if (array.Get() == source.Get() || MapBits(array) != n) continue;
        if (!array->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) ||
            !array->AttributeEquals(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_DATA))
            continue;
        if (raid0 && !predictive &&
            array->AttributeEquals(ATTR_NAME_SPARE_REBUILD_MODE,
                                   ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING))
            continue;
        if (array->GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE) != blockSize || keyWait)
            continue;
        if (HoldsFailedLogicalDrive(array)) continue;
        // An exact fit passes: a drive of 1000 blocks goes into 1000 free blocks but not into 999.
        if (total < 0 ||
            array->GetAttributeAsUInt64(ATTR_NAME_FREE_BLOCKS) < static_cast<std::uint64_t>(total))
            continue;
        // The test on ChildCount runs before the instance is added, so the first array that
        // qualifies gets true and the later ones false. The unique id stored here is what visit
        // compares with the requested one.
        Core::CapabilitySubscriber::AddCapability(
            targets, MoveLdCapability(new Core::CapabilityInstance(
                         Core::AttributeValue(array->GetAttributeString(ATTR_NAME_UNIQUE_ID)),
                         targets->ChildCount() == 0, false)));
    }
    return targets;
}

// The drive choice of a new array, or null when no new array can be made.
MoveLdCapability NewArrayDriveClass(const Core::DevicePtr& drive, const Core::DevicePtr& source,
                                    const Core::DevicePtr& controller) {
    // A refusal from the create filter ends the matter, with one exception: when the reason is the
    // maximum array count on a BMICDevice, the counts are looked at again here.
    const Core::FilterReturn create = FilterCreateArray(false).Apply(controller);
    if (!create.IsAvailable()) {
        const auto* transport = dynamic_cast<const BMICDevice*>(controller.Get());
        if (!transport || create.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON) !=
                              ATTR_VALUE_UNAVAILABLE_REASON_MAX_ARRAY_COUNT_REACHED)
            return MoveLdCapability();
        Core::DeviceList lds, arrays;
        Core::DeviceFinder ldFinder(controller);
        ldFinder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
        ldFinder.FindAll(lds, Core::DeviceFinder::DIRECTION_DOWN);
        Core::DeviceFinder arrayFinder(controller);
        arrayFinder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY));
        arrayFinder.FindAll(arrays, Core::DeviceFinder::DIRECTION_DOWN);
        const std::uint16_t maximum = transport->GetMaxLogicalDrives();
        // Counts equal to the maximum go on, as a move adds no logical drive. With a maximum of
        // 64, a controller with 64 logical drives passes this line and one with 65 gets null.
        if (maximum < lds.Size() || maximum < arrays.Size()) return MoveLdCapability();
    }
    const std::uint16_t blockSize =
        source->GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE);
    // The space the logical drive takes on one data drive, in KiB. The multiplication has to come
    // before the division: 2097152 blocks of 512 bytes give 1048576 KiB, while 512 / 1024 on its
    // own would be 0.
    const std::uint64_t sizeKb =
        drive->GetAttributeAsUInt64(ATTR_NAME_BLOCKS_PER_DRIVE) * blockSize / 1024;
    // The same count that visit demands of the chosen drives, so the offer made here and the check
    // made there agree.
    const std::uint16_t n = MapBits(source);
    return PublishDriveChoiceCapability(controller, sizeKb, n, n, blockSize, false, 2, false, false,
                                        false);
}

// Decides whether the move can be offered for a logical drive. It ends by building the operation's
// own capability, so the filter and the offered choices cannot disagree about whether a
// destination exists.
class WriteMoveLogicalDriveFilter : public Core::Filter {
public:
    explicit WriteMoveLogicalDriveFilter(const WriteMoveLogicalDrive* operation)
        : operation_(operation) {}

    // The checks run in groups, with a return as soon as a group leaves the answer unavailable.
    // The capability comes last because it searches the controller's arrays and drives and needs a
    // source and a controller that have been found.
    Core::FilterReturn Apply(Core::DevicePtr drive) override {
        Core::FilterReturn answer;
        Chain(answer, FilterIsDataLogicalDevice(false), drive);
        Chain(answer, FilterIsNotCaching(), drive);
        if (!answer.IsAvailable()) return answer;
        const Core::DevicePtr source = Schema::FindOwningArray(drive);
        const Core::DevicePtr controller = drive ? Schema::FindOwningController(drive) : drive;
        if (!source || !controller) {
            ConfigFilterShape::FailMissingDevice(answer, "No array above the logical drive");
            return answer;
        }
        Chain(answer, FilterControllerStatus(), controller);
        Chain(answer, FilterOFAStatus(1), controller);
        Chain(answer, FilterTransformationCapable(), drive);
        Chain(answer, FilterArrayTransformationCapable(), source);
        Chain(answer, FilterCacheStatus(false), drive);
        if (!answer.IsAvailable()) return answer;
        if (!ArrayStatusAllowsTransform(answer, source)) return answer;
        if (!controller->AttributeEquals(ATTR_NAME_MOVE_LUN_SUPPORTED,
                                         ATTR_VALUE_MOVE_LUN_SUPPORTED_TRUE)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
            return answer;
        }
        Chain(answer, FilterArrayLDStatus(), source);
        Chain(answer, FilterArrayLDTransformStatus(), source);
        if (!answer.IsAvailable()) return answer;
        // GetCapability is not const while the filter holds a const pointer, hence the cast. The
        // method builds its answer from the drive passed in and changes nothing in the operation.
        const auto root = const_cast<WriteMoveLogicalDrive*>(operation_)->GetCapability(drive);
        // A reason on the root means that no destination was found, and it becomes the filter's
        // own reason.
        if (root->HasAttribute(ATTR_NAME_UNAVAILABLE_REASON))
            Fail(answer, root->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON).c_str());
        return answer;
    }

private:
    // Not owned. The operation hands itself over in pFilterImpl and has to outlive the filter.
    const WriteMoveLogicalDrive* operation_;
};

}  // namespace

WriteMoveLogicalDrive::WriteMoveLogicalDrive() : Core::DeviceOperation(7) {}
WriteMoveLogicalDrive::~WriteMoveLogicalDrive() = default;

Common::shared_ptr<Core::Filter> WriteMoveLogicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteMoveLogicalDriveFilter(this));
}

// Both the filter and visit come through here, so a destination is accepted in the write by the
// rules it was offered under. The tree is searched anew on each call and nothing is cached.
Common::shared_ptr<Core::Capability> WriteMoveLogicalDrive::GetCapability(
    Common::shared_ptr<Core::Device> drive) {
    MoveLdCapability root(new Core::Capability());
    const Core::DevicePtr source = drive ? Schema::FindOwningArray(drive) : drive;
    const Core::DevicePtr controller = drive ? Schema::FindOwningController(drive) : drive;
    MoveLdCapability targets, drives;
    // Without a source array or a controller both classes stay null, and the publishing call below
    // still runs with them.
    if (source && controller && dynamic_cast<Schema::Array*>(source.Get())) {
        targets = TargetArrayClass(drive, source, controller);
        drives = NewArrayDriveClass(drive, source, controller);
    }
    PublishDestinationChoice(root, ATTR_NAME_MOVE_TYPE, ATTR_VALUE_MOVE_TYPE_EXISTING_ARRAY,
                             targets, ATTR_VALUE_MOVE_TYPE_NEW_ARRAY, drives,
                             ATTR_VALUE_UNAVAILABLE_REASON_VALID_TARGET_ARRAY_NOT_AVAILABLE);
    return root;
}

// The order protects the data: the arguments and the destination are checked first, then the
// target's plan is applied, and the source gives up the logical drive only after that has
// succeeded. A failure on the way returns with the source's logical drive bit still set.
Core::OperationReturn WriteMoveLogicalDrive::visit(Schema::LogicalDrive& logicalDrive) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_MOVE_TYPE) || !HasAttribute(ATTR_NAME_UNIQUE_ID)) {
        // The status names the argument that is missing. When both are, the move type is named
        // first.
        result.SetArgumentStatus(
            ATTR_VALUE_STATUS_ARGUMENT_MISSING,
            HasAttribute(ATTR_NAME_MOVE_TYPE) ? ATTR_NAME_UNIQUE_ID : ATTR_NAME_MOVE_TYPE);
        return result;
    }
    const Core::DevicePtr self = logicalDrive.GetSelf();
    const Core::DevicePtr source = Schema::FindOwningArray(self);
    const Core::DevicePtr adapter = source ? Schema::FindOwningAdapter(source) : source;
    auto* transport = dynamic_cast<BMICDevice*>(adapter.Get());
    auto* schemaSource = dynamic_cast<Schema::Array*>(source.Get());
    if (!transport || !schemaSource)
        return Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_INTERNAL_ERROR);
    // Any move type other than the new-array value is handled as a move to an existing array.
    const bool newArray = AttributeEquals(ATTR_NAME_MOVE_TYPE, ATTR_VALUE_MOVE_TYPE_NEW_ARRAY);
    // Built again at the time of the write, so the destination is judged by the device tree as it
    // is now and not as it was when the choice was shown.
    const MoveLdCapability capability = GetCapability(self);
    const auto types = capability->FindCapability(ATTR_NAME_MOVE_TYPE);
    const auto choice =
        types ? types->FindInstanceByValue(newArray ? ATTR_VALUE_MOVE_TYPE_NEW_ARRAY
                                                    : ATTR_VALUE_MOVE_TYPE_EXISTING_ARRAY)
              : types;
    std::set<std::string> offered;
    // Without a matching choice the set stays empty, and then every requested id fails the offered
    // test below.
    if (choice) CollectOfferedIds(choice, offered);

    Core::DevicePtr target;
    if (!newArray) {
        // Only an offered target: another array of as many drives, with room (a move into its own
        // array would grow one plan without end).
        const std::string id = GetAttributeString(ATTR_NAME_UNIQUE_ID);
        // The id must both exist below the adapter and be among the offered ones. An array that is
        // present but too small, for example, is found here and still refused.
        target = FindByUniqueId(adapter, id);
        if (!target || offered.count(id) == 0) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            return result;
        }
    } else {
        PhysicalDriveMap chosen(*transport);
        std::string interface;
        TransformDeviceList drives;
        for (const std::string& id : ChosenDriveIds(*this)) {
            const Core::DevicePtr drive = FindPhysicalDriveById(adapter, id);
            if (!drive) {
                result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
                return result;
            }
            const std::string driveInterface = drive->GetAttributeString(ATTR_NAME_INTERFACE);
            // The first drive sets the interface for the new array. A SATA drive named after a SAS
            // one ends the write here, before anything has been created.
            if (!interface.empty() && driveInterface != interface)
                return Core::OperationReturn::Failure(
                    ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE);
            if (interface.empty()) interface = driveInterface;
            // The capability's rules hold for every drive: another array's drive would be
            // overwritten.
            if (offered.count(id) == 0) {
                result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
                return result;
            }
            // The cast is unchecked and relies on FindPhysicalDriveById returning physical drives.
            const std::uint32_t index =
                static_cast<Schema::PhysicalDrive&>(*drive).GetDriveMapIndex();
            chosen.SetBit(index);
            drives.PushBack(drive);
        }
        // Bits are counted, not ids, so a repeated id does not help to reach the width: three ids
        // with one repeated set 2 bits and fail for a source of 3 data drives. The interface is
        // empty when no drive was named.
        if (interface.empty() || chosen.CountSetBits() != MapBits(source)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            return result;
        }
        // On null, result already holds the failure. On success the new array stands in the device
        // tree under the adapter.
        target = PublishNewArray(result, adapter, chosen, interface, drives);
        if (!target) return result;
        if (target.Get() == source.Get())
            return Core::OperationReturn::Failure(
                ATTR_VALUE_OPERATION_FAILURE_REASON_INTERNAL_ERROR);
        ReleaseDrivesFromBootVolumes(adapter, drives);
    }
    // Applies to both paths, so an array that was just made must also report OK before a plan is
    // sent to it.
    if (!target->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK))
        return Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_ARRAY_STATUS_NOT_OK);

    const auto driveCount = adapter->GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_COUNT);
    bool secured = logicalDrive.IsAttributeTrue(ATTR_NAME_MANAGED_SED_VOLUME_SECURED);
    // The move stays secured only where the target can carry that on. A new array needs drives of
    // the Opal or Enterprise type, and an existing array must be secured already. An unsecured
    // logical drive stays unsecured whatever the target is.
    if (secured)
        secured = newArray ? (target->AttributeEquals(ATTR_NAME_ARRAY_MANAGED_SED_TYPE,
                                                      ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_OPAL) ||
                              target->AttributeEquals(ATTR_NAME_ARRAY_MANAGED_SED_TYPE,
                                                      ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_ENTERPRISE))
                           : target->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED);
    VirtualLogicalDrive entry(self);
    // The entry carries the source's data drive map, the drives the data lies on before the move,
    // and not the target's.
    entry.SetDriveMap(schemaSource->GetDataDriveMap(), driveCount);
    {
        // The braces end this lease before the one on the source is taken further down.
        VirtualArray::Lease plan(target);
        plan->AddLogicalDrive(entry, true);
        result = plan->ApplyConfiguration(false, secured);
    }
    // The source is left alone when the target's plan fails: its bit and its plan still include
    // the logical drive.
    if (!result.IsSuccess()) return result;

    const std::uint16_t number = Schema::GetDriveNumber(logicalDrive);
    schemaSource->ClearLogicalDriveBit(number);
    // The last logical drive leaves no gap: nothing to send to the source.
    if (source->GetAttributeString(ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE) !=
        logicalDrive.GetAttributeString(ATTR_NAME_DRIVE_NUMBER)) {
        // With logical drives 1, 2 and 3, of which 3 is the last deletable, moving 2 comes here
        // and the source is sent a plan without it. Moving 3 skips this block, and result remains
        // that of the target's plan.
        VirtualArray::Lease plan(source);
        plan->RemoveLogicalDrive(number);
        result = plan->ApplyConfiguration(false, false);
    }
    // The map was cleared of this logical drive above, so it is empty when the last one has left.
    // The change is not marked when closing the gap has failed.
    if (result.IsSuccess() && schemaSource->GetLogicalDriveMap().IsEmpty())
        schemaSource->MarkConfigurationChanged(true);
    return result;
}

}  // namespace Operations
