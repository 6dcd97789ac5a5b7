/*
 * Passes construction and copying straight to MemberGroup; a parity group adds no state here.
 */
#include "STORAGEMOD/schema/src/array/ParityGroup.h"

namespace Schema {

ParityGroup::ParityGroup(std::uint8_t number, const MemberList& members)
    : MemberGroup(number, members) {}

ParityGroup::ParityGroup(const ParityGroup& other) : MemberGroup(other) {}

ParityGroup::~ParityGroup() = default;

}  // namespace Schema
