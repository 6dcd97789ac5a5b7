#include "STORAGEMOD/operations/src/discovery/DiscoverExternalArrayController.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/BusParameters.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/ExternalArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

constexpr std::uint8_t kExternalControllerKind = 7;
constexpr std::uint64_t kExternalVendorBytes = 8;
constexpr std::uint64_t kExternalProductBytes = 16;
constexpr std::uint64_t kExternalWwidBytes = 8;
// Designators of the device-identification page: vendor specific, NAA.
constexpr std::uint8_t kVendorSpecificDesignator = 0;
constexpr std::uint8_t kNaaDesignator = 3;
constexpr std::size_t kTbmAddressAt = 16;
constexpr std::size_t kTbmDesignatorBytes = 20;
constexpr std::size_t kEnclosureAddressBytes = 8;

class DiscoverExternalArrayControllerFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        FilterOFAStatus activation(0);
        return activation.Apply(device);
    }
};

template <StructureCatalogue::FieldName F>
const StructureCatalogue::FieldPlace& ExternalIdentifyField() {
    return StructureCatalogue::CatalogueField<"PHYSICAL_DRIVE_STATUS", F>();
}

StructureCatalogue::FieldPlace ExternalFieldPart(StructureCatalogue::FieldPlace field,
                                                 std::uint64_t skip, std::uint64_t bytes) {
    if (field.size <= skip) return StructureCatalogue::FieldPlace::Nowhere();
    return {field.offset + skip, std::min(bytes, field.size - skip)};
}

void SetExternalText(Core::Device& device, const char* name, const std::string& text) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        device, Core::Attribute(name, Core::AttributeValue(text)), false);
}

void PublishExternalIdentity(Core::Device& external, const PhysicalDriveIdentify& identify) {
    const auto& model = ExternalIdentifyField<"sDriveModel">();
    SetExternalText(external, ATTR_NAME_VENDOR_ID,
                    ReplyText(identify, ExternalFieldPart(model, 0, kExternalVendorBytes)));
    SetExternalText(
        external, ATTR_NAME_PRODUCT_ID,
        ReplyText(identify, ExternalFieldPart(model, kExternalVendorBytes, kExternalProductBytes)));
    SetExternalText(external, ATTR_NAME_FIRMWARE_REVISION,
                    ReplyText(identify, ExternalIdentifyField<"sDriveFirmwareRevision">()));
    const std::string port = ReplyText(identify, ExternalIdentifyField<"sPhysicalPort">());
    if (port != "  ")
        SetExternalText(external, ATTR_NAME_CONTROLLER_PORT,
                        port == "??" ? std::string(ATTR_VALUE_CONTROLLER_PORT_UNKNOWN) : port);
    const std::string wwid = ReplyChars(
        identify, ExternalFieldPart(ExternalIdentifyField<"bWWID">(), 0, kExternalWwidBytes));
    SetExternalText(
        external, ATTR_NAME_WWID,
        FormatHexBytes(reinterpret_cast<const std::uint8_t*>(wwid.data()), wwid.size(), ""));
    const std::uint64_t active =
        ReplyNumber(identify, ExternalIdentifyField<"bActivePathNumber">());
    const std::uint64_t present =
        ReplyNumber(identify, ExternalIdentifyField<"bRedundantPathPresentMap">());
    if (active < kBoxPaths && (present >> active) & 1)
        SetExternalText(external, ATTR_NAME_ACTIVE_PORT,
                        ReplyText(identify, ExternalIdentifyField<"bMultiPathPort">().Element(
                                                active, kShortPortNameWidth)));
}

void PublishExternalDesignators(Schema::ExternalArrayController& external) {
    VPDPage83 page;
    if (!page.Execute(static_cast<SCSIDevice&>(external))) return;
    bool firstNaaSeen = false;
    for (const VPDPage83::Designator& d : page.Designators()) {
        const std::size_t length = std::min<std::size_t>(d.length, d.designator.size());
        if (d.designatorType == kVendorSpecificDesignator && length >= kTbmDesignatorBytes) {
            std::string address;
            for (std::size_t i = kTbmAddressAt; i < kTbmAddressAt + 4; ++i) {
                if (!address.empty()) address += '.';
                address += std::to_string(static_cast<unsigned char>(d.designator[i]));
            }
            SetExternalText(external, ATTR_NAME_TBM_ADDRESS, address);
        } else if (d.designatorType == kNaaDesignator && d.length == kEnclosureAddressBytes &&
                   length == kEnclosureAddressBytes) {
            // The first NAA names the controller itself; a later one its enclosure.
            if (!firstNaaSeen) {
                firstNaaSeen = true;
                continue;
            }
            SetExternalText(
                external, ATTR_NAME_ENCLOSURE_ADDRESS,
                FormatHexBytes(reinterpret_cast<const std::uint8_t*>(d.designator.data()),
                               kEnclosureAddressBytes, ""));
        }
    }
}

}  // namespace

DiscoverExternalArrayController::DiscoverExternalArrayController() : Core::DeviceOperation(7) {}

DiscoverExternalArrayController::~DiscoverExternalArrayController() = default;

Common::shared_ptr<Core::Filter> DiscoverExternalArrayController::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverExternalArrayControllerFilter());
}

Core::OperationReturn DiscoverExternalArrayController::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result;
    PhysicalDeviceTable table(static_cast<const ConcreteSCSIDevice&>(controller));
    if (table.Count(kExternalControllerKind) == 0) return result;
    const std::vector<std::string> addresses(table.Begin(kExternalControllerKind),
                                             table.End(kExternalControllerKind));
    const Common::shared_ptr<Core::Device> self = controller.GetSelf();
    for (const std::string& address : addresses) {
        if (!result.IsSuccess()) break;
        Common::shared_ptr<Core::Device> device(new Schema::ExternalArrayController(address));
        auto& external = static_cast<Schema::ExternalArrayController&>(*device);
        PhysicalDriveIdentify identify;
        ReadPhysicalDriveIdentify(result, self, controller, external.GetDeviceNumber(), identify,
                                  0);
        if (!result.IsSuccess()) break;
        PublishExternalIdentity(external, identify);
        PublishExternalDesignators(external);
        SetExternalText(external, ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX,
                        Common::UInt64ToDecimal(DeviceAddress::GetLogicalDeviceNumber(address)));
        controller.ReceiveDevice(device);
    }
    return result;
}

}  // namespace Operations
