// Schema::MirrorGroup: one set of the drives of a mirrored logical drive (RAID 1, 1TVL, 10, 10TVL):
// a mirrored pair, three drives mirroring each other, or one of three copies of the data.
//
// Built as every group (Schema::MemberGroup): ATTR_NAME_TYPE = ATTR_VALUE_TYPE_MIRROR_GROUP, the
// number in ATTR_NAME_MIRROR_GROUP_NUMBER, id text <logical drive's unique id>,MG:<number>.
// Operations reach it through Schema::VisitorMirrorGroup.
//
// Thread-safety: as Core::Device (the tree mutex).
#pragma once

#include "STORAGEMOD/schema/src/array/MemberGroup.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace Schema {

class MirrorGroup : public MemberGroup<MirrorGroup> {
public:
    static constexpr const char* kType = ATTR_VALUE_TYPE_MIRROR_GROUP;
    static constexpr const char* kNumberName = ATTR_NAME_MIRROR_GROUP_NUMBER;
    static constexpr const char* kTag = ",MG:";
    using Visitor = VisitorMirrorGroup;

    // Group number (published in decimal) and member drive indexes.
    MirrorGroup(std::uint8_t number, const MemberList& members);
    MirrorGroup(const MirrorGroup& other);
    ~MirrorGroup() override;
};

}  // namespace Schema
