// The device tree's type names, listings, tasks and shared rules.

#include "browser/src/views/DeviceTreeListing.h"

#include <gtest/gtest.h>

#include "BrowserTestSupport.h"
#include "LIBKVTCOMMON/src/services/ControllerLock.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/link/Port.h"
#include "browser/src/SALConstants.h"
#include "browser/src/views/DeviceSortLists.h"

namespace {

using namespace browsertest;
using servicestest::InFreshProcess;

// Whole lists are compared, so a name added, dropped or moved fails the test.
TEST(DeviceTypes, TheThirteenOfferedNamesInOrder) {
    const Common::vector<std::string> expected{
        "TypeQuorvexController", "TypeHostBusAdapter",   "TypeLogicalArray",
        "TypeLogicalDrive",      "TypeSolidStateDevice", "TypeUnassignedDrive",
        "TypeAssignedDrive",     "TypeConfiguredDrive",  "TypeCacheManager",
        "TypeLumbrelArray",      "TypeLumbrel",          "TypeEncryptionManager",
        "TypeNvmeSlotDevice"};
    EXPECT_EQ(expected, KVTSAL::EnumerateAvailableDeviceTypes());
}

// Adds one host bus adapter to the two controllers of the common tree, so that listings of both
// kinds have something to find.
class DeviceTreeListing : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        Tree().hostBusAdapters = {"HBA-FIXTURE-1"};
    }
    // The list is taken straight after the start, while no controller is selected; a selection
    // would narrow it to one entry.
    Common::vector<std::string> StartAndListControllers() {
        Start();
        return KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
    }
};

TEST_F(DeviceTreeListing, ControllersAndAdaptersWithNothingSelected) {
    InFreshProcess([this] {
        AppLog log;
        const Common::vector<std::string> controllers = StartAndListControllers();
        ASSERT_EQ(2u, controllers.Size());
        EXPECT_NE(std::string::npos, controllers[0].find("ctl1"));
        EXPECT_NE(std::string::npos, controllers[1].find("ctl2"));
        EXPECT_EQ("SAL: Devices Enumerated", log.Lines().back());
        EXPECT_EQ(1u, KVTSAL::EnumerateDevices(KVTSAL::kTypeHostBusAdapter).Size());

        // With a controller selected, the controller listing shrinks to that one and the host bus
        // adapter is no longer listed.
        ASSERT_TRUE(Manager().SelectDevice(controllers[1]));
        EXPECT_EQ(Common::vector<std::string>{controllers[1]},
                  KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController));
        EXPECT_EQ(0u, KVTSAL::EnumerateDevices(KVTSAL::kTypeHostBusAdapter).Size());
        // An offered type with no device here, an unknown name and an empty name are treated
        // alike: an empty list, and still the closing log line.
        for (const char* name : {"TypeLumbrel", "TypeNoSuchThing", ""}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(0u, KVTSAL::EnumerateDevices(name).Size());
            EXPECT_EQ("SAL: Devices Enumerated", log.Lines().back());
        }
    });
}

TEST_F(DeviceTreeListing, BrowserTypesOfIdsAndManagerEntries) {
    InFreshProcess([this] {
        const std::string controller = StartAndListControllers()[0];
        const Core::DevicePtr device = Manager().FindDevice(controller);
        // All three entries share the controller's own handle, so the device cannot tell them
        // apart; the differing types expected below have to come from the suffix of the id.
        for (const char* suffix : {":CM", ":CC", ":EM"})
            Manager().AddDevice(controller + suffix, device);
        // Drives are discovered by selecting their controller, so this has to come before a drive
        // id is asked for.
        ASSERT_TRUE(Manager().SelectDevice(controller));
        const std::string drive = IdsBelow(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE).at(0);
        struct Case {
            std::string id;
            const char* type;
        };
        // The two last cases are the fallbacks: the root answers its own device type instead of a
        // browser type name, and an unregistered id gives an empty string.
        const Case cases[] = {
            {controller, "TypeQuorvexController"},
            {controller + ":CM", "TypeCacheManager"},
            {controller + ":CC", "TypeQuorvexController"},
            {controller + ":EM", "TypeEncryptionManager"},
            {drive, "TypeUnassignedDrive"},
            {"MR:0", ATTR_VALUE_TYPE_MOD_ROOT},
            {"no such id", ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            EXPECT_EQ(c.type, KVTSAL::GetBrowserDeviceType(c.id));
        }
    });
}

TEST_F(DeviceTreeListing, AControllerLockedElsewhereAllowsDiagnosticsOnly) {
    InFreshProcess([this] {
        const std::string controller = StartAndListControllers()[0];
        const Common::vector<std::string> both{"SALTaskConfiguration", "SALTaskDiagnostics"};
        const Common::vector<std::string> diagnostics{"SALTaskDiagnostics"};
        EXPECT_EQ(both, KVTSAL::EnumerateAllowedDeviceTasks(controller));
        // The lock is still free here and the entry points to the same controller, so the missing
        // configuration task is due to the cache manager id alone. An unknown id is limited in the
        // same way.
        Manager().AddDevice(controller + ":CM", Manager().FindDevice(controller));
        EXPECT_EQ(diagnostics, KVTSAL::EnumerateAllowedDeviceTasks(controller + ":CM"));
        EXPECT_EQ(diagnostics, KVTSAL::EnumerateAllowedDeviceTasks("no such id"));

        // Once the lock is taken elsewhere, the controller that allowed both tasks a moment ago is
        // down to diagnostics.
        const auto other =
            namedLock_.TryAcquire(KVTCOMMON::ControllerLockName(*Manager().FindDevice(controller)));
        ASSERT_TRUE(other);
        EXPECT_EQ(diagnostics, KVTSAL::EnumerateAllowedDeviceTasks(controller));
    });
}

TEST_F(DeviceTreeListing, TypesWithoutSortListsKeepTheEmptyFilter) {
    InFreshProcess([this] {
        Start();
        AppLog log;
        // Three ways to have no sort lists: a type that is not among the offered ones, an offered
        // type and an unknown name. The request is logged for each.
        for (const char* name : {"TypePort", "TypeQuorvexController", "TypeNoSuchThing"}) {
            SCOPED_TRACE(name);
            const KVTSAL::DeviceFilter filter = KVTSAL::GetDeviceSortLists(name);
            EXPECT_EQ("EMPTY_FILTER", filter.NAME);
            EXPECT_EQ(0u, filter.FILTER_VALUES.Size());
            EXPECT_EQ("SAL: Filter Info Requested", log.Lines().back());
        }
    });
}

// A small tree of schema devices with the attributes the rules read.
class ListingRules : public ::testing::Test {
protected:
    // The new device goes straight into a handle, which the parent receives and the caller gets
    // back. Pass a freshly created device and do not keep the raw pointer.
    Core::DevicePtr Add(const Core::DevicePtr& parent, Core::Device* child) {
        const Core::DevicePtr handle(child);
        parent->ReceiveDevice(handle);
        return handle;
    }
    // Builds a cache array with one cache logical drive below it. The two differ from call to call
    // only in number and in the logical drive's status, which is what the listing rule decides by.
    Core::DevicePtr CacheArray(const Core::DevicePtr& controller, std::uint16_t number,
                               const char* ldStatus) {
        PhysicalDriveMap data(128);
        // Each array gets the data drive of its own number, so arrays 0 and 1 do not share one.
        // The map sizes of 32 and 128 match those given to the controller.
        data.SetBit(number);
        const Core::DevicePtr array = Add(
            controller, new Schema::Array(number, LogicalDriveMap(32), data, PhysicalDriveMap(128),
                                          PhysicalDriveMap(128), PhysicalDriveMap(128),
                                          PhysicalDriveMap(128), {}, 0, 0));
        array->SetAttribute(ATTR_NAME_ARRAY_TYPE,
                            Core::AttributeValue(ATTR_VALUE_ARRAY_TYPE_CACHE));
        const Core::DevicePtr ld = Add(array, new Schema::LogicalDrive(number, ""));
        ld->SetAttribute(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                         Core::AttributeValue(ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE));
        ld->SetAttribute(ATTR_NAME_STATUS, Core::AttributeValue(ldStatus));
        return array;
    }

    // Must stay declared before controller_: members are initialised in this order, and
    // controller_ is added to root_ while it is being built.
    Core::DevicePtr root_ = Schema::ModRoot::Create();
    Core::DevicePtr controller_ = Add(root_, new Schema::ArrayController("", 32, 128, "rules"));
};

TEST_F(ListingRules, SupportedCacheArraysAndDrivesAreRegisteredButNotListed) {
    const Core::DevicePtr supported = CacheArray(controller_, 0, "ATTR_VALUE_STATUS_OK");
    const Core::DevicePtr unsupported =
        CacheArray(controller_, 1, ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER);
    const auto id = [](const Core::DevicePtr& d) {
        return d->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    };

    Common::vector<std::string> arrays;
    // Collecting has two results: the ids of the devices to show, and a registration for the
    // hidden ones too, so that the supported array can be found by id without being listed.
    KVTSAL::CollectChildDeviceIds(controller_, ATTR_VALUE_TYPE_ARRAY, arrays);
    EXPECT_EQ(Common::vector<std::string>{id(unsupported)}, arrays);
    EXPECT_EQ(supported.Get(),
              KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id(supported)).Get());

    Common::vector<std::string> drives;
    // The logical drives sit below the arrays and not directly below the controller, yet they are
    // collected from it. That includes the one whose array is hidden from the array list.
    KVTSAL::CollectChildDeviceIds(controller_, ATTR_VALUE_TYPE_LOGICAL_DRIVE, drives);
    ASSERT_EQ(1u, drives.Size());
    // The count of one does not say which drive was listed; the status read back through its id
    // shows that it is the unsupported one.
    EXPECT_EQ(ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER,
              KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(drives[0])->GetAttributeString(
                  ATTR_NAME_STATUS));
}

// The steps build on each other: each changes one attribute of the same controller or its ports
// and asks again.
TEST_F(ListingRules, HBAModeByControllerModeOrByEveryPort) {
    EXPECT_FALSE(KVTSAL::IsControllerInHBAMode(controller_)) << "no ports: not in HBA mode";
    const Core::DevicePtr p1 = Add(controller_, new Schema::Port("1I", 1));
    const Core::DevicePtr p2 = Add(controller_, new Schema::Port("2I", 2));
    p1->SetAttribute(ATTR_NAME_PORT_MODE, Core::AttributeValue(ATTR_VALUE_PORT_MODE_HBA));
    // One port in HBA mode is not enough, and a port without the attribute counts as not being in
    // it.
    EXPECT_FALSE(KVTSAL::IsControllerInHBAMode(controller_)) << "a port without a mode";
    p2->SetAttribute(ATTR_NAME_PORT_MODE, Core::AttributeValue(ATTR_VALUE_PORT_MODE_HBA));
    EXPECT_TRUE(KVTSAL::IsControllerInHBAMode(controller_));
    p2->SetAttribute(ATTR_NAME_PORT_MODE, Core::AttributeValue("ATTR_VALUE_PORT_MODE_RAID"));
    EXPECT_FALSE(KVTSAL::IsControllerInHBAMode(controller_));
    // The second port is still in RAID mode here, so the controller's own mode decides without
    // regard to the ports.
    controller_->SetAttribute(ATTR_NAME_CONTROLLER_MODE,
                              Core::AttributeValue(ATTR_VALUE_CONTROLLER_MODE_HBA));
    EXPECT_TRUE(KVTSAL::IsControllerInHBAMode(controller_));
    // A null handle is a permitted argument and answers false.
    EXPECT_FALSE(KVTSAL::IsControllerInHBAMode(Core::DevicePtr()));
}

}  // namespace
