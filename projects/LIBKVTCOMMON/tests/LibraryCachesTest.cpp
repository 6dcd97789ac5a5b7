// Enabling and resetting the command cache through the cache-settings operation: a root and two
// array controllers whose operation does what the library's does to the cache, in front of a
// simulated machine whose command log shows which reads reach the hardware.

#include "LIBKVTCOMMON/src/services/LibraryCaches.h"

#include <gtest/gtest.h>

#include "ServicesTestSupport.h"
#include "TwoControllersOnSimulator.h"

namespace {

using namespace servicestest;

struct CacheRoot {
    static constexpr const char* kRegistryType = "ATTR_VALUE_TYPE_TEST_CACHE_ROOT";
};
struct CacheController {
    static constexpr const char* kRegistryType = "ATTR_VALUE_TYPE_TEST_CACHE_CONTROLLER";
};
// Devices of the types that never offer the operation.
struct CacheBystander {
    static constexpr const char* kRegistryType = "ATTR_VALUE_TYPE_TEST_CACHE_BYSTANDER";
};

class LibraryCaches : public TwoControllersOnSimulator {
protected:
    // Declarations are made once for the suite. The bystander's type is bound but no operation is
    // declared for it, which is what makes its devices offer nothing.
    static void SetUpTestSuite() {
        DeclareStandIn<CacheRoot, StandInCacheSettings>();
        DeclareStandIn<CacheController, StandInCacheSettings>();
        Fixture<CacheBystander>::BindType();
    }
    void SetUp() override {
        // Both switches are saved before anything below changes them, since TearDown restores from
        // these two fields.
        wasEnabled_ = CommandCache::IsEnabled();
        wasDefault_ = CommandCache::IsSecondaryEnabled();
        LoadTwoControllers();
        // The run list outlives a test, and the tests index it from 0, so it must be empty before
        // the first call under test.
        StandInCacheSettings::Runs().clear();
        root_ = Offering<CacheRoot>(ATTR_VALUE_TYPE_MOD_ROOT, "MR:cache");
        ctl1_ = Offering<CacheController>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "ctl1",
                                          AdapterAddress("ctl1"));
        ctl2_ = Offering<CacheController>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "ctl2",
                                          AdapterAddress("ctl2"));
        // The cache on, both controllers known to it, as adapter discovery leaves them.
        CommandCache::SetEnabled(true);
        CommandCache::SetSecondaryEnabled(true);
        CommandCache::AddDevice(AdapterAddress("ctl1"));
        CommandCache::AddDevice(AdapterAddress("ctl2"));
    }
    void TearDown() override {
        // Goes through off before the saved state is restored. If the cache was on before the
        // test, this is the same off-then-on sequence that the root reset relies on to leave no
        // replies behind.
        CommandCache::SetEnabled(false);
        CommandCache::SetEnabled(wasEnabled_);
        CommandCache::SetSecondaryEnabled(wasDefault_);
        TwoControllersOnSimulator::TearDown();
    }

    template <class Tag>
    static Common::shared_ptr<Core::Device> Offering(const std::string& type,
                                                     const std::string& key,
                                                     const std::string& path = "") {
        // CreateOperations has to run before the device is handed to a reset or enable call,
        // because a device without the operation is left alone and the test would record no run.
        auto device = Make<Tag>(type, key, path);
        device->CreateOperations();
        return device;
    }

    // Drops the action from each entry after checking that it is ACTION_ABSOLUTE. The order of the
    // entries is kept, so the comparisons in the tests also fix the order in which attributes are
    // set.
    static std::vector<std::pair<std::string, std::string>> Entries(const OperationRun& run) {
        std::vector<std::pair<std::string, std::string>> entries;
        for (const auto& entry : run.entries) {
            EXPECT_EQ(Core::DeviceOperation::ACTION_ABSOLUTE, entry.first);
            entries.push_back(entry.second);
        }
        return entries;
    }

    bool wasEnabled_ = false;
    bool wasDefault_ = false;
    Common::shared_ptr<Core::Device> root_, ctl1_, ctl2_;
};

TEST_F(LibraryCaches, ResetOnTheRootSwitchesOffThenOnAndEveryReadGoesToTheHardware) {
    // Identify yields a running count of the reads that reached this controller, not a count for
    // one call. A repeated 1 therefore means a cache hit, and the 2 after the reset means a real
    // read.
    ASSERT_EQ(1u, Identify("ctl1"));
    ASSERT_EQ(1u, Identify("ctl1")) << "the second read is served from the cache";
    ASSERT_EQ(1u, Identify("ctl2"));
    ASSERT_TRUE(CommandCache::HasEntries(AdapterAddress("ctl1")));

    KVTCOMMON::ResetLibraryCaches(root_);

    const auto& runs = StandInCacheSettings::Runs();
    // The root is reset by two separate runs, one that disables and one that enables. The second
    // also sets the device default again, so both switches end up on.
    ASSERT_EQ(2u, runs.size());
    using Entry = std::pair<std::string, std::string>;
    EXPECT_EQ((std::vector<Entry>{{ATTR_NAME_COMMAND_CACHE, ATTR_VALUE_COMMAND_CACHE_DISABLED}}),
              Entries(runs[0]));
    EXPECT_EQ((std::vector<Entry>{
                  {ATTR_NAME_COMMAND_CACHE, ATTR_VALUE_COMMAND_CACHE_ENABLED},
                  {ATTR_NAME_DEVICE_CACHE_DEFAULT, ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED}}),
              Entries(runs[1]));
    EXPECT_TRUE(CommandCache::IsEnabled());
    EXPECT_TRUE(CommandCache::IsSecondaryEnabled());
    EXPECT_FALSE(CommandCache::HasEntries(AdapterAddress("ctl1")));
    EXPECT_FALSE(CommandCache::HasEntries(AdapterAddress("ctl2")));
    EXPECT_EQ(2u, Identify("ctl1"));
    EXPECT_EQ(2u, Identify("ctl2"));
}

TEST_F(LibraryCaches, ResetOnAControllerEmptiesOnlyItsOwnReplies) {
    Identify("ctl1");
    Identify("ctl2");

    KVTCOMMON::ResetLibraryCaches(ctl1_);

    // One run is enough for a controller: it states that the device cache is enabled and asks for
    // it to be cleared, so caching is not switched off in between.
    ASSERT_EQ(1u, StandInCacheSettings::Runs().size());
    using Entry = std::pair<std::string, std::string>;
    EXPECT_EQ(
        (std::vector<Entry>{{ATTR_NAME_DEVICE_CACHE, ATTR_VALUE_DEVICE_CACHE_ENABLED},
                            {ATTR_NAME_CLEAR_DEVICE_CACHE, ATTR_VALUE_CLEAR_DEVICE_CACHE_TRUE}}),
        Entries(StandInCacheSettings::Runs()[0]));
    EXPECT_TRUE(CommandCache::IsDeviceEnabled(AdapterAddress("ctl1"))) << "caching stays on";
    EXPECT_FALSE(CommandCache::HasEntries(AdapterAddress("ctl1")));
    EXPECT_TRUE(CommandCache::HasEntries(AdapterAddress("ctl2")));
    // The counts go from 1 to 2 for ctl1, whose replies were dropped, and stay at 1 for ctl2. The
    // last read leaves ctl1 at 2, as the fresh reply was stored.
    EXPECT_EQ(2u, Identify("ctl1"));
    EXPECT_EQ(1u, Identify("ctl2"));
    EXPECT_EQ(2u, Identify("ctl1")) << "cached again";
}

TEST_F(LibraryCaches, EnableOnTheRootRunsOnceWithTheCacheAndTheDefaultOn) {
    // SetUp left the cache on, so it is switched off here; otherwise the IsEnabled check below
    // would pass without any work by the call.
    CommandCache::SetEnabled(false);
    KVTCOMMON::EnableLibraryCaches(root_);
    ASSERT_EQ(1u, StandInCacheSettings::Runs().size());
    using Entry = std::pair<std::string, std::string>;
    EXPECT_EQ((std::vector<Entry>{
                  {ATTR_NAME_COMMAND_CACHE, ATTR_VALUE_COMMAND_CACHE_ENABLED},
                  {ATTR_NAME_DEVICE_CACHE_DEFAULT, ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED}}),
              Entries(StandInCacheSettings::Runs()[0]));
    EXPECT_TRUE(CommandCache::IsEnabled());
    EXPECT_TRUE(CommandCache::IsSecondaryEnabled());
}

TEST_F(LibraryCaches, DevicesWithoutTheOperationAreLeftAlone) {
    // Stores one reply first, so that an unwanted clear by one of the calls below would show.
    Identify("ctl1");
    for (const char* type :
         {ATTR_VALUE_TYPE_LOGICAL_DRIVE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, ATTR_VALUE_TYPE_HBA}) {
        SCOPED_TRACE(type);
        auto device = Offering<CacheBystander>(type, std::string("by-") + type);
        KVTCOMMON::ResetLibraryCaches(device);
        KVTCOMMON::EnableLibraryCaches(device);
    }
    // A null device is accepted by both functions and causes no run.
    KVTCOMMON::ResetLibraryCaches(Common::shared_ptr<Core::Device>());
    KVTCOMMON::EnableLibraryCaches(Common::shared_ptr<Core::Device>());
    EXPECT_TRUE(StandInCacheSettings::Runs().empty());
    EXPECT_TRUE(CommandCache::HasEntries(AdapterAddress("ctl1")));
    EXPECT_EQ(1u, Identify("ctl1"));
}

}  // namespace
