#include "STORAGEMOD/schema/src/array/MirrorGroup.h"

namespace Schema {

MirrorGroup::MirrorGroup(std::uint8_t number, const MemberList& members)
    : MemberGroup(number, members) {}

MirrorGroup::MirrorGroup(const MirrorGroup& other) : MemberGroup(other) {}

MirrorGroup::~MirrorGroup() = default;

}  // namespace Schema
