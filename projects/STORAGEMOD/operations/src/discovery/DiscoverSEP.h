// Operations::DiscoverSEP: finds the enclosure processors (SEPs) of a controller or enclosure.
//
// On a controller: the SEPs of its physical-device table whose identify data names box index 255
// (no box of the controller). On an enclosure of a controller: Sense Bus Parameters of its box
// index gives the box's SEP device numbers; when every one of the first bSEPCount numbers (at most
// the sixteen the reply holds) is non-zero and in the table, exactly those SEPs are added,
// otherwise every SEP whose identify data names the box index (a failing identify ends that
// search with its failure). On an enclosure behind a CSMI adapter: the SEP that enclosure
// discovery kept in the enclosure's SEP handle becomes its child (none when the handle is empty).
// Each SEP carries its port ("??" reads ATTR_VALUE_PORT_UNKNOWN), box, inquiry texts, WWID, active
// path, UBM flags (controllers with ATTR_NAME_ID_PHYS_DRIVE_INFO_SUPPORTED), the subcomponent
// versions of the maker's enclosures that report them, and a marketing name ("SEP" unless its
// product id is in the table). SEPs are never removed here.
//
// Discovery operation (kind 2); action mask 7. Its filter is DiscoverSEPFilter. It serves
// Schema::ArrayController and Schema::StorageEnclosure only: on a device of any other class it
// answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on; the
// marketing-name table is built once and only read afterwards.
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
