// Where a controller answers its boxes and what it says of their paths: box indexes with gaps,
// several cages sharing one box by bay offset, a second path with present and failure maps, the
// drives-per-bus byte, an expander's identify data (box index, paths, long names) and a tape in
// boot-recovery mode; checked at the literal offsets of SENSE_BUS_PARAMETERS,
// IDENTIFY_CONTROLLER, PHYSICAL_DRIVE_STATUS and PASS_THROUGH_SPECIAL_INQUIRY.

#include <gtest/gtest.h>

#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace simtest;

// Box 1 of port 1I split into two cages (bays 1-4 at box index 0, bays 5-8 at offset 4); box 2 of
// port 2E at box index 3 (1 and 2 are gaps) with an expander and a failed second path through 3E
// that is the active one. Drives 0-2, SEPs 3-5, the expander 6, the tape 7.
constexpr char kBoxesConfig[] = R"({"controllers": [{
    "id": "ctl1", "model": "ZK RA-420", "serial": "ZKT0BOX01", "firmware": "2.10",
    "pci": {"vendor": "0xC1A0", "device": "0x0301", "address": "0000:5E:00.0"},
    "drivesPerBus": 32,
    "enclosures": [
      {"port": "1I", "box": 1, "bays": 4},
      {"port": "1I", "box": 1, "bays": 4, "boxIndex": 0, "bayOffset": 4},
      {"port": "2E", "box": 2, "bays": 8, "boxIndex": 3, "expander": true, "activePath": 1,
       "paths": [{"port": "3E", "failed": true}]}],
    "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:5", "gb": 300}, {"at": "2E:2:1", "gb": 300}],
    "devices": [{"kind": "tape", "at": "1I:1:6", "bootRecovery": true}]}]})";

class SimBoxes : public SimCommandTest {
protected:
    void SetUp() override { LoadConfig(kBoxesConfig); }

    template <class Command>
    Bytes Send(Command& c) {
        ConcreteBMICDevice ctl = Bmic("ctl1");
        EXPECT_TRUE(c.Execute(ctl));
        return Bytes(c.GetBytes(), c.GetBytes() + c.GetBufferSize());
    }
    Bytes Box(std::uint8_t index, std::uint8_t bayOffset) {
        SenseControllerCommand<SenseBusParametersTrait> c(
            static_cast<std::uint32_t>(bayOffset << 8 | index));
        return Send(c);
    }
};

TEST_F(SimBoxes, BoxIndexesAndBayOffsetsPlaceTheCages) {
    SenseControllerCommand<IdentifyControllerTrait> identify;
    const Bytes id = Send(identify);
    EXPECT_EQ(32, id.at(53));  // bDrivesPerBus
    EXPECT_EQ(2, id.at(160));  // bEnclosureCount: the cages at bay offset 0

    struct Case {
        std::uint8_t index, bayOffset;
        std::uint8_t inquiryValid, bays, installed, busMap;
    };
    const Case cases[] = {
        {0, 0, 1, 4, 0x01, 0x01},  // bays 1-4 of box 1: drive 0
        {0, 4, 1, 4, 0x02, 0x82},  // bays 5-8: drive 1 and the tape (device 7)
        {1, 0, 0, 0, 0x00, 0x00},  // gaps
        {2, 0, 0, 0, 0x00, 0x00}, {3, 0, 1, 8, 0x04, 0x04},  // box 2: drive 2
        {3, 4, 0, 0, 0x00, 0x00},                            // no cage at that offset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + "/" + std::to_string(c.bayOffset));
        const Bytes d = Box(c.index, c.bayOffset);
        ASSERT_EQ(1537u, d.size());
        EXPECT_EQ(c.inquiryValid, d[36]);
        EXPECT_EQ(c.bays, d[266]);       // bBayCount
        EXPECT_EQ(c.installed, d[216]);  // pbBigInstalledDriveMap
        EXPECT_EQ(c.busMap, d[232]);     // pbBigBusMap
    }
}

TEST_F(SimBoxes, ASecondPathReportsItsMapsPortsAndBoxes) {
    const Bytes one = Box(0, 0);
    EXPECT_EQ(0, one[423]);  // one path: no present or failure map
    EXPECT_EQ(0, one[424]);
    EXPECT_EQ(0, one[425]);
    EXPECT_EQ(0x01, one[1274]);
    EXPECT_EQ(0x01, one[1275]);

    const Bytes two = Box(3, 0);
    EXPECT_EQ(0x03, two[423]);             // bRedundantPathPresentMap
    EXPECT_EQ(0x02, two[424]);             // bRedundantPathFailureMap
    EXPECT_EQ(1, two[425]);                // bActivePathNumber
    EXPECT_EQ("2E3E", Text(two, 426, 4));  // bMultiPathPort
    EXPECT_EQ(2, two[442]);                // bMultiPathBox1
    EXPECT_EQ(2, two[443]);                // bMultiPathBox2
    EXPECT_EQ("3E", Text(two, 214, 2));    // sPhysicalPort: the active path's
    EXPECT_EQ("2E", Text(two, 1210, 8));   // bLongConnectorName
    EXPECT_EQ("3E", Text(two, 1218, 8));
    EXPECT_LT(1275u, Common::GetLe32(two, 482));  // the connector maps count
    EXPECT_EQ(0x02, two[1274]);                   // bActiveConnectorMap
    EXPECT_EQ(0x03, two[1275]);                   // bConnectorMap
    EXPECT_EQ(1, two[267]);                       // bExpanderCount
    EXPECT_EQ(6, Common::GetLe16(two, 373));      // wExpanderDeviceNumbers
}

TEST_F(SimBoxes, TheCageExpanderAndSepNameTheirBoxIndexAndPaths) {
    // The SEP of box 2 (device 5) and its expander name box index 3, not the cage's position.
    SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> sep(5, 0);
    EXPECT_EQ(3, Send(sep).at(1220));
    SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> identify(6, 0);
    const Bytes d = Send(identify);
    EXPECT_EQ(3, d.at(1220));               // bBoxIndex
    EXPECT_EQ(2, Common::GetLe16(d, 194));  // wPHYCount: the cage's drive and a free PHY
    EXPECT_EQ(2, Common::GetLe16(d, 708));  // wPHYToAttachedDeviceIndex: drive 2
    EXPECT_EQ(0x03, d.at(1736));            // bRedundantPathPresentMap
    EXPECT_EQ(0x02, d.at(1737));            // bRedundantPathFailureMap
    EXPECT_EQ(1, d.at(1738));               // bActivePathNumber
    EXPECT_EQ("2E3E", Text(d, 1739, 4));    // bMultiPathPort
    EXPECT_EQ(2, d.at(1755));               // bMultiPathBox
    EXPECT_EQ(2, d.at(1756));
    EXPECT_EQ("2E", Text(d, 1951, 8));  // bLongConnectorName
    EXPECT_EQ("3E", Text(d, 1959, 8));
}

TEST_F(SimBoxes, ATapeInBootRecoveryModeReadsAsTypeFiveWithItsMarker) {
    SensePhysicalDriveCommand<PassThroughSpecialInquiryTrait, 0> special(7);
    const Bytes s = Send(special);
    EXPECT_EQ(0x05, s.at(14) & 0x1F);  // standard inquiry: peripheral type
    EXPECT_EQ("ZEKTRA", Text(s, 22, 8));
    EXPECT_EQ("DR-", Text(s, 58, 3));  // bVendorSpecific2
    EXPECT_EQ(0x01, s.at(280));        // the serial number page still says tape
}

TEST(SimBoxesConfig, CagesOfOneBoxMayNotShareBaysOrPlaces) {
    auto load = [](const std::string& enclosures, const std::string& drives = "") {
        return sim::Machine::FromJson(
                   R"({"controllers": [{"id": "c", "model": "M", "serial": "S", "firmware": "1.00",)"
                   R"( "pci": {"vendor": 1, "device": 2}, "enclosures": [)" +
                       enclosures + R"(], "drives": [)" + drives + "]}]}",
                   "b.json")
            .error;
    };
    EXPECT_NE(std::string::npos, load(R"({"port": "1I", "box": 1, "bays": 4},
                      {"port": "1I", "box": 1, "bays": 4, "bayOffset": 2})")
                                     .find("enclosure 1I:1 is listed twice"));
    EXPECT_NE(std::string::npos, load(R"({"port": "1I", "box": 1, "bays": 4},
                      {"port": "2I", "box": 2, "bays": 4, "boxIndex": 0})")
                                     .find("box index 0 and bay offset 0 are taken"));
    EXPECT_NE(std::string::npos,
              load(R"({"port": "1I", "box": 1, "bays": 4, "activePath": 1})").find("activePath"));
    EXPECT_NE(std::string::npos, load(R"({"port": "1I", "box": 1, "bays": 4},
                      {"port": "1I", "box": 1, "bays": 4, "bayOffset": 4})",
                                      R"({"at": "1I:1:9", "gb": 1})")
                                     .find("beyond the 8 bays"));
    EXPECT_EQ("", load(R"({"port": "1I", "box": 1, "bays": 4},
                          {"port": "1I", "box": 1, "bays": 4, "bayOffset": 4})",
                       R"({"at": "1I:1:8", "gb": 1})"));
}

}  // namespace
