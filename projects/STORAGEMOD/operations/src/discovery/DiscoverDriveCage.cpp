#include "STORAGEMOD/operations/src/discovery/DiscoverDriveCage.h"

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/AdapterDescription.h"
#include "STORAGEMOD/operations/src/discovery/BusParameters.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"

namespace Operations {

DiscoverDriveCage::DiscoverDriveCage() : Core::DeviceOperation(7) {}

DiscoverDriveCage::~DiscoverDriveCage() = default;

Common::shared_ptr<Core::Filter> DiscoverDriveCage::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverDriveCageFilter());
}

Core::OperationReturn DiscoverDriveCage::visit(Schema::StorageEnclosure& enclosure) {
    const auto adapter = Schema::FindOwningAdapter(enclosure.GetParent());
    const bool longNames =
        adapter && adapter->IsAttributeTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED);
    // The records are copied: handing a cage over may not touch them, but the list is the
    // enclosure's own.
    const Schema::StorageEnclosure::CageList records = enclosure.GetCageList();
    for (const auto& record : records) {
        const std::uint8_t index = record.first, bayOffset = record.second;
        SenseControllerCommand<SenseBusParametersTrait> probe(
            static_cast<std::uint32_t>((std::uint32_t{bayOffset} << 8) | index));
        if (!probe.Execute(enclosure)) continue;
        const BusParametersReply reply = probe.GetBuffer();
        const SenseBusInstalledDriveMap installed(enclosure, reply);
        auto* cage = new Schema::DriveCage(index, bayOffset, BusPortName(reply, longNames),
                                           PhysicalDriveMap::CopyFrom(installed));
        const Common::shared_ptr<Core::Device> handle(cage);
        SetUnlessEmpty(*cage, ATTR_NAME_PRODUCT_ID,
                       ReplyText(reply, BoxInquiryField<"sProductID">()));
        SetUnlessEmpty(*cage, ATTR_NAME_VENDOR_ID,
                       ReplyText(reply, BoxInquiryField<"sVendorID">()));
        SetUnlessEmpty(*cage, ATTR_NAME_FIRMWARE_REVISION,
                       ReplyText(reply, BoxInquiryField<"sProductRevision">()));
        SetUnlessEmpty(*cage, ATTR_NAME_DRIVE_BAYS,
                       Common::UInt64ToDecimal(ReplyNumber(reply, BusField<"bBayCount">())));
        SetUnlessEmpty(*cage, ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
        enclosure.ReceiveDevice(handle);
    }
    return Core::OperationReturn();
}

}  // namespace Operations
