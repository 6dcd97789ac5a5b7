// The modify command's drive erase, boot targets, array maintenance and spare type as a user
// types them at the console page, over HTTP to the real server on a simulated machine. Refusals,
// declined questions and "?" send nothing; what is sent shows in the machine's command log and
// in the device tree read again.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "LIBKVTSCL/src/config/ArrayDriveSupport.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "LIBKVTSCL/tests/support/TreeLookups.h"
#include "VELDMOD/core/src/Device.h"
#include "platform/src/FakeClock.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

constexpr char kEraseMachine[] = "projects/LIBKVTSCL/tests/configs/erase-sanitize.json";
constexpr char kSpareTypeMachine[] = "projects/LIBKVTSCL/tests/configs/spare-type.json";

// The physical drive at port:box:bay below the controller in slot, read again.
Core::DevicePtr DriveAt(const std::string& slot, const std::string& port, const std::string& bay) {
    return kvt_test::FindBelow(kvt_test::ControllerInSlot(slot),
                               {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                                {"ATTR_NAME_PORT", port},
                                {"ATTR_NAME_BAY", bay}});
}

std::string DriveStatus(const std::string& slot, const std::string& port, const std::string& bay) {
    const Core::DevicePtr drive = DriveAt(slot, port, bay);
    return drive ? drive->GetAttributeString("ATTR_NAME_STATUS") : std::string("(no drive)");
}

// The spare rebuild mode of the slot 3 array holding the drive in bay, and the bays of its spares:
// "<mode> <bay> <bay> ...".
std::string ArraySpares(const std::string& bay) {
    const Core::DevicePtr array =
        KVTSCL_PRIVATE::FirstAssociatedDevice(DriveAt("3", "CN0", bay), "ASSOCIATION_DATA_DRIVE");
    if (!array) return "(no array)";
    std::string text = array->GetAttributeString("ATTR_NAME_SPARE_REBUILD_MODE");
    for (const Core::DevicePtr& spare :
         KVTSCL_PRIVATE::AssociatedDevices(array, "ASSOCIATION_SPARE_DRIVE"))
        text += " " + spare->GetAttributeString("ATTR_NAME_BAY");
    return text;
}

// Types line (answering answers in order) and checks its return code and that the machine took
// no write.
void ExpectLineSendsNothing(kvt_test::ConsoleOverHttp& console, const std::string& line, int code,
                            const std::vector<std::string>& answers = {}) {
    SCOPED_TRACE(line);
    const std::uint64_t mark = console.Machine().Log().Mark();
    for (const std::string& answer : answers) console.Answer(answer);
    EXPECT_EQ(console.Type(line), code);
    EXPECT_EQ(kvt_test::StateChangesText(console.Machine(), mark), "");
}

// default.json, slot 4: a data drive does not offer the erase; the free CN1:1:1 is erased after
// the question, once, shows as erasing and is stopped again; a stray secret on the line is masked.
TEST(ModifyEraseBootOverHttp, ErasesTheFreeDriveOnlyAfterItsQuestion) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        ExpectLineSendsNothing(
            console, "controller slot=4 physicaldrive CN0:1:1 modify erase erasepattern=zero", 1);
        ExpectLineSendsNothing(
            console,
            "controller slot=4 physicaldrive CN1:1:1 modify erase erasepattern=zero "
            "password=Stray-Secret-1",
            1);
        ExpectLineSendsNothing(
            console, "controller slot=4 physicaldrive CN1:1:1 modify erase erasepattern=zero", 0,
            {"n"});
        console.Answer("y");
        EXPECT_EQ(
            console.Type("controller slot=4 physicaldrive CN1:1:1 modify erase erasepattern=zero"),
            0);
        EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), 0xE4, mark), 1u);
        // Queued at first, running once the controller's clock has moved on.
        console.Clock().Advance(std::chrono::seconds(1));
        EXPECT_EQ(DriveStatus("4", "CN1", "1"), "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS");
        EXPECT_EQ(console.Type("controller slot=4 physicaldrive CN1:1:1 show"), 0);
        ExpectLineSendsNothing(console, "controller slot=4 physicaldrive CN0:1:1 modify stoperase",
                               1);
        EXPECT_EQ(console.Type("controller slot=4 physicaldrive CN1:1:1 modify stoperase"), 0);
        EXPECT_NE(DriveStatus("4", "CN1", "1"), "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS");
        kvt::test::ExpectGolden("console/modify-erase-default.txt",
                                kvt_test::TranscriptWithWrites(console, mark));
        console.ExpectSecretNowhere("Stray-Secret-1");
    });
}

// The boot volume bytes of the simulated slot 3 controller's parameters (primary at 156,
// secondary at 172, 16 bytes each).
std::vector<std::uint8_t> BootVolumeBytes(sim::Machine& machine) {
    std::vector<std::uint8_t> bytes;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& c : hw.controllers)
            if (c->slot == 3 && c->parameters.size() >= 188)
                bytes.assign(c->parameters.begin() + 156, c->parameters.begin() + 188);
    });
    return bytes;
}

// Online: the offline-only settings are refused with the parameter left alone; boot volumes are
// set on the drives the controller offers for the place and cleared on the controller; the array
// maintenance words check their target kind, ask before consolidating and perform otherwise.
TEST(ModifyEraseBootOverHttp, BootVolumesAndArrayMaintenance) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, [](sim::Hardware& hw) {
            sim::Controller& c = *hw.controllers.at(0);
            // Identify: extended flags valid (bit 20), boot volumes supported (bit 28); the I/O
            // page: SSD I/O bypass supported.
            c.overrides.SetField("IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags",
                                 (1u << 20) | (1u << 28));
            c.overrides.Page(0x08, 0x01).SetField("bFlags", 0x02);
        });
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const char* line : {
                 "ctrl slot=3 modify bootcontroller=enable",
                 "ctrl slot=3 modify readcache=128",
                 "ctrl slot=3 ld 3 modify bootvolume=clearprimary",
                 "ctrl slot=3 modify bootvolume=primary",
                 "ctrl slot=3 pd 1I:1:1 modify bootvolume=primary",
                 "ctrl slot=3 ld 3 modify bootvolume=first",
                 "ctrl slot=3 array a modify consolidatespace=yes",
                 "ctrl slot=3 array a modify pdrescan",
                 "ctrl slot=3 modify ldrefresh",
                 "ctrl slot=3 array a modify ssdiobypass=enable",
             })
            ExpectLineSendsNothing(console, line, 1);
        ExpectLineSendsNothing(console, "ctrl slot=3 modify bootvolume=?", 0);
        ExpectLineSendsNothing(console, "ctrl slot=3 ld 3 modify bootvolume=?", 0);
        ExpectLineSendsNothing(console, "ctrl slot=3 array a modify consolidatespace", 0, {"n"});
        EXPECT_EQ(console.Type("ctrl slot=3 ld 3 modify bootvolume=primary"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 modify bootvolume=secondary"), 0);
        EXPECT_NE(BootVolumeBytes(console.Machine()), std::vector<std::uint8_t>(32, 0));
        EXPECT_EQ(console.Type("ctrl slot=3 modify bootvolume=none"), 0);
        EXPECT_EQ(BootVolumeBytes(console.Machine()), std::vector<std::uint8_t>(32, 0));
        // Forced asks nothing; the array has no gaps to remove.
        ExpectLineSendsNothing(console, "ctrl slot=3 array a modify consolidatespace forced", 1);
        EXPECT_EQ(console.Type("ctrl slot=3 modify pdrescan"), 0);
        // A healthy array has nothing to refresh.
        ExpectLineSendsNothing(console, "ctrl slot=3 array a modify ldrefresh", 1);
        EXPECT_EQ(console.Type("ctrl slot=3 array c modify ssdiobypass=?"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 array c modify ssdbrisklane=enable"), 0);
        kvt::test::ExpectGolden("console/modify-erase-boot-maintenance.txt",
                                kvt_test::TranscriptWithWrites(console, mark));
    });
}

// Offline: the boot controller and read cache words are checked, then reach the operations,
// which this host's system ROM does not offer.
TEST(ModifyEraseBootOverHttp, OfflineBootControllerAndReadCache) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, nullptr, true);
        for (const char* line : {
                 "ctrl slot=3 modify bootcontroller=disable",
                 "ctrl slot=3 ld 1 modify bootcontroller=enable",
                 "ctrl slot=3 modify bootcontroller=enable queuedepth=8",
                 "ctrl slot=3 modify bootcontroller=enable",
                 "ctrl slot=3 modify readcache=128",
             })
            ExpectLineSendsNothing(console, line, 1);
        console.ExpectTranscript("modify-erase-boot-offline");
    });
}

// A controller that sanitizes, CN0:1:5-7 by crypto scramble (CN0:1:6 a qualified drive):
// a sanitize pattern needs its completion mode, a plain one refuses it, an unknown pattern lists
// the patterns; of two drives whose first question is declined only the second is erased, and
// returns to use once erased; a rejected erase leaves the drive as it was.
TEST(ModifyEraseBootOverHttp, SanitizeAndPatternChecks) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kEraseMachine);
        const std::uint64_t mark = console.Machine().Log().Mark();
        ExpectLineSendsNothing(console, "ctrl slot=3 pd CN0:1:6 modify erase erasepattern=crypto",
                               1);
        ExpectLineSendsNothing(console, "ctrl slot=3 pd CN0:1:6 modify erase erasepattern=bogus",
                               1);
        ExpectLineSendsNothing(
            console, "ctrl slot=3 pd CN0:1:8 modify erase erasepattern=zero unrestricted=on", 1);
        ExpectLineSendsNothing(
            console, "ctrl slot=3 pd CN0:1:6 modify erase erasepattern=crypto unrestricted=?", 0);
        console.Answer("n");
        console.Answer("y");
        console.Answer("y");
        console.Answer("y");
        EXPECT_EQ(
            console.Type(
                "ctrl slot=3 pd CN0:1:5,CN0:1:7 modify erase erasepattern=crypto unrestricted=off"),
            0);
        EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), 0xE4, mark), 1u);
        console.Clock().Advance(std::chrono::seconds(1));
        EXPECT_EQ(DriveStatus("3", "CN0", "5"), "ATTR_VALUE_STATUS_OK");
        EXPECT_NE(DriveStatus("3", "CN0", "7"), "ATTR_VALUE_STATUS_OK");
        // Once the erase has completed the drive returns to use; the drive never erased is
        // listed as not offering it.
        console.Clock().Advance(std::chrono::minutes(10));
        EXPECT_EQ(console.Type("ctrl slot=3 pd CN0:1:5,CN0:1:7 modify enableeraseddrive"), 1);
        EXPECT_EQ(DriveStatus("3", "CN0", "7"), "ATTR_VALUE_STATUS_OK");

        console.Machine().Inject(sim::Fault::Reject().OnBmic(0xE4));
        EXPECT_EQ(console.Type("ctrl slot=3 pd CN0:1:8 modify erase erasepattern=zero forced"), 1);
        console.Clock().Advance(std::chrono::seconds(1));
        EXPECT_EQ(DriveStatus("3", "CN0", "8"), "ATTR_VALUE_STATUS_OK");
        kvt::test::ExpectGolden("console/modify-erase-sanitize.txt",
                                kvt_test::TranscriptWithWrites(console, mark));
    });
}

// spare-type.json: the failed spare and a declined question change nothing (the shared spare
// stays); confirmed, the shared spare leaves array A and the mode goes with A's own spare.
TEST(ModifyEraseBootOverHttp, SpareTypeAsksAndChecksBeforeRemovingSharedSpares) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kSpareTypeMachine);
        const std::uint64_t mark = console.Machine().Log().Mark();
        ExpectLineSendsNothing(console, "ctrl slot=3 array c modify sparetype=autoreplace", 1,
                               {"y"});
        ExpectLineSendsNothing(console, "ctrl slot=3 array a modify sparetype=autoreplace", 0,
                               {"y", "n"});
        ExpectLineSendsNothing(console, "ctrl slot=3 array a modify sparetype=autoreplace", 0,
                               {"n"});
        ExpectLineSendsNothing(console, "ctrl slot=3 array d modify sparetype=dedicated", 1);
        ExpectLineSendsNothing(console, "ctrl slot=3 array a modify sparetype=?", 0);
        ExpectLineSendsNothing(console, "ctrl slot=3 array a modify sparetype=roaming", 1);
        ExpectLineSendsNothing(console, "ctrl slot=3 ld 1 modify sparetype=autoreplace", 1);
        EXPECT_EQ(ArraySpares("1"), "ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED 5 6");
        EXPECT_EQ(ArraySpares("7"), "ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED 9 10");
        console.Answer("y");
        console.Answer("y");
        EXPECT_EQ(console.Type("ctrl slot=3 array a modify sparetype=autoreplace"), 0);
        EXPECT_EQ(ArraySpares("1"), "ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING 6");
        EXPECT_EQ(ArraySpares("3"), "ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED 5");
        // The type the array has already: nothing sent, and the console says so.
        ExpectLineSendsNothing(console, "ctrl slot=3 array b modify sparetype=dedicated", 0);
        EXPECT_EQ(ArraySpares("3"), "ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED 5");
        kvt::test::ExpectGolden("console/modify-erase-sparetype.txt",
                                kvt_test::TranscriptWithWrites(console, mark));
    });
}

}  // namespace
