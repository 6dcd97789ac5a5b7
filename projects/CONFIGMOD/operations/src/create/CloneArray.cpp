// OPERATION_WRITE_CLONE_ARRAY: an existing array's layout repeated on unassigned drives. The new
// array comes from the controller's OPERATION_WRITE_CREATE_ARRAY, then each logical drive from the
// new array's OPERATION_WRITE_CREATE_LOGICAL_DRIVE with the source drive's level, size, stripe,
// sectors and accelerator; no data is copied and nothing is rolled back.
#include <set>
#include <string>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/ArrayDriveSelection.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/CreationFilters.h"
#include "CONFIGMOD/operations/src/transform/HealArray.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/maintenance/WriteStorageReenumerate.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

class CloneArrayFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn r = FilterCreateArray(false).Apply(device);
        if (r.IsAvailable()) r = FilterControllerStatus().Apply(device);
        if (r.IsAvailable()) r = FilterOFAStatus(1).Apply(device);
        if (r.IsAvailable() && !WriteCreateArrayClone::HasCloneableArray(device))
            r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NO_CLONEABLE_ARRAYS);
        return r;
    }
};

bool CloneExcludesPredictive(const Core::DevicePtr& device) {
    return device && device->AttributeEquals(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                             ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED);
}

std::uint64_t CloneDataDriveCount(const Core::DevicePtr& array) {
    auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
    return schemaArray ? schemaArray->GetDataDriveMap().CountSetBits() : 0;
}

// The unassigned drives below device of the array's interface, in search order.
Core::DeviceList CloneCandidates(const Core::DevicePtr& device, const Core::DevicePtr& array) {
    Core::DeviceFinder finder(device);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    finder.AddAttribute(ATTR_NAME_DRIVE_TYPE,
                        Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED));
    finder.AddAttribute(ATTR_NAME_INTERFACE,
                        Core::AttributeValue(array->GetAttributeString(ATTR_NAME_INTERFACE)));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    return found;
}

bool CloneEligible(const Core::DevicePtr& drive, const Core::DevicePtr& device,
                   bool excludePredictive) {
    return CheckDriveSEDState(drive, excludePredictive) && FitsArrayDriveSize(drive, device);
}

// The drives of array that a clone below device could take; empty when fewer than it needs.
std::vector<Core::DevicePtr> CloneEligibleDrives(const Core::DevicePtr& device,
                                                 const Core::DevicePtr& array,
                                                 bool excludePredictive) {
    std::vector<Core::DevicePtr> eligible;
    for (const Core::DevicePtr& drive : CloneCandidates(device, array))
        if (CloneEligible(drive, device, excludePredictive)) eligible.push_back(drive);
    if (eligible.size() < CloneDataDriveCount(array)) eligible.clear();
    return eligible;
}

Core::CapabilityClass* NewCloneClass(const char* name, const char* cardinality) {
    return new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_DEVICE),
        Core::AttributeValue(cardinality), Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
        Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED));
}

Core::OperationReturn CloneFailed() {
    return Core::OperationReturn(ATTR_VALUE_STATUS_FAILED);
}

}  // namespace

WriteCreateArrayClone::WriteCreateArrayClone() : Core::DeviceOperation(7) {}
WriteCreateArrayClone::~WriteCreateArrayClone() = default;

Common::shared_ptr<Core::Filter> WriteCreateArrayClone::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new CloneArrayFilter());
}

bool WriteCreateArrayClone::HasCloneableArray(Common::shared_ptr<Core::Device> device) {
    if (!device) return false;
    const bool excludePredictive = CloneExcludesPredictive(device);
    for (const Core::DevicePtr& array : Schema::FindDevicesOfType(device, ATTR_VALUE_TYPE_ARRAY))
        if (!CloneEligibleDrives(device, array, excludePredictive).empty()) return true;
    return false;
}

Common::shared_ptr<Core::Capability> WriteCreateArrayClone::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device) return root;
    Core::DevicePtr adapter = Schema::FindOwningAdapter(device);
    const bool excludePredictive = CloneExcludesPredictive(adapter ? adapter : device);
    Common::shared_ptr<Core::Capability> arrays(
        NewCloneClass(ATTR_NAME_ARRAY_ID, ATTR_VALUE_CARDINALITY_SINGLE));
    for (const Core::DevicePtr& array : Schema::FindDevicesOfType(device, ATTR_VALUE_TYPE_ARRAY)) {
        const std::vector<Core::DevicePtr> eligible =
            CloneEligibleDrives(device, array, excludePredictive);
        if (eligible.empty()) continue;
        Common::shared_ptr<Core::Capability> instance(new Core::CapabilityInstance(
            Core::AttributeValue(array->GetAttributeString(ATTR_NAME_UNIQUE_ID)), false, false));
        Common::shared_ptr<Core::Capability> drives(
            NewCloneClass(ATTR_NAME_PHYSICAL_DRIVE_ID, ATTR_VALUE_CARDINALITY_MULTIPLE));
        for (const Core::DevicePtr& drive : eligible)
            Core::CapabilitySubscriber::AddCapability(
                drives, Common::shared_ptr<Core::Capability>(new Core::CapabilityInstance(
                            Core::AttributeValue(drive->GetAttributeString(ATTR_NAME_UNIQUE_ID)),
                            false, false)));
        const std::string count =
            Common::UInt32ToDecimal(static_cast<std::uint32_t>(CloneDataDriveCount(array)));
        drives->SetAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM, Core::AttributeValue(count));
        drives->SetAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM, Core::AttributeValue(count));
        Core::CapabilitySubscriber::AddCapability(instance, drives);
        if (arrays->ChildCount() == 0)
            instance->SetAttribute(ATTR_NAME_DEFAULT_VALUE,
                                   Core::AttributeValue(ATTR_VALUE_DEFAULT_VALUE_TRUE));
        Core::CapabilitySubscriber::AddCapability(arrays, instance);
    }
    if (arrays->ChildCount() > 0) Core::CapabilitySubscriber::AddCapability(root, arrays);
    return root;
}

Core::OperationReturn WriteCreateArrayClone::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    CloneArray(result, device, static_cast<BMICDevice*>(&device));
    return result;
}

bool WriteCreateArrayClone::CheckNamedDrives(Core::OperationReturn& result,
                                             const Core::DevicePtr& controller,
                                             const std::string& arrayId,
                                             const std::vector<std::string>& driveIds) {
    // The request may name what the capability never offered (a stale page, a crafted id): the
    // array must be one of this controller's, and each drive a distinct, free, eligible drive of
    // its interface, as many as it has data drives.
    const Core::DevicePtr array =
        FirstBelow(controller, ATTR_NAME_UNIQUE_ID, arrayId, ATTR_VALUE_TYPE_ARRAY);
    if (!array) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_ARRAY_ID);
        return false;
    }
    Core::DevicePtr adapter = Schema::FindOwningAdapter(controller);
    const bool excludePredictive = CloneExcludesPredictive(adapter ? adapter : controller);
    const std::string interface = array->GetAttributeString(ATTR_NAME_INTERFACE);
    std::set<std::string> seen;
    bool valid = driveIds.size() == CloneDataDriveCount(array);
    for (const std::string& id : driveIds) {
        if (!valid) break;
        const Core::DevicePtr drive =
            FirstBelow(controller, ATTR_NAME_UNIQUE_ID, id, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        valid = drive && seen.insert(id).second && Schema::IsUnassignedDrive(drive) &&
                drive->AttributeEquals(ATTR_NAME_INTERFACE, interface) &&
                CloneEligible(drive, controller, excludePredictive);
    }
    if (!valid)
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_PHYSICAL_DRIVE_ID);
    return valid;
}

void WriteCreateArrayClone::CloneArray(Core::OperationReturn& result,
                                       Schema::ArrayController& controller, BMICDevice*) {
    result = Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr self = controller.GetSelf();
    const Common::shared_ptr<Core::DeviceOperation> create =
        self->GetOperation(OPERATION_WRITE_CREATE_ARRAY);
    if (!create) {
        result = CloneFailed();
        return;
    }
    if (!HasAttribute(ATTR_NAME_ARRAY_ID))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_ARRAY_ID);
    if (!HasAttribute(ATTR_NAME_PHYSICAL_DRIVE_ID))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_PHYSICAL_DRIVE_ID);
    if (!result.IsSuccess()) return;

    std::string arrayId;
    std::vector<std::string> driveIds;
    for (auto it = AttributesBegin(); it != AttributesEnd(); ++it) {
        if (it->first != ACTION_ABSOLUTE) continue;
        if (it->second.first == ATTR_NAME_ARRAY_ID)
            arrayId = it->second.second.ToString();
        else if (it->second.first == ATTR_NAME_PHYSICAL_DRIVE_ID)
            driveIds.push_back(it->second.second.ToString());
    }
    if (!CheckNamedDrives(result, self, arrayId, driveIds)) return;
    for (const std::string& id : driveIds)
        create->SetAttribute(ACTION_ABSOLUTE, ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
    result = self->PerformOperation(create);
    if (result.IsSuccess())
        CloneLogicalDrives(self, result.GetAttributeString(ATTR_NAME_ARRAY_NUMBER), arrayId,
                           result);
}

void WriteCreateArrayClone::CloneLogicalDrives(const Common::shared_ptr<Core::Device>& controller,
                                               const std::string& newArrayNumber,
                                               const std::string& sourceArrayId,
                                               Core::OperationReturn& result) {
    // The logical predicate keeps the new array, which lives in the tree only until its first
    // logical drive reaches the controller.
    LogicalReenumeratePredicate logical;
    controller->Reenumerate(logical);
    Core::DevicePtr target =
        FirstBelow(controller, ATTR_NAME_ARRAY_NUMBER, newArrayNumber, ATTR_VALUE_TYPE_ARRAY);
    const Core::DevicePtr source =
        FirstBelow(controller, ATTR_NAME_UNIQUE_ID, sourceArrayId, ATTR_VALUE_TYPE_ARRAY);
    if (!target || !source || !target->GetOperation(OPERATION_WRITE_CREATE_LOGICAL_DRIVE)) {
        result = CloneFailed();
        return;
    }
    // The source's logical drives are read before the first creation reenumerates the tree.
    static constexpr const char* kCloned[] = {ATTR_NAME_RAID, ATTR_NAME_USEABLE_BLOCKS,
                                              ATTR_NAME_STRIPE_SIZE, ATTR_NAME_SECTORS,
                                              ATTR_NAME_ARRAY_ACCELERATOR};
    std::vector<std::vector<std::string>> layouts;
    for (const Core::DevicePtr& volume : Schema::FindLogicalDrives(source)) {
        std::vector<std::string> values;
        for (const char* name : kCloned) values.push_back(volume->GetAttributeString(name));
        layouts.push_back(std::move(values));
    }
    for (const auto& values : layouts) {
        if (!result.IsSuccess()) break;
        if (!target) {
            result = CloneFailed();
            break;
        }
        const Common::shared_ptr<Core::DeviceOperation> create =
            target->GetOperation(OPERATION_WRITE_CREATE_LOGICAL_DRIVE);
        if (!create) {
            result = CloneFailed();
            break;
        }
        // A value the source does not report is left out, so creation applies its default
        // rather than refusing an empty text.
        for (std::size_t k = 0; k < values.size(); ++k)
            if (!values[k].empty())
                create->SetAttribute(ACTION_ABSOLUTE, kCloned[k], Core::AttributeValue(values[k]));
        result = target->PerformOperation(create);
        if (!result.IsSuccess()) break;
        controller->Reenumerate(logical);
        target =
            FirstBelow(controller, ATTR_NAME_ARRAY_NUMBER, newArrayNumber, ATTR_VALUE_TYPE_ARRAY);
    }
}

}  // namespace Operations
