// The device manager over the fixture tree of two simulated controllers: when selections,
// refreshes and rescans reenumerate (counted in the commands the machine received), the
// registrations they keep, the controller lock and what leaving a controller does. Each body
// runs in a fresh process, where the browser layer starts once.

#include "browser/src/DeviceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "BrowserTestSupport.h"
#include "LIBKVTCOMMON/src/services/ControllerLock.h"
#include "STORAGEMOD/operations/tests/StorageTestSupport.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/SALConstants.h"
#include "browser/src/views/DeviceTreeListing.h"

namespace {

using namespace browsertest;
using servicestest::InFreshProcess;

// Reenumeration is observed from outside: a test notes the machine's command count, acts and
// compares. An unchanged count means that nothing was sent to the controllers, whatever the call
// returned.
class DeviceManager : public BrowserTest {
protected:
    // Starts the layer and answers the two controllers' ids in finder order.
    std::vector<std::string> StartWithControllers(bool busRescan = true) {
        Start("kvt", false, busRescan);
        const Common::vector<std::string> listed =
            KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
        return std::vector<std::string>(listed.begin(), listed.end());
    }
    // Counts the commands one adapter received since a mark taken earlier with Commands(). Records
    // before index from are passed over, each match adds the comparison's 1, and a mark at the end
    // of the log gives 0.
    std::size_t CommandsTo(const std::string& adapter, std::size_t from) {
        const auto records = machine_->Log().Records();
        std::size_t n = 0;
        for (std::size_t i = from; i < records.size(); ++i) n += records[i].adapter == adapter;
        return n;
    }
};

TEST_F(DeviceManager, TheRootSelectedTwiceWithinTenSecondsIsReenumeratedOnce) {
    InFreshProcess([this] {
        StartWithControllers();
        AppLog log;
        // Taken after the start, so that the commands of the start-up discovery do not count
        // towards the first selection.
        const std::size_t before = Commands();
        EXPECT_TRUE(Manager().SelectDevice("MR:0"));
        const std::size_t afterFirst = Commands();
        EXPECT_GT(afterFirst, before) << "the first selection reads the controllers again";
        // 9 s is the last whole second inside the ten second limit. The second selection must
        // still succeed, but as a reselection: no new command and no second reenumeration line in
        // the log.
        Advance(9);
        EXPECT_TRUE(Manager().SelectDevice("MR:0"));
        EXPECT_EQ(afterFirst, Commands());
        EXPECT_EQ(1u, log.Count("SAL: Reenumerate Device: MR:0"));
        EXPECT_EQ("SAL: Device ReSelected", log.Lines().back());
        EXPECT_EQ(std::vector<std::string>{}, IdsBelow("MR:0", ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
            << "the top level stops at the controllers";
    });
}

// Timeline of the body: A is reenumerated at 0 s, a drive selected at 9 s sends nothing, another
// at 10 s rereads A. B is then selected and A again, both without the clock moving.
TEST_F(DeviceManager, AMasterIsReenumeratedOnlyTenSecondsAfterItsLastReenumeration) {
    InFreshProcess([this] {
        const std::vector<std::string> controllers = StartWithControllers();
        ASSERT_EQ(2u, controllers.size());
        const std::string a = controllers[0], b = controllers[1];
        ASSERT_TRUE(Manager().SelectDevice(a));
        // A null device stands for the current master, here A. The lock has to be held at this
        // point, or the later check that leaving A releases it would pass without proving
        // anything.
        ASSERT_TRUE(Manager().AcquireDeviceLock(Core::DevicePtr(), true));
        const std::vector<std::string> drives = IdsBelow(a, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        ASSERT_EQ(2u, drives.size()) << "selecting the controller discovers below it";

        Advance(9);
        std::size_t mark = Commands();
        EXPECT_TRUE(Manager().SelectDevice(drives[0]));
        EXPECT_EQ(mark, Commands()) << "9 s after the reenumeration";
        // 9 + 1 = 10 s, so the limit itself already counts as expired.
        Advance(1);
        EXPECT_TRUE(Manager().SelectDevice(drives[1]));
        EXPECT_GT(CommandsTo("ctl1", mark), 0u) << "10 s after it";
        // Selecting a drive rereads the controller above it only; the other controller must see no
        // traffic.
        EXPECT_EQ(0u, CommandsTo("ctl2", mark));

        AppLog log;
        mark = Commands();
        // The handle is fetched before the switch because GetMasterDevice answers B afterwards,
        // and the lock check needs A.
        const Core::DevicePtr masterA = Manager().GetMasterDevice();
        EXPECT_TRUE(Manager().SelectDevice(b));
        EXPECT_EQ(1u, log.Count("SAL: Master Device Changed"));
        EXPECT_FALSE(KVTCOMMON::IsControllerLockHeld(masterA)) << "A's lock is released";
        EXPECT_GT(CommandsTo("ctl2", mark), 0u) << "B is reenumerated";
        EXPECT_EQ(0u, CommandsTo("ctl1", mark));
        // Leaving A logs out of its encryption exactly once, and the operation is addressed to A
        // although B is being selected.
        const std::vector<OperationRun> logouts = RunsOf(OPERATION_WRITE_SET_ENCRYPTION_LOGOUT);
        ASSERT_EQ(1u, logouts.size());
        EXPECT_EQ(a, logouts[0].device);

        // No time has passed since A was reread at 10 s, so the ten second rule alone would skip
        // this selection. The commands seen here come from the logout, which makes what is known
        // of A outdated.
        mark = Commands();
        EXPECT_TRUE(Manager().SelectDevice(a)) << "A left with a logout is read afresh";
        EXPECT_GT(CommandsTo("ctl1", mark), 0u);
    });
}

// A refresh has a shorter limit than a selection: a master is skipped at 2 s and reread at 2 + 1 =
// 3 s, where a selection would wait for ten. A physical drive has no such limit.
TEST_F(DeviceManager, RefreshSkipsARecentMasterButAlwaysRereadsADrive) {
    InFreshProcess([this] {
        const std::string a = StartWithControllers()[0];
        ASSERT_TRUE(Manager().SelectDevice(a));
        const Core::DevicePtr master = Manager().GetMasterDevice();
        Advance(2);
        std::size_t mark = Commands();
        Manager().RefreshDevice(master);
        EXPECT_EQ(mark, Commands()) << "2 s after its reenumeration";
        Advance(1);
        Manager().RefreshDevice(master);
        EXPECT_GT(Commands(), mark);

        const std::string drive = IdsBelow(a, ATTR_VALUE_TYPE_PHYSICAL_DRIVE).at(0);
        // Runs of the drive's own read operation are counted instead of commands, so that two
        // refreshes with no time between them must show as exactly two reads.
        const std::size_t reads = RunsOf(OPERATION_READ_PHYSICAL_DRIVE_INFO).size();
        Manager().RefreshDevice(Manager().FindDevice(drive));
        Manager().RefreshDevice(Manager().FindDevice(drive));
        EXPECT_EQ(reads + 2, RunsOf(OPERATION_READ_PHYSICAL_DRIVE_INFO).size());
    });
}

// Every device below the root is the manager's device of its id, registered under the master
// GetMasterDeviceOf finds for it; answers how many devices and drives there are.
std::pair<std::size_t, std::size_t> ExpectEveryDeviceUnderItsOwnMaster(
    KVTSAL_PRIVATE::_SALDeviceManager& manager) {
    Core::DeviceFinder finder(manager.GetRootDevice());
    Core::DeviceList devices;
    // The walk starts at the root and goes down, so the check covers what is in the tree now;
    // registrations of devices that are no longer in it are not looked at.
    finder.FindAll(devices, Core::DeviceFinder::DIRECTION_DOWN);
    std::size_t drives = 0;
    for (const Core::DevicePtr& device : devices) {
        const std::string id = device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        const Core::DevicePtr master = KVTSAL_PRIVATE::_SALDeviceManager::GetMasterDeviceOf(device);
        // Compares the objects and not just the ids: an entry left from an earlier enumeration
        // could carry the same id and still point to a device outside the current tree.
        EXPECT_EQ(device.Get(), manager.FindDevice(id).Get()) << id;
        // The expected master comes from the device's place in the tree, the actual one from the
        // registration, so a drive filed under the neighbouring controller is caught here.
        EXPECT_EQ(master->GetAttributeString(ATTR_NAME_UNIQUE_ID),
                  manager.GetRegisteredMasterId(id))
            << id;
        drives += device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    }
    return {devices.Size(), drives};
}

TEST_F(DeviceManager, AReenumerationRegistersEveryDeviceUnderItsOwnMaster) {
    InFreshProcess([this] {
        StartWithControllers();
        // One pass over both controllers and everything below them.
        ASSERT_TRUE(Manager().RefreshDevice(Manager().GetRootDevice()));
        // The first controller has two drives in the default tree, as the selection test above
        // asserts, so a count over 2 can only be reached with drives of the second one as well.
        EXPECT_GT(ExpectEveryDeviceUnderItsOwnMaster(Manager()).second, 2u)
            << "drives of both controllers, several below one parent";
    });
}

// The same two controllers with forty drives each: the registering walk's table of the devices it
// visited grows several times within one pass.
TEST_F(DeviceManager, EveryPassOverManyDrivesRegistersEachDeviceUnderItsOwnMaster) {
    InFreshProcess([this] {
        // The tree has to be changed before the start, which is when the controllers are first
        // discovered.
        for (FixtureController& controller : Tree().controllers) controller.drives = 40;
        StartWithControllers();
        // The first pass follows the start-up enumeration, the second replaces a registry that a
        // full pass has already filled.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            // 11 s lies beyond both the three second and the ten second limit, so neither pass can
            // be skipped as recent.
            Advance(11);
            ASSERT_TRUE(Manager().RefreshDevice(Manager().GetRootDevice()));
            const auto [devices, drives] = ExpectEveryDeviceUnderItsOwnMaster(Manager());
            // Two controllers with 40 drives each give 80. The total of devices must be higher,
            // since the walk also meets the controllers above the drives.
            EXPECT_EQ(80u, drives);
            EXPECT_GT(devices, 80u);
        }
    });
}

// The enumeration done by the start counts as the last rescan: 2 s after it the call sends
// nothing, at 2 + 1 = 3 s it reads again.
TEST_F(DeviceManager, ATopLevelRescanWithinThreeSecondsReenumeratesNothing) {
    InFreshProcess([this] {
        StartWithControllers();
        Advance(2);
        std::size_t mark = Commands();
        Manager().ReenumerateTopLevelDevices();
        EXPECT_EQ(mark, Commands());
        Advance(1);
        Manager().ReenumerateTopLevelDevices();
        EXPECT_GT(Commands(), mark);
    });
}

TEST_F(DeviceManager, ARescanWithoutBusRescansSwitchesThemOffAroundTheTopLevel) {
    InFreshProcess([this] {
        StartWithControllers(false);
        // Without these 3 s the rescan would be skipped as recent and log nothing to look for.
        Advance(3);
        // Capturing begins after the start, so that the lines of the start-up discovery cannot be
        // taken for those of the rescan.
        storagetest::LogCapture debug(1);
        Manager().ReenumerateTopLevelDevices();
        const std::vector<std::string> lines = debug.Lines();
        // Answers the index of the first line containing the text, or the number of lines if there
        // is none.
        const auto at = [&lines](const std::string& text) {
            return std::find_if(lines.begin(), lines.end(),
                                [&text](const std::string& line) {
                                    return line.find(text) != std::string::npos;
                                }) -
                   lines.begin();
        };
        const auto off = at("AllowBusScans: Disabled, AllowDiscoveryBusScans: Disabled");
        const auto discovery = at("OPERATION_DISCOVER_ARRAY_CONTROLLERS");
        const auto on = at("AllowBusScans: Enabled, AllowDiscoveryBusScans: Enabled");
        const auto end = static_cast<std::ptrdiff_t>(lines.size());
        // Checking the last marker against the end is enough for all three: off < discovery < on <
        // end leaves no room for a missing line, whose index would equal end.
        ASSERT_LT(on, end);
        EXPECT_LT(off, discovery);
        EXPECT_LT(discovery, on);
    });
}

TEST_F(DeviceManager, SelectingTheRootDropsHandlesUntilTheirMasterIsReenumerated) {
    InFreshProcess([this] {
        const std::string a = StartWithControllers()[0];
        ASSERT_TRUE(Manager().SelectDevice(a));
        const std::string drive = IdsBelow(a, ATTR_VALUE_TYPE_PHYSICAL_DRIVE).at(0);
        ASSERT_TRUE(Manager().FindDevice(drive));
        // Selecting the root empties the registry of what lies below the controllers, while the
        // root itself stays findable.
        ASSERT_TRUE(Manager().SelectDevice("MR:0"));
        EXPECT_FALSE(Manager().FindDevice(drive));
        EXPECT_TRUE(Manager().FindDevice("MR:0"));

        AppLog log;
        // The id is still selectable although its handle is gone: the manager reenumerates the
        // controller it belongs to, which is the first thing logged, and then finds the drive
        // again.
        EXPECT_TRUE(Manager().SelectDevice(drive));
        EXPECT_EQ("SAL: Reenumerate Device: " + a, log.Lines().at(0));
        EXPECT_TRUE(Manager().FindDevice(drive));
        EXPECT_EQ(a, Manager().GetMasterDeviceId());
        EXPECT_FALSE(Manager().SelectDevice("no such id"));
    });
}

TEST_F(DeviceManager, SeveralDevicesAreSelectedOnlyBelowTheMaster) {
    InFreshProcess([this] {
        const std::vector<std::string> controllers = StartWithControllers();
        // The second controller is selected first only to learn the id of a real drive below it.
        // That id is valid but foreign once the first controller becomes the master.
        ASSERT_TRUE(Manager().SelectDevice(controllers[1]));
        const std::string other = IdsBelow(controllers[1], ATTR_VALUE_TYPE_PHYSICAL_DRIVE).at(0);
        ASSERT_TRUE(Manager().SelectDevice(controllers[0]));
        const std::vector<std::string> drives =
            IdsBelow(controllers[0], ATTR_VALUE_TYPE_PHYSICAL_DRIVE);

        const std::size_t mark = Commands();
        // The repeated id is dropped and the order kept: {d0, d1, d0} is stored as {d0, d1}.
        // Selecting several devices sends no command.
        EXPECT_TRUE(Manager().SelectDevices({drives[0], drives[1], drives[0]}));
        EXPECT_EQ(mark, Commands());
        const Common::vector<std::string> two{drives[0], drives[1]};
        EXPECT_EQ(two, KVTSAL_PRIVATE::Globals().SelectedDeviceIds);

        // One foreign id rejects the whole list, d0 included, and an empty list is refused too.
        // Both leave the earlier selection as it was.
        EXPECT_FALSE(Manager().SelectDevices({drives[0], other}));
        EXPECT_FALSE(Manager().SelectDevices({}));
        EXPECT_EQ(two, KVTSAL_PRIVATE::Globals().SelectedDeviceIds);
        EXPECT_EQ(mark, Commands());
    });
}

TEST_F(DeviceManager, AnEraseOfALogicalDriveRereadsTheMasterBeforeTheNextOperation) {
    // One array with one logical drive, whose discovery succeeds, so that there is a logical drive
    // to erase.
    Tree().controllers[0].arrays = {{1, false}};
    InFreshProcess([this] {
        const std::string a = StartWithControllers()[0];
        ASSERT_TRUE(Manager().SelectDevice(a));
        const Core::DevicePtr drive =
            Manager().FindDevice(IdsBelow(a, ATTR_VALUE_TYPE_PHYSICAL_DRIVE).at(0));
        const Core::DevicePtr logical =
            Manager().FindDevice(IdsBelow(a, ATTR_VALUE_TYPE_LOGICAL_DRIVE).at(0));
        ASSERT_TRUE(logical);

        Manager().ReenumerateAfterOperation(drive, OPERATION_WRITE_ERASE_DRIVE,
                                            KVTCOMMON::Reread::InFull);
        std::size_t mark = Commands();
        // This call carries out a reread left pending by an earlier operation; with none pending
        // it sends nothing.
        Manager().ReenumerateBeforeOperation(drive);
        EXPECT_EQ(mark, Commands()) << "an erase of a physical drive leaves nothing pending";

        Manager().ReenumerateAfterOperation(logical, OPERATION_WRITE_ERASE_DRIVE,
                                            KVTCOMMON::Reread::InFull);
        mark = Commands();
        // The physical drive is passed although the logical drive was erased: the pending reread
        // belongs to their common master, so the next operation on another device of that
        // controller triggers it.
        Manager().ReenumerateBeforeOperation(drive);
        EXPECT_GT(Commands(), mark);
        mark = Commands();
        Manager().ReenumerateBeforeOperation(drive);
        EXPECT_EQ(mark, Commands()) << "consumed";
    });
}

// Array 0 has no logical drive, array 1 one, array 2 none because its discovery failed.
class LeavingAController : public DeviceManager {
protected:
    // Replaces the arrays before a body starts the layer, since discovery reads them from the
    // tree.
    void SetUp() override {
        DeviceManager::SetUp();
        Tree().controllers[0].arrays = {{0, false}, {1, false}, {0, true}};
    }
};

TEST_F(LeavingAController, DeletesUnderItsLockOnlyArraysKnownToBeEmpty) {
    InFreshProcess([this] {
        const std::string a = StartWithControllers()[0];
        ASSERT_TRUE(Manager().SelectDevice(a));
        const std::vector<std::string> arrays = IdsBelow(a, ATTR_VALUE_TYPE_ARRAY);
        ASSERT_EQ(3u, arrays.size());
        // Kept from before the clearing, after which the root is the master and this controller
        // could no longer be asked for that way.
        const Core::DevicePtr controller = Manager().GetMasterDevice();

        Manager().ClearMasterDeviceSelection();
        const std::vector<OperationRun> deleted = RunsOf(OPERATION_WRITE_DELETE_ARRAY);
        // Only array 0 may go. Array 1 holds a logical drive, and array 2 merely looks empty: with
        // its discovery failed, it may hold drives that were not seen.
        ASSERT_EQ(1u, deleted.size());
        EXPECT_EQ(arrays[0], deleted[0].device);
        EXPECT_FALSE(KVTCOMMON::IsControllerLockHeld(controller)) << "released after";
        EXPECT_EQ("MR:0", Manager().GetMasterDeviceId());
    });
}

TEST_F(LeavingAController, DeletesNothingWhileAnotherProcessHoldsTheLock) {
    InFreshProcess([this] {
        const std::string a = StartWithControllers()[0];
        ASSERT_TRUE(Manager().SelectDevice(a));
        const Core::DevicePtr controller = Manager().GetMasterDevice();
        // Takes the lock under the very name the controller lock uses, which makes the manager's
        // own attempt fail as it would against another process.
        const auto other = namedLock_.TryAcquire(KVTCOMMON::ControllerLockName(*controller));
        ASSERT_TRUE(other);
        EXPECT_FALSE(Manager().AcquireDeviceLock(Core::DevicePtr(), false));
        // Leaving cannot get the lock either, so even array 0, known to be empty, is left alone.
        Manager().ClearMasterDeviceSelection();
        EXPECT_TRUE(RunsOf(OPERATION_WRITE_DELETE_ARRAY).empty());
    });
}

// The manager is built directly, without the fixture or a start, so it has no root or master. Its
// calls must then answer false or an empty handle instead of using a missing device.
TEST(DeviceManagerAlone, HasNoDeviceToLockBeforeStartUp) {
    KVTSAL_PRIVATE::_SALDeviceManager manager;
    EXPECT_FALSE(manager.AcquireDeviceLock(Core::DevicePtr(), true));
    EXPECT_FALSE(manager.SelectDevice("MR:0"));
    EXPECT_FALSE(manager.FindDevice("MR:0"));
}

}  // namespace
