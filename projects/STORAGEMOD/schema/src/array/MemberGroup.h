// Schema::MemberGroup<Group>: what mirror and parity groups share: one set of a logical drive's
// physical drives, numbered from 0 below it, with its members' indexes (their drive-map bits);
// associations link it to them; no command is addressed to it. Group supplies kType, kNumberName,
// kTag (",MG:" / ",PG:") and Visitor. The constructor publishes ATTR_NAME_TYPE and the number.
// Identity: same type and the same number text (members take no part); a group found again takes
// the newer members (UpdateFrom). Id text: the parent's id, kTag and the number (empty when
// absent); without a parent kTag without its comma.
// As Core::Device (the tree mutex).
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
