// OPERATION_WRITE_CONFIGURE_UNASSIGNED_PHYSICAL_DRIVE: the controller's unassigned drives made into
// arrays (tree only, as array creation makes them), group by group of equal drives, each with a
// spare where asked; no logical drive is created.
#include <string>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/AutoConfigure.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "STORAGEMOD/schema/src/common/DeviceSort.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

using UnassignedCap = Common::shared_ptr<Core::Capability>;

UnassignedCap UnassignedTextClass(const char* name) {
    return UnassignedCap(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
        Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
}

Common::list<Core::DevicePtr> FindDrivesOfType(const Core::DevicePtr& root, const char* driveType) {
    Common::list<Core::DevicePtr> drives;
    if (!root) return drives;
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    finder.AddAttribute(ATTR_NAME_DRIVE_TYPE, Core::AttributeValue(driveType));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    for (const auto& drive : found)
        if (drive) drives.PushBack(drive);
    return drives;
}

std::uint64_t TotalBlocks(const Core::DevicePtr& drive) {
    return static_cast<std::uint64_t>(
        Common::ParseInt64Value(drive->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS)));
}

void SortLargestFirst(Common::list<Core::DevicePtr>& drives) {
    SortDevicesBy(drives.Begin(), drives.End(),
                  Schema::AttributeNumberCompare(ATTR_NAME_TOTAL_BLOCKS, true));
}

// The longest run of neighbours of one interface and one size, largest drives first.
std::uint16_t LongestRunOfEqualDrives(Common::list<Core::DevicePtr> drives) {
    SortLargestFirst(drives);
    SortDevicesBy(drives.Begin(), drives.End(),
                  [](const Core::DevicePtr& a, const Core::DevicePtr& b) {
                      return a->GetAttributeString(ATTR_NAME_INTERFACE) <
                             b->GetAttributeString(ATTR_NAME_INTERFACE);
                  });
    std::uint16_t longest = 0, run = 0;
    std::string interface, blocks;
    for (const auto& drive : drives) {
        const std::string i = drive->GetAttributeString(ATTR_NAME_INTERFACE);
        const std::string b = drive->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS);
        run = (run != 0 && i == interface && b == blocks) ? run + 1 : 1;
        interface = i;
        blocks = b;
        if (run > longest) longest = run;
    }
    return longest;
}

// The device's operation performed with one ATTR_NAME_UNIQUE_ID entry per drive; a bare failure
// when the device does not offer it.
Core::OperationReturn PerformWithDrives(const Core::DevicePtr& device, const char* operation,
                                        const Common::list<Core::DevicePtr>& drives) {
    const Common::shared_ptr<Core::DeviceOperation> op = device->GetOperation(operation);
    if (!op) return Core::OperationReturn::Failure();
    op->ClearAttributes();
    for (const auto& drive : drives)
        op->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_UNIQUE_ID,
                         drive->GetAttribute(ATTR_NAME_UNIQUE_ID));
    return device->PerformOperation(op);
}

}  // namespace

Common::shared_ptr<Core::Capability> WriteConfigureUnassignedPhysicalDrive::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    UnassignedCap root(new Core::Capability());
    UnassignedCap raid = UnassignedTextClass(ATTR_NAME_RAID);
    root->ReceiveCapability(raid);
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(device);
    if (!adapter) return root;
    const std::uint16_t n =
        LongestRunOfEqualDrives(FindDrivesOfType(adapter, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED));

    Core::DeviceFinder controllers(adapter);
    controllers.AddAttribute(ATTR_NAME_TYPE,
                             Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    const Core::DevicePtr controller = controllers.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    auto* arrayController = dynamic_cast<Schema::ArrayController*>(controller.Get());
    const bool dualParity = controller && controller->IsAttributeTrue(ATTR_NAME_IS_KPW_SUPPORTED);
    const bool parity = arrayController && arrayController->IsParityRaidSupported();
    const bool raid5 = arrayController && arrayController->IsRaid5Allowed();
    const std::string defaultLevel = SelectDefaultRaidLevel(n, dualParity, parity, raid5);

    struct Offer {
        const char* level;
        bool offered;
        std::uint16_t reserve;  // drives a spare would take from the run
    };
    for (const Offer& offer :
         {Offer{ATTR_VALUE_RAID_0, true, n}, Offer{ATTR_VALUE_RAID_1, true, 1},
          Offer{ATTR_VALUE_RAID_10, true, 1}, Offer{ATTR_VALUE_RAID_5, parity && raid5, 1},
          Offer{ATTR_VALUE_RAID_6, parity && dualParity, 1}}) {
        const std::uint16_t minimum = GetRaidMinimumDrives(offer.level);
        if (!offer.offered || n < minimum) continue;
        UnassignedCap instance(new Core::CapabilityInstance(Core::AttributeValue(offer.level),
                                                            defaultLevel == offer.level, false));
        if (n >= offer.reserve && n - offer.reserve >= minimum) {
            UnassignedCap spare = UnassignedTextClass(ATTR_NAME_ASSIGN_SPARE);
            spare->ReceiveCapability(UnassignedCap(new Core::CapabilityInstance(
                Core::AttributeValue(ATTR_VALUE_ASSIGN_SPARE_TRUE), true, false)));
            spare->ReceiveCapability(UnassignedCap(new Core::CapabilityInstance(
                Core::AttributeValue(ATTR_VALUE_ASSIGN_SPARE_FALSE), false, false)));
            instance->ReceiveCapability(spare);
        }
        raid->ReceiveCapability(instance);
    }
    return root;
}

Core::OperationReturn WriteConfigureUnassignedPhysicalDrive::visit(
    Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const std::string level = GetAttributeString(ATTR_NAME_RAID);
    const std::string assignSpare = HasAttribute(ATTR_NAME_ASSIGN_SPARE)
                                        ? GetAttributeString(ATTR_NAME_ASSIGN_SPARE)
                                        : std::string(ATTR_VALUE_ASSIGN_SPARE_FALSE);
    const Core::DevicePtr controller = device.GetSelf();
    Core::DevicePtr adapter = Schema::FindOwningAdapter(controller);
    if (!controller) return Core::OperationReturn::Failure();
    if (!adapter) adapter = controller;

    // Each pass takes at least one unassigned drive, so there are never more passes than drives:
    // a pass that takes none (array creation still offered, the drive not taken) ends the loop
    // rather than repeating it for ever.
    std::size_t passesLeft = Schema::FindPhysicalDrives(adapter).Size();
    while (result.IsSuccess() && controller->HasOperation(OPERATION_WRITE_CREATE_ARRAY)) {
        if (passesLeft-- == 0) break;
        const Common::list<Core::DevicePtr> group = SelectDriveGroup(controller, device);
        if (group.Empty()) break;
        const std::size_t unassignedBefore =
            FindDrivesOfType(adapter, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED).Size();
        Common::list<Core::DevicePtr> data, spares;
        SplitDataAndSpares(controller, group, level, assignSpare, data, spares);
        CreateArrayWithSpares(result, controller, data, spares);
        if (result.IsSuccess() && !ReenumerateEverything(adapter))
            result = Core::OperationReturn::Failure();
        if (result.IsSuccess() &&
            FindDrivesOfType(adapter, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED).Size() >=
                unassignedBefore) {
            result = Core::OperationReturn::Failure();
            result.SetAttribute(
                ATTR_NAME_OPERATION_FAILURE_REASON,
                Core::AttributeValue(ATTR_VALUE_OPERATION_FAILURE_REASON_INTERNAL_ERROR));
        }
    }
    return result;
}

Common::list<Common::shared_ptr<Core::Device>>
WriteConfigureUnassignedPhysicalDrive::SelectDriveGroup(
    const Common::shared_ptr<Core::Device>& controllerHandle, Schema::ArrayController& controller) {
    (void)controller;
    Common::list<Core::DevicePtr> drives, group;
    const Common::shared_ptr<Core::DeviceOperation> create =
        controllerHandle ? controllerHandle->GetOperation(OPERATION_WRITE_CREATE_ARRAY)
                         : Common::shared_ptr<Core::DeviceOperation>();
    auto* publisher = dynamic_cast<Core::CapabilityPublisher*>(create.Get());
    if (!create || !publisher) return group;
    // The drive choice groups drives by their drive-type key (ATTR_NAME_ARRAY_DRIVE), the
    // default (first) key first; its ATTR_NAME_UNIQUE_ID class names the drives.
    const UnassignedCap capability = create->GetCapability(controllerHandle);
    const UnassignedCap keys =
        capability ? capability->FindCapability(ATTR_NAME_ARRAY_DRIVE) : UnassignedCap();
    if (!keys || keys->ChildCount() == 0) return group;
    const UnassignedCap ids = (*keys->ChildrenBegin())->FindCapability(ATTR_NAME_UNIQUE_ID);
    if (!ids) return group;
    for (auto it = ids->ChildrenBegin(); it != ids->ChildrenEnd(); ++it) {
        Core::DeviceFinder finder(controllerHandle);
        finder.AddAttribute(ATTR_NAME_UNIQUE_ID, (*it)->GetAttribute(ATTR_NAME_UNIQUE_ID));
        Core::DeviceList found;
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        for (const auto& drive : found)
            if (drive) drives.PushBack(drive);
    }
    SortLargestFirst(drives);
    if (drives.Empty()) return group;
    const std::string size = (*drives.Begin())->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS);
    for (const auto& drive : drives)
        if (drive->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS) == size) group.PushBack(drive);
    return group;
}

void WriteConfigureUnassignedPhysicalDrive::SplitDataAndSpares(
    const Common::shared_ptr<Core::Device>& controller,
    const Common::list<Common::shared_ptr<Core::Device>>& group, const std::string& level,
    const std::string& assignSpare, Common::list<Common::shared_ptr<Core::Device>>& data,
    Common::list<Common::shared_ptr<Core::Device>>& spares) {
    data = group;
    spares.Clear();
    const std::uint16_t minimum = GetRaidMinimumDrives(level);
    if (assignSpare == ATTR_VALUE_ASSIGN_SPARE_TRUE && data.Size() > 2 &&
        level != ATTR_VALUE_RAID_0) {
        const Core::DevicePtr first = *data.Begin();
        const std::string interface = first->GetAttributeString(ATTR_NAME_INTERFACE);
        for (const auto& spare : FindDrivesOfType(controller, ATTR_VALUE_DRIVE_TYPE_SPARE))
            if (spare->GetAttributeString(ATTR_NAME_INTERFACE) == interface &&
                TotalBlocks(spare) >= TotalBlocks(first))
                spares.PushBack(spare);
        if (spares.Empty() && minimum < data.Size()) {
            spares.PushBack(first);
            data.Erase(data.Begin());
        }
    }
    if (minimum >= data.Size()) return;
    std::size_t keep = data.Size();
    if (level == ATTR_VALUE_RAID_1)
        keep = 2;
    else if (level == ATTR_VALUE_RAID_10 && keep % 2 == 1)
        keep -= 1;
    else if (level == ATTR_VALUE_RAID_1E && keep % 2 == 0)
        keep -= 1;
    else if (level == ATTR_VALUE_RAID_5 && keep > 15)
        keep = 15;
    while (data.Size() > keep) data.PopBack();
}

void WriteConfigureUnassignedPhysicalDrive::CreateArrayWithSpares(
    Core::OperationReturn& result, const Common::shared_ptr<Core::Device>& controller,
    const Common::list<Common::shared_ptr<Core::Device>>& data,
    const Common::list<Common::shared_ptr<Core::Device>>& spares) {
    result = PerformWithDrives(controller, OPERATION_WRITE_CREATE_ARRAY, data);
    if (!result.IsSuccess() || spares.Empty()) return;

    Core::DeviceFinder finder(controller);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY));
    finder.AddAttribute(ATTR_NAME_ARRAY_NUMBER, result.GetAttribute(ATTR_NAME_ARRAY_NUMBER));
    const Core::DevicePtr array = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (!array || !ReenumerateEverything(array)) {
        result = Core::OperationReturn::Failure();
        return;
    }
    // The spare operation is offered only where the array may take one; without it the array
    // stands without its spare and the request is not reported as done.
    result = PerformWithDrives(array, OPERATION_WRITE_MANAGE_SPARE_DRIVE, spares);
}

}  // namespace Operations
