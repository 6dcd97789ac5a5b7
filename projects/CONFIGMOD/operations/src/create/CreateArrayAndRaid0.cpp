// OPERATION_WRITE_CREATE_ARRAY_AND_RAID0: each chosen drive an array of its own holding one logical
// drive with the creation defaults (RAID 0 on one drive).
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "CONFIGMOD/operations/src/create/ArrayDriveSelection.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/create/QuickConfigurationReread.h"
#include "STORAGEMOD/operations/src/maintenance/WriteStorageReenumerate.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/PartlyDone.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

namespace Operations {

namespace {

// The array of this run made on the drive with that device number: the one array not there
// before that holds it.
Common::shared_ptr<Core::Device> ArrayOnDrive(const Common::shared_ptr<Core::Device>& controller,
                                              std::uint16_t drive,
                                              const std::set<const Core::Device*>& before) {
    Common::shared_ptr<Core::Device> made;
    Schema::EachArrayOf(controller, [&](const Common::shared_ptr<Core::Device>& found) {
        if (made) return;
        auto* array = dynamic_cast<Schema::Array*>(found.Get());
        if (array && array->GetDataDriveMap().IsBitSet(drive) && before.count(found.Get()) == 0)
            made = found;
    });
    return made;
}

}  // namespace

Common::shared_ptr<Core::Device> FirstBelow(const Common::shared_ptr<Core::Device>& root,
                                            const char* name, const std::string& value,
                                            const char* type) {
    if (!root) return Common::shared_ptr<Core::Device>();
    Core::DeviceFinder finder(root);
    if (type) finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    finder.AddAttribute(name, Core::AttributeValue(value));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

DevicesById::DevicesById(const Common::shared_ptr<Core::Device>& root) : root_(root) {
    if (!root) return;
    Core::DeviceList all;
    Core::DeviceFinder(root).FindAll(all, Core::DeviceFinder::DIRECTION_DOWN);
    static const std::uint64_t idKey = Core::AttributeNameKey(ATTR_NAME_UNIQUE_ID);
    for (auto it = all.Begin(); it != all.End(); ++it) {
        const Core::AttributeValue* id = (*it)->FindAttribute(ATTR_NAME_UNIQUE_ID, idKey);
        // The first in search order, as the search finds it.
        if (id) byId_.emplace(id->ToString(), *it);
    }
}

Common::shared_ptr<Core::Device> DevicesById::Find(const std::string& id) const {
    const auto found = byId_.find(id);
    if (found != byId_.end() && found->second->AttributeEquals(ATTR_NAME_UNIQUE_ID, id)) {
        // Still where the search reaches it: below root through devices none of which is
        // marked deleted (a removed device has no parent).
        Common::shared_ptr<Core::Device> at = found->second;
        while (at && at != root_ && at->IsValid()) at = at->GetParent();
        if (at && at == root_ && root_->IsValid()) return found->second;
    }
    return FirstBelow(root_, ATTR_NAME_UNIQUE_ID, id);
}

Common::shared_ptr<Core::Capability> WriteCreateArrayAndR0::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    auto* transport = dynamic_cast<BMICDevice*>(device.Get());
    const std::uint16_t slots = transport ? transport->GetMaxLogicalDrives() : 64;
    const auto used = static_cast<std::uint16_t>(Schema::FindLogicalDrives(device).Size());
    // Slots left (16-bit, as the controller counts them); none left falls back to the array
    // limit and the filter keeps the operation from being offered.
    const auto free = static_cast<std::uint16_t>(slots - used);
    return PublishDriveChoiceCapability(device, 0, 1, free, 0, false, 2, false, false, false);
}

Core::OperationReturn WriteCreateArrayAndR0::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    createdDrives_.clear();
    createdDriveNumbers_.clear();
    arraysBefore_.clear();
    logicalDrivesMade_ = 0;
    const Common::shared_ptr<Core::Device> controller = device.GetSelf();
    for (const auto& array : Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY))
        arraysBefore_.insert(array.Get());
    std::vector<std::string> ids;
    for (auto it = AttributesBegin(); it != AttributesEnd(); ++it)
        if (it->first == ACTION_ABSOLUTE && it->second.first == ATTR_NAME_UNIQUE_ID)
            ids.push_back(it->second.second.ToString());
    // Making an array moves no device: the drives are found by one walk, not one each.
    const DevicesById known(controller);
    for (const std::string& id : ids) {
        if (!result.IsSuccess()) break;
        if (const auto drive = known.Find(id)) CreateOneArray(controller, drive, known, result);
    }
    if (result.IsSuccess()) CreateLogicalDrives(controller, result);
    if (!result.IsSuccess()) {
        TakeBackEmptyArrays(controller);
        // What stays on the controller is told with the failure.
        if (logicalDrivesMade_ > 0)
            Core::MarkPartlyDone(
                result,
                "STR_PARTLY_DONE_ARRAYS_AND_RAID0_CREATED|" + std::to_string(logicalDrivesMade_),
                "STR_PARTLY_DONE_ARRAYS_AND_RAID0_NOT_CREATED|" +
                    std::to_string(ids.size() - logicalDrivesMade_));
    }
    // The arrays that stay: each holds its logical drive (a failure took back the others).
    result.SetAttribute(ATTR_NAME_ARRAYS_CREATED_COUNT,
                        Core::AttributeValue(std::to_string(logicalDrivesMade_)));
    return result;
}

void WriteCreateArrayAndR0::CreateOneArray(Common::shared_ptr<Core::Device> controller,
                                           const Common::shared_ptr<Core::Device>& drive,
                                           const DevicesById& known,
                                           Core::OperationReturn& result) {
    const Common::shared_ptr<Core::DeviceOperation> create =
        controller->GetOperation(OPERATION_WRITE_CREATE_ARRAY);
    if (!create) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        return;
    }
    const std::string driveId = drive->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    create->SetAttribute(8, ATTR_NAME_UNIQUE_ID, Core::AttributeValue(driveId));
    auto* creation = dynamic_cast<WriteCreateArray*>(create.Get());
    if (creation) creation->FindDrivesIn(&known);
    result = controller->PerformOperation(create);
    if (creation) creation->FindDrivesIn(nullptr);
    // The array took the drive: it has a device number.
    if (result.IsSuccess()) {
        createdDrives_.push_back(driveId);
        createdDriveNumbers_.push_back(
            Common::StringToUInt16(drive->GetAttributeString(ATTR_NAME_DEVICE_NUMBER)));
    }
}

void WriteCreateArrayAndR0::CreateLogicalDrives(Common::shared_ptr<Core::Device> controller,
                                                Core::OperationReturn& result) {
    // Each step writes only the logical drive it creates: each reread asks the controller afresh
    // about that drive and takes what it says of the others from the reread before.
    const auto* transport = dynamic_cast<const ConcreteBMICDevice*>(controller.Get());
    const CommandCache::LogicalDriveReadScope unchanged(transport ? transport->GetDevicePath()
                                                                  : std::string());
    // The listings of the tree by type that each step's reread, checks and creation make are
    // made again only when a device of their type joined since: most steps add a logical drive
    // and leave the drives, ports and boxes as they were.
    const Core::TypeSnapshotScope listings;
    // Every step rereads the controller: what a reread decoded serves the next where the answers
    // it was decoded from are the same.
    const Core::DecodedReadsKept decodings;
    // And the configuration summary takes what the logical drives and drives it counted before
    // gave it, for those unchanged.
    const ConfigurationSummaryKept summaries;
    // One table of the controller's arrays for every step, brought up to date at each.
    std::optional<QuickConfigurationRereadPredicate> logical;
    for (std::size_t k = 0; k < createdDriveNumbers_.size() && result.IsSuccess(); ++k) {
        const std::uint16_t drive = createdDriveNumbers_[k];
        std::vector<std::uint16_t> named =
            k == 0 ? std::vector<std::uint16_t>{drive}
                   : std::vector<std::uint16_t>{createdDriveNumbers_[k - 1], drive};
        if (logical)
            logical->NextStep(std::move(named));
        else
            logical.emplace(controller, std::move(named));
        controller->Reenumerate(*logical);
        const auto array = ArrayOnDrive(controller, drive, arraysBefore_);
        // An array the reread lost, or one that cannot take its logical drive, fails the run:
        // it would be left without one. The lookup runs the creation's filter (over the
        // controller's logical drives) once and answers none when it refuses.
        const auto create = array ? array->GetOperation(OPERATION_WRITE_CREATE_LOGICAL_DRIVE)
                                  : Common::shared_ptr<Core::DeviceOperation>();
        if (!create) {
            result =
                Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR);
            break;
        }
        // The creation takes the array's defaults itself, from the tree it checks the request
        // against: nothing here is asked of it.
        result = array->PerformOperation(create);
        if (result.IsSuccess()) ++logicalDrivesMade_;
    }
}

void WriteCreateArrayAndR0::TakeBackEmptyArrays(Common::shared_ptr<Core::Device> controller) {
    // The controller never learned of an array of this run still without its logical drive: it
    // leaves the tree and its drive is unassigned again, whatever reread follows (a logical one
    // keeps an empty array it finds in the tree). The rereads between the steps may have
    // numbered the arrays again: they are known by not being there before.
    std::vector<Common::shared_ptr<Core::Device>> empty;
    for (const auto& found : Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY)) {
        auto* array = dynamic_cast<Schema::Array*>(found.Get());
        if (array && arraysBefore_.count(found.Get()) == 0 &&
            array->GetLogicalDriveMap().IsEmpty() && Schema::FindLogicalDrives(found).Empty())
            empty.push_back(found);
    }
    for (const auto& found : empty) {
        auto* array = static_cast<Schema::Array*>(found.Get());
        for (const std::string& id : createdDrives_) {
            const auto drive = FirstBelow(controller, ATTR_NAME_UNIQUE_ID, id);
            if (drive && drive->HasAttribute(ATTR_NAME_DEVICE_NUMBER) &&
                array->GetDataDriveMap().IsBitSet(
                    Common::StringToUInt16(drive->GetAttributeString(ATTR_NAME_DEVICE_NUMBER))))
                drive->SetAttribute(ATTR_NAME_DRIVE_TYPE,
                                    Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED));
        }
        array->MarkConfigurationChanged();
        if (const auto parent = found->GetParent()) parent->RemoveDevice(found);
    }
}

}  // namespace Operations
