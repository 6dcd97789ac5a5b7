// The application's reenumeration policies: which discoveries they allow, deferral, associations
// and the callback.

#include "LIBKVTCOMMON/src/ReenumeratePredicates.h"

#include <gtest/gtest.h>

#include <vector>

#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace {

// Function-local static, so the list lasts for the whole process and carries entries from one test
// into the next. It holds raw pointers and owns no device.
std::vector<Core::Device*>& Visited() {
    static std::vector<Core::Device*> visited;
    return visited;
}
void Remember(Core::DevicePtr device) {
    Visited().push_back(device.Get());
}

// Three policies built on the same device get the same questions through the base class, so a row
// holds for the plain, the top-level and the callback one alike.
TEST(ReenumeratePredicates, DiscoveryBelowControllersOnlyWhenNotBuiltOnTheRoot) {
    const Core::DevicePtr root = Schema::ModRoot::Create();
    const Core::DevicePtr controller(new Schema::ArrayController("", 32, 128, "k"));
    const Core::DevicePtr hba(new Schema::HostBusAdapter("h"));
    const Core::DevicePtr drive(new Schema::PhysicalDrive("", 0, PhysicalDriveType::Unassigned, 0));
    struct Case {
        const char* builtOn;
        Core::DevicePtr on;
        bool root, controller, hba, drive;
    };
    // The four flags are the expected ShouldReadChildren answers for root, controller, hba and
    // drive. Built on the root, discovery goes below the root and the drive but stops at both
    // controller kinds; built on a controller or on nothing, it goes below all four.
    const Case cases[] = {
        {"root", root, true, false, false, true},
        {"controller", controller, true, true, true, true},
        {"empty handle", Core::DevicePtr(), true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builtOn);
        Interface::StorageMod::DefaultReenumeratePredicate plain(c.on);
        KVTCOMMON::TopLevelReenumeratePredicate top(c.on);
        KVTCOMMON::TopLevelReenumeratePredicateWithCallback withCallback(c.on, &Remember);
        for (Core::Device::ReenumeratePredicate* p :
             std::vector<Core::Device::ReenumeratePredicate*>{&plain, &top, &withCallback}) {
            EXPECT_EQ(c.root, p->ShouldReadChildren(root, "OPERATION_X"));
            EXPECT_EQ(c.controller, p->ShouldReadChildren(controller, "OPERATION_X"));
            EXPECT_EQ(c.hba, p->ShouldReadChildren(hba, "OPERATION_X"));
            EXPECT_EQ(c.drive, p->ShouldReadChildren(drive, "OPERATION_X"));
            // An empty handle is refused even by a policy that was itself built on an empty
            // handle.
            EXPECT_FALSE(p->ShouldReadChildren(Core::DevicePtr(), "OPERATION_X"));
            EXPECT_TRUE(p->ShouldReadDevice(controller, "OPERATION_X"));
            EXPECT_TRUE(p->ShouldMarkChildren(controller));
        }
        // Here the policies part: the plain one associates and writes at once, the top-level one
        // skips association and defers its writes.
        EXPECT_TRUE(plain.ShouldAssociate(controller, "OPERATION_X"));
        EXPECT_FALSE(plain.DeferWriteOperations());
        EXPECT_FALSE(top.ShouldAssociate(controller, "OPERATION_X"));
        EXPECT_TRUE(top.DeferWriteOperations());
        EXPECT_TRUE(withCallback.DeferWriteOperations());
    }
}

TEST(ReenumeratePredicates, CallbacksSeeTheLaterPassesOnly) {
    const Core::DevicePtr drive(new Schema::PhysicalDrive("", 0, PhysicalDriveType::Unassigned, 0));
    // Entries left by an earlier test would break the exact comparison below.
    Visited().clear();
    KVTCOMMON::ReenumeratePredicateWithCallback full(&Remember);
    KVTCOMMON::TopLevelReenumeratePredicateWithCallback top(Core::DevicePtr(), &Remember);
    for (Core::Device::ReenumeratePredicate* p :
         std::vector<Core::Device::ReenumeratePredicate*>{&full, &top}) {
        EXPECT_TRUE(p->VisitDevice(drive, false));
        EXPECT_TRUE(p->VisitDevice(drive, true));
    }
    // Four visits leave two entries, one for each policy: a visit with false returns true without
    // reaching the callback.
    EXPECT_EQ((std::vector<Core::Device*>{drive.Get(), drive.Get()}), Visited());
    EXPECT_TRUE(full.DeferWriteOperations());
    EXPECT_TRUE(full.ShouldAssociate(drive, "OPERATION_X"));
    EXPECT_TRUE(full.ShouldReadChildren(drive, "OPERATION_X"));

    // A null callback is allowed, and the visit that would call it still returns true.
    KVTCOMMON::ReenumeratePredicateWithCallback none(nullptr);
    EXPECT_TRUE(none.VisitDevice(drive, true));
}

}  // namespace
