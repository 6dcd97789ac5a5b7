#include "STORAGEMOD/operations/src/maintenance/PassThroughFilters.h"

#include "COMMANDMOD/core/src/transport/Transports.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

bool IsController(Core::Device& device) {
    return device.GetAttributeString(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_ARRAY_CONTROLLER;
}

}  // namespace

Core::FilterReturn PassThroughFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    if (!device) return answer;
    const bool bmic = kind_ == Kind::Bmic;
    Common::shared_ptr<Core::Device> controller;
    if (bmic) {
        for (auto d = device; d && !controller; d = d->GetParent())
            if (IsController(*d)) controller = d;
    } else if (IsController(*device)) {
        controller = device;
    }
    if (controller) answer = FilterOFAStatus(bmic ? 0 : 1).Apply(controller);
    if (!answer.IsAvailable()) return answer;
    if (kind_ == Kind::WriteScsi &&
        device->GetAttributeString(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_PHYSICAL_DRIVE &&
        device->GetAttributeString(ATTR_NAME_STATUS) != ATTR_VALUE_STATUS_OK) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_HAS_FAILED_PHYSICAL_DRIVE);
        return answer;
    }
    if (bmic && dynamic_cast<BMICDevice*>(device.Get()) == nullptr)
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_BMIC_DEVICE);
    if (!bmic && dynamic_cast<SCSIDevice*>(device.Get()) == nullptr)
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_SCSI_DEVICE);
    return answer;
}

}  // namespace Operations
