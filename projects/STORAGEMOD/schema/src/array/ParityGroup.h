// Schema::ParityGroup: one set of the drives of a logical drive whose data is striped over several
// groups (RAID 50 and 60, and the groups of RAID 10 and 10TVL).
//
// Built as every group (Schema::MemberGroup): ATTR_NAME_TYPE = ATTR_VALUE_TYPE_PARITY_GROUP, the
// number in ATTR_NAME_PARITY_GROUP_NUMBER, id text <logical drive's unique id>,PG:<number>.
// Operations reach it through Schema::VisitorParityGroup.
//
// Thread-safety: as Core::Device (the tree mutex).
#pragma once

#include "STORAGEMOD/schema/src/array/MemberGroup.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace Schema {

class ParityGroup : public MemberGroup<ParityGroup> {
public:
    static constexpr const char* kType = ATTR_VALUE_TYPE_PARITY_GROUP;
    static constexpr const char* kNumberName = ATTR_NAME_PARITY_GROUP_NUMBER;
    static constexpr const char* kTag = ",PG:";
    using Visitor = VisitorParityGroup;

    // Group number (published in decimal) and member drive indexes.
    ParityGroup(std::uint8_t number, const MemberList& members);
    ParityGroup(const ParityGroup& other);
    ~ParityGroup() override;
};

}  // namespace Schema
