// A drive keeps its identify answer between commands. Every input of the answer is changed here
// between two commands, and the answer then given must be the one built afresh from the changed
// drive and controller.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/src/controller/ControllerFirmware.h"
#include "sim/tests/SimTestSupport.h"

namespace {

using namespace simtest;

// Compares two ways to the same bytes: KeptIdentifyPhysicalDrive, which may hand out an answer it
// kept, and EncodeIdentifyPhysicalDrive, which builds one from the drive and controller as they
// are. The first test walks a table of single edits, taking the kept answer before and after each
// on a machine of its own. The second goes through real commands, then checks that a copied drive
// and its original do not disturb each other's answer. An input that has no row in the table is
// not exercised by the first test.
constexpr std::uint16_t kSsd = 3;  // small.json: the SATA SSD in bay 4 of port 1I

// Needs a controller with at least one port: an unknown name is reported as a failure, and the
// first port is returned so that the reference still refers to something. The reference does not
// survive an insertion into the port list.
sim::Port& PortNamed(sim::Controller& c, const std::string& name) {
    for (sim::Port& p : c.ports)
        if (p.name == name) return p;
    ADD_FAILURE() << "no port " << name;
    return c.ports.front();
}

// One row of the table: a label for the trace and two edits that are run on either side of the
// first answer.
struct Change {
    const char* what;
    // Brings the drive into a state in which the changed field counts; the speed, for example, is
    // set only after the SSD has become a hard drive.
    std::function<void(sim::Controller&, sim::Drive&)> prepare;  // before the first answer
    std::function<void(sim::Controller&, sim::Drive&)> change;   // between the two
};

using Edit = std::function<void(sim::Controller&, sim::Drive&)>;
// An edit that does nothing, where an empty std::function would throw when called.
const Edit kNothing = [](sim::Controller&, sim::Drive&) {};
const Edit kSas = [](sim::Controller&, sim::Drive& d) { d.kind = sim::DriveKind::SasHdd; };
const Edit kNvme = [](sim::Controller&, sim::Drive& d) { d.kind = sim::DriveKind::NvmeSsd; };
// Acts on the controller and not on the drive, which is why an Edit is handed both.
const Edit kWearGauge = [](sim::Controller& c, sim::Drive&) { c.wearGauge = true; };
const Edit kFailed = [](sim::Controller&, sim::Drive& d) { d.failed = true; };
// Replaces the whole path list with two entries, so the rows that edit paths[1] or make path 1 the
// active one have something to refer to.
const Edit kTwoPaths = [](sim::Controller&, sim::Drive& d) {
    d.paths = {sim::DevicePath{"1I", 1, false}, sim::DevicePath{"2I", 1, false}};
};

std::vector<Change> Changes() {
    using C = sim::Controller;
    using D = sim::Drive;
    // A row must set a value that differs from the prepared one and shows in the answer, or the
    // test reports that row. That is why the SAS address is flipped by XOR, which differs whatever
    // the fixture holds, and why the block count has a second row at 2^33, a value whose low 32
    // bits are all zero.
    return {
        {"index", kNothing, [](C&, D& d) { d.index = 9; }},
        {"blockSize", kNothing, [](C&, D& d) { d.blockSize = 4096; }},
        {"blocks", kNothing, [](C&, D& d) { d.blocks += 1; }},
        {"blocks above 32 bits", kNothing, [](C&, D& d) { d.blocks = 1ull << 33; }},
        {"reservedBlocks", kNothing, [](C&, D& d) { d.reservedBlocks = 5; }},
        {"physicalBlockExponent", kNothing, [](C&, D& d) { d.physicalBlockExponent = 3; }},
        {"featureFlags", kNothing, [](C&, D& d) { d.featureFlags = 0x10; }},
        {"model", kNothing, [](C&, D& d) { d.model = "ZK OTHER MODEL"; }},
        {"serial", kNothing, [](C&, D& d) { d.serial = "ZKOTHER"; }},
        {"firmware", kNothing, [](C&, D& d) { d.firmware = "S4F2"; }},
        {"port", kNothing, [](C&, D& d) { d.port = "2I"; }},
        {"box", kNothing, [](C&, D& d) { d.box = 9; }},
        {"bay", kNothing, [](C&, D& d) { d.bay = 9; }},
        {"kind", kNothing, kSas},
        {"rpm", kSas, [](C&, D& d) { d.rpm = 15000; }},
        {"failed", kNothing, kFailed},
        {"predictiveFailure", kNothing, [](C&, D& d) { d.predictiveFailure = true; }},
        {"smartTrip", kNothing, [](C&, D& d) { d.smartTrip = true; }},
        {"percentageUsed", kWearGauge, [](C&, D& d) { d.percentageUsed = 7; }},
        {"powerOnHours", kWearGauge, [](C&, D& d) { d.powerOnHours = 99; }},
        {"luns", kNothing, [](C&, D& d) { d.luns = 2; }},
        {"smrFlags", kNothing, [](C&, D& d) { d.smrFlags = 0x800; }},
        {"encrypted", kNothing, [](C&, D& d) { d.encrypted = true; }},
        {"risMasked", kNothing, [](C&, D& d) { d.risMasked = true; }},
        {"encryptionFlags", kNothing, [](C&, D& d) { d.encryptionFlags = 1; }},
        {"keyName", kNothing, [](C&, D& d) { d.keyName = "key-1"; }},
        {"driveEncryptionFlags", kNothing, [](C&, D& d) { d.driveEncryptionFlags = 8; }},
        {"paths", kNothing, kTwoPaths},
        {"a path's port", kTwoPaths, [](C&, D& d) { d.paths[1].port = "3I"; }},
        {"a path's box", kTwoPaths, [](C&, D& d) { d.paths[1].box = 4; }},
        {"a path failing", kTwoPaths, [](C&, D& d) { d.paths[1].failed = true; }},
        {"activePath", kTwoPaths, [](C&, D& d) { d.activePath = 1; }},
        {"pcieSegment", kNvme, [](C&, D& d) { d.pcieSegment = 2; }},
        {"pcieBus", kNvme, [](C&, D& d) { d.pcieBus = 2; }},
        {"pcieDevice", kNvme, [](C&, D& d) { d.pcieDevice = 2; }},
        {"pcieFunction", kNvme, [](C&, D& d) { d.pcieFunction = 2; }},
        {"mdtsBytes", kNvme, [](C&, D& d) { d.mdtsBytes = 1u << 20; }},
        {"sasAddress", kNothing, [](C&, D& d) { d.sasAddress[7] ^= 1; }},
        {"temperature", kNothing, [](C&, D& d) { d.temperature = 55; }},
        {"failureReason", kFailed, [](C&, D& d) { d.failureReason = 0x25; }},
        {"sanitizeSupport", kNothing, [](C&, D& d) { d.sanitizeSupport = 3; }},
        {"overwriteTime", kNothing, [](C&, D& d) { d.overwriteTime = 5; }},
        {"blockEraseTime", kNothing, [](C&, D& d) { d.blockEraseTime = 5; }},
        {"cryptoEraseTime", kNothing, [](C&, D& d) { d.cryptoEraseTime = 5; }},
        {"sanitizePolicy", kNothing, [](C&, D& d) { d.sanitizePolicy = 1; }},
        {"qbxSupport", kNothing, [](C&, D& d) { d.qbxSupport = 2; }},
        {"risStart", kNothing, [](C&, D& d) { d.risStart = 100; }},
        {"risBlocks", kNothing, [](C&, D& d) { d.risBlocks = 100; }},
        {"extendedDataOemId", kNothing, [](C&, D& d) { d.extendedDataOemId = 1; }},
        // The controller's part.
        {"wear gauge", kNothing, kWearGauge},
        {"an erase asked", kNothing, [](C& c, D& d) { c.driveEraseCodes[d.index] = 1; }},
        {"the port's mode", kNothing, [](C& c, D& d) { PortNamed(c, d.port).mode = 2; }},
        {"the port's connection", kNothing,
         [](C& c, D& d) { PortNamed(c, d.port).connection = 5; }},
        {"the port renamed", kNothing, [](C& c, D& d) { PortNamed(c, d.port).name = "9Z"; }},
        {"a port before it", kNothing,
         [](C& c, D& d) {
             // Read before the insertion, which invalidates references into the port list. The new
             // port takes over the same external setting, so the drive's own port moves back by
             // one place among ports of its kind.
             const bool external = PortNamed(c, d.port).external;
             sim::Port p;
             p.name = "0X";
             p.external = external;
             // Inserting at the front changes no field of the drive or of its port, only the
             // port's position, so the kept answer has to depend on that as well.
             c.ports.insert(c.ports.begin(), p);
         }},
    };
}

class SimIdentifyAnswerReuse : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(0u, sim::EncodingFaultCount()); }
};

TEST_F(SimIdentifyAnswerReuse, EachChangedInputGivesTheAnswerBuiltAfresh) {
    for (const Change& k : Changes()) {
        SCOPED_TRACE(k.what);
        // Loaded anew for each row, so that one row's edit cannot reach the next.
        const std::unique_ptr<sim::Machine> machine = LoadFixture("small.json");
        ASSERT_TRUE(machine);
        machine->Modify([&](sim::Hardware& hw) {
            sim::Controller& c = *hw.controllers[0];
            sim::Drive& d = *c.DriveByIndex(kSsd);
            // Has to run before the first answer is taken; otherwise the preparation itself would
            // count as part of the change.
            k.prepare(c, d);
            // Held by value, so it still shows the old bytes after the kept answer has been
            // renewed. This call also gives the drive an answer to keep, without which the last
            // check could not meet an outdated one.
            const std::vector<std::uint8_t> before = sim::KeptIdentifyPhysicalDrive(c, d);
            EXPECT_EQ(sim::EncodeIdentifyPhysicalDrive(c, d), before);
            k.change(c, d);
            const std::vector<std::uint8_t> fresh = sim::EncodeIdentifyPhysicalDrive(c, d);
            // Keeps the row meaningful: if the edit left the bytes as they were, an outdated
            // answer would pass the comparison below unnoticed.
            EXPECT_NE(before, fresh) << "the change does not reach the answer";
            EXPECT_EQ(fresh, sim::KeptIdentifyPhysicalDrive(c, d));
        });
    }
}

// Through the controller: a drive that heats up between two identify commands answers its new
// temperature, and a copy of a drive (sharing the kept answer) that changes leaves the other's.
TEST_F(SimIdentifyAnswerReuse, CommandsAnswerTheDriveAsItIsNow) {
    const std::unique_ptr<sim::Machine> machine = LoadFixture("small.json");
    ASSERT_TRUE(machine);
    const Platform::Handle h = OpenOrFail(*machine, machine->AdapterPath("ctl1"));
    // The drive index goes into the top byte of the parameter: 3 gives 0x03000000.
    const std::uint32_t parameter = std::uint32_t{kSsd} << 24;
    const Answer first = SendBmic(*machine, h, false, 0x15, parameter, 0, 3072);
    ASSERT_EQ(0, first.scsiStatus);
    // Declared outside the lambda because the reply to the second command is compared with it
    // after Modify has returned.
    std::vector<std::uint8_t> fresh;
    machine->Modify([&](sim::Hardware& hw) {
        sim::Controller& c = *hw.controllers[0];
        sim::Drive& d = *c.DriveByIndex(kSsd);
        d.temperature = 61;
        // Built in the same Modify call as the new temperature, so it describes exactly the state
        // the next command should report.
        fresh = sim::EncodeIdentifyPhysicalDrive(c, d);
    });
    const Answer second = SendBmic(*machine, h, false, 0x15, parameter, 0, 3072);
    ASSERT_EQ(0, second.scsiStatus);
    // The reply may be shorter than the full structure, but not longer: the three-iterator
    // std::equal below takes its length from the reply and would read past the end of `fresh`.
    ASSERT_LE(second.data.size(), fresh.size());
    // Shows that the temperature reaches the reply at all, so the match with `fresh` cannot come
    // from an unchanged answer.
    EXPECT_NE(first.data, second.data);
    EXPECT_TRUE(std::equal(second.data.begin(), second.data.end(), fresh.begin()));
    machine->Close(h);

    machine->Modify([&](sim::Hardware& hw) {
        sim::Controller& c = *hw.controllers[0];
        sim::Drive& d = *c.DriveByIndex(kSsd);
        // Makes sure the drive has a kept answer before it is copied, and saves its bytes for the
        // comparison after the copy has changed.
        const std::vector<std::uint8_t> kept = sim::KeptIdentifyPhysicalDrive(c, d);
        sim::Drive copy = d;
        copy.serial = "ZKCOPY";
        // Asking for the copy's answer comes first on purpose: it makes the copy renew what it
        // keeps, and only then can the next check show whether the original was affected.
        EXPECT_EQ(sim::EncodeIdentifyPhysicalDrive(c, copy),
                  sim::KeptIdentifyPhysicalDrive(c, copy));
        EXPECT_EQ(kept, sim::KeptIdentifyPhysicalDrive(c, d));
        // Equal to the earlier bytes is not enough by itself; this ties them to what the unchanged
        // original still encodes to.
        EXPECT_EQ(sim::EncodeIdentifyPhysicalDrive(c, d), kept);
    });
}

}  // namespace
