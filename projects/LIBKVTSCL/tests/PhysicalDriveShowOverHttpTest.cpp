// Physical drives shown at the console page, over HTTP on simulated machines: the one-line
// entries under their headings, a drive's full listing, refused lines, a shared spare under the
// array the target names, and the SSD information of controllers and an adapter read over the
// simulator.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/core/ErrorState.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

using Ptr = Common::shared_ptr<Core::Device>;

TEST(PhysicalDriveShowOverHttp, PhysicalDrivesOfTheDefaultMachine) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 pd all show"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1 show"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 pd all show status=x"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 bogus 1 show"), 1);
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
        console.ExpectTranscript("show-drives");
    });
}

TEST(PhysicalDriveShowOverHttp, DriveGroupsOfArraysKindsAndASharedSpare) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/show.json");
        EXPECT_EQ(console.Type("ctrl slot=3 pd all show"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 array B pd all show"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 pd 2I:1:2 show"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:4 show"), 0);
        // The physical view lists the drives under their enclosures.
        EXPECT_EQ(console.Type("set view=physical"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 pd all show"), 0);
        console.ExpectTranscript("show-drive-groups");
    });
}

// The device of that type whose attribute holds value, in a tree read from the machine.
Ptr FindShownDevice(const Ptr& root, const char* type, const char* name, const char* value) {
    Core::DeviceFinder finder(root);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue(type));
    finder.AddAttribute(name, Core::AttributeValue(value));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

TEST(PhysicalDriveShowOverHttp, SolidStateDrivesCountedAndListed) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/show.json");
        const Ptr root = kvt_test::ReenumeratedRoot();
        const Ptr first =
            FindShownDevice(root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "ATTR_NAME_SLOT", "3");
        const Ptr second =
            FindShownDevice(root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "ATTR_NAME_SLOT", "4");
        const Ptr third =
            FindShownDevice(root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "ATTR_NAME_SLOT", "5");
        const Ptr adapter = FindShownDevice(root, "ATTR_VALUE_TYPE_HBA", "ATTR_NAME_SLOT", "6");
        ASSERT_TRUE(first && second && third && adapter);

        Common::OutputStreamToBuffer out;
        const CLIPrinter printer(&out, true);
        CShowOp ssdInfo(false, printer, false, false, false, true, false, false);
        ssdInfo.Run(first);
        ssdInfo.Run(adapter);
        CShowOp detail(true, printer, false, false, false, true, false, false);
        detail.Run(third);

        // Two summary runs over the same controllers count alike; a run that stopped before its
        // totals leaves nothing behind for the next.
        CShowOp stopped(false, printer, false, false, false, true, true, false);
        stopped.Run(second);
        for (int run = 0; run < 2; ++run) {
            CShowOp summary(false, printer, false, false, false, true, true, false);
            summary.Run(second);
            CShowOp(summary).Run(third);
            summary.PrintSSDTotals();
        }
        kvt::test::ExpectGolden("show/ssd-info.txt", out.GetString());
    });
}

}  // namespace
