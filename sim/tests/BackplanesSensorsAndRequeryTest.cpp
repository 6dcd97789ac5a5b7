// What the controller says of backplanes, sensors, connector protocols, an online firmware
// activation and requeries as configured: SEP types, the PIC and UBM blocks and an invalid
// inquiry in SENSE_BUS_PARAMETERS, up to 32 sensor records, each port's connector record (83h) at
// its connection number with the allowed protocols of page 0Eh/07h, a port's pending mode in
// CONTROLLER_PARAMETERS, the activation status and the requeries (9Ah) counted per device;
// checked at literal offsets.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/src/ByteOrder.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace simtest;

constexpr char kBackplanesConfig[] = R"({"controllers": [{
    "id": "ctl1", "model": "ZK RA-420", "serial": "ZKT0BPL01", "firmware": "2.10",
    "pci": {"vendor": "0xC1A0", "device": "0x0301", "address": "0000:5E:00.0"},
    "mode": "mixed", "linkWidthSupport": 5,
    "ports": [{"name": "1I", "phys": 8, "boot": true, "pendingMode": 2,
               "protocol": {"current": 1, "nextReboot": 7, "default": 2, "found": 6,
                            "linkWidth": 4, "nextLinkWidth": 2, "allowed": 129}},
              {"name": "1E", "kind": "external", "protocol": {"current": 7, "allowed": 128}}],
    "sensors": [{"location": 1, "value": 51, "max": 60}, {"location": 7, "value": 33}],
    "activation": {"code": "0xFB", "percent": 0, "delaySet": 10, "delayRemaining": 7},
    "enclosures": [{"port": "1I", "box": 1, "bays": 4, "seps": 2, "sepTypes": [5, 7],
                    "inquiryValid": false,
                    "pic": {"application": 12, "bootloader": 3, "inBootloader": true,
                            "product": "PIC Board"},
                    "ubmBackplane": {"imageMajor": 2, "imageMinor": 10, "vendorId": 7439,
                                     "managerCode": 305419896, "partNumber": "PN-1",
                                     "product": "UBM 8", "programmingCaps": 3}}],
    "drives": [{"at": "1I:1:1", "gb": 300, "index": 5}]}]})";

class SimBackplanes : public SimCommandTest {
protected:
    void SetUp() override { LoadConfig(kBackplanesConfig); }

    template <class Command>
    Bytes Send(Command& c) {
        ConcreteBMICDevice ctl = Bmic("ctl1");
        EXPECT_TRUE(c.Execute(ctl));
        return Bytes(c.GetBytes(), c.GetBytes() + c.GetBufferSize());
    }
    template <std::uint32_t N>
    Bytes Connectors() {
        SenseBPDiscoveryProtocolClass<
            SenseControllerCommand<SenseBPDiscoveryProtocolGetCurrentTrait>,
            SenseBPDiscoveryProtocolGetCurrentTrait, N>
            c;
        return Send(c);
    }
};

TEST_F(SimBackplanes, BusParametersCarrySepTypesAndBothBackplaneBlocks) {
    SenseControllerCommand<SenseBusParametersTrait> c(0);
    const Bytes d = Send(c);
    EXPECT_EQ(0, d[36]) << "bInquiryValid";
    EXPECT_NE(0, d[266]) << "the box still answers through its bays";
    EXPECT_EQ(2, d[324]);
    EXPECT_EQ(5, d[325]);
    EXPECT_EQ(7, d[326]);
    EXPECT_EQ(12, d[1190]);
    EXPECT_EQ(3, d[1191]);
    EXPECT_EQ(1, d[1193]);
    EXPECT_EQ("PIC Board", std::string(reinterpret_cast<const char*>(&d[1194]), 9));
    EXPECT_EQ(2, d[1276]);
    EXPECT_EQ(10, d[1277]);
    EXPECT_EQ(7439, Common::GetLe16(d, 1278));
    EXPECT_EQ(305419896u, Common::GetLe32(d, 1280));
    EXPECT_EQ("PN-1", std::string(reinterpret_cast<const char*>(&d[1284]), 4));
    EXPECT_EQ(0, d[1288]);
    EXPECT_EQ("UBM 8", std::string(reinterpret_cast<const char*>(&d[1316]), 5));
    EXPECT_EQ(3, d[1348]);
}

TEST_F(SimBackplanes, ConfiguredSensorsAndActivation) {
    SenseSensorInfoTemps sensors;
    Bytes d = Send(sensors);
    ASSERT_EQ(1516u, d.size());
    EXPECT_EQ(2u, Common::GetLe32(d, 0));
    EXPECT_EQ(51u, Common::GetLe32(d, 12 + 4));
    EXPECT_EQ(1, d[12 + 10]);
    EXPECT_EQ(60u, Common::GetLe32(d, 12 + 15));
    EXPECT_EQ(33u, Common::GetLe32(d, 12 + 47 + 15)) << "max defaults to the value";
    EXPECT_EQ(7, d[12 + 47 + 10]);

    SenseOFAClass<SenseControllerCommand<SenseOFAInitiateStatusTrait>, SenseOFAInitiateStatusTrait,
                  3>
        status;
    d = Send(status);
    EXPECT_EQ(0xFB, d[0]);
    EXPECT_EQ(10, Common::GetLe16(d, 2));
    EXPECT_EQ(7, Common::GetLe16(d, 4));
}

TEST_F(SimBackplanes, ConnectorRecordsSitAtTheConnectionNumbers) {
    // 1I is connection 0, 1E connection 8 (external ports count from 8).
    Bytes d = Connectors<0>();
    EXPECT_EQ(1, d[2 + 0]);
    EXPECT_EQ(6, d[2 + 1]);
    EXPECT_EQ(4, d[2 + 2]);
    EXPECT_EQ(7, d[2 + 6 * 8]);
    d = Connectors<1>();
    EXPECT_EQ(7, d[2 + 0]);
    EXPECT_EQ(2, d[2 + 2]);
    d = Connectors<3>();
    EXPECT_EQ(2, d[2 + 0]);

    GetSenseFeaturePages pages(0x0E070000);
    d = Send(pages);
    // Header (4), then the page: its header (4), bAllowedProtocols[16], ..., bLinkWidthSupport.
    EXPECT_EQ(0x0E, d[4]);
    EXPECT_EQ(0x07, d[5]);
    EXPECT_EQ(129, d[8 + 0]);
    EXPECT_EQ(128, d[8 + 8]);
    EXPECT_EQ(5, d[4 + 22]);
}

TEST_F(SimBackplanes, APortsPendingModeAndBootFlag) {
    SenseControllerCommand<SenseControllerParametersTrait> parameters;
    const Bytes p = Send(parameters);
    const auto at = StructureCatalogue::FieldOffset("CONTROLLER_PARAMETERS", "bConnectorMode");
    ASSERT_TRUE(at);
    EXPECT_EQ(2, p[*at + 0]);
    EXPECT_EQ(0, p[*at + 8]);
    SenseControllerCommand<SenseSubsystemInformationTrait> subsystem;
    const Bytes s = Send(subsystem);
    EXPECT_EQ(1, s[708 + 12]) << "bConnectorFlags of the first internal record";
    EXPECT_EQ(0, s[964 + 12]);
}

TEST_F(SimBackplanes, RequeriesAreWritesCountedPerDevice) {
    ConcreteBMICDevice ctl = Bmic("ctl1");
    const auto requery = [&](std::uint32_t detail, std::uint32_t specifier) {
        Common::copy_ptr<PerformDeviceManagementTrait::Structure> data(std::uint64_t{8});
        Common::PutLe32({data.Bytes(), 8}, 0, detail);
        Common::PutLe32({data.Bytes(), 8}, 4, specifier);
        SetControllerCommand<PerformDeviceManagementTrait> c(data);
        return c.Execute(ctl);
    };
    const auto mark = machine_->Log().Mark();
    EXPECT_TRUE(requery(1, 5));
    EXPECT_TRUE(requery(1, 5));
    EXPECT_TRUE(requery(1, 0xFFFFFFFF));
    EXPECT_FALSE(requery(2, 5)) << "only the requery detail is answered";
    std::map<std::uint32_t, std::uint32_t> asked;
    OnController("ctl1", [&](sim::Controller& c) { asked = c.requeries; });
    EXPECT_EQ((std::map<std::uint32_t, std::uint32_t>{{5u, 2u}, {0xFFFFFFFFu, 1u}}), asked);
    EXPECT_EQ(4u, machine_->Log().StateChangesSince(mark).size()) << "each one a write";
}

TEST(SimBackplanesConfig, LimitsOfTheNewKeys) {
    const std::string controller =
        R"("id": "c", "model": "M", "serial": "S", "pci": {"vendor": 1, "device": 1})";
    const struct {
        const char* name;
        std::string json;
        const char* error;
    } cases[] = {
        {"seventeen SEP types",
         "{\"controllers\": [{" + controller +
             R"(, "enclosures": [{"port": "1I", "box": 1, "bays": 1,
                 "sepTypes": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}]}]})",
         "/controllers/0/enclosures/0/sepTypes: 16 at most"},
        {"a pending mode past the sixteen connector modes",
         "{\"controllers\": [{" + controller +
             R"(, "ports": [{"name": "1I", "connection": 16, "pendingMode": 1}]}]})",
         "/controllers/0/ports/0/pendingMode: the port's connection number has no connector mode"},
        {"unknown protocol key",
         "{\"controllers\": [{" + controller +
             R"(, "ports": [{"name": "1I", "protocol": {"speed": 1}}]}]})",
         "/controllers/0/ports/0/protocol/speed: unknown key"},
    };
    const auto refused = [](const std::string& json, const char* error) {
        const auto loaded = sim::Machine::FromJson(json, "test.json");
        EXPECT_FALSE(loaded.ok());
        EXPECT_NE(std::string::npos, loaded.error.find(error)) << loaded.error;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        refused(c.json, c.error);
    }
    std::string sensors = "{\"controllers\": [{" + controller + ", \"sensors\": [";
    for (int i = 0; i < 33; ++i) sensors += std::string(i ? ", " : "") + "{\"value\": 1}";
    refused(sensors + "]}]}", "/controllers/0/sensors: 32 at most");
}

}  // namespace
