// The supported-controller list and the library caches through the storage library's own
// operations on real devices, in fresh processes. An operation that answers
// ATTR_VALUE_STATUS_NOT_SUPPORTED has no body in this build: its test is skipped.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "LIBKVTCOMMON/src/services/LibraryCaches.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTCOMMON/src/services/SupportedControllers.h"
#include "STORAGEMOD/operations/src/discovery/WriteAllowedControllerDiscovery.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "ServicesTestSupport.h"
#include "TwoControllersOnSimulator.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace {

using namespace servicestest;

// Performs op on a root of its own; true when the operation has a body.
bool HasBody(Core::DeviceOperation* op, const char* name, const char* value) {
    // Takes ownership of op, so callers pass a newly created operation and must not delete it.
    Common::shared_ptr<Core::DeviceOperation> operation(op);
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                            Core::AttributeValue(value));
    const Core::DevicePtr root = Schema::ModRoot::Create();
    // Only the not-supported status counts as having no body. An operation that ran and failed for
    // another reason still gives true.
    return root->PerformOperation(operation).GetStatus() != ATTR_VALUE_STATUS_NOT_SUPPORTED;
}

TEST(LibraryOperations, TheSupportedListRestrictsControllerDiscovery) {
    // The mask's state at load, so the probe changes nothing.
    if (!HasBody(new Operations::WriteAllowedControllerDiscovery(), ATTR_NAME_MASK_TYPE,
                 ATTR_VALUE_MASK_TYPE_DISABLED))
        GTEST_SKIP() << "the allowed-controller discovery operation has no body in this build";
    // The mask and the operation registrations are process-wide, so they are changed in a process
    // of their own and the other tests keep the state from load.
    InFreshProcess([] {
        const Core::DevicePtr root = Schema::ModRoot::Create();
        KVTCOMMON::RegisterSupportedControllers(root);
        EXPECT_EQ(ATTR_VALUE_MASK_TYPE_DISABLED, AllowedControllerMask::GetMaskType())
            << "a root without the operation leaves the mask alone";

        // Registration comes before CreateOperations, since the root picks up its operations from
        // what is registered at that moment. The first RegisterSupportedControllers call above had
        // no operation to perform for this reason.
        KVTCOMMON::RegisterDiscoveryOperations();
        root->CreateOperations();
        // The second round shows that repeating the call neither adds names nor flips the mask:
        // the list holds 343 entries both times.
        for (int call = 0; call < 2; ++call) {
            KVTCOMMON::RegisterSupportedControllers(root);
            EXPECT_EQ(ATTR_VALUE_MASK_TYPE_ENABLED, AllowedControllerMask::GetMaskType());
            EXPECT_EQ(343u, AllowedControllerMask::GetNames().Size());
            EXPECT_TRUE(
                IsControllerNameAllowed(ResolvedNameOf("ATTR_VALUE_CONTROLLER_NAME_PERVAN_001")));
            EXPECT_FALSE(
                IsControllerNameAllowed(ResolvedNameOf("ATTR_VALUE_CONTROLLER_NAME_OEM1_001")));
            // Names are matched exactly: one trailing space or a change of case is enough to be
            // refused.
            EXPECT_FALSE(IsControllerNameAllowed("ATTR_VALUE_CONTROLLER_NAME_PERVAN_001 "));
            EXPECT_FALSE(IsControllerNameAllowed("attr_value_controller_name_pervan_001"));
        }
    });
}

// The machine the system runs on by default: every RAID controller on it is a supported model, so
// the restricted discovery still brings up both with their logical drives.
class DefaultMachineUnderTheSupportedList : public simtest::SimCommandTest {};

TEST_F(DefaultMachineUnderTheSupportedList, FindsBothRaidControllers) {
    LoadDefaultMachine();
    InFreshProcess([] {
        KVTCOMMON::RegisterDiscoveryOperations();
        const Core::DevicePtr root = Schema::ModRoot::Create();
        root->CreateOperations();
        // The mask must be in place before Reenumerate, because it restricts which controllers
        // that discovery may bring up.
        KVTCOMMON::RegisterSupportedControllers(root);
        ASSERT_EQ(ATTR_VALUE_MASK_TYPE_ENABLED, AllowedControllerMask::GetMaskType());
        Core::Device::ReenumeratePredicate everything;
        root->Reenumerate(everything);
        std::size_t controllers = 0, logicalDrives = 0;
        // A std::function held by name lets the lambda call itself for each child. It counts the
        // device it is given first, so the root is tested too but adds to neither total.
        std::function<void(const Core::DevicePtr&)> walk = [&](const Core::DevicePtr& device) {
            // The comparison gives a bool that is added as 0 or 1, so a device of another class
            // leaves the count as it was.
            controllers += dynamic_cast<Schema::ArrayController*>(device.Get()) != nullptr;
            logicalDrives += dynamic_cast<Schema::LogicalDrive*>(device.Get()) != nullptr;
            for (auto child = device->ChildrenBegin(); child != device->ChildrenEnd(); ++child)
                walk(*child);
        };
        walk(root);
        EXPECT_EQ(2u, controllers);
        EXPECT_EQ(7u, logicalDrives);
    });
}

class LibraryCacheOperations : public TwoControllersOnSimulator {
protected:
    void SetUp() override { LoadTwoControllers(); }
    void TearDown() override {
        // The cache is process-wide, so it is switched off before the base fixture takes the
        // simulated machine down.
        CommandCache::SetEnabled(false);
        TwoControllersOnSimulator::TearDown();
    }
};

TEST_F(LibraryCacheOperations, ResetsEmptyTheRootsOrOneControllersReplies) {
    InFreshProcess([this] {
        const Core::DevicePtr root = Schema::ModRoot::Create();
        const Core::DevicePtr ctl1(
            new Schema::ArrayController(AdapterAddress("ctl1"), 32, 128, "ctl1"));
        const Core::DevicePtr ctl2(
            new Schema::ArrayController(AdapterAddress("ctl2"), 32, 128, "ctl2"));
        // The controllers are attached to the root before their operations are created, so they
        // are evaluated as part of a device tree.
        root->ReceiveDevice(ctl1);
        root->ReceiveDevice(ctl2);
        KVTCOMMON::RegisterDiscoveryOperations();
        root->CreateOperations();

        // Enabling comes before AddDevice and before the controllers' CreateOperations. In another
        // order the controllers might not offer the operation, and the reset of ctl1 would do
        // nothing.
        KVTCOMMON::EnableLibraryCaches(root);
        EXPECT_TRUE(CommandCache::IsEnabled());
        EXPECT_TRUE(CommandCache::IsSecondaryEnabled());
        CommandCache::AddDevice(AdapterAddress("ctl1"));  // as adapter discovery does
        CommandCache::AddDevice(AdapterAddress("ctl2"));
        // A controller offers the operation once the cache knows it.
        for (const Core::DevicePtr& device : {ctl1, ctl2}) device->CreateOperations();
        // Counts of reads that reached the hardware: ctl1 stays at 1 on its second read, which
        // shows the cache is serving replies before any reset is tried.
        ASSERT_EQ(1u, Identify("ctl1"));
        ASSERT_EQ(1u, Identify("ctl1")) << "cached";
        ASSERT_EQ(1u, Identify("ctl2"));

        KVTCOMMON::ResetLibraryCaches(ctl1);
        // Resetting one controller leaves the other's replies in place, so the next reads give 2
        // for ctl1 and still 1 for ctl2.
        EXPECT_FALSE(CommandCache::HasEntries(AdapterAddress("ctl1")));
        EXPECT_TRUE(CommandCache::HasEntries(AdapterAddress("ctl2")));
        EXPECT_EQ(2u, Identify("ctl1"));
        EXPECT_EQ(1u, Identify("ctl2"));

        // Both controllers hold a reply at this point, as ctl1 was read again above. The root's
        // reset must drop both, which takes ctl2 from 1 to 2 on its next read.
        KVTCOMMON::ResetLibraryCaches(root);
        EXPECT_TRUE(CommandCache::IsEnabled());
        EXPECT_TRUE(CommandCache::IsSecondaryEnabled());
        EXPECT_FALSE(CommandCache::HasEntries(AdapterAddress("ctl1")));
        EXPECT_FALSE(CommandCache::HasEntries(AdapterAddress("ctl2")));
        EXPECT_EQ(2u, Identify("ctl2")) << "the next read reaches the hardware";
    });
}

}  // namespace
