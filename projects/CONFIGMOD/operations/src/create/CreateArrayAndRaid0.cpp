// OPERATION_WRITE_CREATE_ARRAY_AND_RAID0: each chosen drive an array of its own holding one logical
// drive with the creation defaults (RAID 0 on one drive).
#include <string>

#include "CONFIGMOD/operations/src/create/ArrayDriveSelection.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "STORAGEMOD/operations/src/maintenance/WriteStorageReenumerate.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

Common::shared_ptr<Core::Device> FirstBelow(const Common::shared_ptr<Core::Device>& root,
                                            const char* name, const std::string& value,
                                            const char* type) {
    if (!root) return Common::shared_ptr<Core::Device>();
    Core::DeviceFinder finder(root);
    if (type) finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    finder.AddAttribute(name, Core::AttributeValue(value));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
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
    createdArrays_.clear();
    const Common::shared_ptr<Core::Device> controller = device.GetSelf();
    std::vector<std::string> ids;
    for (auto it = AttributesBegin(); it != AttributesEnd(); ++it)
        if (it->first == ACTION_ABSOLUTE && it->second.first == ATTR_NAME_UNIQUE_ID)
            ids.push_back(it->second.second.ToString());
    for (const std::string& id : ids) {
        if (!result.IsSuccess()) break;
        if (const auto drive = FirstBelow(controller, ATTR_NAME_UNIQUE_ID, id))
            CreateOneArray(controller, drive->GetAttributeString(ATTR_NAME_UNIQUE_ID), result);
    }
    if (result.IsSuccess()) CreateLogicalDrives(controller, result);
    result.SetAttribute(ATTR_NAME_ARRAYS_CREATED_COUNT,
                        Core::AttributeValue(std::to_string(createdArrays_.size())));
    return result;
}

void WriteCreateArrayAndR0::CreateOneArray(Common::shared_ptr<Core::Device> controller,
                                           const std::string& driveId,
                                           Core::OperationReturn& result) {
    const Common::shared_ptr<Core::DeviceOperation> create =
        controller->GetOperation(OPERATION_WRITE_CREATE_ARRAY);
    if (!create) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        return;
    }
    create->SetAttribute(8, ATTR_NAME_UNIQUE_ID, Core::AttributeValue(driveId));
    result = controller->PerformOperation(create);
    if (result.IsSuccess())
        createdArrays_.push_back(result.GetAttributeString(ATTR_NAME_ARRAY_NUMBER));
}

void WriteCreateArrayAndR0::CreateLogicalDrives(Common::shared_ptr<Core::Device> controller,
                                                Core::OperationReturn& result) {
    for (const std::string& number : createdArrays_) {
        if (!result.IsSuccess()) break;
        LogicalReenumeratePredicate logical;
        controller->Reenumerate(logical);
        const auto array =
            FirstBelow(controller, ATTR_NAME_ARRAY_NUMBER, number, ATTR_VALUE_TYPE_ARRAY);
        if (!array || !array->HasOperation(OPERATION_WRITE_CREATE_LOGICAL_DRIVE)) continue;
        const auto create = array->GetOperation(OPERATION_WRITE_CREATE_LOGICAL_DRIVE);
        if (!create) continue;
        create->ApplyCapabilityDefaults(array);
        result = array->PerformOperation(create);
    }
}

}  // namespace Operations
