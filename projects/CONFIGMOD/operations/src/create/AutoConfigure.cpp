// OPERATION_WRITE_AUTO_CONFIGURE_STORAGE: a controller's unassigned drives and free space
// configured in one step, by its configure-unassigned-drives operation and then each array's
// configure-unused-space operation; and what those three operations share (AutoConfigure.h).
#include "CONFIGMOD/operations/src/create/AutoConfigure.h"

#include <vector>

#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/filters/CreationFilters.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/ResultMarks.h"

namespace Operations {

namespace {

class WriteAutoConfigureStorageFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer = FilterConfigureUnusedSpace().Apply(device);
        if (!answer.IsAvailable()) answer = FilterConfigureUnassignedPhysicalDrive().Apply(device);
        return answer;
    }
};

}  // namespace

void ReplaceAbsoluteParameter(Core::DeviceOperation& operation, const std::string& name,
                              const std::string& value) {
    std::vector<Core::DeviceOperation::Argument> stale;
    for (auto it = operation.AttributesBegin(); it != operation.AttributesEnd(); ++it)
        if (it->second.first == name) stale.push_back(*it);
    for (const auto& entry : stale) operation.RemoveAttribute(entry);
    operation.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                           Core::AttributeValue(value));
}

bool ReenumerateEverything(const Common::shared_ptr<Core::Device>& device) {
    if (!device) return false;
    Core::Device::ReenumeratePredicate everything;
    return Core::ReadsAnswered(device->Reenumerate(everything));
}

std::uint16_t GetRaidMinimumDrives(const std::string& level) {
    static const struct {
        const char* level;
        std::uint16_t minimum;
    } kMinimumDrives[] = {{ATTR_VALUE_RAID_0, 1},  {ATTR_VALUE_RAID_1, 2},  {ATTR_VALUE_RAID_1E, 3},
                          {ATTR_VALUE_RAID_5, 3},  {ATTR_VALUE_RAID_10, 4}, {ATTR_VALUE_RAID_6, 4},
                          {ATTR_VALUE_RAID_50, 6}, {ATTR_VALUE_RAID_51, 6}, {ATTR_VALUE_RAID_60, 8},
                          {ATTR_VALUE_RAID_61, 8}};
    for (const auto& row : kMinimumDrives)
        if (level == row.level) return row.minimum;
    return 1;
}

std::string SelectDefaultRaidLevel(std::uint16_t n, bool dualParity, bool parityRaid,
                                   bool raid5Allowed) {
    std::string level = ATTR_VALUE_RAID_0;
    if (n == 2)
        level = ATTR_VALUE_RAID_1;
    else if (n == 3 && raid5Allowed)
        level = ATTR_VALUE_RAID_5;
    else if (n >= 4 && dualParity)
        level = ATTR_VALUE_RAID_6;
    if (!parityRaid && (level == ATTR_VALUE_RAID_5 || level == ATTR_VALUE_RAID_6))
        level = n < 4 ? ATTR_VALUE_RAID_1 : ATTR_VALUE_RAID_10;
    return level;
}

Common::shared_ptr<Core::Filter> WriteAutoConfigureStorage::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteAutoConfigureStorageFilter());
}

Common::shared_ptr<Core::Capability> WriteAutoConfigureStorage::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    if (!device) return Common::shared_ptr<Core::Capability>(new Core::Capability());
    if (const auto unassigned =
            device->GetOperation(OPERATION_WRITE_CONFIGURE_UNASSIGNED_PHYSICAL_DRIVE))
        return unassigned->GetCapability(device);
    for (const auto& array : Schema::FindDevicesOfType(device, ATTR_VALUE_TYPE_ARRAY)) {
        auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
        if (!schemaArray || schemaArray->GetDataDriveMap().IsEmpty()) continue;
        if (const auto unused = array->GetOperation(OPERATION_WRITE_CONFIGURE_UNUSED_SPACE))
            return unused->GetCapability(array);
    }
    return Common::shared_ptr<Core::Capability>(new Core::Capability());
}

Core::OperationReturn WriteAutoConfigureStorage::visit(Schema::ArrayController& device) {
    const std::string raid = GetAttributeString(ATTR_NAME_RAID);
    const std::string assignSpare = HasAttribute(ATTR_NAME_ASSIGN_SPARE)
                                        ? GetAttributeString(ATTR_NAME_ASSIGN_SPARE)
                                        : std::string(ATTR_VALUE_ASSIGN_SPARE_FALSE);
    const Common::shared_ptr<Core::Device> controller = Schema::FindOwningAdapter(device.GetSelf());
    if (!controller) return Core::OperationReturn::Failure();
    Core::OperationReturn result = ConfigureUnassignedDrives(controller, raid, assignSpare);
    if (!result.IsSuccess()) return result;
    // Drives still waiting for an array (another kind than the level suits): their space is
    // configured with each array's own default level.
    const bool useAny = FilterConfigureUnassignedPhysicalDrive().Apply(controller).IsAvailable();
    return ConfigureUnusedSpace(controller, raid, useAny);
}

Core::OperationReturn WriteAutoConfigureStorage::ConfigureUnassignedDrives(
    const Common::shared_ptr<Core::Device>& controller, const std::string& raid,
    const std::string& assignSpare) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const auto configure =
        controller ? controller->GetOperation(OPERATION_WRITE_CONFIGURE_UNASSIGNED_PHYSICAL_DRIVE)
                   : Common::shared_ptr<Core::DeviceOperation>();
    if (!configure) return result;
    ReplaceAbsoluteParameter(*configure, ATTR_NAME_RAID, raid);
    ReplaceAbsoluteParameter(*configure, ATTR_NAME_ASSIGN_SPARE, assignSpare);
    result = controller->PerformOperation(configure);
    if (result.IsSuccess() && !ReenumerateEverything(controller))
        result = Core::OperationReturn::Failure();
    return result;
}

Core::OperationReturn WriteAutoConfigureStorage::ConfigureUnusedSpace(
    const Common::shared_ptr<Core::Device>& controller, const std::string& raid, bool useAny) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!controller) return result;
    const Schema::DeviceHandleList arrays =
        Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY);
    for (const auto& array : arrays) {
        if (!result.IsSuccess()) break;
        // A reenumeration may have replaced an array of the list: ask the one in the tree.
        if (!array->GetSelf()) continue;
        const auto configure = array->GetOperation(OPERATION_WRITE_CONFIGURE_UNUSED_SPACE);
        if (!configure) continue;
        ReplaceAbsoluteParameter(*configure, ATTR_NAME_RAID, useAny ? kAnyRaidLevel : raid);
        result = array->PerformOperation(configure);
        if (result.IsSuccess() && !ReenumerateEverything(controller))
            result = Core::OperationReturn::Failure();
    }
    return result;
}

}  // namespace Operations
