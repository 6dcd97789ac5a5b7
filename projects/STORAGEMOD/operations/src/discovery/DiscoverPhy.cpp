#include "STORAGEMOD/operations/src/discovery/DiscoverPhy.h"

#include <algorithm>
#include <string>

#include "STORAGEMOD/operations/src/discovery/AdapterDescription.h"
#include "STORAGEMOD/operations/src/discovery/BusParameters.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "STORAGEMOD/schema/src/enclosure/Expander.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/link/Phy.h"

namespace Operations {

namespace {

constexpr std::uint8_t kNothingAttached = 255;
constexpr std::uint8_t kNvmeDevice = 9;

template <StructureCatalogue::FieldName F>
const StructureCatalogue::FieldPlace& PhyStatusField() {
    return StructureCatalogue::CatalogueField<"PHYSICAL_DRIVE_STATUS", F>();
}

}  // namespace

DiscoverPhy::DiscoverPhy() : Core::DeviceOperation(7) {}

DiscoverPhy::~DiscoverPhy() = default;

Common::shared_ptr<Core::Filter> DiscoverPhy::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteDiscoverPhyFilter());
}

Core::OperationReturn DiscoverPhy::visit(Schema::Expander& device) {
    return DiscoverPhysOf(device, device.GetDeviceNumber());
}

Core::OperationReturn DiscoverPhy::visit(Schema::PhysicalDrive& device) {
    return DiscoverPhysOf(device, static_cast<std::uint16_t>(device.GetDriveMapIndex()));
}

Core::OperationReturn DiscoverPhy::visit(Schema::SEP& device) {
    return DiscoverPhysOf(device, device.GetDeviceNumber());
}

Core::OperationReturn DiscoverPhy::visit(Schema::TapeDrive& device) {
    return DiscoverPhysOf(device, device.GetDeviceNumber());
}

Core::OperationReturn DiscoverPhy::DiscoverPhysOf(Core::Device& device, std::uint16_t index) {
    Core::OperationReturn result;
    auto* transport = dynamic_cast<BMICDevice*>(&device);
    if (transport == nullptr) return result;
    const auto parent = device.GetParent();
    PhysicalDriveIdentify identify;
    if (!ReadPhysicalDriveIdentify(result, Schema::FindOwningController(parent), *transport, index,
                                   identify, 0)
             .IsSuccess())
        return result;
    const bool pcie = ReplyNumber(identify, PhyStatusField<"bDeviceType">()) == kNvmeDevice;
    const auto& types = PhyStatusField<"bPHYConnectedDeviceType">();
    // The count is the device's word: only the PHYs the reply's arrays hold are read.
    const std::uint64_t count =
        std::min(ReplyNumber(identify, PhyStatusField<"wPHYCount">()), types.size);
    // Each PHY's id begins with the device's, which receiving them leaves as it is.
    const Schema::ParentIdKept parentId(device);
    for (std::uint64_t p = 0; p < count; ++p) {
        auto* phy = new Schema::Phy(static_cast<std::uint16_t>(p));
        const Common::shared_ptr<Core::Device> handle(phy);
        const auto type = static_cast<std::uint8_t>(ReplyNumber(identify, types.Element(p)));
        if (type == kNothingAttached) {
            SetUnlessEmpty(*phy, ATTR_NAME_STATUS, ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED);
        } else {
            auto rate = [&](const StructureCatalogue::FieldPlace& field) {
                return static_cast<std::uint8_t>(ReplyNumber(identify, field.Element(p)));
            };
            SetUnlessEmpty(*phy, ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
            SetUnlessEmpty(
                *phy, ATTR_NAME_NEGOTIATED_LINK_RATE,
                NegotiatedLinkRateText(rate(PhyStatusField<"bNegotiatedLogicalLinkRate">()), pcie));
            SetUnlessEmpty(*phy, ATTR_NAME_NEGOTIATED_PHYSICAL_LINK_RATE,
                           NegotiatedPhysicalLinkRateText(
                               rate(PhyStatusField<"bNegotiatedPhysicalLinkRate">()), pcie));
            SetUnlessEmpty(*phy, ATTR_NAME_MAXIMUM_LINK_RATE,
                           MaximumLinkRateText(rate(PhyStatusField<"bMaxLinkRate">()), pcie));
            phy->SetAttribute(ATTR_NAME_ATTACHED_DEVICE_TYPE, Core::AttributeValue(type));
            phy->SetAttribute(
                ATTR_NAME_ATTACHED_BMIC_INDEX,
                Core::AttributeValue(static_cast<std::uint16_t>(ReplyNumber(
                    identify, PhyStatusField<"wPHYToAttachedDeviceIndex">().Element(p, 2)))));
        }
        device.ReceiveDevice(handle);
    }
    return result;
}

}  // namespace Operations
