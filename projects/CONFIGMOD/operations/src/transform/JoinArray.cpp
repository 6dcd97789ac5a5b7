// OPERATION_WRITE_JOIN_ARRAY and OPERATION_WRITE_MANAGE_SPLIT_MIRROR_BACKUP
// (TransformOperations.h): the two halves of a split mirror become one mirrored logical drive per
// pair again with the join/split command (5Eh, bBreakUpFlags 2; 14 for a rollback, where the
// backup's data wins), or a split-mirror backup is made an ordinary, visible array. Logical drives
// pair up in data-offset order and must name each other's signatures; the kept drive of a pair
// receives both halves' drives and the other is absorbed.
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/LogicalDriveConfigFields.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/filters/TransformationFilters.h"
#include "CONFIGMOD/operations/src/managedsedencryption/ManagedSEDKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/transform/MirrorSupport.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDriveAttributes.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "SYSMOD/core/src/routing/BusRescanSettings.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;

using JoinChangeCommand = SetLogicalDriveCommand<ChangeLogicalDriveConfigurationTrait>;

// A spare that is too small does not stop a join. Every other status fails the check, the
// initializing one included; CheckJoinArrayState relies on that to give it a reason of its own
// afterwards.
bool JoinArrayStatusUsable(const Core::Device& array) {
    return array.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) ||
           array.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL);
}

// Array status (then an initializing logical drive, which replaces it) and a saved array.
void CheckJoinArrayState(Core::FilterReturn& answer, const Core::DevicePtr& array) {
    // A reason set by an earlier check is kept; the state of the array is not looked at any more.
    if (!answer.IsAvailable()) return;
    if (!JoinArrayStatusUsable(*array))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK);
    // This is deliberately no else branch: an array with an initializing logical drive fails the
    // test above too, and the narrower reason has to come second to be the one that stays.
    if (array->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE);
    // An array object without logical drives, or a device that is no Schema::Array, counts as not
    // saved. The availability test keeps this reason from replacing a status reason given above.
    auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
    if (answer.IsAvailable() && (!schemaArray || schemaArray->GetLogicalDriveMap().IsEmpty()))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_NOT_SAVED);
}

// A half that may take its partner's drives: RAID 0, or RAID 1/10 where n-way mirrors exist.
void CheckJoinLogicalDrives(Core::FilterReturn& answer, const Core::DevicePtr& array,
                            const Core::DevicePtr& controller) {
    // A RAID 1 or RAID 10 half ends up with three copies of its data once joined (fault tolerance
    // mode 6 in JoinPair), so it depends on the controller's n-way support; a RAID 0 half becomes
    // a plain two-way mirror and needs none.
    const bool nway = controller->AttributeEquals(ATTR_NAME_NWAY_MIRRORING_SUPPORTED,
                                                  ATTR_VALUE_NWAY_MIRRORING_SUPPORTED_TRUE);
    for (const auto& ld : Schema::FindLogicalDrives(array)) {
        // Stops at the drive after a refused RAID level, so the reason belongs to the first
        // logical drive that fails and later ones cannot replace it.
        if (!answer.IsAvailable()) return;
        if (!ld->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK);
            return;
        }
        const std::string level = ld->GetAttributeString(ATTR_NAME_RAID);
        if (level == ATTR_VALUE_RAID_0) continue;
        if (nway && (level == ATTR_VALUE_RAID_1 || level == ATTR_VALUE_RAID_10)) continue;
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_RAID_0);
    }
}

// Pair (a, b) become one: b's drives join a's, b is absorbed.
bool JoinPair(BMICDevice& transport, const Core::DevicePtr& target, const Core::DevicePtr& other,
              const PhysicalDriveMap& joined, bool triple, std::uint8_t flags,
              Core::OperationReturn& result, MirrorConfig& sent) {
    const std::uint16_t number = Schema::GetDriveNumber(*target);
    // The request starts from the target's present configuration, so the fields not set below go
    // back as the controller reported them. After a failed sense nothing is sent for this pair and
    // JoinHalves ends its walk.
    if (!SenseMirrorConfig(transport, number, sent, result)) return false;
    PutConfigField<"wOtherVolumeDriveNumber">(sent, Schema::GetDriveNumber(*other));
    const std::uint64_t drives = joined.CountSetBits();
    // In a triple mirror two of every three drives hold copies. With 3 joined drives the value is
    // 3 * 2 / 3 = 2, with 6 it is 4. The multiplication has to come first, as 2 / 3 alone is 0 in
    // integer arithmetic.
    if (triple) {
        PutConfigField<"wFaultToleranceMode">(sent, 6);
        PutConfigField<"wDrivesConsumedForFaultTolerance">(sent, drives * 2 / 3);
    } else {
        PutConfigField<"wFaultToleranceMode">(sent, 2);
    }
    // The drive count and the drive map put in next come from the same joined set and must stay in
    // agreement.
    PutConfigField<"wAssignedDrives">(sent, drives);
    if (!PutAssignedDrives(transport, sent, joined)) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        return false;
    }
    PutConfigField<"bBreakUpFlags">(sent, flags);
    // The request names the absorbed drive by its number above; the signature of a split partner
    // is cleared because the joined logical drive no longer has one.
    PutConfigField<"dwOtherVolumeSignature">(sent, 0);
    return true;
}

// True for a half that is already mirrored by itself. JoinHalves asks this of both halves, and one
// such half is enough to make the result a triple mirror.
bool IsTwoWayJoinLevel(const Core::Device& ld) {
    return ld.AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_1) ||
           ld.AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_10);
}

// Builds a new result instead of adding to the running one, so attributes gathered from pairs
// joined earlier, such as the array number, are not carried over.
Core::OperationReturn NoSignatureMatch() {
    Core::OperationReturn failed(ATTR_VALUE_STATUS_FAILED);
    failed.SetAttribute(
        ATTR_NAME_OPERATION_FAILURE_REASON,
        Core::AttributeValue(ATTR_VALUE_OPERATION_FAILURE_REASON_NO_SIGNATURE_MATCH));
    return failed;
}

// The union of both arrays' data drives, made on a copy so that the visited array's own map stays
// as it is. With drives 0 and 1 in one half and 2 and 3 in the other, the result holds 0 to 3 and
// CountSetBits gives 4. A partner that is no Schema::Array adds nothing.
PhysicalDriveMap JoinedDrives(Schema::Array& a, const Core::DevicePtr& b) {
    PhysicalDriveMap joined = PhysicalDriveMap::CopyFrom(a.GetDataDriveMap());
    if (auto* other = dynamic_cast<Schema::Array*>(b.Get())) joined.Or(other->GetDataDriveMap());
    return joined;
}

// Walks the visited array's logical drives and the partner's in data-offset order. For each pair
// the kept logical drive (its number in kept, else the partner's) gets the join request with
// both arrays' drives; prepare may change the request before it is sent, after runs once it was
// sent. Pairs whose signatures do not cross-match end the walk with a failure; pairs before stay
// joined.
template <class Prepare, class After>
Core::OperationReturn JoinHalves(BMICDevice& transport, Schema::Array& array,
                                 const Core::DevicePtr& partner, const LogicalDriveMap& kept,
                                 std::uint8_t flags, Core::OperationReturn result, Prepare prepare,
                                 After after) {
    // The drive union and both lists are taken once, before the first command goes out, so each
    // pair is joined over the same set of drives and the pairing does not shift while logical
    // drives are being absorbed.
    const PhysicalDriveMap joined = JoinedDrives(array, partner);
    const TransformDeviceList mine = LogicalDrivesByOffset(array.GetSelf());
    const TransformDeviceList theirs = LogicalDrivesByOffset(partner);
    auto b = theirs.Begin();
    // The success test also catches a failure that the after step of the previous pair left in
    // result, so no further pair is touched then.
    for (auto a = mine.Begin(); a != mine.End() && result.IsSuccess(); ++a) {
        // When the partner has fewer logical drives, other is null here. The code below
        // dereferences it, so the signature check has to stay ahead of every use of other.
        const Core::DevicePtr other = b == theirs.End() ? Core::DevicePtr() : *b++;
        if (!SignaturesCross(*a, other)) return NoSignatureMatch();
        // Only the visited array's number is looked up. For the pair 0 and 5 with kept holding 5,
        // bit 0 is clear, so 5 is the target and 0 is absorbed. If kept holds both numbers the
        // visited array's drive wins, and if it holds neither the partner's does.
        const bool keepMine = kept.IsBitSet(Schema::GetDriveNumber(**a));
        const Core::DevicePtr target = keepMine ? *a : other;
        const Core::DevicePtr absorbed = keepMine ? other : *a;
        // Example: a RAID 1 half on two drives and a RAID 0 half on one drive give a triple mirror
        // on three drives, while two RAID 0 halves give a two-way mirror.
        const bool triple = IsTwoWayJoinLevel(**a) || IsTwoWayJoinLevel(*other);
        MirrorConfig config;
        if (!JoinPair(transport, target, absorbed, joined, triple, flags, result, config)) break;
        // Runs after JoinPair has filled the request, so whatever prepare sets is what goes out,
        // even for a field JoinPair has set.
        prepare(config);
        const std::uint16_t number = Schema::GetDriveNumber(*target);
        // A failed send skips the after step, which may therefore count on the pair being joined.
        if (!SendJoinSplit(transport, number, config, result)) break;
        after(number, result);
    }
    return result;
}

// Decides whether a join can be offered for an array. It ends by asking the operation for its own
// capability tree, so that the array counts as available only if there is a partner to choose. The
// operation is held by plain pointer and must outlive the filter.
class WriteJoinArrayFilter : public Core::Filter {
public:
    explicit WriteJoinArrayFilter(WriteJoinArray* operation) : operation_(operation) {}

    Core::FilterReturn Apply(Core::DevicePtr array) override {
        Core::FilterReturn answer;
        // A null array yields a null controller, so both cases leave through the same
        // missing-device answer.
        const Core::DevicePtr controller = array ? Schema::FindOwningController(array) : array;
        if (!controller) {
            ConfigFilterShape::FailMissingDevice(answer, "No owning controller");
            return answer;
        }
        if (controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_SUPPORTED))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_SPLIT_MIRROR_NOT_SUPPORTED,
                 "Use the new split-mirror backup command");
        Chain(answer, FilterIsDataLogicalDevice(), array);
        Chain(answer, FilterControllerStatus(), controller);
        Chain(answer, FilterOFAStatus(1), controller);
        Chain(answer, FilterSplitMirrorSupported(), controller);
        // Without the Offline flag the request counts as an online one, and an online join is
        // refused here.
        if (answer.IsAvailable() && !WriteSetCapabilityMask::Offline)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ONLINE_SPLIT_MIRROR_NOT_SUPPORTED);
        CheckJoinArrayState(answer, array);
        if (answer.IsAvailable()) CheckJoinLogicalDrives(answer, array, controller);
        // Last because it is the costly test: it compares the array with the other arrays of the
        // controller, pair by pair. GetCapability leaves its root without children when no partner
        // is found.
        if (answer.IsAvailable() && operation_->GetCapability(array)->ChildCount() == 0)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MATCHING_ARRAY_NOT_FOUND);
        return answer;
    }

private:
    WriteJoinArray* operation_;
};

// Admits two kinds of array: a split-mirror primary whose backup can be found, and an orphaned
// backup, which has no primary and can merely be activated. Any other type is refused, a backup
// that is not an orphan included.
class ManageSplitMirrorBackupFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr array) override {
        Core::FilterReturn answer;
        const Core::DevicePtr controller = array ? Schema::FindOwningController(array) : array;
        if (!controller) {
            ConfigFilterShape::FailMissingDevice(answer, "No owning controller");
            return answer;
        }
        Chain(answer, FilterControllerStatus(), array);
        Chain(answer, FilterOFAStatus(1), array);
        Chain(answer, FilterIsNotCaching(), array);
        Chain(answer, FilterMirrorBackupAndRollbackSupported(), array);
        const bool managed = controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED);
        // The two managed SED states count only on a controller with that mode enabled, and each
        // is tested only while no earlier check has refused the array.
        if (answer.IsAvailable() && managed &&
            controller->IsAttributeTrue(ATTR_NAME_MANAGED_SED_CONTROLLER_BUSY))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_OPERATION_IN_PROGRESS,
                 "The Controller is busy with a managed SED operation");
        if (answer.IsAvailable() && managed &&
            controller->IsAttributeTrue(
                ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD,
                 "The Controller is waiting for the user to input the adapter password");
        CheckJoinArrayState(answer, array);
        if (answer.IsAvailable()) CheckJoinLogicalDrives(answer, array, controller);
        // Without this return the type check below could put its own reason over the one already
        // found.
        if (!answer.IsAvailable()) return answer;
        if (array->AttributeEquals(ATTR_NAME_ARRAY_TYPE,
                                   ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY)) {
            if (!WriteManageSplitMirrorBackup::FindMatchingBackupArray(array))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MATCHING_ARRAY_NOT_FOUND);
        } else if (!array->AttributeEquals(ATTR_NAME_ARRAY_TYPE,
                                           ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE,
                 "Array type is neither Split Mirror Set Primary nor Split Mirror Set Backup "
                 "Orphan");
        }
        return answer;
    }
};

// Both halves are candidates of one another: same interface, as many logical drives, each pair
// OK and split partners.
bool HalvesPair(const Core::DevicePtr& controller, const Core::DevicePtr& a,
                const TransformDeviceList& la, const Core::DevicePtr& b,
                const TransformDeviceList& lb) {
    // An interface missing on either side refuses the pair instead of letting two absent values
    // compare as equal. The empty test is needed too: two arrays without logical drives have equal
    // sizes and would pass the loop untested.
    if (!a->HasAttribute(ATTR_NAME_INTERFACE) || !b->HasAttribute(ATTR_NAME_INTERFACE) ||
        a->GetAttributeString(ATTR_NAME_INTERFACE) != b->GetAttributeString(ATTR_NAME_INTERFACE) ||
        la.Empty() || la.Size() != lb.Size())
        return false;
    // Both lists are in data-offset order and of equal length by now, so y needs no end check of
    // its own.
    for (auto x = la.Begin(), y = lb.Begin(); x != la.End(); ++x, ++y) {
        if (!(*x)->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) ||
            !(*y)->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) ||
            !Schema::IsSplitMirrorPair(*x, controller, *y))
            return false;
    }
    return true;
}

}  // namespace

// ---- WriteJoinArray ----

WriteJoinArray::WriteJoinArray() : Core::DeviceOperation(7) {}
WriteJoinArray::~WriteJoinArray() = default;

// The const_cast is needed because the filter calls GetCapability, which is not const. The filter
// refers back to this operation, so it is not to be used after the operation is gone.
Common::shared_ptr<Core::Filter> WriteJoinArray::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new WriteJoinArrayFilter(const_cast<WriteJoinArray*>(this)));
}

// Builds a tree with one node per possible partner array, and below it one choice per logical
// drive pair of which half is kept. Two pairs give a partner two such choices, with two drives in
// each. Partner and kept drives all go by ATTR_NAME_UNIQUE_ID, which is why visit has to sort the
// ids it receives.
Common::shared_ptr<Core::Capability> WriteJoinArray::GetCapability(Core::DevicePtr array) {
    TransformCapability root(new Core::Capability());
    if (!array) return root;
    const TransformCapability partners = NewTransformTypeClass(ATTR_NAME_UNIQUE_ID);
    partners->SetAttribute(ATTR_NAME_INSTANCE_TYPE,
                           Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_DEVICE));
    const Core::DevicePtr controller = Schema::FindOwningController(array);
    const TransformDeviceList mine = LogicalDrivesByOffset(array);
    for (const auto& other : Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY)) {
        // Array numbers tell the array from itself. An array without a number is passed over, and
        // if the given array has none, no partner is found at all.
        if (!array->HasAttribute(ATTR_NAME_ARRAY_NUMBER) ||
            !other->HasAttribute(ATTR_NAME_ARRAY_NUMBER) ||
            array->GetAttributeString(ATTR_NAME_ARRAY_NUMBER) ==
                other->GetAttributeString(ATTR_NAME_ARRAY_NUMBER))
            continue;
        const TransformDeviceList theirs = LogicalDrivesByOffset(other);
        if (!HalvesPair(controller, array, mine, other, theirs)) continue;
        // The partner is added to the list at the end of the loop body, so the child count is
        // still 0 for the first match and the flag is set for that one alone.
        const TransformCapability partner = NewTransformInstance(
            other->GetAttributeString(ATTR_NAME_UNIQUE_ID), partners->ChildCount() == 0, false);
        // Pairs the drives exactly as JoinHalves will later, by data offset; both must keep the
        // same order or the choices would not fit the pairs that are joined.
        for (auto a = mine.Begin(), b = theirs.Begin(); a != mine.End(); ++a, ++b) {
            const TransformCapability kept = NewTransformTypeClass(ATTR_NAME_UNIQUE_ID);
            kept->SetAttribute(ATTR_NAME_INSTANCE_TYPE,
                               Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_DEVICE));
            Core::CapabilitySubscriber::AddCapability(
                kept,
                NewTransformInstance((*a)->GetAttributeString(ATTR_NAME_UNIQUE_ID), true, false));
            Core::CapabilitySubscriber::AddCapability(
                kept,
                NewTransformInstance((*b)->GetAttributeString(ATTR_NAME_UNIQUE_ID), false, false));
            Core::CapabilitySubscriber::AddCapability(partner, kept);
        }
        Core::CapabilitySubscriber::AddCapability(partners, partner);
    }
    // The expose choice must not be added before this test: it would give the root a child, and
    // the filter would take an array without a partner for a joinable one.
    if (partners->ChildCount() == 0) return root;
    Core::CapabilitySubscriber::AddCapability(root, partners);
    const TransformCapability expose = NewTransformTypeClass(ATTR_NAME_EXPOSE_JOIN_VOLUME);
    Core::CapabilitySubscriber::AddCapability(
        expose, NewTransformInstance(ATTR_VALUE_EXPOSE_JOIN_VOLUME_TRUE, true, false));
    Core::CapabilitySubscriber::AddCapability(
        expose, NewTransformInstance(ATTR_VALUE_EXPOSE_JOIN_VOLUME_FALSE, false, false));
    Core::CapabilitySubscriber::AddCapability(root, expose);
    return root;
}

Core::OperationReturn WriteJoinArray::visit(Schema::Array& array) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr self = array.GetSelf();
    const Core::DevicePtr controller = Schema::FindOwningController(self);
    auto* transport = dynamic_cast<BMICDevice*>(controller.Get());
    // The cast also yields null for a missing controller, so this covers both cases.
    if (!transport) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    // A missing attribute or any other value means the joined logical drive stays hidden if it was
    // hidden.
    const bool expose =
        AttributeEquals(ATTR_NAME_EXPOSE_JOIN_VOLUME, ATTR_VALUE_EXPOSE_JOIN_VOLUME_TRUE);
    LogicalDriveMap kept(*transport);
    Core::DevicePtr partner;
    const Common::list<std::string> ids = ChosenDriveIds(*this);
    if (ids.Empty()) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_UNIQUE_ID);
        return result;
    }
    // One list carries the partner array and the kept logical drives, in any order; the device
    // found for an id decides which it is. The ids of array B and logical drive 0 give partner B
    // and kept {0}. If several arrays are named, the last one is the partner.
    for (const std::string& id : ids) {
        const Core::DevicePtr device = FindDeviceById(controller, id);
        if (device && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY) &&
            device.Get() != self.Get())
            partner = device;
        else if (device && device->HasAttribute(ATTR_NAME_DRIVE_NUMBER))
            kept.SetBit(device->GetAttributeAsUInt16(ATTR_NAME_DRIVE_NUMBER));
        else
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
    }
    // A list that names nothing but logical drives arrives here without a partner and is refused.
    if (!partner) result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
    // An unknown id does not end the loop above, but it stops the operation here, before any
    // command is sent.
    if (!result.IsSuccess()) return result;

    // The request needs no change before it is sent, hence the empty prepare step. The second
    // lambda captures locals by reference, which holds because JoinHalves calls it before it
    // returns.
    return JoinHalves(
        *transport, array, partner, kept, 2, result, [](MirrorConfig&) {},
        [&](std::uint16_t number, Core::OperationReturn& joinedResult) {
            // The exposed bit is cleared in the configuration as it stands after the join.
            MirrorConfig after;
            // joinedResult is the running result of JoinHalves, so a failure reported here or by
            // the change command below ends the walk before the next pair.
            if (!SenseMirrorConfig(*transport, number, after, joinedResult)) return;
            Core::AttributeSource::SetAttributeUnlessEmpty(
                joinedResult,
                Core::Attribute(
                    ATTR_NAME_ARRAY_NUMBER,
                    Core::AttributeValue(self->GetAttributeString(ATTR_NAME_ARRAY_NUMBER))));
            const std::uint64_t hidden =
                Schema::Field::Read(after.Bytes(), after.ByteSize(), HiddenFlagField());
            // The second command is sent only when there is a hidden flag to clear; a logical
            // drive that is already visible costs no more than the sense.
            if (expose && (hidden & kHiddenFromHost) != 0) {
                PutConfigBits(after, HiddenFlagField(), kHiddenFromHost, false);
                JoinChangeCommand change(after, number);
                ExecuteAndReport(change, transport, joinedResult);
            }
        });
}

// ---- WriteManageSplitMirrorBackup ----

WriteManageSplitMirrorBackup::WriteManageSplitMirrorBackup() : Core::DeviceOperation(7) {}
WriteManageSplitMirrorBackup::~WriteManageSplitMirrorBackup() = default;

Common::shared_ptr<Core::Filter> WriteManageSplitMirrorBackup::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ManageSplitMirrorBackupFilter());
}

// Returns the first array of the controller whose logical drives all match the given primary's, or
// null. The search has a direction: the found side must consist of split-mirror backup drives, so
// the argument has to be the primary. The filter, GetCapability and visit all use it and so agree
// on the partner.
Core::DevicePtr WriteManageSplitMirrorBackup::FindMatchingBackupArray(
    const Core::DevicePtr& array) {
    if (!array) return Core::DevicePtr();
    const Core::DevicePtr controller = Schema::FindOwningController(array);
    if (!controller) return Core::DevicePtr();
    const bool managed = controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED);
    const TransformDeviceList primary = LogicalDrivesByOffset(array);
    for (const auto& other : Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY)) {
        if (other->GetAttributeString(ATTR_NAME_ARRAY_NUMBER) ==
            array->GetAttributeString(ATTR_NAME_ARRAY_NUMBER))
            continue;
        const TransformDeviceList backup = LogicalDrivesByOffset(other);
        if (!array->HasAttribute(ATTR_NAME_INTERFACE) ||
            array->GetAttributeString(ATTR_NAME_INTERFACE) !=
                other->GetAttributeString(ATTR_NAME_INTERFACE) ||
            !other->HasAttribute(ATTR_NAME_INTERFACE) || primary.Empty() ||
            primary.Size() != backup.Size())
            continue;
        // With managed SED on, both halves must also agree in array drive kind and in secured
        // state, or they are not taken as one mirror.
        if (managed && (array->GetAttributeString(ATTR_NAME_ARRAY_DRIVE) !=
                            other->GetAttributeString(ATTR_NAME_ARRAY_DRIVE) ||
                        array->GetAttributeString(ATTR_NAME_MANAGED_SED_ARRAY_SECURED) !=
                            other->GetAttributeString(ATTR_NAME_MANAGED_SED_ARRAY_SECURED)))
            continue;
        // One failing pair rules the whole array out and ends the loop, since a backup has to
        // match in full.
        bool all = true;
        for (auto p = primary.Begin(), r = backup.Begin(); p != primary.End() && all; ++p, ++r)
            all = SignaturesCross(*p, *r) &&
                  (*p)->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) &&
                  (*r)->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) &&
                  Schema::IsSplitMirrorPair(*p, controller, *r) &&
                  (*r)->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                        ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP);
        if (all) return other;
    }
    return Core::DevicePtr();
}

// Adds to the map without clearing it first, so the caller passes an empty one if it wants this
// device's drives alone.
void WriteManageSplitMirrorBackup::CollectLogicalDriveNumbers(const Core::DevicePtr& device,
                                                              LogicalDriveMap& map) {
    for (const auto& ld : Schema::FindLogicalDrives(device))
        if (ld) map.SetBit(Schema::GetDriveNumber(*ld));
}

Common::shared_ptr<Core::Capability> WriteManageSplitMirrorBackup::GetCapability(
    Core::DevicePtr array) {
    TransformCapability root(new Core::Capability());
    // The action node is added before the array is examined, so the root has a child even when
    // there is nothing to choose. Unlike in WriteJoinArray, the root's child count therefore does
    // not tell whether the operation is available.
    const TransformCapability action = NewTransformTypeClass(ATTR_NAME_SPLIT_MIRROR_ACTION);
    Core::CapabilitySubscriber::AddCapability(root, action);
    if (!array) return root;
    // An orphan has no primary to re-mirror with or roll back to, so activation is its one choice.
    // A primary without a matching backup gets none.
    if (array->AttributeEquals(ATTR_NAME_ARRAY_TYPE,
                               ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN)) {
        Core::CapabilitySubscriber::AddCapability(
            action,
            NewTransformInstance(ATTR_VALUE_SPLIT_MIRROR_ACTION_ACTIVATE_BACKUP, true, false));
    } else if (FindMatchingBackupArray(array)) {
        Core::CapabilitySubscriber::AddCapability(
            action, NewTransformInstance(ATTR_VALUE_SPLIT_MIRROR_ACTION_REMIRROR, true, false));
        Core::CapabilitySubscriber::AddCapability(
            action, NewTransformInstance(ATTR_VALUE_SPLIT_MIRROR_ACTION_ROLLBACK, false, false));
        Core::CapabilitySubscriber::AddCapability(
            action,
            NewTransformInstance(ATTR_VALUE_SPLIT_MIRROR_ACTION_ACTIVATE_BACKUP, false, false));
    }
    return root;
}

Core::OperationReturn WriteManageSplitMirrorBackup::visit(Schema::Array& array) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr self = array.GetSelf();
    const Core::DevicePtr controller = Schema::FindOwningController(self);
    auto* transport = dynamic_cast<BMICDevice*>(controller.Get());
    if (!HasAttribute(ATTR_NAME_SPLIT_MIRROR_ACTION)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_SPLIT_MIRROR_ACTION);
        return result;
    }
    if (!transport) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    const std::string action = GetAttributeString(ATTR_NAME_SPLIT_MIRROR_ACTION);
    const bool orphan = self->AttributeEquals(ATTR_NAME_ARRAY_TYPE,
                                              ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN);
    const bool activate = action == ATTR_VALUE_SPLIT_MIRROR_ACTION_ACTIVATE_BACKUP;
    const bool remirror = action == ATTR_VALUE_SPLIT_MIRROR_ACTION_REMIRROR;
    const bool rollback = action == ATTR_VALUE_SPLIT_MIRROR_ACTION_ROLLBACK;
    // Example: rollback on an orphan fails both sides of the test and is refused as an invalid
    // argument, as is an unknown action; activation passes for either kind of array.
    if (!(activate || (!orphan && (remirror || rollback)))) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SPLIT_MIRROR_ACTION);
        return result;
    }
    // An orphan is its own backup. For a primary, activation below therefore changes the logical
    // drives of the matching backup array and leaves the primary's untouched.
    const Core::DevicePtr backup = orphan ? self : FindMatchingBackupArray(self);
    if (!backup) {
        // A primary whose backup is gone has nothing to work on.
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILED);
        result.SetAttribute(
            ATTR_NAME_OPERATION_FAILURE_REASON,
            Core::AttributeValue(ATTR_VALUE_UNAVAILABLE_REASON_MATCHING_ARRAY_NOT_FOUND));
        return result;
    }
    const TransformDeviceList backups = LogicalDrivesByOffset(backup);
    if (activate) {
        // Works drive by drive without undoing anything: a failure ends the loop, logical drives
        // already activated stay so, and the rescan still follows.
        for (const auto& m : backups) {
            MirrorConfig config;
            if (!SenseMirrorConfig(*transport, Schema::GetDriveNumber(*m), config, result)) break;
            // The set of drives does not change here; it is read from the sensed configuration and
            // put back into the same request.
            const PhysicalDriveMap drives = AssignedDrives(*transport, config);
            if (!PutAssignedDrives(*transport, config, drives)) {
                result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
                break;
            }
            // The hidden flag, the partner signature, the backup mark and the backup timestamp are
            // cleared in one request, so a logical drive does not turn visible while still marked
            // as a backup.
            PutConfigBits(config, HiddenFlagField(), kHiddenFromHost, false);
            PutConfigField<"dwOtherVolumeSignature">(config, 0);
            PutConfigBits(config, BackupMarkField(), kSplitMirrorBackup, false);
            PutConfigField<"dwKVTScratchPadBackupTimestamp">(config, 0);
            if (!SendMirrorConfig(controller, *transport, Schema::GetDriveNumber(*m), config,
                                  result))
                break;
        }
        // The host looks for the activated logical drives whatever the outcome.
        if (BusRescanSettings::AllowBusScans())
            if (auto* scsi = dynamic_cast<SCSIDevice*>(controller.Get())) scsi->RescanBus();
        // The rescan does not enter the result, which tells the outcome of the configuration
        // changes alone.
        return result;
    }
    // Re-mirror keeps the primary's logical drives, rollback the backup's.
    LogicalDriveMap kept(*transport);
    // With primary drive 0 and backup drive 5, a re-mirror keeps {0} and joins into 0 with flags
    // 2, while a rollback keeps {5} and joins into 5 with flags 14. The visited array is the first
    // half in both cases; kept alone turns the direction round.
    CollectLogicalDriveNumbers(rollback ? backup : self, kept);
    return JoinHalves(
        *transport, array, backup, kept, rollback ? 14 : 2, result,
        [&](MirrorConfig& config) {
            // In a rollback the target is the backup's logical drive, whose sensed configuration
            // can carry the hidden flag, the backup mark and the timestamp. Clearing them in the
            // join request itself makes a second command after the join needless, so the after
            // step is empty.
            PutConfigBits(config, HiddenFlagField(), kHiddenFromHost, false);
            PutConfigBits(config, BackupMarkField(), kSplitMirrorBackup, false);
            PutConfigField<"dwKVTScratchPadBackupTimestamp">(config, 0);
            Schema::LogicalDrive::InitLogicalDriveConfig(controller, *transport, config);
        },
        [](std::uint16_t, Core::OperationReturn&) {});
}

}  // namespace Operations
