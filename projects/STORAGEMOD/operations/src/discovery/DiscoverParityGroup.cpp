#include "STORAGEMOD/operations/src/discovery/DiscoverParityGroup.h"

#include <string>

#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/PairedDriveGroups.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/ParityGroup.h"

namespace Operations {

namespace {

// How the groups of a level form; null for a level without parity groups.
FormGroups FormerOf(const std::string& raid) {
    if (raid == ATTR_VALUE_RAID_10) return &FormPairGroups;
    if (raid == ATTR_VALUE_RAID_50 || raid == ATTR_VALUE_RAID_60 || raid == ATTR_VALUE_RAID_10TVL)
        return &FormParityGroups;
    return nullptr;
}

}  // namespace

DiscoverParityGroup::DiscoverParityGroup() : Core::DeviceOperation(7) {}

DiscoverParityGroup::~DiscoverParityGroup() = default;

Common::shared_ptr<Core::Filter> DiscoverParityGroup::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverParityGroupFilter());
}

Core::OperationReturn DiscoverParityGroup::visit(Schema::LogicalDrive& drive) {
    PlaceDriveGroups(drive, &FormerOf, [](std::uint8_t number, const Schema::MemberList& members) {
        return Common::shared_ptr<Core::Device>(new Schema::ParityGroup(number, members));
    });
    return Core::OperationReturn();
}

}  // namespace Operations
