#include "STORAGEMOD/operations/src/discovery/DiscoverNVMeSlot.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/discovery/NVMeSlotDiscovery.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/server/NVMeSlot.h"
#include "STORAGEMOD/schema/src/server/Server.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

constexpr std::uint64_t kNoDriveIndex = 65535;

struct PciLocation {
    std::int32_t segment, bus, device, function;
};

std::string FormatSlotText(const char* format, std::int32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void SetSlotText(Core::Device& slot, const char* name, const Core::AttributeValue& value) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(slot, Core::Attribute(name, value), false);
}

bool DriveAtLocation(Core::Device& drive, const PciLocation& at) {
    if (!drive.HasAttribute(ATTR_NAME_NVME_DRIVE_PCIE_SEGMENT)) return false;
    const auto number = [&](const char* name) {
        return Common::StringToInt(drive.GetAttributeString(name));
    };
    return number(ATTR_NAME_NVME_DRIVE_PCIE_SEGMENT) == at.segment &&
           number(ATTR_NAME_NVME_DRIVE_PCIE_BUS) == at.bus &&
           number(ATTR_NAME_NVME_DRIVE_PCIE_DEVICE) == at.device &&
           number(ATTR_NAME_NVME_DRIVE_PCIE_FUNCTION) == at.function;
}

// Marks slot with the controller drive at its location, searching the tree the server hangs in.
void MatchSlotWithDrive(Core::Device& slot, const Common::shared_ptr<Core::Device>& server,
                        const PciLocation& at) {
    bool matched = false;
    const Common::shared_ptr<Core::Device> root = server ? server->GetParent() : nullptr;
    if (root) {
        Core::DeviceFinder finder(root);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
        Core::DeviceList controllers;
        finder.FindAll(controllers, Core::DeviceFinder::DIRECTION_DOWN);
        for (const Common::shared_ptr<Core::Device>& controller : controllers) {
            const Schema::DeviceHandleList drives = Schema::FindDescendants(
                controller, Core::Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
            for (const Common::shared_ptr<Core::Device>& drive : drives) {
                if (!DriveAtLocation(*drive, at)) continue;
                matched = true;
                SetSlotText(
                    slot, ATTR_NAME_BMIC_INDEX,
                    Core::AttributeValue(drive->GetAttributeString(ATTR_NAME_DEVICE_NUMBER)));
                SetSlotText(slot, ATTR_NAME_PORT_BOX_BAY,
                            Core::AttributeValue(drive->GetAttributeString(ATTR_NAME_PORT) + ":" +
                                                 drive->GetAttributeString(ATTR_NAME_BOX) + ":" +
                                                 drive->GetAttributeString(ATTR_NAME_BAY)));
                SetSlotText(slot, ATTR_NAME_CONTROLLER_SLOT,
                            Core::AttributeValue(controller->GetAttributeString(ATTR_NAME_SLOT)));
            }
        }
    }
    if (!matched) SetSlotText(slot, ATTR_NAME_BMIC_INDEX, Core::AttributeValue(kNoDriveIndex));
}

}  // namespace

DiscoverNVMeSlot::DiscoverNVMeSlot() : Core::DeviceOperation(7) {}

DiscoverNVMeSlot::~DiscoverNVMeSlot() = default;

Core::OperationReturn DiscoverNVMeSlot::visit(Schema::Server& server) {
    Core::OperationReturn result;
    const NVMeSlotDiscovery discovery;
    const Common::vector<NVMeSlotDiscovery::_DeviceList> devices = discovery.GetDevices();
    const Common::shared_ptr<Core::Device> self = server.GetSelf();
    for (std::size_t i = 0; i < devices.Size(); ++i) {
        const NVMeSlotDiscovery::_DeviceList& d = devices[i];
        Common::shared_ptr<Core::Device> slot(new Schema::NVMeSlot(
            FormatSlotText("%d", d.slotNumber), FormatSlotText("%04x", d.segmentNumber),
            FormatSlotText("%02x", d.busNumber), FormatSlotText("%02x", d.deviceNumber),
            FormatSlotText("%02x", d.functionNumber)));
        MatchSlotWithDrive(*slot, self,
                           {d.segmentNumber, d.busNumber, d.deviceNumber, d.functionNumber});
        SetSlotText(*slot, ATTR_NAME_NVME_DRIVER,
                    Core::AttributeValue(d.driverKind == NVMeSlotDiscovery::kDriverTalvex
                                             ? ATTR_VALUE_NVME_DRIVER_TALVEX
                                             : ATTR_VALUE_NVME_DRIVER_NATIVE));
        server.ReceiveDevice(slot);
    }
    return result;
}

}  // namespace Operations
