// Schema::MemberGroup<Group>: what mirror groups and parity groups share. A group is one set of
// the physical drives of a logical drive; group discovery creates groups below the logical drive,
// numbered from 0, each with its member drives' indexes (their bit positions in the controller's
// drive maps), and the associations link each group to those drives. No command is addressed to
// a group.
//
// Group supplies kType (its ATTR_VALUE_TYPE_*), kNumberName (its group-number attribute), kTag
// (",MG:" / ",PG:") and Visitor (its visitor interface). The constructor publishes ATTR_NAME_TYPE
// and the group number in decimal. Identity: the other device's type is the group's type and both
// carry the number attribute with the same text (the member lists take no part). A group found
// again takes the newer member list (UpdateFrom). Id text: the parent's unique id, kTag and the
// number attribute's text (empty when absent); without a parent kTag without its comma.
//
// Thread-safety: as Core::Device (the tree mutex).
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

using MemberList = Common::list<std::uint16_t>;

template <class Group>
class MemberGroup : public Common::CloneableInherit<Core::DeviceComposite,
                                                    Common::shared_ptr<Core::Device>, Group>,
                    public DeviceOperationRegistry<Group> {
    using Base =
        Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, Group>;

public:
    // Copies the members; publishes the type and the number.
    MemberGroup(std::uint8_t number, const MemberList& members) : members_(members) {
        this->SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(Group::kType));
        this->SetAttribute(Group::kNumberName, Core::AttributeValue(Common::UInt8ToString(number)));
    }
    // The device part (attributes) and the members; new mutex, no children (Clone).
    MemberGroup(const MemberGroup& other)
        : Base(other), DeviceOperationRegistry<Group>(), members_(other.members_) {}
    ~MemberGroup() override = default;

    // The member drives' indexes, in discovery order.
    const MemberList& GetMemberList() const { return members_; }

    bool IsSameDevice(Core::Device& other) override {
        return other.AttributeEquals(ATTR_NAME_TYPE, Group::kType) &&
               this->HasAttribute(Group::kNumberName) && other.HasAttribute(Group::kNumberName) &&
               other.GetAttributeString(Group::kNumberName) ==
                   this->GetAttributeString(Group::kNumberName);
    }
    void UpdateFrom(Common::shared_ptr<Core::Device> rediscovered) override {
        auto* group = dynamic_cast<Group*>(rediscovered.Get());
        if (group && group != this) members_ = group->GetMemberList();
    }
    std::string GetIdText() override {
        const std::string tag(Group::kTag);
        const std::string number = this->GetAttributeString(Group::kNumberName);
        if (Common::shared_ptr<Core::Device> parent = this->GetParent())
            return parent->GetUniqueId() + tag + number;
        return tag.substr(1) + number;
    }
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override {
        return Core::AcceptVisitor<typename Group::Visitor>(static_cast<Group&>(*this), visitor);
    }

private:
    MemberList members_;
};

}  // namespace Schema
