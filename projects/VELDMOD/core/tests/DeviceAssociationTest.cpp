/*
 * Checks how devices are linked to partner devices: the ordered list of handles in one
 * association, the associations a device keeps by name, and the operation that searches a tree for
 * partners and records the matches. The plain tests work on loose devices and call the list or
 * Link directly. The AssociationTree tests build a root with a shelf and four trays and run
 * predicates whose answers are fixed in advance. Partners are told apart by object, so expected
 * lists hold raw pointers. Associations hold strong handles, so devices linked both ways are freed
 * only after one side is dropped.
 */
#include "VELDMOD/core/src/DeviceAssociation.h"

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/tests/TestDevices.h"

namespace {

using Common::shared_ptr;
using Core::Device;
using Core::DeviceAssociation;
using Core::DeviceAssociationOperation;

// Each call makes a separate object, so a shelf passed straight from here to RemoveDevice is never
// one the association already lists.
shared_ptr<Device> NewShelf() {
    return shared_ptr<Device>(new testdevices::Shelf());
}

// Keeps list order and repeats, so comparing the whole vector checks order, count and identity at
// once. The raw pointers keep nothing alive and are only good while something else holds the
// devices.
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
    // The list itself accepts a repeat and returns true; leaving out partners already listed is
    // the work of Link, tested further down.
    EXPECT_TRUE(association.ReceiveDevice(a));
    EXPECT_EQ((std::vector<const Device*>{a.Get(), b.Get(), a.Get()}), Members(association));

    EXPECT_EQ(association.DevicesEnd(), association.RemoveDevice(NewShelf()));
    EXPECT_EQ(3u, association.DeviceCount()) << "an unlisted device changes nothing";

    // One call takes out one entry, the first that matches: {a, b, a} becomes {b, a}, and the
    // returned iterator stands on b, which followed it.
    auto next = association.RemoveDevice(a);
    EXPECT_EQ(b.Get(), next->Get());
    EXPECT_EQ((std::vector<const Device*>{b.Get(), a.Get()}), Members(association));
    // The end iterator has two meanings. Here a was removed but was the last entry, which gives
    // the same answer as a device that was not listed, so the member list has to tell the cases
    // apart.
    EXPECT_EQ(association.DevicesEnd(), association.RemoveDevice(a));
    EXPECT_EQ((std::vector<const Device*>{b.Get()}), Members(association));
}

// Large associations answer membership from counts by object: random receives (duplicates
// among them) and removals, growing past the counted size and shrinking to empty again, answer
// what a scan of the members answers.
TEST(DeviceAssociation, MembershipMatchesAScanOfTheMembersAtAnySize) {
    // The pool holds every device for the whole test, so a removed device can come back later and
    // no address is reused for another one.
    std::vector<shared_ptr<Device>> pool;
    for (int i = 0; i < 40; ++i) pool.push_back(NewShelf());
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        DeviceAssociation association(ASSOCIATION_DATA_DRIVE);
        for (int step = 0; step < 600; ++step) {
            const shared_ptr<Device>& device = pool[random() % pool.size()];
            // Grow for a while, then shrink, then grow again.
            const bool grow = (step / 150) % 2 == 0 ? random() % 4 != 0 : random() % 4 == 0;
            if (grow)
                association.ReceiveDevice(device);
            else
                association.RemoveDevice(device);
            const std::vector<const Device*> members = Members(association);
            // Asking for the whole pool after every step covers absent devices as well as listed
            // ones. A device listed twice must still be found after one removal and be gone after
            // the second.
            for (const auto& probe : pool)
                ASSERT_EQ(std::count(members.begin(), members.end(), probe.Get()) != 0,
                          association.ContainsDevice(probe))
                    << "seed " << seed << ", step " << step << ", " << members.size() << " members";
        }
    }
}

TEST(DeviceAssociation, DeviceHoldsOnePerNameAndEmptyOnesRemoveOlder) {
    shared_ptr<Device> owner = NewShelf();
    shared_ptr<DeviceAssociation> first(new DeviceAssociation(ASSOCIATION_SPARE_DRIVE));
    first->ReceiveDevice(NewShelf());
    EXPECT_TRUE(owner->AddAssociation(first));
    EXPECT_TRUE(owner->HasAssociation(ASSOCIATION_SPARE_DRIVE));
    EXPECT_EQ(first.Get(), owner->GetAssociation(ASSOCIATION_SPARE_DRIVE).Get());
    // A name the device does not hold gives an empty handle.
    EXPECT_FALSE(owner->GetAssociation(ASSOCIATION_DATA_DRIVE));

    shared_ptr<DeviceAssociation> second(new DeviceAssociation(ASSOCIATION_SPARE_DRIVE));
    second->ReceiveDevice(NewShelf());
    EXPECT_TRUE(owner->AddAssociation(second));
    EXPECT_EQ(second.Get(), owner->GetAssociation(ASSOCIATION_SPARE_DRIVE).Get()) << "replaced";
    EXPECT_EQ(1, std::distance(owner->AssociationsBegin(), owner->AssociationsEnd()));

    // False means nothing was stored, yet the call still has an effect: the association held under
    // that name goes.
    EXPECT_FALSE(owner->AddAssociation(
        shared_ptr<DeviceAssociation>(new DeviceAssociation(ASSOCIATION_SPARE_DRIVE))));
    EXPECT_FALSE(owner->HasAssociation(ASSOCIATION_SPARE_DRIVE))
        << "an empty association removes the older one";

    // first was replaced by second and the name is now vacant, so there is nothing to remove and
    // the end iterator comes back.
    EXPECT_EQ(owner->AssociationsEnd(), owner->RemoveAssociation(first));
    // The owner let go of second, but the test's handle kept it and its one member, so it is not
    // empty and can be stored again.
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
    // The subclass supplies neither number, so both come from the base class; the partner type is
    // what its constructor passed in.
    EXPECT_EQ(3, operation.GetKind());
    EXPECT_EQ(7u, operation.GetAction());
    EXPECT_EQ(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, operation.GetPartnerType());
}

TEST(DeviceAssociationOperation, LinkAddsEachPartnerOnce) {
    shared_ptr<Device> array = NewShelf();
    shared_ptr<Device> drive1 = NewShelf();
    shared_ptr<Device> drive2 = NewShelf();

    // No association of this name exists yet, so Link creates it on the array, the owner. The
    // drive gets no link back.
    DeviceAssociationOperation::Link(ASSOCIATION_DATA_DRIVE, array, drive1);
    shared_ptr<DeviceAssociation> association = array->GetAssociation(ASSOCIATION_DATA_DRIVE);
    ASSERT_TRUE(association);
    DeviceAssociationOperation::Link(ASSOCIATION_DATA_DRIVE, array, drive2);
    // drive1 is already listed, so the list stays {drive1, drive2}. Without a membership check in
    // Link, ReceiveDevice would append it again.
    DeviceAssociationOperation::Link(ASSOCIATION_DATA_DRIVE, array, drive1);
    EXPECT_EQ(association.Get(), array->GetAssociation(ASSOCIATION_DATA_DRIVE).Get())
        << "extended, not replaced";
    EXPECT_EQ((std::vector<const Device*>{drive1.Get(), drive2.Get()}), Members(*association));

    // An equal but distinct device is another partner.
    shared_ptr<Device> twin = NewShelf();
    DeviceAssociationOperation::Link(ASSOCIATION_DATA_DRIVE, array, twin);
    EXPECT_EQ(3u, association->DeviceCount());

    // An empty handle on either side makes Link do nothing, so the count stays at drive1, drive2
    // and twin.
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
        // One side is enough. b is now held by its local handle alone, so it is freed at the end
        // of the block, and its association then releases a.
        a->RemoveAssociationByName(ASSOCIATION_PORT_DEVICE);
    }
    EXPECT_TRUE(watchA.Expired());
    EXPECT_TRUE(watchB.Expired());
}

// Matches the candidates it was given, and counts what it was offered.
class ListedPartners : public DeviceAssociationOperation::AssociationPredicate {
public:
    ListedPartners(const std::string& name, std::uint32_t flags, std::set<const Device*> partners)
        : AssociationPredicate(name, flags), partners_(std::move(partners)) {}
    // The source is ignored and refused candidates are counted too, so a test can tell a device
    // that was never offered from one that was offered and turned down. The count runs on over
    // repeated Associate calls.
    bool Match(const shared_ptr<Device>&, const shared_ptr<Device>& candidate) override {
        ++offered;
        return partners_.count(candidate.Get()) != 0;
    }
    int offered = 0;

private:
    std::set<const Device*> partners_;
};

class TrayAssociation : public DeviceAssociationOperation {
public:
    TrayAssociation() : DeviceAssociationOperation("ATTR_VALUE_TYPE_TEST_TRAY") {}
    const char* GetName() const override { return "OPERATION_ASSOCIATION_TRAYS"; }
};

// A root holding one shelf and four trays.
class AssociationTree : public ::testing::Test {
protected:
    // The trays go in by index, and the expected partner lists rely on the search meeting them in
    // that order.
    void SetUp() override {
        root_ = Schema::ModRoot::Create();
        shelf_ = NewShelf();
        root_->ReceiveDevice(shelf_);
        for (auto& tray : trays_) {
            tray = shared_ptr<Device>(new testdevices::Tray());
            root_->ReceiveDevice(tray);
        }
    }
    // Mutual associations hold each other; the tree drops them before it lets devices go.
    void TearDown() override {
        shelf_->ClearAssociations();
        for (auto& tray : trays_) tray->ClearAssociations();
    }
    std::set<const Device*> FirstThreeTrays() const {
        // The set is sorted by address and serves for lookup only; the order of recorded partners
        // comes from the tree.
        return {trays_[0].Get(), trays_[1].Get(), trays_[2].Get()};
    }
    static std::vector<const Device*> Held(const shared_ptr<Device>& owner,
                                           const std::string& name) {
        shared_ptr<DeviceAssociation> association = owner->GetAssociation(name);
        // A missing association and an empty one look alike here, so tests that care about the
        // difference ask HasAssociation.
        return association ? Members(*association) : std::vector<const Device*>();
    }

    shared_ptr<Device> root_;
    shared_ptr<Device> shelf_;
    shared_ptr<Device> trays_[4];
};

TEST_F(AssociationTree, FlagTwoListsTheMatchesOnTheSourceOnceHoweverOftenItRuns) {
    TrayAssociation operation;
    ListedPartners predicate(ASSOCIATION_DATA_DRIVE, 2, FirstThreeTrays());
    EXPECT_EQ(3u, operation.Associate(shelf_, predicate));
    EXPECT_EQ(4, predicate.offered) << "every tray below the root, the shelf is not one";
    const std::vector<const Device*> three = {trays_[0].Get(), trays_[1].Get(), trays_[2].Get()};
    EXPECT_EQ(three, Held(shelf_, ASSOCIATION_DATA_DRIVE));
    EXPECT_FALSE(trays_[0]->HasAssociation(ASSOCIATION_DATA_DRIVE));

    // This time the root to search is passed in. The result counts matches, not additions, so it
    // is 3 again although the list does not grow.
    EXPECT_EQ(3u, operation.Associate(shelf_, predicate, root_)) << "requests are counted";
    EXPECT_EQ(three, Held(shelf_, ASSOCIATION_DATA_DRIVE)) << "nothing is added twice";
}

TEST_F(AssociationTree, FlagsThreeRecordBothSidesAndCountTwoPerMatch) {
    TrayAssociation operation;
    // Flags 3 combine 2, the source's side, with 1, the partner's side: two matches on two sides
    // give 4.
    ListedPartners predicate(ASSOCIATION_SPARE_DRIVE, 3, {trays_[1].Get(), trays_[3].Get()});
    EXPECT_EQ(4u, operation.Associate(shelf_, predicate));
    EXPECT_EQ((std::vector<const Device*>{trays_[1].Get(), trays_[3].Get()}),
              Held(shelf_, ASSOCIATION_SPARE_DRIVE));
    EXPECT_EQ(std::vector<const Device*>{shelf_.Get()}, Held(trays_[3], ASSOCIATION_SPARE_DRIVE));
    EXPECT_TRUE(Held(trays_[0], ASSOCIATION_SPARE_DRIVE).empty());

    ListedPartners partnerOnly(ASSOCIATION_PORT_DEVICE, 1, {trays_[0].Get()});
    EXPECT_EQ(1u, operation.Associate(shelf_, partnerOnly));
    EXPECT_FALSE(shelf_->HasAssociation(ASSOCIATION_PORT_DEVICE));
    EXPECT_EQ(std::vector<const Device*>{shelf_.Get()}, Held(trays_[0], ASSOCIATION_PORT_DEVICE));
}

TEST_F(AssociationTree, AnotherTypeOrSeveralPredicatesOverOneRoot) {
    // The source is a candidate of its own type; the predicate decides.
    ListedPartners self(ASSOCIATION_DATA_DRIVE, 2, {shelf_.Get()});
    // A static call that names the type to search for, so no operation object with a fixed partner
    // type is involved.
    EXPECT_EQ(1u, DeviceAssociationOperation::AssociateWithType(shelf_, self,
                                                                "ATTR_VALUE_TYPE_TEST_SHELF"));
    EXPECT_EQ(std::vector<const Device*>{shelf_.Get()}, Held(shelf_, ASSOCIATION_DATA_DRIVE));

    TrayAssociation operation;
    EXPECT_EQ(0u, operation.AssociateAll(shelf_, DeviceAssociationOperation::PredicateList()));
    ListedPartners data(ASSOCIATION_SPARE_DRIVE, 2, FirstThreeTrays());
    ListedPartners both(ASSOCIATION_PORT_DEVICE, 3, {trays_[3].Get()});
    DeviceAssociationOperation::PredicateList predicates;
    // The list takes addresses of local predicates, so they must outlive the AssociateAll call.
    predicates.PushBack(&data);
    predicates.PushBack(&both);
    // data matches three trays on one side, both matches one tray on two sides: 3 + 2 = 5.
    EXPECT_EQ(5u, operation.AssociateAll(shelf_, predicates));
}

TEST(DeviceAssociationOperation, ASourceOutsideATreeHasNoPartners) {
    TrayAssociation operation;
    shared_ptr<Device> loose = NewShelf();
    // The predicate would accept the source itself, so the zero offers below show that the search
    // never starts without a tree.
    ListedPartners everything(ASSOCIATION_DATA_DRIVE, 3, {loose.Get()});
    EXPECT_EQ(0u, operation.Associate(loose, everything));
    EXPECT_EQ(0, everything.offered);
    EXPECT_FALSE(loose->HasAssociation(ASSOCIATION_DATA_DRIVE));
    EXPECT_EQ(0u, operation.Associate(shared_ptr<Device>(), everything));
}

}  // namespace
