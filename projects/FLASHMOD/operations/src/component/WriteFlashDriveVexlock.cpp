#include "FLASHMOD/operations/src/component/WriteFlashDriveVexlock.h"

#include <cstring>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "FLASHMOD/operations/src/component/WriteFlashFBWC.h"
#include "FLASHMOD/operations/src/sep/SEPControllerFirmware.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

using CarrierCommand = SetControllerCommand<FlashDriveVexlockTrait>;

// The array controller at or below the drive's owning adapter.
Common::shared_ptr<Core::Device> CarrierController(const Common::shared_ptr<Core::Device>& drive) {
    return drive ? SEPArrayController(Schema::FindOwningAdapter(drive))
                 : Common::shared_ptr<Core::Device>();
}

class WriteFlashDriveVexlockFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        const Common::shared_ptr<Core::Device> controller = CarrierController(device);
        if (controller) answer = FilterOFAStatus(1).Apply(controller);
        if (!answer.IsAvailable()) return answer;
        if (!controller ||
            (!controller->AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                          ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN) &&
             !controller->AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                          ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER))) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_SUPPORTED);
            answer.SetUnavailableComment(
                "The operation is only supported for FW families QUELLAN and DOSKER");
        } else if (!device->AttributeEquals(ATTR_NAME_CARRIER_AUTHENTICATION_STATUS,
                                            ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_OK)) {
            answer.SetUnavailableReason(
                ATTR_VALUE_UNAVAILABLE_REASON_CARRIER_AUTHENTICATION_STATUS_NOT_OK);
            answer.SetUnavailableComment(
                "The carrier authentication status is not OK - "
                "pPhysicalDriveStatus->bDriveAuthenticati");
        }
        return answer;
    }
};

}  // namespace

WriteFlashDriveVexlock::WriteFlashDriveVexlock() : Core::DeviceOperation(7) {}
WriteFlashDriveVexlock::~WriteFlashDriveVexlock() = default;

Common::shared_ptr<Core::Filter> WriteFlashDriveVexlock::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteFlashDriveVexlockFilter());
}

Common::shared_ptr<Core::Capability> WriteFlashDriveVexlock::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    WriteFlashFBWC cacheModule;
    return cacheModule.GetCapability(device);
}

Core::OperationReturn WriteFlashDriveVexlock::visit(Schema::PhysicalDrive& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const auto image = LentComponentImage(*this, kComponentImageLimit, result);
    if (!image) return result;
    unsigned short number = 0;
    Common::ParseUInt16(number, device.GetAttributeString(ATTR_NAME_DEVICE_NUMBER));
    const Common::shared_ptr<Core::Device> owner = CarrierController(device.GetSelf());
    auto* controller = dynamic_cast<Schema::ArrayController*>(owner.Get());
    if (controller == nullptr)
        return Core::OperationReturn(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
    CarrierCommand::Buffer data(std::uint64_t{image->size()});
    std::memcpy(data.Bytes(), image->data(), image->size());
    CarrierCommand flash(data,
                         ComponentFlashParameter(static_cast<std::uint8_t>(number & 0xFF),
                                                 FlashComponentCode::DriveCarrier),
                         static_cast<std::uint8_t>(number >> 8));
    ExecuteAndReport(flash, static_cast<BMICDevice*>(controller), result);
    return result;
}

}  // namespace Operations
