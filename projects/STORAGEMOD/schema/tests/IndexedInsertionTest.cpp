// Children found through the identity index give what the plain scan gives: two trees receive,
// find, add and remove the same devices in the same random order, one parent with the index and
// one with the scans it replaced (compare with every child, walk the list, search for the first
// array), and after every step both hold the same children, with the same ids, in the same order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/link/Port.h"
#include "SchemaTestSupport.h"

namespace {

// The lookups of a node without the index.
template <class Base>
class Scanning : public Base {
public:
    using Base::Base;
    Core::DeviceList::iterator FindSameChild(Core::Device& device) override {
        return Core::FindSameDevice(this->ChildrenBegin(), this->ChildrenEnd(), device);
    }
    Core::DeviceList::iterator FindChildEntry(const Core::Device* child) override {
        auto it = this->ChildrenBegin();
        while (it != this->ChildrenEnd() && it->Get() != child) ++it;
        return it;
    }
};

// A controller that searches for its first array on every insertion.
class ScanningController : public Scanning<Schema::ArrayController> {
public:
    ScanningController() : Scanning(std::string(), 32, 128, "1") {}
    bool AddChild(Common::shared_ptr<Core::Device> child) override {
        if (IsArrayDevice(child)) {
            InsertChild(ChildrenEnd(), child);
            return true;
        }
        const auto firstArray =
            std::find_if(ChildrenBegin(), ChildrenEnd(),
                         [](const Core::DevicePtr& c) { return IsArrayDevice(c); });
        InsertChild(firstArray, child);
        return true;
    }
    Core::DeviceList::iterator RemoveChild(Common::shared_ptr<Core::Device> child) override {
        return DeviceComposite::RemoveChild(child);
    }
};

// A plain composite parent, keyed by its id.
class Holder : public schematest::TypedDevice {
public:
    Holder() : TypedDevice(ATTR_VALUE_TYPE_SERVER, "holder") {}
};

std::string DriveAddress(int target) {
    return schematest::Address("PCI\\ctl", "CISS:00000000000" + std::to_string(target) + "0001",
                               std::to_string(target));
}

// One device, built twice alike (one for each tree), from a small pool of identities so that
// devices are found again often; arrays, logical drives and typed devices have no key.
class Pool {
public:
    explicit Pool(std::uint32_t seed) : random_(seed) {}

    std::function<Core::DevicePtr()> Next() {
        const int a = Pick(6);
        const int b = Pick(4);
        switch (Pick(9)) {
            case 0:
            case 1:
                return [=] {
                    return Core::DevicePtr(new Schema::PhysicalDrive(
                        DriveAddress(a), a, PhysicalDriveType::Unassigned, 0));
                };
            case 2:
                return
                    [=] { return Core::DevicePtr(new Schema::TapeDrive(DriveAddress(a + 40), b)); };
            case 3:
                return [=] {
                    return Core::DevicePtr(schematest::MakeArray(
                        static_cast<std::uint16_t>(b), {static_cast<std::uint16_t>(b)},
                        {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(a + b)}));
                };
            case 4:
                return [=] {
                    return Core::DevicePtr(new Schema::LogicalDrive(static_cast<std::uint16_t>(a),
                                                                    DriveAddress(a + 20)));
                };
            case 5:
                return [=] {
                    return Core::DevicePtr(new Schema::DriveCage(static_cast<std::uint8_t>(b), 0,
                                                                 a % 2 ? "1I" : "2I",
                                                                 schematest::DriveBits({})));
                };
            case 6:
                return [=] {
                    return Core::DevicePtr(new Schema::SEP(DriveAddress(a + 60), false, ""));
                };
            case 7:
                return [=] {
                    return Core::DevicePtr(
                        new Schema::Port("PCI\\ctl", static_cast<std::uint16_t>(b)));
                };
            default: {
                // An array by type alone, or any other typed device.
                const char* type = b == 0 ? ATTR_VALUE_TYPE_ARRAY : ATTR_VALUE_TYPE_HBA;
                return [=] { return schematest::Typed(type, "T" + std::to_string(a)); };
            }
        }
    }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

private:
    std::mt19937 random_;
};

std::vector<Core::DevicePtr> Children(const Core::DevicePtr& parent) {
    return std::vector<Core::DevicePtr>(parent->ChildrenBegin(), parent->ChildrenEnd());
}

// Runs the same random steps on both parents and compares them after each.
void RunSteps(const Core::DevicePtr& indexed, const Core::DevicePtr& scanning, std::uint32_t seed,
              int steps) {
    Pool pool(seed);
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
        const auto make = pool.Next();
        const std::vector<Core::DevicePtr> before = Children(indexed);
        const std::vector<Core::DevicePtr> beforeScanning = Children(scanning);
        const int what = pool.Pick(20);
        if (what < 11) {
            EXPECT_EQ(scanning->ReceiveDevice(make()), indexed->ReceiveDevice(make()));
        } else if (what < 13) {
            EXPECT_EQ(scanning->FindChild(make()), indexed->FindChild(make()));
        } else if (what < 14) {
            // A second entry of one identity (or of one object), as only AddChild makes them.
            const Core::DevicePtr device = make();
            const Core::DevicePtr twin = make();
            indexed->AddChild(device);
            scanning->AddChild(twin);
            if (pool.Pick(2) == 0) {
                indexed->AddChild(device);
                scanning->AddChild(twin);
            }
        } else if (!before.empty()) {
            const std::size_t k =
                static_cast<std::size_t>(pool.Pick(static_cast<int>(before.size())));
            if (what < 19) {
                indexed->RemoveDevice(before[k]);
                scanning->RemoveDevice(beforeScanning[k]);
            } else {
                EXPECT_EQ(before[k] == before[k]->GetSelf(),
                          beforeScanning[k] == beforeScanning[k]->GetSelf());
            }
        }
        const std::vector<Core::DevicePtr> got = Children(indexed);
        const std::vector<Core::DevicePtr> want = Children(scanning);
        ASSERT_EQ(want.size(), got.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(typeid(*want[i]), typeid(*got[i])) << "child " << i;
            ASSERT_EQ(want[i]->GetUniqueId(), got[i]->GetUniqueId()) << "child " << i;
            ASSERT_EQ(want[i]->GetAttributes().Size(), got[i]->GetAttributes().Size());
        }
    }
}

TEST(IndexedInsertion, AControllerGivesWhatTheScansGive) {
    for (std::uint32_t seed : {1u, 2u, 3u, 17u, 2024u}) {
        Core::DevicePtr root = Schema::ModRoot::Create();
        Core::DevicePtr indexed = schematest::MakeController("1");
        root->ReceiveDevice(indexed);
        Core::DevicePtr otherRoot = Schema::ModRoot::Create();
        Core::DevicePtr scanning(new ScanningController());
        otherRoot->ReceiveDevice(scanning);
        RunSteps(indexed, scanning, seed, 600);
    }
}

TEST(IndexedInsertion, APlainParentGivesWhatTheScansGive) {
    for (std::uint32_t seed : {5u, 6u, 99u}) {
        Core::DevicePtr indexed(new Holder());
        Core::DevicePtr scanning(new Scanning<Holder>());
        RunSteps(indexed, scanning, seed, 600);
    }
}

// The children of a large controller are found again, and removed, in any order.
TEST(IndexedInsertion, ThousandsOfDrivesAreFoundAgainAndRemoved) {
    Core::DevicePtr controller = schematest::MakeController("1");
    constexpr int kDrives = 3000;
    std::vector<Core::DevicePtr> drives;
    for (int i = 0; i < kDrives; ++i) {
        drives.emplace_back(new Schema::PhysicalDrive(
            DriveAddress(i), static_cast<std::uint32_t>(i), PhysicalDriveType::Unassigned, 0));
        ASSERT_TRUE(controller->ReceiveDevice(drives.back()));
    }
    controller->ReceiveDevice(schematest::MakeArray(0, {0}, {1, 2}));
    std::mt19937 random(7);
    std::vector<int> order(kDrives);
    for (int i = 0; i < kDrives; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    for (int i : order) {
        Core::DevicePtr again(new Schema::PhysicalDrive(
            DriveAddress(i), static_cast<std::uint32_t>(i), PhysicalDriveType::Data, 0));
        EXPECT_FALSE(controller->ReceiveDevice(again));
        EXPECT_TRUE(controller->FindChild(again));
    }
    for (int k = 0; k < kDrives; k += 2) controller->RemoveDevice(drives[order[k]]);
    EXPECT_EQ(kDrives / 2 + 1,
              std::distance(controller->ChildrenBegin(), controller->ChildrenEnd()));
    // The array stays last, and a new drive goes before it.
    ASSERT_TRUE(controller->ReceiveDevice(drives[order[0]]));
    EXPECT_TRUE(IsArrayDevice(*std::prev(controller->ChildrenEnd())));
    EXPECT_EQ(drives[order[0]], *std::prev(controller->ChildrenEnd(), 2));
}

}  // namespace
