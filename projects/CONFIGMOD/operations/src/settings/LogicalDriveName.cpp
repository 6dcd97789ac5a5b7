// A logical drive's label: identified for its volume identifier, then labelled (57h).

#include <string>

#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/create/LogicalDriveConfigFields.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace LogicalDriveNameDetail {

namespace {

class WriteSetLogicalDriveNameFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        using ConfigFilterShape::Fail;
        Core::FilterReturn answer;
        ConfigFilterShape::Chain(answer, FilterControllerStatus(), device);
        ConfigFilterShape::Chain(answer, FilterOFAStatus(), device);
        if (!answer.IsAvailable() || !device) return answer;
        const Core::Device& drive = *device;
        if (drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_CONFIGURED))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_CONFIGURED);
        else if (drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RPI_IN_PROGRESS))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_INITIALIZING);
        else if (drive.HasAttribute(ATTR_NAME_LOGICAL_DRIVE_TYPE) &&
                 !drive.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                        ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
};

}  // namespace

}  // namespace LogicalDriveNameDetail

WriteSetLogicalDriveName::WriteSetLogicalDriveName() : Core::DeviceOperation(7) {}
WriteSetLogicalDriveName::~WriteSetLogicalDriveName() = default;

Common::shared_ptr<Core::Filter> WriteSetLogicalDriveName::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new LogicalDriveNameDetail::WriteSetLogicalDriveNameFilter());
}

Common::shared_ptr<Core::Capability> WriteSetLogicalDriveName::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const auto node =
        Settings::NewClass(ATTR_NAME_LOGICAL_DRIVE_NAME, ATTR_VALUE_INSTANCE_TYPE_STRING,
                           ATTR_VALUE_INSTANCE_RANGE_OPEN);
    Settings::SetLimits(node, "64", "0");
    const std::string current =
        device ? device->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_NAME) : std::string();
    Settings::AddInstance(node, Core::AttributeValue(current), true, true);
    Core::CapabilitySubscriber::AddCapability(root, node);
    return root;
}

Core::OperationReturn WriteSetLogicalDriveName::visit(Schema::LogicalDrive& drive) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_LOGICAL_DRIVE_NAME)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_LOGICAL_DRIVE_NAME);
        return result;
    }
    // The name the drive holds (none, for an empty one), read in the write, is not written again.
    const std::string name = GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_NAME);
    const std::uint16_t number = Schema::GetDriveNumber(drive);
    HeldLabel held;
    if (!ReadHeldLabel(drive, number, held, result)) return result;
    if (auto kept = Held::Unchanged(
            LabelFor(name), held.label,
            name.empty() ? "STR_NOTE_NOTHING_CHANGED_NO_NAME" : "STR_NOTE_NOTHING_CHANGED_NAME"))
        return *kept;
    LabelLogicalDrive(drive, number, held, name, result);
    return result;
}

}  // namespace Operations
