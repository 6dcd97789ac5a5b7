/*
 * Turns one device address into a tree node: the constructor hands the address to the SCSI
 * transport, and number, comparison, key and id text are later read back from that transport's
 * path. The published device number is a text snapshot taken at construction. The box index is not
 * set here, so the id text depends on whether that attribute is already present.
 */
#include "STORAGEMOD/schema/src/controller/ExternalArrayController.h"

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"

namespace Schema {

ExternalArrayController::ExternalArrayController(const std::string& address)
    : ConcreteSCSIDevice(address) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER));
    SetAttribute(ATTR_NAME_DEVICE_NUMBER,
                 Core::AttributeValue(Common::UInt16ToString(GetDeviceNumber())));
}

ExternalArrayController::ExternalArrayController(const ExternalArrayController& other)
    : CloneableInherit(other),
      BMICForwardDevice(),
      ConcreteSCSIDevice(other.GetDevicePath()),
      DeviceOperationRegistry<ExternalArrayController>() {}

ExternalArrayController::~ExternalArrayController() = default;

std::uint16_t ExternalArrayController::GetDeviceNumber() const {
    return DeviceAddress::GetDeviceNumber(GetDevicePath());
}

bool ExternalArrayController::IsSameDevice(Core::Device& other) {
    auto* controller = dynamic_cast<ExternalArrayController*>(&other);
    return controller && DeviceAddress::IsSameDevice(GetDevicePath(), controller->GetDevicePath());
}

// Must agree with IsSameDevice: two controllers that compare equal need equal keys. The leading
// tag keeps the key apart from those of other device types.
bool ExternalArrayController::GetIdentityKey(std::string& key) {
    key = "EAC\n" + DeviceAddress::IdentityOf(GetDevicePath());
    return true;
}

std::string ExternalArrayController::GetIdText() {
    // Device number 2 with box index "1" ends in ",EAC:21"; without the attribute it ends in
    // ",EAC:2noRemoteBoxIndex".
    std::string id = AdapterIdPrefix(*this, ",EAC:") + Common::UInt16ToString(GetDeviceNumber());
    if (HasAttribute(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX))
        return id + GetAttributeString(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX);
    return id + "noRemoteBoxIndex";
}

Core::OperationReturn ExternalArrayController::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorExternalArrayController>(*this, visitor);
}

}  // namespace Schema
