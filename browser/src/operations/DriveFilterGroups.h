// The filter of a drive-selector control: the candidate drives (the control's Values, referred
// to by index) split into groups by the level-1 capability nodes' ATTR_NAME_ARRAY_DRIVE value
// (key order), each group listed whole (by size and by location) and, when the candidates lie in
// more than one enclosure, enclosure by enclosure (by bay). Enclosures are kept in the order of
// their labels, equal labels in order of first appearance (an insertion-ordered list, since the
// label order answers true for equal labels). A candidate whose id names no device still takes
// its index but joins no enclosure.
//
// Thread-safety: as the device manager (one request at a time).
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Capability.h"
#include "browser/src/ValueTypes.h"

namespace KVTSAL {

using DriveIndexList = Common::vector<std::uint64_t>;
using DriveGroups = Common::map<std::string, DriveIndexList>;
using EnclosureGroups = Common::vector<Common::pair<std::string, DriveIndexList>>;

void BuildDriveFilterGroups(Common::vector<std::string> values,
                            Common::shared_ptr<Core::Capability> capability, DeviceFilter& filter);
void BuildDriveFilter(const Common::vector<std::string>& values, const DriveGroups& groups,
                      const EnclosureGroups& enclosures, DeviceFilter& filter);

}  // namespace KVTSAL
