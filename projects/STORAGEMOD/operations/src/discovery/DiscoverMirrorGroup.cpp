#include "STORAGEMOD/operations/src/discovery/DiscoverMirrorGroup.h"

#include <string>

#include "STORAGEMOD/operations/src/discovery/PairedDriveGroups.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/MirrorGroup.h"

namespace Operations {

namespace {

// How the groups of a level form; null for a level without mirror groups.
FormGroups MirrorFormerOf(const std::string& raid) {
    if (raid == ATTR_VALUE_RAID_1 || raid == ATTR_VALUE_RAID_10) return &FormPairGroups;
    if (raid == ATTR_VALUE_RAID_10TVL) return &FormNamedMirrorGroups;
    if (raid == ATTR_VALUE_RAID_1TVL) return &FormTripleMirrorGroups;
    return nullptr;
}

}  // namespace

DiscoverMirrorGroup::DiscoverMirrorGroup() : Core::DeviceOperation(7) {}

DiscoverMirrorGroup::~DiscoverMirrorGroup() = default;

Core::OperationReturn DiscoverMirrorGroup::visit(Schema::LogicalDrive& drive) {
    PlaceDriveGroups(
        drive, &MirrorFormerOf, [](std::uint8_t number, const Schema::MemberList& members) {
            return Common::shared_ptr<Core::Device>(new Schema::MirrorGroup(number, members));
        });
    return Core::OperationReturn();
}

}  // namespace Operations
