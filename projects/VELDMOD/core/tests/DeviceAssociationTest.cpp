#include "VELDMOD/core/src/DeviceAssociation.h"

#include <vector>

#include <gtest/gtest.h>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/tests/TestDevices.h"

namespace {

using Common::shared_ptr;
using Core::Device;
using Core::DeviceAssociation;
using Core::DeviceAssociationOperation;

shared_ptr<Device> NewShelf() {
    return shared_ptr<Device>(new testdevices::Shelf());
}

std::vector<const Device*> Members(const DeviceAssociation& association) {
    std::vector<const Device*> members;
    for (auto it = association.DevicesBegin(); it != association.DevicesEnd(); ++it)
        members.push_back(it->Get());
    return members;
}

TEST(DeviceAssociation, KeepsDevicesInOrderWithDuplicatesAndRemovesByIdentity) {
    DeviceAssociation association(ASSOCIATION_DATA_DRIVE);
    EXPECT_EQ(ASSOCIATION_DATA_DRIVE, association.GetName());
    EXPECT_EQ(0u, association.DeviceCount());
    EXPECT_EQ(association.DevicesEnd(), association.RemoveDevice(NewShelf()))
        << "empty association";

    shared_ptr<Device> a = NewShelf();
    shared_ptr<Device> b = NewShelf();
    EXPECT_TRUE(association.ReceiveDevice(a));
    EXPECT_TRUE(association.ReceiveDevice(b));
    EXPECT_TRUE(association.ReceiveDevice(a));
    EXPECT_EQ((std::vector<const Device*>{a.Get(), b.Get(), a.Get()}), Members(association));

    EXPECT_EQ(association.DevicesEnd(), association.RemoveDevice(NewShelf()));
    EXPECT_EQ(3u, association.DeviceCount()) << "an unlisted device changes nothing";

    auto next = association.RemoveDevice(a);
    EXPECT_EQ(b.Get(), next->Get());
    EXPECT_EQ((std::vector<const Device*>{b.Get(), a.Get()}), Members(association));
    EXPECT_EQ(association.DevicesEnd(), association.RemoveDevice(a));
    EXPECT_EQ((std::vector<const Device*>{b.Get()}), Members(association));
}

TEST(DeviceAssociation, DeviceHoldsOnePerNameAndEmptyOnesRemoveOlder) {
    shared_ptr<Device> owner = NewShelf();
    shared_ptr<DeviceAssociation> first(new DeviceAssociation(ASSOCIATION_SPARE_DRIVE));
    first->ReceiveDevice(NewShelf());
    EXPECT_TRUE(owner->AddAssociation(first));
    EXPECT_TRUE(owner->HasAssociation(ASSOCIATION_SPARE_DRIVE));
    EXPECT_EQ(first.Get(), owner->GetAssociation(ASSOCIATION_SPARE_DRIVE).Get());
    EXPECT_FALSE(owner->GetAssociation(ASSOCIATION_DATA_DRIVE));

    shared_ptr<DeviceAssociation> second(new DeviceAssociation(ASSOCIATION_SPARE_DRIVE));
    second->ReceiveDevice(NewShelf());
    EXPECT_TRUE(owner->AddAssociation(second));
    EXPECT_EQ(second.Get(), owner->GetAssociation(ASSOCIATION_SPARE_DRIVE).Get()) << "replaced";
    EXPECT_EQ(1, std::distance(owner->AssociationsBegin(), owner->AssociationsEnd()));

    EXPECT_FALSE(owner->AddAssociation(
        shared_ptr<DeviceAssociation>(new DeviceAssociation(ASSOCIATION_SPARE_DRIVE))));
    EXPECT_FALSE(owner->HasAssociation(ASSOCIATION_SPARE_DRIVE))
        << "an empty association removes the older one";

    EXPECT_EQ(owner->AssociationsEnd(), owner->RemoveAssociation(first));
    owner->AddAssociation(second);
    owner->RemoveAssociationByName(ASSOCIATION_SPARE_DRIVE);
    EXPECT_FALSE(owner->HasAssociation(ASSOCIATION_SPARE_DRIVE));
}

class TestAssociation : public DeviceAssociationOperation {
public:
    TestAssociation() : DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}
    const char* GetName() const override { return "OPERATION_ASSOCIATION_TEST"; }
};

TEST(DeviceAssociationOperation, BaseFixesKindMaskAndPartnerType) {
    TestAssociation operation;
    EXPECT_EQ(3, operation.GetKind());
    EXPECT_EQ(7u, operation.GetAction());
    EXPECT_EQ(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, operation.GetPartnerType());
}

TEST(DeviceAssociationOperation, LinkAddsEachPartnerOnce) {
    shared_ptr<Device> array = NewShelf();
    shared_ptr<Device> drive1 = NewShelf();
    shared_ptr<Device> drive2 = NewShelf();

    DeviceAssociationOperation::Link(ASSOCIATION_DATA_DRIVE, array, drive1);
    shared_ptr<DeviceAssociation> association = array->GetAssociation(ASSOCIATION_DATA_DRIVE);
    ASSERT_TRUE(association);
    DeviceAssociationOperation::Link(ASSOCIATION_DATA_DRIVE, array, drive2);
    DeviceAssociationOperation::Link(ASSOCIATION_DATA_DRIVE, array, drive1);
    EXPECT_EQ(association.Get(), array->GetAssociation(ASSOCIATION_DATA_DRIVE).Get())
        << "extended, not replaced";
    EXPECT_EQ((std::vector<const Device*>{drive1.Get(), drive2.Get()}), Members(*association));

    // An equal but distinct device is another partner.
    shared_ptr<Device> twin = NewShelf();
    DeviceAssociationOperation::Link(ASSOCIATION_DATA_DRIVE, array, twin);
    EXPECT_EQ(3u, association->DeviceCount());

    DeviceAssociationOperation::Link(ASSOCIATION_DATA_DRIVE, shared_ptr<Device>(), drive1);
    DeviceAssociationOperation::Link(ASSOCIATION_DATA_DRIVE, array, shared_ptr<Device>());
    EXPECT_EQ(3u, association->DeviceCount());
}

TEST(DeviceAssociationOperation, MutualLinksAreReleasedWithTheirDevices) {
    // Two devices associated with each other form a cycle of handles; dropping the associations
    // of one breaks it (what the tree does before it lets devices go).
    Common::weak_ptr<Device> watchA;
    Common::weak_ptr<Device> watchB;
    {
        shared_ptr<Device> a = NewShelf();
        shared_ptr<Device> b = NewShelf();
        watchA = a;
        watchB = b;
        DeviceAssociationOperation::Link(ASSOCIATION_PORT_DEVICE, a, b);
        DeviceAssociationOperation::Link(ASSOCIATION_STORAGE_ENCLOSURE_PORT, b, a);
        a->RemoveAssociationByName(ASSOCIATION_PORT_DEVICE);
    }
    EXPECT_TRUE(watchA.Expired());
    EXPECT_TRUE(watchB.Expired());
}

}  // namespace
