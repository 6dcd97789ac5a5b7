#include "CONFIGMOD/operations/src/maintenance/ZrntOperations.h"

#include <vector>

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceWriteKeys.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

// MODE SELECT(6) parameter list: no block descriptor, page 3Eh of two bytes, byte 6 the mode.
void SendZrntMode(Schema::TapeDrive& tape, bool on, Core::OperationReturn& result) {
    std::uint8_t list[8] = {
        0x00, 0x00, 0x00, 0x00, 0x3E, 0x02, on ? std::uint8_t{1} : std::uint8_t{0}, 0x00};
    ModeSelect6 select(list, sizeof list);
    ExecuteAndReport(select, static_cast<SCSIDevice*>(&tape), result);
}

Core::FilterReturn ZrntAnswer(const Common::shared_ptr<Core::Device>& device, const char* refused,
                              const char* refusedReason) {
    Core::FilterReturn answer;
    if (!device || !device->HasAttribute(ATTR_NAME_ZRNT_MODE) ||
        device->AttributeEquals(ATTR_NAME_ZRNT_MODE, ATTR_VALUE_ZRNT_MODE_NOT_SUPPORTED))
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_ZRNT_NOT_SUPPORTED);
    else if (device->AttributeEquals(ATTR_NAME_ZRNT_MODE, refused))
        answer.SetUnavailableReason(refusedReason);
    return answer;
}

}  // namespace

Core::FilterReturn WriteEnableZRNTModeFilter::Apply(Common::shared_ptr<Core::Device> device) {
    return ZrntAnswer(device, ATTR_VALUE_ZRNT_MODE_SUPPORTED_ENABLED,
                      ATTR_VALUE_UNAVAILABLE_REASON_ZRNT_IS_ENABLED);
}

Core::FilterReturn WriteDisableZRNTModeFilter::Apply(Common::shared_ptr<Core::Device> device) {
    return ZrntAnswer(device, ATTR_VALUE_ZRNT_MODE_SUPPORTED_DISABLED,
                      ATTR_VALUE_UNAVAILABLE_REASON_ZRNT_IS_DISABLED);
}

WriteDisableZRNTMode::WriteDisableZRNTMode() : Core::DeviceOperation(7) {}
WriteDisableZRNTMode::~WriteDisableZRNTMode() = default;

Common::shared_ptr<Core::Filter> WriteDisableZRNTMode::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteDisableZRNTModeFilter());
}

Core::OperationReturn WriteDisableZRNTMode::visit(Schema::TapeDrive& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    SendZrntMode(device, false, result);
    return result;
}

WriteEnableZRNTMode::WriteEnableZRNTMode() : Core::DeviceOperation(7) {}
WriteEnableZRNTMode::~WriteEnableZRNTMode() = default;

Common::shared_ptr<Core::Filter> WriteEnableZRNTMode::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteEnableZRNTModeFilter());
}

Core::OperationReturn WriteEnableZRNTMode::visit(Schema::TapeDrive& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Common::shared_ptr<Core::Device> root;
    if (const Common::shared_ptr<Core::Device> parent = device.GetParent()) {
        Core::DeviceFinder up(parent);
        up.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_MOD_ROOT));
        root = up.FindFirst(Core::DeviceFinder::DIRECTION_UP);
    }
    // First the candidates and their operations, then each disable in turn: no device lock is
    // held across the search.
    std::vector<
        std::pair<Common::shared_ptr<Core::Device>, Common::shared_ptr<Core::DeviceOperation>>>
        disables;
    if (root) {
        Core::DeviceFinder down(root);
        down.AddOperationName(OPERATION_WRITE_DISABLE_ZRNT_MODE);
        Core::DeviceList candidates;
        down.FindAll(candidates, Core::DeviceFinder::DIRECTION_DOWN);
        for (auto it = candidates.Begin(); it != candidates.End(); ++it)
            if (*it && (*it)->HasOperation(OPERATION_WRITE_DISABLE_ZRNT_MODE))
                disables.emplace_back(*it, (*it)->GetOperation(OPERATION_WRITE_DISABLE_ZRNT_MODE));
    }
    for (const auto& [candidate, operation] : disables) {
        if (!operation) continue;
        result = candidate->PerformOperation(operation);
        if (!result.IsSuccess()) return result;
    }
    SendZrntMode(device, true, result);
    return result;
}

}  // namespace Operations
