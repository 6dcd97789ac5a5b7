// OPERATION_WRITE_MOVE_ARRAY (and its across-the-boot-connector form) and
// OPERATION_WRITE_REPLACE_ARRAY (TransformOperations.h). A move puts the array's data on as many
// other drives: it runs the move transformation of managing data drives with the named drives, so
// they pass the same rules (offered, unassigned, large enough) before anything is planned. A
// replace moves all the array's logical drives onto an empty array of as many drives, existing or
// made of the named drives.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/create/ArrayDriveSelection.h"
#include "CONFIGMOD/operations/src/create/BootVolumes.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/EncryptionFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/filters/TransformationFilters.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "CONFIGMOD/operations/src/transform/TransformationEligibility.h"
#include "CONFIGMOD/operations/src/transform/VirtualArray.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

using RelocateCapability = Common::shared_ptr<Core::Capability>;
using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;

// The controller indexes of the drives the array's data lies on, as its first logical drive's
// configuration says, read in the write; empty with the failure in result.
std::optional<std::set<std::uint64_t>> HeldDataDrives(Schema::Array& array,
                                                      Core::OperationReturn& result) {
    // The two ways of returning without drives differ. An empty set means there was nothing to
    // read, as the array has no logical drive or no BMICDevice above it. A nullopt means the read
    // failed, and visit then returns what result holds.
    const Core::DevicePtr self = array.GetSelf();
    auto* controller = dynamic_cast<BMICDevice*>(Schema::FindOwningController(self).Get());
    const Schema::DeviceHandleList drives = Schema::FindLogicalDrives(self);
    if (!controller || drives.Empty()) return std::set<std::uint64_t>();
    // One logical drive is asked for the whole array, since an array's logical drives are spread
    // over the same data drives.
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(
        Schema::GetDriveNumber(**drives.Begin()));
    if (!Held::ReadInWrite(sense, array, result)) return std::nullopt;
    const LogicalDriveConfigDataDriveMap data(*controller, sense.GetBuffer());
    std::set<std::uint64_t> held;
    // Turns the bit map into a set of indexes: bits 0, 1 and 5 give {0, 1, 5}. These are compared
    // with GetDriveMapIndex values in the move's visit, so both sides have to number the drives
    // alike.
    for (std::uint64_t i = 0; i < data.BitCapacity(); ++i)
        if (data.IsBitSet(i)) held.insert(i);
    return held;
}

// The drives class that moving the array offers under the root, or the root's reason when it
// offers none.
RelocateCapability MoveCapability(const Core::DevicePtr& array, const char* type) {
    RelocateCapability root(new Core::Capability());
    // A null device or one that is no array gets a bare root, with neither drives nor a reason.
    if (!array || !dynamic_cast<Schema::Array*>(array.Get())) return root;
    // The publishing call fills two capabilities, but a move needs just the drives under the
    // instance. What lands in scratch is dropped on return.
    const RelocateCapability scratch = NewTransformTypeClass(ATTR_NAME_TRANSFORMATION_TYPE);
    const RelocateCapability instance = NewTransformInstance(type, false, false);
    PublishMoveDriveChoice(
        array, instance, scratch, array->IsAttributeTrue(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR),
        type == std::string(ATTR_VALUE_TRANSFORMATION_TYPE_MOVE_ARRAY_ACROSS_BOOT_CONNECTOR));
    bool any = false;
    // The children are hung directly under the root, which leaves out the transformation type
    // level: a move operation has one fixed type, so there is no type for the user to choose.
    for (auto it = instance->ChildrenBegin(); it != instance->ChildrenEnd(); ++it) {
        Core::CapabilitySubscriber::AddCapability(root, *it);
        any = true;
    }
    if (!any)
        root->SetAttribute(
            ATTR_NAME_UNAVAILABLE_REASON,
            Core::AttributeValue(
                ATTR_VALUE_UNAVAILABLE_REASON_DRIVES_FOR_TRANSFORMATION_NOT_AVAILABLE));
    return root;
}

// Moving an array: a data array holding logical drives, on a healthy controller that transforms
// arrays, with drives to move onto, and no encryption lockout.
class WriteMoveArrayFilter : public Core::Filter {
public:
    // Serves both move operations. The pointer may be to the base or to the boot connector form,
    // and the virtual TransformationType tells them apart.
    explicit WriteMoveArrayFilter(const WriteMoveArray* operation) : operation_(operation) {}

    // The checks go from the array itself to the controller, then to the logical drives, and last
    // to the search for drives. The order decides which reason the user sees when several apply.
    Core::FilterReturn Apply(Core::DevicePtr array) override {
        Core::FilterReturn answer;
        auto* schemaArray = array ? dynamic_cast<Schema::Array*>(array.Get()) : nullptr;
        const Core::DevicePtr controller = array ? Schema::FindOwningController(array) : array;
        if (!schemaArray || !controller) {
            ConfigFilterShape::FailMissingDevice(answer, "No controller above the array");
            return answer;
        }
        // Just the form that crosses the boot connector needs a controller that has one. A plain
        // move passes here whatever the controller reports.
        if (operation_->TransformationType() ==
                std::string(ATTR_VALUE_TRANSFORMATION_TYPE_MOVE_ARRAY_ACROSS_BOOT_CONNECTOR) &&
            !controller->IsAttributeTrue(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                 "Boot Connector is not supported on this controller");
            return answer;
        }
        Chain(answer, FilterIsDataLogicalDevice(false), array);
        Chain(answer, FilterIsNotCaching(), array);
        if (!answer.IsAvailable()) return answer;
        // An array without logical drives has no data to move.
        if (schemaArray->GetLogicalDriveMap().IsEmpty()) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN);
            return answer;
        }
        Chain(answer, FilterControllerStatus(), controller);
        Chain(answer, FilterOFAStatus(1), controller);
        Chain(answer, FilterTransformationCapable(), array);
        Chain(answer, FilterArrayTransformationCapable(), array);
        Chain(answer, FilterCacheStatus(false), array);
        if (!answer.IsAvailable()) return answer;
        // A spare that is too small does not stop the move, because a spare holds none of the
        // array's data in this state. Any status besides these two does.
        if (!array->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) &&
            !array->AttributeEquals(ATTR_NAME_STATUS,
                                    ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK);
            return answer;
        }
        if (!controller->IsAttributeTrue(ATTR_NAME_ACE_SUPPORTED)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ACE_NOT_SUPPORTED);
            return answer;
        }
        Chain(answer, FilterArrayLDStatus(), array);
        Chain(answer, FilterArrayLDTransformStatus(), array);
        if (!answer.IsAvailable()) return answer;
        // The same call that GetCapability makes, so the filter refuses exactly when the
        // capability carries a reason in place of drives.
        const RelocateCapability root = MoveCapability(array, operation_->TransformationType());
        if (root->HasAttribute(ATTR_NAME_UNAVAILABLE_REASON)) {
            Fail(answer, root->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON).c_str());
            return answer;
        }
        // Checked after the capability, so a lack of drives is reported ahead of an encryption
        // lockout.
        Chain(answer, FilterEncryptionCheckControllerLockout(), controller);
        return answer;
    }

private:
    // Not owned. It points to the operation that created the filter, which must live at least as
    // long.
    const WriteMoveArray* operation_;
};

// What the source array's logical drives need and hold.
struct ReplaceSource {
    // Both an existing target and a new array must have this many data drives.
    std::uint16_t dataDrives = 0;
    // One RAID 0 logical drive sets this for the whole array, as all of them move together. It
    // bars targets with roaming spares unless predictive spare rebuild is enabled.
    bool hasRaid0 = false;
    std::uint64_t totalBlocks = 0;  // sum of the logical drives' sizes
    std::uint64_t usedKiB = 0;      // per drive, up to the end of the last logical drive
};

// A single pass over the logical drives gathers the sum of their sizes and the one with the
// highest offset. For an array without logical drives both sizes come out as 0.
ReplaceSource ReadReplaceSource(const Core::DevicePtr& array) {
    ReplaceSource source;
    source.dataDrives = ArrayDataDriveCount(array);
    std::uint64_t lastOffset = 0, lastBlocks = 0;
    for (const auto& ld : Schema::FindLogicalDrives(array)) {
        if (ld->AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_0)) source.hasRaid0 = true;
        source.totalBlocks += ld->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS);
        const std::uint64_t offset = ld->GetAttributeAsUInt64(ATTR_NAME_DATA_OFFSET);
        // The comparison must include equality: lastOffset starts at 0, so a single logical drive
        // at offset 0 would otherwise be passed over and usedKiB would be 0.
        if (offset >= lastOffset) {
            lastOffset = offset;
            lastBlocks = ld->GetAttributeAsUInt64(ATTR_NAME_BLOCKS_PER_DRIVE);
        }
    }
    const std::uint64_t blockSize =
        array->GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE);
    // A last logical drive at offset 2048 with 4096 blocks per drive ends at block 6144. With
    // 512-byte blocks that is 3145728 bytes, or 3072 KiB. Gaps before the last logical drive are
    // counted in.
    source.usedKiB = (blockSize * (lastOffset + lastBlocks)) >> 10;
    return source;
}

// The empty arrays of as many data drives that can take all the source's logical drives; the
// first is the default.
RelocateCapability EmptyTargetArrays(const Core::DevicePtr& array,
                                     const Core::DevicePtr& controller,
                                     const ReplaceSource& source) {
    const RelocateCapability targets(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_UNIQUE_ID),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_DEVICE),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
    const bool predictive = controller->AttributeEquals(
        ATTR_NAME_PREDICTIVE_SPARE_REBUILD, ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED);
    Core::DeviceList arrays;
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY));
    finder.FindAll(arrays, Core::DeviceFinder::DIRECTION_DOWN);
    for (const auto& candidate : arrays) {
        auto* schemaCandidate = dynamic_cast<Schema::Array*>(candidate.Get());
        // The source is skipped by pointer. Were it offered, the replace would read and extend one
        // and the same plan.
        if (candidate.Get() == array.Get() || !schemaCandidate) continue;
        const std::uint16_t n = ArrayDataDriveCount(candidate);
        // The target must hold no logical drive, be exactly as wide as the source and report OK. A
        // wider array does not qualify either.
        if (!schemaCandidate->GetLogicalDriveMap().IsEmpty() || n != source.dataDrives ||
            !candidate->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK))
            continue;
        // A RAID 0 logical drive cannot be rebuilt after a drive has failed, so one of them in the
        // source is enough to pass over roaming spares here.
        if (source.hasRaid0 && !predictive &&
            candidate->AttributeEquals(ATTR_NAME_SPARE_REBUILD_MODE,
                                       ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING))
            continue;
        // Without a block size there is no alignment to measure against: not offered.
        const std::uint64_t blockSize =
            candidate->GetAttributeAsUInt64(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE);
        if (blockSize == 0) continue;
        const std::uint64_t total =
            candidate->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE);
        const std::uint64_t ris =
            candidate->GetAttributeAsUInt32(ATTR_NAME_RIS_BLOCKS_PER_PHYSICAL_DRIVE);
        // The subtraction stops at 0 when ris is as large as total, where an unsigned difference
        // would wrap to a huge capacity. With 1000000 blocks in total, 2048 for ris and 4 drives,
        // the capacity is 997952 * 4 = 3991808 blocks.
        const std::uint64_t capacity = (total > ris ? total - ris : 0) * n;
        const std::uint64_t alignment = candidate->GetAttributeAsUInt64(ATTR_NAME_ALIGNMENT_SIZE);
        std::uint64_t need = source.totalBlocks;
        // An alignment of one block or less moves no start, so the plain sum of sizes stands. With
        // an alignment of 262144 and 512-byte blocks the quotient is 512, and the layout has to be
        // measured.
        if (alignment / blockSize > 1) {
            // The source's plan is measured with the candidate's alignment, so the result can
            // differ from one candidate to the next and is worked out inside the loop. The lease
            // ends with this block. GetRequiredBlocks counts for one drive, hence the factor n to
            // match capacity.
            VirtualArray::Lease plan(array);
            need = plan->GetRequiredBlocks(alignment) * n;
        }
        // Equal values pass, so a target that is filled to the last block is still offered.
        if (capacity < need) continue;
        Core::CapabilitySubscriber::AddCapability(
            targets, RelocateCapability(new Core::CapabilityInstance(
                         Core::AttributeValue(candidate->GetAttributeString(ATTR_NAME_UNIQUE_ID)),
                         targets->ChildCount() == 0, false)));
    }
    return targets;
}

// Offers the two destinations of a replace: the empty arrays that fit, and the drives for a new
// array. The filter and GetCapability both call it, so they see the same choices.
RelocateCapability ReplaceCapability(const Core::DevicePtr& array) {
    RelocateCapability root(new Core::Capability());
    const Core::DevicePtr controller = array ? Schema::FindOwningController(array) : array;
    RelocateCapability targets, drives;
    // The order of the test matters: a controller is found just for an array that is not null, so
    // array is not dereferenced when it is null.
    if (controller && dynamic_cast<Schema::Array*>(array.Get())) {
        const ReplaceSource source = ReadReplaceSource(array);
        targets = EmptyTargetArrays(array, controller, source);
        // The source's side of the boot connector, where the controller has one.
        const int side = !controller->IsAttributeTrue(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED) ? 2
                         : array->IsAttributeTrue(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR)      ? 0
                                                                                          : 1;
        // The size asked for is the extent in use on one drive and not the source drives' full
        // capacity, so smaller drives can qualify as long as the last logical drive still ends on
        // them.
        drives = PublishDriveChoiceCapability(
            controller, source.usedKiB, source.dataDrives, source.dataDrives,
            array->GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE), true, side, false,
            false, false);
    }
    PublishDestinationChoice(root, ATTR_NAME_REPLACE_TYPE, ATTR_VALUE_REPLACE_TYPE_EXISTING_ARRAY,
                             targets, ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY, drives,
                             ATTR_VALUE_UNAVAILABLE_REASON_VALID_REPLACEMENT_ARRAY_NOT_AVAILABLE);
    return root;
}

// The replace's own filter, then the capability's reason.
class WriteReplaceArrayFilter : public Core::Filter {
public:
    // The array's own state is checked first. The capability searches the whole controller and
    // takes a plan for some candidates, so it is built just for an array that could be replaced at
    // all.
    Core::FilterReturn Apply(Core::DevicePtr array) override {
        Core::FilterReturn answer = AllowReplaceArrayFilter().Apply(array);
        if (!answer.IsAvailable()) return answer;
        const RelocateCapability root = ReplaceCapability(array);
        if (root->HasAttribute(ATTR_NAME_UNAVAILABLE_REASON))
            Fail(answer, root->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON).c_str());
        return answer;
    }
};

}  // namespace

// Shared by the move of a logical drive and the replace of an array. The caller must have checked
// that the drives may be taken. On failure it returns null with the reason in result; otherwise it
// returns the array found in the tree under the adapter.
Core::DevicePtr PublishNewArray(Core::OperationReturn& result, const Core::DevicePtr& adapter,
                                const PhysicalDriveMap& chosen, const std::string& interface,
                                const TransformDeviceList& drives) {
    auto* transport = dynamic_cast<BMICDevice*>(adapter.Get());
    if (!transport) {
        result = Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_INTERNAL_ERROR);
        return Core::DevicePtr();
    }
    Common::shared_ptr<Schema::Array> created;
    // Fills both result and created. The array number put into result is needed again below, so
    // result must not be replaced in between.
    WriteCreateArray::ValidateDrives(result, false, chosen, interface, adapter, transport, created);
    if (!result.IsSuccess()) return Core::DevicePtr();
    // A successful result without an array is reported as an invalid drive choice, so the code
    // below can rely on created.
    if (!created) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
        return Core::DevicePtr();
    }
    // Brings the drives' type in the device tree in line with their new use before the array joins
    // it.
    for (const auto& drive : drives)
        drive->SetAttributeFromString(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA);
    // The array has to be handed to the adapter before the search below, which looks under the
    // adapter.
    adapter->ReceiveDevice(created);
    Core::DeviceFinder finder(adapter);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY));
    finder.AddAttribute(ATTR_NAME_ARRAY_NUMBER,
                        Core::AttributeValue(result.GetAttributeString(ATTR_NAME_ARRAY_NUMBER)));
    // The array is searched for by number and created is not returned, so callers go on with the
    // device that is reachable in the tree.
    const Core::DevicePtr target = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (!target) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
        return target;
    }
    Core::Device::ReenumeratePredicate everything;
    // The callers read the target's status straight away, and a replace also its alignment, so its
    // attributes are refreshed before it is handed over.
    target->Reenumerate(everything);
    return target;
}

// Copies the source's plan entries to the end of the target's plan and applies that one. The
// source's plan is read but not applied here. Source and target must be different arrays:
// otherwise the loop would append to the list it is walking.
Core::OperationReturn MoveLogicalDrivesOnto(const Core::DevicePtr& source,
                                            const Core::DevicePtr& target, bool secured) {
    const std::uint32_t alignment = target->GetAttributeAsUInt32(ATTR_NAME_ALIGNMENT_SIZE);
    const std::uint64_t usable = RequiredDriveBlocks(target, false);
    VirtualArray::Lease oldPlan(source);
    VirtualArray::Lease newPlan(target);
    // Aligned starts only where the aligned layout still fits the target's drives.
    const bool align = alignment <= 512 || oldPlan->GetRequiredBlocks(alignment) <= usable;
    for (VirtualLogicalDrive& entry : *oldPlan) newPlan->AddLogicalDrive(entry, align);
    // Sent once after the loop, so the controller gets the logical drives in one configuration and
    // not one by one.
    return newPlan->ApplyConfiguration(false, secured);
}

WriteMoveArray::WriteMoveArray() : Core::DeviceOperation(7) {}
WriteMoveArray::~WriteMoveArray() = default;
// The point where the two moves differ. The filter, GetCapability and visit all ask this virtual
// method, so the derived class changes their behaviour by overriding it.
const char* WriteMoveArray::TransformationType() const {
    return ATTR_VALUE_TRANSFORMATION_TYPE_MOVE_ARRAY;
}
Common::shared_ptr<Core::Filter> WriteMoveArray::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteMoveArrayFilter(this));
}
Common::shared_ptr<Core::Capability> WriteMoveArray::GetCapability(
    Common::shared_ptr<Core::Device> array) {
    return MoveCapability(array, TransformationType());
}
// Checks the number of drives and whether they are the ones in use already, then hands the work to
// WriteManageDataDrives. The checks on the single drives are left to that operation.
Core::OperationReturn WriteMoveArray::visit(Schema::Array& array) {
    // As many distinct drives as the array has data drives, none at all included.
    std::set<std::string> distinct;
    const Common::list<std::string> ids = ChosenDriveIds(*this);
    for (const std::string& id : ids) distinct.insert(id);
    // Distinct ids are counted, so for an array of 4 data drives the ids A, B, C and C make 3 and
    // are refused.
    if (distinct.size() != array.GetDataDriveMap().CountSetBits())
        return Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS);
    // The drives the array is on already, as the controller holds it now: nothing to move.
    std::set<std::uint64_t> chosen;
    for (const std::string& id : distinct) {
        Core::DeviceFinder finder(Schema::FindOwningController(array.GetSelf()));
        finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
        // Gives null both for an id that is not found and for a device that is no physical drive.
        // Such an id adds no index to chosen.
        const auto* drive = dynamic_cast<Schema::PhysicalDrive*>(
            finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN).Get());
        if (drive != nullptr) chosen.insert(drive->GetDriveMapIndex());
    }
    Core::OperationReturn read(ATTR_VALUE_STATUS_SUCCESS);
    const std::optional<std::set<std::uint64_t>> held = HeldDataDrives(array, read);
    // A failed read ends the move: without knowing which drives hold the data, the test for an
    // unchanged array cannot be made.
    if (!held) return read;
    // The comparison counts only when each id was resolved to a drive of its own. With an unknown
    // id, chosen is smaller than distinct, and the request goes on to the manage operation. For
    // chosen {0, 1, 2} and the same set held, the note is returned and nothing is planned.
    if (chosen.size() == distinct.size())
        if (auto kept = Held::Unchanged(chosen, *held, "STR_NOTE_NOTHING_CHANGED_MOVE"))
            return *kept;
    Common::shared_ptr<WriteManageDataDrives> manage(new WriteManageDataDrives());
    // Passes on the type of the actual class, so a move across the boot connector reaches the
    // manage operation as such.
    manage->SetAttribute(8, ATTR_NAME_TRANSFORMATION_TYPE,
                         Core::AttributeValue(TransformationType()));
    for (const std::string& id : ids)
        manage->SetAttribute(8, ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
    return manage->visit(array);
}

WriteMoveArrayAcrossBootConnector::WriteMoveArrayAcrossBootConnector() : WriteMoveArray() {}
WriteMoveArrayAcrossBootConnector::~WriteMoveArrayAcrossBootConnector() = default;
const char* WriteMoveArrayAcrossBootConnector::TransformationType() const {
    return ATTR_VALUE_TRANSFORMATION_TYPE_MOVE_ARRAY_ACROSS_BOOT_CONNECTOR;
}
// The same filter class as the base: it asks this object for its type and so adds the boot
// connector check by itself.
Common::shared_ptr<Core::Filter> WriteMoveArrayAcrossBootConnector::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteMoveArrayFilter(this));
}

WriteReplaceArray::WriteReplaceArray() : Core::DeviceOperation(7) {}
WriteReplaceArray::~WriteReplaceArray() = default;
Common::shared_ptr<Core::Filter> WriteReplaceArray::pFilterImpl() const {
    // Needs no pointer to the operation, since the replace capability is worked out from the array
    // alone.
    return Common::shared_ptr<Core::Filter>(new WriteReplaceArrayFilter());
}
Common::shared_ptr<Core::Capability> WriteReplaceArray::GetCapability(
    Common::shared_ptr<Core::Device> array) {
    return ReplaceCapability(array);
}

// Settles the destination first, then moves all logical drives in one plan, and tidies up after
// that has succeeded. Failures up to the status check return before any plan is taken for the
// move.
Core::OperationReturn WriteReplaceArray::visit(Schema::Array& array) {
    if (!HasAttribute(ATTR_NAME_REPLACE_TYPE))
        return Core::OperationReturn::ArgumentMissing(ATTR_NAME_REPLACE_TYPE);
    if (!HasAttribute(ATTR_NAME_UNIQUE_ID))
        return Core::OperationReturn::ArgumentMissing(ATTR_NAME_UNIQUE_ID);
    const Core::DevicePtr self = array.GetSelf();
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(self);
    auto* transport = dynamic_cast<BMICDevice*>(adapter.Get());
    if (!transport)
        return Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_INTERNAL_ERROR);
    // Any replace type other than the new-array value is handled as a replace with an existing
    // array.
    const bool newArray =
        AttributeEquals(ATTR_NAME_REPLACE_TYPE, ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY);
    // Only what the capability offers: an existing target must be another, empty array of as many
    // drives (the source itself would grow one plan without end), and new drives must be free.
    const RelocateCapability capability = GetCapability(self);
    const auto types = capability->FindCapability(ATTR_NAME_REPLACE_TYPE);
    const auto choice =
        types ? types->FindInstanceByValue(newArray ? ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY
                                                    : ATTR_VALUE_REPLACE_TYPE_EXISTING_ARRAY)
              : types;
    std::set<std::string> offered;
    // With no matching choice the set stays empty and the ids are refused below.
    if (choice) CollectOfferedIds(choice, offered);

    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Core::DevicePtr target;
    TransformDeviceList drives;
    if (!newArray) {
        const std::string id = GetAttributeString(ATTR_NAME_UNIQUE_ID);
        Core::DeviceFinder finder(adapter);
        finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
        target = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
        if (!target || offered.count(id) == 0)
            return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_UNIQUE_ID);
    } else {
        PhysicalDriveMap chosen(*transport);
        std::string interface;
        for (const std::string& id : ChosenDriveIds(*this)) {
            const Core::DevicePtr drive = FindPhysicalDriveById(adapter, id);
            if (!drive || offered.count(id) == 0) {
                result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
                // The loop goes on after a bad drive, and result keeps the failure until the check
                // that follows. A later failure replaces an earlier one, but a good drive does not
                // clear it.
                continue;
            }
            const std::string driveInterface = drive->GetAttributeString(ATTR_NAME_INTERFACE);
            if (!interface.empty() && driveInterface != interface) {
                result = Core::OperationReturn::Failure(
                    ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE);
                continue;
            }
            if (interface.empty()) interface = driveInterface;
            const std::uint32_t index =
                static_cast<Schema::PhysicalDrive&>(*drive).GetDriveMapIndex();
            // The bit is tested before it is set, so a drive named twice enters the list once. The
            // ids A, A and B give two drives and two bits, which keeps the list and the map in
            // step.
            if (!chosen.IsBitSet(index)) drives.PushBack(drive);
            chosen.SetBit(index);
        }
        if (!result.IsSuccess()) return result;
        // A new array of another width could not take the plan entries over, so this is checked
        // before the array is created.
        if (chosen.CountSetBits() != array.GetDataDriveMap().CountSetBits())
            return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_UNIQUE_ID);
        target = PublishNewArray(result, adapter, chosen, interface, drives);
        if (!target) return result;
    }
    // The last guard before both plans are leased, and it covers both paths. Past this line source
    // and target are two arrays.
    if (target.Get() == self.Get())
        return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_UNIQUE_ID);
    if (!target->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK))
        return Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_ARRAY_STATUS_NOT_OK);
    // The logical drives are written as secured only if the source was secured and the target's
    // drives are of a managed type. An unsecured source stays unsecured on such drives too.
    const bool secured = array.IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED) &&
                         !target->AttributeEquals(ATTR_NAME_ARRAY_MANAGED_SED_TYPE,
                                                  ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_NONE);
    result = MoveLogicalDrivesOnto(self, target, secured);
    if (!result.IsSuccess()) return result;
    // Marked after success only. When the move fails, the source keeps its logical drives and its
    // state is not touched.
    array.MarkConfigurationChanged(true);
    if (adapter->IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED)) {
        // For an existing target the list is empty, as drives are collected just for a new array.
        ReleaseDrivesFromBootVolumes(adapter, drives);
        if (adapter->IsAttributeTrue(ATTR_NAME_BOOT_VOLUME_SUPPORTED))
            ClearArrayBootVolumesPerLogicalDrive(adapter, target);
    }
    return result;
}

}  // namespace Operations
