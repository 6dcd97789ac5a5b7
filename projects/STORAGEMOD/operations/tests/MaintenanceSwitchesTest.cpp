// The process-wide switches the maintenance operations set: the capability mask (start values,
// capability marks, the walk over the arguments) and the command cache's global and per-device
// switches.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/maintenance/WriteCacheSettings.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace {

using Operations::WriteSetCapabilityMask;
// Arguments count for a perform only when they are set under this tag. The mask test sets one
// under 7 instead and gets ARGUMENT_INVALID back.
constexpr Core::DeviceOperation::EnAction kPerform = 8;

// The value of the instance of class `name` that carries the given mark ("" when none).
std::string Marked(Core::Capability& root, const std::string& name, const char* mark) {
    // The search is depth first. It looks at the children of root and never at root itself, so the
    // caller passes the node above the class it wants.
    for (auto c = root.ChildrenBegin(); c != root.ChildrenEnd(); ++c) {
        if ((*c)->GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME) == name) {
            // The value is stored on the instance under the class's own name, so the mark only
            // picks the instance and its own content is not read. The first instance with the mark
            // wins.
            for (auto i = (*c)->ChildrenBegin(); i != (*c)->ChildrenEnd(); ++i)
                if ((*i)->HasAttribute(mark)) return (*i)->GetAttributeString(name);
        }
        // A matching class without a marked instance does not end the search; its subtree and then
        // its siblings are still tried. An instance whose value is empty cannot be told from no
        // instance at all.
        const std::string below = Marked(**c, name, mark);
        if (!below.empty()) return below;
    }
    return "";
}

// The switches are static and outlive each operation object, so they are reset on both sides of a
// test. Otherwise a mask set here would change the start values another test in the process relies
// on.
class CapabilityMask : public ::testing::Test {
protected:
    void SetUp() override { WriteSetCapabilityMask::ResetSwitches(); }
    void TearDown() override { WriteSetCapabilityMask::ResetSwitches(); }
    Core::OperationReturn Perform(
        std::initializer_list<std::pair<const char*, const char*>> arguments,
        Core::DeviceOperation::EnAction tag = kPerform) {
        // Each call uses a new operation, so no argument of an earlier call is carried along; only
        // the static switches are. The list order matters, because the arguments are applied one
        // after another.
        WriteSetCapabilityMask operation;
        for (const auto& [name, value] : arguments) operation.SetAttribute(tag, name, value);
        return operation.visit(*root_);
    }

    Common::shared_ptr<Core::Device> root_ = Schema::ModRoot::Create();
};

TEST_F(CapabilityMask, AfterLoadTheCapabilityShowsTheStartValues) {
    WriteSetCapabilityMask operation;
    const auto capability = operation.GetCapability(root_);
    const auto switches = WriteSetCapabilityMask::Switches();
    ASSERT_EQ(16u, switches.size());
    // These are positions counted from 1, so position 8 is switches[7]. The seven listed start on
    // and the other nine start off.
    const std::size_t startOn[] = {8, 10, 11, 12, 13, 14, 16};
    for (std::size_t n = 1; n <= switches.size(); ++n) {
        const WriteSetCapabilityMask::Switch& s = switches[n - 1];
        SCOPED_TRACE(s.name);
        const bool on = std::find(std::begin(startOn), std::end(startOn), n) != std::end(startOn);
        // Skipping ten characters drops the ATTR_NAME_ prefix: ATTR_NAME_CAPABILITY_MASK_ZEM
        // becomes ATTR_VALUE_CAPABILITY_MASK_ZEM, to which _ENABLE or _DISABLE is added. A switch
        // name must therefore start with that prefix.
        const std::string value = "ATTR_VALUE_" + std::string(s.name + 10);
        EXPECT_EQ(value + (on ? "_ENABLE" : "_DISABLE"),
                  Marked(*capability, s.name, ATTR_NAME_CURRENT_VALUE));
        // Switch 8 starts on while its capability offers DISABLE as the default.
        EXPECT_EQ(value + (on && n != 8 ? "_ENABLE" : "_DISABLE"),
                  Marked(*capability, s.name, ATTR_NAME_DEFAULT_VALUE));
    }
}

TEST_F(CapabilityMask, EntriesApplyInOrderUntilOneIsNotASwitch) {
    // A perform without arguments succeeds; no switch is mandatory.
    EXPECT_TRUE(Perform({}).IsSuccess());

    // The bad name stands between two valid entries, so the test can tell apart what happens
    // before it and after it. There is no rollback: Offline stays on, while SanitizeSupport keeps
    // its start value.
    Core::OperationReturn r =
        Perform({{"ATTR_NAME_CAPABILITY_MASK_OFFLINE", "ATTR_VALUE_CAPABILITY_MASK_OFFLINE_ENABLE"},
                 {"ATTR_NAME_NOT_A_SWITCH", "x"},
                 {"ATTR_NAME_CAPABILITY_MASK_SANITIZE_SUPPORT",
                  "ATTR_VALUE_CAPABILITY_MASK_SANITIZE_SUPPORT_DISABLE"}});
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, r.GetStatus());
    EXPECT_TRUE(r.HasAttribute(ATTR_NAME_ARGUMENT_NAME));
    // Presence and text are checked separately: the attribute is in the reply, but its text is
    // empty and does not repeat the refused name.
    EXPECT_EQ("", r.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
    EXPECT_TRUE(WriteSetCapabilityMask::Offline) << "the entry before the bad one took effect";
    EXPECT_TRUE(WriteSetCapabilityMask::SanitizeSupport) << "the walk stopped";

    // A value that is neither ENABLE nor DISABLE leaves the switch; an argument not set for a
    // perform is refused.
    EXPECT_TRUE(Perform({{"ATTR_NAME_CAPABILITY_MASK_SANITIZE_SUPPORT", "on"}}).IsSuccess());
    EXPECT_TRUE(WriteSetCapabilityMask::SanitizeSupport);
    r = Perform({{"ATTR_NAME_CAPABILITY_MASK_ZEM", "ATTR_VALUE_CAPABILITY_MASK_ZEM_ENABLE"}}, 7);
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, r.GetStatus());
    EXPECT_FALSE(WriteSetCapabilityMask::Zem);

    // The entry that was skipped behind the bad name above takes effect once it is sent alone.
    EXPECT_TRUE(Perform({{"ATTR_NAME_CAPABILITY_MASK_SANITIZE_SUPPORT",
                          "ATTR_VALUE_CAPABILITY_MASK_SANITIZE_SUPPORT_DISABLE"}})
                    .IsSuccess());
    EXPECT_FALSE(WriteSetCapabilityMask::SanitizeSupport);
    // This operation was given no arguments, yet its capability shows Offline enabled, because the
    // current value comes from the shared switch that the earlier perform set.
    WriteSetCapabilityMask operation;
    EXPECT_EQ("ATTR_VALUE_CAPABILITY_MASK_OFFLINE_ENABLE",
              Marked(*operation.GetCapability(root_), "ATTR_NAME_CAPABILITY_MASK_OFFLINE",
                     ATTR_NAME_CURRENT_VALUE));
}

// The cache switches are process-wide, so both are turned off after each test, including one that
// ended early on a failed ASSERT.
class CacheSettings : public ::testing::Test {
protected:
    void TearDown() override {
        CommandCache::SetEnabled(false);
        CommandCache::SetSecondaryEnabled(false);
    }
    Core::OperationReturn Perform(Core::Device& device,
                                  std::initializer_list<std::pair<const char*, const char*>> args) {
        Operations::WriteCacheSettings operation;
        for (const auto& [name, value] : args) operation.SetAttribute(kPerform, name, value);
        return operation.visit(device);
    }

    Common::shared_ptr<Core::Device> root_ = Schema::ModRoot::Create();
    // The controller is not attached to the root. Its first argument is the same text that is
    // later passed to AddDevice and IsDeviceEnabled, and the two must stay equal for the
    // per-device checks to concern this controller.
    Common::shared_ptr<Core::Device> controller_{
        new Schema::ArrayController("SIM\\cache-test", 32, 128, "c")};
};

TEST_F(CacheSettings, TheRootSetsTheGlobalSwitchThenTheDefault) {
    Core::OperationReturn r =
        Perform(*root_, {{ATTR_NAME_COMMAND_CACHE, ATTR_VALUE_COMMAND_CACHE_ENABLED}});
    // The switch value is valid but the default is missing, so the reply names the missing
    // argument and both switches stay off. Nothing is applied until both arguments are there.
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_MISSING, r.GetStatus());
    EXPECT_EQ(ATTR_NAME_DEVICE_CACHE_DEFAULT, r.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
    EXPECT_FALSE(CommandCache::IsEnabled());
    EXPECT_FALSE(CommandCache::IsSecondaryEnabled());

    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_MISSING, Perform(*root_, {}).GetStatus());

    // Off with the default on: the default is set after the switch turned it off.
    EXPECT_TRUE(
        Perform(*root_, {{ATTR_NAME_COMMAND_CACHE, ATTR_VALUE_COMMAND_CACHE_DISABLED},
                         {ATTR_NAME_DEVICE_CACHE_DEFAULT, ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED}})
            .IsSuccess());
    EXPECT_FALSE(CommandCache::IsEnabled());
    EXPECT_TRUE(CommandCache::IsSecondaryEnabled());

    EXPECT_TRUE(
        Perform(*root_, {{ATTR_NAME_COMMAND_CACHE, ATTR_VALUE_COMMAND_CACHE_ENABLED},
                         {ATTR_NAME_DEVICE_CACHE_DEFAULT, ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED}})
            .IsSuccess());
    EXPECT_TRUE(CommandCache::IsEnabled());
    // A new operation reports the default as enabled, so the capability follows the cache's state
    // and not the arguments of the operation that set it.
    Operations::WriteCacheSettings operation;
    EXPECT_EQ(ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED,
              Marked(*operation.GetCapability(root_), ATTR_NAME_DEVICE_CACHE_DEFAULT,
                     ATTR_NAME_CURRENT_VALUE));
}

TEST_F(CacheSettings, TheFilterAndTheControllersSwitch) {
    // The operation is a temporary that ends with this statement, so the filter has to work
    // without it.
    auto filter = Operations::WriteCacheSettings().pFilterImpl();
    Common::shared_ptr<Core::Device> drive(new Schema::PhysicalDrive("d", 0, 0, 0));
    const struct {
        Common::shared_ptr<Core::Device> device;
        const char* reason;
    } before[] = {{root_, ""},
                  {drive, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE},
                  {controller_, ATTR_VALUE_UNAVAILABLE_REASON_COMMAND_CACHE_DISABLED}};
    for (const auto& c : before)
        EXPECT_EQ(c.reason,
                  filter->Apply(c.device).GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));

    // With the global switch on, the reason moves from the cache being disabled to the device not
    // being cached yet. Only AddDevice makes the controller available, and as the default is on by
    // then, its own switch reads enabled at once.
    CommandCache::SetEnabled(true);
    CommandCache::SetSecondaryEnabled(true);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_DEVICE_NOT_YET_CACHED,
              filter->Apply(controller_).GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
    CommandCache::AddDevice("SIM\\cache-test");
    EXPECT_TRUE(filter->Apply(controller_).IsAvailable());
    EXPECT_TRUE(CommandCache::IsDeviceEnabled("SIM\\cache-test"));

    // Asking for a clear does not stand in for the device switch: the perform is refused and the
    // device stays enabled. The same clear passes below, once the switch value comes with it.
    EXPECT_EQ(
        ATTR_VALUE_STATUS_ARGUMENT_MISSING,
        Perform(*controller_, {{ATTR_NAME_CLEAR_DEVICE_CACHE, ATTR_VALUE_CLEAR_DEVICE_CACHE_TRUE}})
            .GetStatus());
    EXPECT_TRUE(CommandCache::IsDeviceEnabled("SIM\\cache-test"));
    EXPECT_TRUE(
        Perform(*controller_, {{ATTR_NAME_DEVICE_CACHE, ATTR_VALUE_DEVICE_CACHE_DISABLED},
                               {ATTR_NAME_CLEAR_DEVICE_CACHE, ATTR_VALUE_CLEAR_DEVICE_CACHE_TRUE}})
            .IsSuccess());
    EXPECT_FALSE(CommandCache::IsDeviceEnabled("SIM\\cache-test"));
    Operations::WriteCacheSettings operation;
    EXPECT_EQ(ATTR_VALUE_DEVICE_CACHE_DISABLED,
              Marked(*operation.GetCapability(controller_), ATTR_NAME_DEVICE_CACHE,
                     ATTR_NAME_CURRENT_VALUE));
    EXPECT_EQ("", Marked(*operation.GetCapability(controller_), ATTR_NAME_CLEAR_DEVICE_CACHE,
                         ATTR_NAME_DEFAULT_VALUE))
        << "no clear class while the cache holds no reply";
}

}  // namespace
