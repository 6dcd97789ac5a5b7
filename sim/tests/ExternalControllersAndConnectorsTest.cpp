// External array controllers behind a controller (their identify data for the entry number, their
// device-identification page on their own LUN, their configuration), the connection numbers of a
// drive's ports in its identify data and a sensor's valid word, at the literal offsets of the
// layouts (PHYSICAL_DRIVE_STATUS, SENSOR_INFO).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMON/src/ByteOrder.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace simtest;

// Loads a controller with two ports, two drives, two sensors and one external array controller,
// then reads each back through the command classes and compares bytes at fixed offsets with the
// values configured here. The expected numbers come straight from this text, so a change to a
// connection, name or identifier needs the matching check changed too. The last test stands apart
// from the fixture: it loads small faulty configurations and checks that the loader refuses them
// with an error naming the JSON path.
const char* kExternalConfig = R"({
  "controllers": [{
    "id": "ctl1", "slot": 3, "model": "ZK RA-420", "serial": "ZKT0EXT01", "firmware": "2.10",
    "pci": {"vendor": "0xC1A0", "device": "0x0301"},
    "ports": [{"name": "1I", "connection": 3}, {"name": "2I", "connection": 5}],
    "drives": [{"at": "1I:1:1", "gb": 300},
               {"at": "2I:1:2", "gb": 300, "paths": [{"port": "1I"}]}],
    "sensors": [{"location": 1, "value": 40}, {"location": 6, "value": 38, "valid": false}],
    "devices": [
      {"kind": "controller", "number": 100, "boxIndex": 7, "vendor": "ZKT", "model": "ZK MSA 2060",
       "firmware": "G2.1", "port": "1E", "sasAddress": "500C1A0040001000",
       "naa": ["500C1A0040001000", "500C1A0040001200"], "tbm": "10.1.2.3"}
    ]}]
})";

class SimExternalControllers : public SimCommandTest {
protected:
    void SetUp() override { LoadConfig(kExternalConfig); }
    // Serves drives (0 and 1) and the external controller (entry 100) alike, since both answer the
    // same command. The bytes are copied out because the command object that holds them ends with
    // this call.
    Bytes Identify(std::uint16_t index) {
        ConcreteBMICDevice ctl = Bmic("ctl1");
        SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> identify(index, 0);
        EXPECT_TRUE(identify.Execute(ctl));
        return Bytes(identify.GetBytes(), identify.GetBytes() + identify.GetBufferSize());
    }
};

TEST_F(SimExternalControllers, TheReportedEntryAnswersIdentifyAndItsOwnPage) {
    const Bytes d = Identify(100);
    // The vendor is padded to 8 characters and the 11 of the model follow, which makes 19.
    EXPECT_EQ("ZKT     ZK MSA 2060", Text(d, 12, 19));        // sDriveModel
    EXPECT_EQ("G2.1", Text(d, 92, 4));                        // sDriveFirmwareRevision
    EXPECT_EQ("1E", Text(d, 112, 2));                         // sPhysicalPort
    EXPECT_EQ("500C1A0040001000", HexOf(d.data() + 142, 8));  // bWWID
    EXPECT_EQ(0x01, d.at(1736));                              // one path, present
    EXPECT_EQ(0, d.at(1738));                                 // the active one
    EXPECT_EQ("1E", Text(d, 1739, 2));                        // its connector

    // Its LUN: entry number in byte 0, remote box in byte 3.
    ConcreteSCSIDevice external(
        DeviceAddressOf("ctl1", "CISS:6400000700000000", "EXTERNAL_ARRAY_CONTROLLER"));
    // Entry 100 is 64h, the first byte of the LUN; the 07 in byte 3 is the configured boxIndex.
    VPDPage83 page;
    ASSERT_TRUE(page.Execute(external));
    std::vector<std::string> seen;
    for (const auto& designator : page.Designators())
        seen.push_back(std::to_string(designator.designatorType) + ":" +
                       std::to_string(designator.length) + ":" + designator.designatorHex);
    // The two naa values come first, in the order configured, as 8-byte designators of type 3. The
    // last is 20 bytes long: the text "ZKT TBM" filled with zeros to 16 bytes, then the four
    // numbers of tbm as one byte each, 10 becoming 0A.
    EXPECT_EQ((std::vector<std::string>{"3:8:500C1A0040001000", "3:8:500C1A0040001200",
                                        "0:20:5A4B542054424D0000000000000000000A010203"}),
              seen);
    // Another box number is no device.
    ConcreteSCSIDevice elsewhere(
        DeviceAddressOf("ctl1", "CISS:6400000800000000", "EXTERNAL_ARRAY_CONTROLLER"));
    // The entry number is still 64h and the box alone differs (8, not 7), so both have to match.
    VPDPage83 none;
    EXPECT_FALSE(none.Execute(elsewhere));
}

TEST_F(SimExternalControllers, DrivesNameTheConnectionNumbersOfTheirPorts) {
    const Bytes single = Identify(0);
    // Drive 0 sits on port 1I, which has connection 3.
    EXPECT_EQ(3, single.at(1947));     // bConnectorInfo
    EXPECT_EQ(0xFF, single.at(1948));  // no further path
    const Bytes twoPaths = Identify(1);
    // Drive 1's own port 2I (connection 5) comes first, then the further path through 1I
    // (connection 3).
    EXPECT_EQ(5, twoPaths.at(1947));
    EXPECT_EQ(3, twoPaths.at(1948));
}

TEST_F(SimExternalControllers, ASensorNotMarkedValidReadsAZeroValidWord) {
    ConcreteBMICDevice ctl = Bmic("ctl1");
    SenseControllerCommand<SenseSensorInfoTrait> sensors(0, 1);
    ASSERT_TRUE(sensors.Execute(ctl));
    const Bytes s(sensors.GetBytes(), sensors.GetBytes() + sensors.GetBufferSize());
    // A sensor that is not valid is still counted and keeps its record.
    EXPECT_EQ(2u, Common::GetLe32(s, 0));
    // The records start at byte 12, are 47 bytes long and have the valid word at 13, so the two
    // words are at 25 and 72. Sensor 0 has no "valid" key and reads 1.
    EXPECT_EQ(1, Common::GetLe16(s, 12 + 13));       // record 0
    EXPECT_EQ(0, Common::GetLe16(s, 12 + 47 + 13));  // record 1
}

TEST(SimExternalControllerConfig, OnlyExternalControllersTakeTheirKeysAndBadValuesAreNamed) {
    // Left open inside the devices array. Each case adds one device, and the "]}]}" appended in
    // the loop closes the text.
    const std::string head =
        R"({"controllers": [{"id": "c", "model": "M", "serial": "S", "firmware": "1.00",
            "pci": {"vendor": 1, "device": 2}, "devices": [)";
    // The tbm cases cover a missing fourth number and one that does not fit in a byte (256);
    // boxIndex 64 is out of range.
    struct Case {
        const char* device;
        const char* error;
    } cases[] = {
        {R"({"kind": "tape", "naa": []})", "/controllers/0/devices/0/naa: only an external"},
        {R"({"kind": "controller", "serial": "X"})",
         "/controllers/0/devices/0/serial: only a tape takes it"},
        {R"({"kind": "controller", "naa": ["12"]})",
         "/controllers/0/devices/0/naa/0: expected 16 hexadecimal digits"},
        {R"({"kind": "controller", "tbm": "1.2.3"})", "/controllers/0/devices/0/tbm: expected"},
        {R"({"kind": "controller", "tbm": "1.2.3.256"})", "/controllers/0/devices/0/tbm: expected"},
        {R"({"kind": "controller", "boxIndex": 64})", "/controllers/0/devices/0/boxIndex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const auto loaded = sim::Machine::FromJson(head + c.device + "]}]}", "t.json");
        ASSERT_FALSE(loaded.ok());
        // Looks for a part of the message, so its wording may go on after the path and the
        // expected words.
        EXPECT_NE(std::string::npos, loaded.error.find(c.error)) << loaded.error;
    }
}

}  // namespace
