// Operations::DiscoverPhy: finds the PHYs of an expander, drive, SEP or tape drive.
//
// Identify Physical Drive (15h) for the device's index (an expander's, SEP's or tape's device
// number, a drive's map index) through the device's own BMIC transport; a failure is the result
// and no PHY is made. Each of the first wPHYCount PHYs (at most the 256 entries the reply's
// arrays hold) becomes a Schema::Phy child: one with nothing attached (type 255) carries only
// ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED; any other its status OK, three link-rate texts (read as
// PCIe generations for an NVMe device, bDeviceType 9), the attached device type and BMIC index.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration.
// Its filter is WriteDiscoverPhyFilter. It serves Schema::Expander, Schema::PhysicalDrive,
// Schema::SEP, Schema::TapeDrive only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include <cstdint>
#include <memory>

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverPhy : public Schema::VisitorExpander,
                    public Schema::VisitorPhysicalDrive,
                    public Schema::VisitorSEP,
                    public Schema::VisitorTapeDrive,
                    public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverPhy();
    ~DiscoverPhy() override;

    const char* GetName() const override { return OPERATION_DISCOVER_PHYS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Expander& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    Core::OperationReturn visit(Schema::SEP& device) override;
    Core::OperationReturn visit(Schema::TapeDrive& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

private:
    // The PHYs of device, which the controller knows by index. With kept (a drive's record of its
    // last discovery), the PHY children are kept as they are when nothing they are made of changed
    // (see FoundPhys in the source); with the debug log off, and the record made again only while
    // Core::DecodedReadsKept is open.
    Core::OperationReturn DiscoverPhysOf(Core::Device& device, std::uint16_t index,
                                         std::shared_ptr<const void>* kept = nullptr);
};

}  // namespace Operations
