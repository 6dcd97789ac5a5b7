// Operations::DiscoverSEP: the enclosure processors of a controller or enclosure. On a controller
// its device table's SEPs naming box index 255. On a controller's enclosure the SEP numbers Sense
// Bus Parameters gives for its box when all are non-zero and in the table, else every SEP naming
// the box (a failing identify ends that search with its failure). Behind a CSMI adapter the SEP
// enclosure discovery kept in the enclosure's handle. Each carries port ("??" unknown), box,
// inquiry texts, WWID, active path, UBM flags where supported, the subcomponent versions of the
// maker's enclosures, and a marketing name ("SEP" unless its product is in the table). SEPs are
// never removed here. Discovery (kind 2, action mask 7); filter DiscoverSEPFilter; serves
// Schema::ArrayController and Schema::StorageEnclosure only (others PERFORM_NOT_REACHABLE). One
// thread at a time, under the device's tree mutex; the name table is built once.
#pragma once

#include <cstdint>
#include <vector>

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

class BMICDevice;
class ConcreteSCSIDevice;

namespace Schema {
class SEP;
}

namespace Operations {

class DiscoverSEP : public Schema::VisitorArrayController,
                    public Schema::VisitorStorageEnclosure,
                    public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverSEP();
    ~DiscoverSEP() override;

    const char* GetName() const override { return OPERATION_DISCOVER_SEPS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::StorageEnclosure& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    // The SEPs of the controller's table that belong to parent (see the header paragraph); box
    // index 255 on the controller itself.
    Core::OperationReturn DiscoverSEPsOfParent(Core::Device& parent, BMICDevice& bmic,
                                               const ConcreteSCSIDevice& scsi, std::uint8_t box,
                                               const std::vector<std::uint16_t>& numbers);
    // Identifies sep through bmic and hands it to parent; with boxCheck only when its identify
    // data names box. A failed identify is the result.
    Core::OperationReturn AdoptSEP(Core::Device& parent, BMICDevice& bmic,
                                   const Common::shared_ptr<Core::Device>& sep, std::uint8_t box,
                                   bool boxCheck);
    static void PublishSEPMarketingName(Schema::SEP& sep);
    static void PublishSEPSubcomponentVersions(const Common::shared_ptr<Core::Device>& sep);
};

}  // namespace Operations
