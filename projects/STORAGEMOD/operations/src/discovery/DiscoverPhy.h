// Operations::DiscoverPhy: the PHYs of an expander, drive, SEP or tape drive, from Identify
// Physical Drive (15h) through the device's own transport (a failure is the result, no PHY made).
// Each of the first wPHYCount PHYs (at most 256) becomes a Schema::Phy: one with nothing attached
// (type 255) only ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED, others status OK, three link-rate texts
// (PCIe generations for an NVMe device), attached type and index.
// Discovery (kind 2, action mask 7, top-down); filter WriteDiscoverPhyFilter; serves
// Schema::Expander, PhysicalDrive, SEP and TapeDrive only (others PERFORM_NOT_REACHABLE). One
// thread at a time, under the device's tree mutex. It holds nothing between runs (what it keeps
// of a drive is the drive's RereadState): Core::HoldsNothingBetweenRuns.
#pragma once

#include <cstdint>
#include <memory>

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/HoldsNothingBetweenRuns.h"

namespace Operations {

struct FoundPhys;

class DiscoverPhy : public Schema::VisitorExpander,
                    public Schema::VisitorPhysicalDrive,
                    public Schema::VisitorSEP,
                    public Schema::VisitorTapeDrive,
                    public Core::DeviceOperation,
                    public Core::HoldsNothingBetweenRuns {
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
    // last discovery, RereadState), the PHY children are kept as they are while nothing they are
    // made of changed (see FoundPhys in the source); the record is made again only while
    // Core::DecodedReadsKept is open.
    Core::OperationReturn DiscoverPhysOf(Core::Device& device, std::uint16_t index,
                                         std::shared_ptr<const FoundPhys>* kept = nullptr);
};

}  // namespace Operations
