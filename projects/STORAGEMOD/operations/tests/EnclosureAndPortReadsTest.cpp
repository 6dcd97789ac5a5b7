// The enclosure read, the sensor table and the port read over a simulated controller: enclosure
// health, paths, identity, backplanes and model names from the box's bus parameters; the sensor
// records of the 78h reply; the port publishers and the backplane discovery protocol of a port's
// connector, with the replies and indexes that must not be read past.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverPorts.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverStorageEnclosure.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "STORAGEMOD/operations/src/reads/ReadPortInfo.h"
#include "STORAGEMOD/operations/src/reads/ReadStorageEnclosureInfo.h"
#include "STORAGEMOD/operations/src/reads/SensorData.h"
#include "STORAGEMOD/operations/tests/ControllerOnSimulator.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "STORAGEMOD/schema/src/link/Port.h"
#include "VELDMOD/core/src/Filter.h"

namespace {

using namespace discoverytest;

// Common ground for the enclosure, sensor and port tests. Start brings up one simulated controller
// named "ctl" from a piece of JSON, the tests run discoveries and reads against it, and Mark with
// Sent tell how many commands a step cost.
class DeviceReadsOnSimulator : public storagetest::ControllerOnSimulator {
protected:
    // gtest runs this once for each suite, and the three suites built on this class each inherit
    // it, so the registration is repeated when they run in one process.
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }

    // The argument is a run of JSON members without braces around it, since it is pasted into the
    // controller's object. The table tests call Start once for each case, so cases don't share a
    // simulated controller.
    void Start(const std::string& more) {
        StartController(R"({"controllers": [)" + PervanController("ctl", 2, more) + "]}", nullptr);
        controller_->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
    }
    void SetTrue(const char* name) {
        // name + 10 skips the prefix "ATTR_NAME_", which has ten characters, so
        // "ATTR_NAME_DUAL_DOMAIN_ENABLED" is given the value
        // "ATTR_VALUE_DUAL_DOMAIN_ENABLED_TRUE". A name without that prefix would give a wrong
        // value, and one shorter than ten characters would be read past its end.
        controller_->SetAttributeFromString(name, "ATTR_VALUE_" + std::string(name + 10) + "_TRUE");
    }
    // Forces a field of a simulated reply to a value the configuration would not produce, such as
    // a count larger than its array. The index picks the element where the field repeats. Call it
    // after Start, as it acts on the controller now running.
    void Override(const char* structure, const char* field, std::uint64_t value,
                  std::uint64_t index = 0) {
        OnController("ctl", [&](sim::Controller& c) {
            c.overrides.SetField(structure, field, value, index);
        });
    }
    void Mark() { mark_ = machine_->Log().Mark(); }
    // Counts the commands with this opcode since the last Mark. The Read helpers below mark the
    // log themselves, so after a Read the count covers that read alone and not the discovery
    // before it.
    std::size_t Sent(std::uint8_t opcode) {
        return machine_->Log().BmicSince(opcode, mark_).size();
    }
    // Keeps the children's order, so index 0 is the first one of that type.
    static std::vector<Core::DevicePtr> OfType(Core::Device& device, const char* type) {
        std::vector<Core::DevicePtr> list;
        for (const auto& child : Children(device))
            if (child->AttributeEquals(ATTR_NAME_TYPE, type)) list.push_back(child);
        return list;
    }

    std::uint64_t mark_ = 0;
};

// ---- enclosures

class EnclosureRead : public DeviceReadsOnSimulator {
protected:
    // Discovers the controller's enclosures, then reads the first one.
    Core::DevicePtr DiscoverAndRead() {
        Operations::DiscoverStorageEnclosure discovery;
        // EXPECT and a null return instead of ASSERT, which can't be used in a function that
        // returns a value. The tests check the pointer before they use it.
        EXPECT_TRUE(discovery.visit(Controller()).IsSuccess());
        const auto enclosures = OfType(*controller_, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE);
        if (enclosures.empty()) return Core::DevicePtr();
        Read(*enclosures[0]);
        return enclosures[0];
    }
    Core::OperationReturn Read(Core::Device& enclosure) {
        // Marks the log and makes a new operation each time, so a reread can't profit from
        // anything an earlier operation object kept.
        Mark();
        Operations::ReadStorageEnclosureInfo read;
        return read.visit(enclosure);
    }
};

// The first case carries the name: a failed fan and a temperature warning together give DEGRADED,
// while a critical temperature alone gives CRITICAL. A sign of degradation is thus looked for
// before a critical one.
TEST_F(EnclosureRead, HealthRanksDegradedBeforeCritical) {
    const struct {
        const char* name;
        const char* config;
        // A null fan means that the attribute has to be absent. In the last case there are no fans
        // and no power supplies, and the overall status is still OK.
        const char *fan, *temperature, *power, *status;
    } cases[] = {
        {"fan failed, temperature warning", R"("fans": 2, "fanStatus": "failed",
           "temperatureStatus": "warning")",
         ATTR_VALUE_FAN_STATUS_FAILURE, ATTR_VALUE_TEMPERATURE_STATUS_WARNING_CONDITION,
         ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT, ATTR_VALUE_STATUS_DEGRADED},
        {"temperature critical alone", R"("fans": 2, "temperatureStatus": "critical")",
         ATTR_VALUE_FAN_STATUS_OK, ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION,
         ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT, ATTR_VALUE_STATUS_CRITICAL},
        {"fan degraded, one power supply failed", R"("fans": 2, "fanStatus": "degraded",
           "failedPowerSupplies": 1)",
         ATTR_VALUE_FAN_STATUS_DEGRADED, ATTR_VALUE_TEMPERATURE_STATUS_OK,
         ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED, ATTR_VALUE_STATUS_DEGRADED},
        {"no fans, no power supplies, SEP type 3", R"("fans": 0, "powerSupplies": 0)", nullptr,
         ATTR_VALUE_TEMPERATURE_STATUS_OK, ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_REDUNDANT,
         ATTR_VALUE_STATUS_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(std::string(R"("enclosures": [{"port": "1I", "box": 1, "bays": 4, )") + c.config +
              "}]");
        const Core::DevicePtr enclosure = DiscoverAndRead();
        ASSERT_TRUE(enclosure);
        // All the health attributes come out of a single 65h reply; a second read would cost a
        // command and could disagree with the first.
        EXPECT_EQ(1u, Sent(0x65)) << "one read of the box";
        if (c.fan)
            EXPECT_EQ(c.fan, enclosure->GetAttributeString(ATTR_NAME_FAN_STATUS));
        else
            EXPECT_FALSE(enclosure->HasAttribute(ATTR_NAME_FAN_STATUS));
        EXPECT_EQ(c.temperature, enclosure->GetAttributeString(ATTR_NAME_TEMPERATURE_STATUS));
        EXPECT_EQ(c.power, enclosure->GetAttributeString(ATTR_NAME_POWER_SUPPLY_STATUS));
        EXPECT_EQ(c.status, enclosure->GetAttributeString(ATTR_NAME_STATUS));
    }
}

TEST_F(EnclosureRead, PathsListTheActiveOneFirstAndOnlyFromTwo) {
    Start(R"("ports": [{"name": "1I"}, {"name": "2I"}],
             "enclosures": [{"port": "1I", "box": 1, "bays": 4, "paths": [{"port": "2I", "box": 3}],
                             "activePath": 1}])");
    // Without dual domain support on the controller the multi-domain attributes are not what this
    // test is about, so it is set before the read.
    SetTrue(ATTR_NAME_DUAL_DOMAIN_ENABLED);
    const Core::DevicePtr enclosure = DiscoverAndRead();
    ASSERT_TRUE(enclosure);
    EXPECT_EQ(ATTR_VALUE_MULTI_DOMAIN_STATUS_OK,
              enclosure->GetAttributeString(ATTR_NAME_MULTI_DOMAIN_STATUS));
    std::vector<std::string> seen;
    // Turns each path into "port:box:active", which lets one comparison check the order, the boxes
    // and the flags. Path 0 is the enclosure's own 1I:1 and the added 2I:3 is path 1, the active
    // one, so it comes first.
    for (const auto& entry :
         enclosure->GetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS).ToAttributeList()) {
        Core::AttributeMap path = entry.ToAttributeMap();
        seen.push_back(path[ATTR_NAME_PORT].ToString() + ":" + path[ATTR_NAME_BOX].ToString() +
                       ":" + path[ATTR_NAME_IS_PATH_ACTIVE].ToString());
    }
    EXPECT_EQ((std::vector<std::string>{"2I:3:" + std::string(ATTR_VALUE_IS_PATH_ACTIVE_TRUE),
                                        "1I:1:" + std::string(ATTR_VALUE_IS_PATH_ACTIVE_FALSE)}),
              seen);
    EXPECT_EQ("2I", enclosure->GetAttributeString(ATTR_NAME_PORT)) << "the active path's port";

    // A single listed path is no choice: no list, and a reread drops the old one.
    OnController("ctl", [](sim::Controller& c) {
        // The active path goes back to 0 along with the list, as 1 would name a path that is no
        // longer there.
        c.enclosures[0].paths.clear();
        c.enclosures[0].activePath = 0;
    });
    // The same enclosure object is read again. It still holds the two attributes from the first
    // read, so their absence below shows that the read removes them.
    Read(*enclosure);
    EXPECT_FALSE(enclosure->HasAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS));
    EXPECT_FALSE(enclosure->HasAttribute(ATTR_NAME_MULTI_DOMAIN_STATUS));
}

TEST_F(EnclosureRead, AnActivePathBeyondEightNamesNoPathAndNoLongName) {
    Start(R"("ports": [{"name": "1I"}, {"name": "2I"}],
             "enclosures": [{"port": "1I", "box": 1, "bays": 4, "paths": [{"port": "2I"}]}])");
    SetTrue(ATTR_NAME_DUAL_DOMAIN_ENABLED);
    SetTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED);
    // The reply has room for eight paths, so 9 names none of them. With the connector map zeroed
    // as well, neither field says which path is active.
    Override("SENSE_BUS_PARAMETERS", "bActivePathNumber", 9);
    Override("SENSE_BUS_PARAMETERS", "bActiveConnectorMap", 0);
    const Core::DevicePtr enclosure = DiscoverAndRead();
    ASSERT_TRUE(enclosure);
    // The port can't be taken from the active path here, nor from a long connector name, though
    // the controller supports those. The short port name of the reply is used.
    EXPECT_EQ("1I", enclosure->GetAttributeString(ATTR_NAME_PORT)) << "sPhysicalPort instead";
    const Core::AttributeList paths =
        enclosure->GetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS).ToAttributeList();
    // Both configured paths are still listed; only the choice of an active one is lost.
    EXPECT_EQ(2u, paths.Size());
    for (const auto& entry : paths)
        EXPECT_EQ(ATTR_VALUE_IS_PATH_ACTIVE_FALSE,
                  entry.ToAttributeMap()[ATTR_NAME_IS_PATH_ACTIVE].ToString());
}

TEST_F(EnclosureRead, IdentityAndModelName) {
    const struct {
        const char* name;
        const char* config;
        // Says whether product id, vendor id and firmware revision are expected. The three are
        // published together or not at all.
        bool identity;
        const char* model;
    } cases[] = {
        {"inquiry not valid", R"("model": "ZK SHELF-12", "inquiryValid": false)", false,
         "Storage Enclosure"},
        {"product id in the table", R"("model": "ZK SHELF-12")", true, "Zektra Shelf 12 Enclosure"},
        {"canonical id in the table", R"("model": "QE12 LFF 2U")", true, "Quorvex D2612 Enclosure"},
        {"unknown product", R"("model": "NOBODY")", true, "Storage Enclosure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(std::string(R"("enclosures": [{"port": "1I", "box": 1, "bays": 4, )") + c.config +
              "}]");
        OnController("ctl", [](sim::Controller& ctl) {
            // 27 characters, of which the first 24 are expected back: the closing "XYZ" is cut
            // off.
            ctl.overrides.SetText("SENSE_BUS_PARAMETERS", "sChassisSerialNumber",
                                  "SER-12345678901234567890XYZ");
        });
        const Core::DevicePtr enclosure = DiscoverAndRead();
        ASSERT_TRUE(enclosure);
        EXPECT_EQ(c.identity, enclosure->HasAttribute(ATTR_NAME_PRODUCT_ID));
        EXPECT_EQ(c.identity, enclosure->HasAttribute(ATTR_NAME_VENDOR_ID));
        EXPECT_EQ(c.identity, enclosure->HasAttribute(ATTR_NAME_FIRMWARE_REVISION));
        // The first two cases have the same model text, yet only the valid inquiry leads to the
        // table's name. An invalid inquiry and an unknown product both end at the general name, so
        // this attribute is there in every case.
        EXPECT_EQ(c.model, enclosure->GetAttributeString(ATTR_NAME_MARKETING_NAME));
        EXPECT_EQ("SER-12345678901234567890",
                  enclosure->GetAttributeString(ATTR_NAME_SERIAL_NUMBER))
            << "the first 24 characters, valid inquiry or not";
        EXPECT_EQ("1", enclosure->GetAttributeString(ATTR_NAME_BOX));
        EXPECT_EQ(ATTR_VALUE_LOCATION_INTERNAL, enclosure->GetAttributeString(ATTR_NAME_LOCATION));
    }
}

TEST_F(EnclosureRead, BackplaneAttributesFollowTheSepTypes) {
    // The versions are checked as text: major 2 and minor 10 become "2.10", and the manager code
    // stays a decimal number.
    constexpr char kUbm[] = R"("ubmBackplane": {"imageMajor": 2, "imageMinor": 10,
        "vendorId": 7439, "managerCode": 305419896, "partNumber": "PN-UBM-0001",
        "product": "UBM Backplane 8", "programmingCaps": 3})";
    constexpr char kPic[] = R"("pic": {"application": 12, "bootloader": 3, "inBootloader": true,
        "product": "PIC Board"})";
    const struct {
        const char* name;
        std::string config;
        // Whether the controller is said to have the UBM caps field. Without it the same backplane
        // data gives neither a UBM version nor programming caps, as the second case shows.
        bool ubmCaps;
        // A null stands for an attribute that has to be absent. In the first case the type comes
        // from the first SEP, 3, while the product and image come from the UBM data of the later
        // SEP, 7.
        const char *count, *type, *present, *product, *image, *ubmVersion, *caps;
    } cases[] = {
        {"SSP first, UBM later", std::string(R"("seps": 2, "sepTypes": [3, 7], )") + kUbm, true,
         "2", ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_SSP, ATTR_VALUE_BACKPLANE_PIC_PRESENT_TRUE,
         "UBM Backplane 8", "2.10", "305419896",
         ATTR_VALUE_BACKPLANE_UBM_PROGRAMMING_CAPS_OFFLINE_SUPPORTED},
        {"UBM without the controller's caps field", std::string(R"("sepTypes": [6], )") + kUbm,
         false, "1", ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_I2C_UBM_BACKPLANE,
         ATTR_VALUE_BACKPLANE_PIC_PRESENT_TRUE, "UBM Backplane 8", "2.10", nullptr, nullptr},
        {"PIC", std::string(R"("sepTypes": [5], )") + kPic, true, "1",
         ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_I2C_VANTOR_TREVO,
         ATTR_VALUE_BACKPLANE_PIC_PRESENT_TRUE, "PIC Board", nullptr, nullptr, nullptr},
        {"unknown type", R"("sepTypes": [12])", true, "1",
         ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_UNKNOWN, ATTR_VALUE_BACKPLANE_PIC_PRESENT_FALSE,
         nullptr, nullptr, nullptr, nullptr},
        {"no SEP", R"("sep": false)", true, nullptr, nullptr,
         ATTR_VALUE_BACKPLANE_PIC_PRESENT_FALSE, nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(R"("enclosures": [{"port": "1I", "box": 1, "bays": 4, )" + c.config + "}]");
        // Set after Start, which brings up the controller, and before the read that looks at it.
        if (c.ubmCaps) SetTrue(ATTR_NAME_UBM_CAPS_FIELD_SUPPORTED);
        const Core::DevicePtr enclosure = DiscoverAndRead();
        ASSERT_TRUE(enclosure);
        // Checks the value, or the absence when value is null. The attribute's name goes into the
        // message because one case calls this many times.
        const auto expect = [&](const char* name, const char* value) {
            if (value)
                EXPECT_EQ(value, enclosure->GetAttributeString(name)) << name;
            else
                EXPECT_FALSE(enclosure->HasAttribute(name)) << name;
        };
        expect(ATTR_NAME_SEP_REPORTED_BACKPLANE_TYPE, c.type);
        expect(ATTR_NAME_SEP_DEVICE_COUNT, c.count);
        expect(ATTR_NAME_BACKPLANE_PIC_PRESENT, c.present);
        expect(ATTR_NAME_BACKPLANE_PIC_PRODUCT_NAME, c.product);
        expect(ATTR_NAME_BACKPLANE_PIC_IMAGE_VERSION, c.image);
        expect(ATTR_NAME_BACKPLANE_UBM_VERSION, c.ubmVersion);
        expect(ATTR_NAME_BACKPLANE_UBM_PROGRAMMING_CAPS, c.caps);
        // An image version marks the UBM cases, whose part number, PCI vendor and type are the
        // same throughout, so they are written here and not in the table.
        if (c.image) {
            expect(ATTR_NAME_BACKPLANE_PIC_PART_NUMBER, "PN-UBM-0001");
            expect(ATTR_NAME_BACKPLANE_PIC_PCI_VENDOR_ID, "7439");
            expect(ATTR_NAME_BACKPLANE_PIC_TYPE, ATTR_VALUE_BACKPLANE_PIC_TYPE_UBM);
        }
        // A product without an image version is the PIC case, which has application and bootloader
        // versions instead.
        if (c.product && !c.image) {
            expect(ATTR_NAME_BACKPLANE_PIC_APPLICATION_FW_VERSION, "12");
            expect(ATTR_NAME_BACKPLANE_PIC_BOOTLOADER_FW_VERSION, "3");
            expect(ATTR_NAME_BACKPLANE_PIC_IN_BOOTLOADER,
                   ATTR_VALUE_BACKPLANE_PIC_IN_BOOTLOADER_TRUE);
        }
    }
}

TEST_F(EnclosureRead, ASepCountBeyondSixteenWalksOnlyTheTypeEntries) {
    Start(R"("enclosures": [{"port": "1I", "box": 1, "bays": 4, "sepTypes": [1]}])");
    // The count is forced to 200, while the reply has type entries for sixteen SEPs.
    Override("SENSE_BUS_PARAMETERS", "bSEPCount", 200);
    const Core::DevicePtr enclosure = DiscoverAndRead();
    ASSERT_TRUE(enclosure);
    // The count is published as it came; only the walk over the types is limited. The one
    // configured type, 1, is still found and read as SGPIO.
    EXPECT_EQ("200", enclosure->GetAttributeString(ATTR_NAME_SEP_DEVICE_COUNT));
    EXPECT_EQ(ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_SGPIO,
              enclosure->GetAttributeString(ATTR_NAME_SEP_REPORTED_BACKPLANE_TYPE));
}

TEST_F(EnclosureRead, AFailedOrSilentReadLeavesTheRemovedAttributesAbsent) {
    Start(R"("enclosures": [{"port": "1I", "box": 1, "bays": 4, "model": "ZK SHELF-12"}])");
    const Core::DevicePtr enclosure = DiscoverAndRead();
    ASSERT_TRUE(enclosure);
    // Makes sure the first read did set the status, as otherwise its absence after the failed one
    // would prove nothing.
    ASSERT_TRUE(enclosure->HasAttribute(ATTR_NAME_STATUS));
    // Injected after the good read, so the enclosure already holds all its attributes when 65h is
    // refused.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x65));
    const Core::OperationReturn result = Read(*enclosure);
    EXPECT_TRUE(result.IsSuccess()) << "a read's failure is no failure of the operation";
    // The result also carries no SCSI status of the refused command, so a caller can't learn of
    // the failure from it.
    EXPECT_FALSE(result.HasAttribute(ATTR_NAME_SCSI_STATUS));
    // These are taken away before the command goes out, so after a refusal they are absent and not
    // out of date. The serial number below is not among them.
    for (const char* name : {ATTR_NAME_STATUS, ATTR_NAME_PORT, ATTR_NAME_PRODUCT_ID,
                             ATTR_NAME_MARKETING_NAME, ATTR_NAME_BACKPLANE_PIC_PRESENT})
        EXPECT_FALSE(enclosure->HasAttribute(name)) << name;
    EXPECT_TRUE(enclosure->HasAttribute(ATTR_NAME_SERIAL_NUMBER)) << "kept from the last read";
}

TEST_F(EnclosureRead, OnlyEnclosuresBelowAnArrayControllerAreRead) {
    Start(R"("enclosures": [{"port": "1I", "box": 1, "bays": 4}])");
    Operations::DiscoverStorageEnclosure discovery;
    ASSERT_TRUE(discovery.visit(Controller()).IsSuccess());
    const Core::DevicePtr enclosure = OfType(*controller_, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE).at(0);
    Operations::ReadStorageEnclosureInfo read;
    // The filter accepts the enclosure because of the controller above it. The loose one below has
    // no parent and gets the reason "not implemented".
    EXPECT_TRUE(read.pFilterImpl()->Apply(enclosure).IsAvailable());
    const Core::DevicePtr loose(new Schema::StorageEnclosure(1, "S", "K"));
    const Core::FilterReturn answer = read.pFilterImpl()->Apply(loose);
    EXPECT_FALSE(answer.IsAvailable());
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_IMPLEMENTED,
              answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
    Mark();
    // visit is called past the filter on purpose: even then it succeeds and sends nothing.
    EXPECT_TRUE(read.visit(*loose).IsSuccess());
    EXPECT_EQ(0u, Sent(0x65));
}

// ---- sensors

using SensorTable = DeviceReadsOnSimulator;

// Gives every sensor its own value and maximum, so a record taken from the wrong place is noticed.
// For the last of 32, i = 31, that is 0x0102031F, 91 and location 31 % 9 = 4. The bytes of the
// value differ from each other, which shows a wrong byte order too.
std::string SensorList(int count) {
    std::string list = "\"sensors\": [";
    for (int i = 0; i < count; ++i) {
        if (i) list += ", ";
        list += "{\"location\": " + std::to_string(i % 9) +
                ", \"value\": " + std::to_string(0x01020300 + i) +
                ", \"max\": " + std::to_string(60 + i) + "}";
    }
    return list + "]";
}

TEST_F(SensorTable, ThirtyTwoSensorsGiveThirtyTwoRecords) {
    Start(SensorList(32));
    Operations::SensorData table(controller_);
    ASSERT_EQ(32u, table.GetCount());
    // One past the last record gives a null pointer and no read beyond the table.
    EXPECT_EQ(nullptr, table.GetSensor(32));
    // The last record is bytes 1469-1515 of the reply, copied unchanged.
    SenseSensorInfoTemps sense(1);
    // Reads the reply a second time without SensorData, to have the raw bytes for the comparison.
    ASSERT_TRUE(sense.Execute(Controller()));
    const Operations::SensorData::SensorInfo* last = table.GetSensor(31);
    // An ASSERT, because the lines below dereference the pointer.
    ASSERT_NE(nullptr, last);
    // A record is 47 bytes long and the first starts at byte 12, so record 31 starts at 12 + 31 *
    // 47 = 1469 and ends at 1515.
    EXPECT_TRUE(std::equal(last->Bytes().begin(), last->Bytes().end(), sense.GetBytes() + 1469));
    EXPECT_EQ(0x0102031Fu, last->GetCurrentValue());
    EXPECT_EQ(91u, last->GetMaxValueSincePowerOn());
    EXPECT_EQ(31 % 9, last->GetLocation());
    EXPECT_NE(0, last->GetValidWord());
}

TEST_F(SensorTable, CountsItCannotHoldGiveNoRecords) {
    const struct {
        const char* name;
        // Four sensors are configured in each case and only the stated count changes. A count of
        // 33, one more than the table holds, gives no records at all and not the first 32. In the
        // last case the count is right, so the empty table comes from the refused command.
        std::uint32_t count;
        bool fail;
    } cases[] = {{"33", 33, false}, {"0", 0, false}, {"read fails", 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(SensorList(4));
        Override("SENSOR_INFO", "dwNumberOfSensors", c.count);
        if (c.fail) machine_->Inject(sim::Fault::Reject().OnBmic(0x78));
        Operations::SensorData table(controller_);
        EXPECT_EQ(0u, table.GetCount());
        EXPECT_EQ(nullptr, table.GetSensor(0));
    }
    // A device that is no array controller is not asked.
    Mark();
    // root_ is the tree's root and not an array controller. The count of 78h commands below shows
    // that the type is checked before anything is sent.
    Operations::SensorData none(root_);
    EXPECT_EQ(0u, none.GetCount());
    EXPECT_EQ(0u, Sent(0x78));
}

// ---- ports

class PortRead : public DeviceReadsOnSimulator {
protected:
    // Discovers the ports, then gives the controller the backplane protocol command.
    void Discover() {
        Operations::DiscoverPorts discovery;
        // A failed ASSERT leaves only this helper and not the test that called it, so the tests
        // check the port pointer again where they depend on it.
        ASSERT_TRUE(discovery.visit(Controller()).IsSuccess());
        // Set last, on the controller the ports were found under. Without this attribute a port
        // read sends no 83h, which a later test checks by removing it.
        SetTrue(ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CMD_GET_CURRENT);
    }
    Core::DevicePtr Port(const std::string& name) {
        // Gives a null pointer when no port has that name.
        for (const auto& p : OfType(*controller_, ATTR_VALUE_TYPE_PORT))
            if (p->GetAttributeString(ATTR_NAME_PORT_NAME) == name) return p;
        return Core::DevicePtr();
    }
    Core::OperationReturn Read(const Core::DevicePtr& port) {
        Mark();
        Operations::ReadPortInfo read;
        return read.visit(*port);
    }
    bool RebootFlag() {
        // The flag sits on the controller although a port read sets it. An attribute that is
        // absent counts as false here.
        return controller_->AttributeEquals(
            ATTR_NAME_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL,
            ATTR_VALUE_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL_TRUE);
    }
};

TEST_F(PortRead, ProtocolsAndTheRebootFlag) {
    const struct {
        const char* name;
        const char* protocol;
        // Expected when the current and the next code differ. The third case has 3 and 4, which
        // both read as unknown, so the numbers are compared and not their texts.
        bool reboot;
        const char *current, *next, *found;
    } cases[] = {
        {"1 then 7", R"({"current": 1, "nextReboot": 7, "found": 6, "linkWidth": 4})", true,
         ATTR_VALUE_BP_CURRENT_DISCOVERY_PROTOCOL_UBM_SAS_SATA,
         ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_DIRECT_ATTACH,
         ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_I2C_VANTOR_UBM_BACKPLANE},
        {"1 then 1", R"({"current": 1, "nextReboot": 1, "found": 12})", false,
         ATTR_VALUE_BP_CURRENT_DISCOVERY_PROTOCOL_UBM_SAS_SATA,
         ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_UBM_SAS_SATA,
         ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_UNKNOWN},
        {"3 then 4: both unknown, still a change", R"({"current": 3, "nextReboot": 4})", true,
         ATTR_VALUE_BP_CURRENT_DISCOVERY_PROTOCOL_UNKNOWN,
         ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_UNKNOWN,
         ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_NO_MANAGEMENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(std::string(R"("ports": [{"name": "1I", "protocol": )") + c.protocol + "}]");
        Discover();
        const Core::DevicePtr port = Port("1I");
        ASSERT_TRUE(port);
        EXPECT_TRUE(Read(port).IsSuccess());
        // One command for each of the three settings. The default reads as autodetect although no
        // case configures it.
        EXPECT_EQ(3u, Sent(0x83)) << "current, next reboot, default";
        EXPECT_EQ(c.reboot, RebootFlag());
        EXPECT_EQ(c.current, port->GetAttributeString(ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL));
        EXPECT_EQ(c.next, port->GetAttributeString(ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL));
        EXPECT_EQ(ATTR_VALUE_BP_DEFAULT_DISCOVERY_PROTOCOL_AUTODETECT,
                  port->GetAttributeString(ATTR_NAME_BP_DEFAULT_DISCOVERY_PROTOCOL));
        EXPECT_EQ(c.found, port->GetAttributeString(ATTR_NAME_BP_FOUND_CONNECTOR_PROTOCOL));
        EXPECT_TRUE(port->HasAttribute(ATTR_NAME_LINK_WIDTH));
    }
}

TEST_F(PortRead, AllowedProtocolsLinkWidthsAndTargetCounts) {
    const struct {
        const char* name;
        const char* config;
        // In the order of kSupported below, which the loop walks with the same index. The two
        // lists have to change together.
        std::vector<bool> supported;  // autodetect, UBM SAS/SATA, SGPIO, UBM PCIe, VPP, direct
        // Null means absent. The counts are the PHYs divided by the link width without remainder:
        // 8 / 4 = 2 and 8 / 2 = 4 in the first case, 8 / 3 = 2 in the second. 4 / 8 = 0 in the
        // third publishes no count.
        const char *width1, *width2, *width4, *current, *pending;
    } cases[] = {
        {"0x81, direct attach, 8 PHYs, width 4 now and 2 next",
         R"("phys": 8, "protocol": {"current": 7, "nextReboot": 7, "linkWidth": 4,
             "nextLinkWidth": 2, "allowed": 129})",
         {true, false, false, false, false, true},
         ATTR_VALUE_PORT_LINK_WIDTH_1_SUPPORTED_TRUE,
         ATTR_VALUE_PORT_LINK_WIDTH_2_SUPPORTED_FALSE,
         ATTR_VALUE_PORT_LINK_WIDTH_4_SUPPORTED_TRUE,
         ATTR_VALUE_CURRENT_TARGET_COUNT_2,
         ATTR_VALUE_PENDING_TARGET_COUNT_4},
        {"8 PHYs at width 3 divide to 2; next protocol not direct attach",
         R"("phys": 8, "protocol": {"current": 7, "nextReboot": 0, "linkWidth": 3,
             "nextLinkWidth": 1, "allowed": 128})",
         {false, false, false, false, false, true},
         ATTR_VALUE_PORT_LINK_WIDTH_1_SUPPORTED_TRUE,
         ATTR_VALUE_PORT_LINK_WIDTH_2_SUPPORTED_FALSE,
         ATTR_VALUE_PORT_LINK_WIDTH_4_SUPPORTED_TRUE,
         ATTR_VALUE_CURRENT_TARGET_COUNT_2,
         nullptr},
        {"4 PHYs at width 8: quotient 0",
         R"("phys": 4, "protocol": {"current": 7,
             "linkWidth": 8, "allowed": 128})",
         {false, false, false, false, false, true},
         ATTR_VALUE_PORT_LINK_WIDTH_1_SUPPORTED_TRUE,
         ATTR_VALUE_PORT_LINK_WIDTH_2_SUPPORTED_FALSE,
         ATTR_VALUE_PORT_LINK_WIDTH_4_SUPPORTED_TRUE,
         nullptr,
         nullptr},
        {"0x01: no widths or counts",
         R"("protocol": {"current": 7, "linkWidth": 4, "allowed": 1})",
         {true, false, false, false, false, false},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr},
    };
    const char* const kSupported[] = {ATTR_NAME_BP_DISCOVERY_PROTOCOL_AUTODETECT_SUPPORTED,
                                      ATTR_NAME_BP_DISCOVERY_PROTOCOL_UBM_SAS_SATA_SUPPORTED,
                                      ATTR_NAME_BP_DISCOVERY_PROTOCOL_SGPIO_SUPPORTED,
                                      ATTR_NAME_BP_DISCOVERY_PROTOCOL_UBM_PCIE_SUPPORTED,
                                      ATTR_NAME_BP_DISCOVERY_PROTOCOL_VPP_SUPPORTED,
                                      ATTR_NAME_BP_DISCOVERY_PROTOCOL_DIRECT_ATTACH_SUPPORTED};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A link width support of 5 is binary 101: widths 1 and 4 are supported and width 2 is
        // not. It is the same for all cases, so in the last one the widths are absent because
        // direct attach is not allowed.
        Start(std::string(R"("linkWidthSupport": 5, "ports": [{"name": "1I", )") + c.config + "}]");
        Discover();
        const Core::DevicePtr port = Port("1I");
        ASSERT_TRUE(port);
        ASSERT_TRUE(Read(port).IsSuccess());
        // The allowed byte is a set of bits: 129 is 0x81, bit 0 for autodetect and bit 7 for
        // direct attach. 128 leaves only direct attach and 1 only autodetect.
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_EQ(c.supported[k], port->IsAttributeTrue(kSupported[k])) << kSupported[k];
        const auto expect = [&](const char* name, const char* value) {
            if (value)
                EXPECT_EQ(value, port->GetAttributeString(name)) << name;
            else
                EXPECT_FALSE(port->HasAttribute(name)) << name;
        };
        expect(ATTR_NAME_PORT_LINK_WIDTH_1_SUPPORTED, c.width1);
        expect(ATTR_NAME_PORT_LINK_WIDTH_2_SUPPORTED, c.width2);
        expect(ATTR_NAME_PORT_LINK_WIDTH_4_SUPPORTED, c.width4);
        expect(ATTR_NAME_CURRENT_TARGET_COUNT, c.current);
        expect(ATTR_NAME_PENDING_TARGET_COUNT, c.pending);
    }
}

TEST_F(PortRead, AFailedSenseLeavesItsValuesUnknownAndRaisesNoRebootFlag) {
    const struct {
        const char* name;
        // The parameter of the 83h command to refuse: 0 asks for the current setting and 1 for the
        // one after the next reboot.
        std::uint32_t failing;
        const char *current, *next;
        bool linkWidth;
    } cases[] = {
        {"current fails: nothing else is sent", 0, ATTR_VALUE_BP_CURRENT_DISCOVERY_PROTOCOL_UNKNOWN,
         ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_UNKNOWN, false},
        {"next reboot fails", 1, ATTR_VALUE_BP_CURRENT_DISCOVERY_PROTOCOL_UBM_SAS_SATA,
         ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_UNKNOWN, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(R"("ports": [{"name": "1I", "protocol": {"current": 1, "nextReboot": 7,
                                                        "linkWidth": 4}}])");
        Discover();
        // Injected after the discovery and limited to one parameter, so in the second case the
        // current setting is still read.
        machine_->Inject(sim::Fault::Reject().OnBmic(0x83, c.failing));
        const Core::DevicePtr port = Port("1I");
        const Core::OperationReturn result = Read(port);
        EXPECT_FALSE(result.IsSuccess()) << "the sense's failure is the port read's";
        // The configured codes 1 and 7 differ and would raise the flag if both were read. With one
        // of them not known there is nothing to compare.
        EXPECT_FALSE(RebootFlag()) << "a code not read differs from nothing";
        EXPECT_EQ(c.current, port->GetAttributeString(ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL));
        EXPECT_EQ(c.next, port->GetAttributeString(ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL));
        // The default is unknown in both cases, though its own command was never refused: the
        // reads stop at the first failure.
        EXPECT_EQ(ATTR_VALUE_BP_DEFAULT_DISCOVERY_PROTOCOL_UNKNOWN,
                  port->GetAttributeString(ATTR_NAME_BP_DEFAULT_DISCOVERY_PROTOCOL));
        EXPECT_EQ("0", port->GetAttributeString(ATTR_NAME_BP_NEXT_REBOOT_LINK_WIDTH));
        // The link width comes with the current setting, so it is there when only the next one
        // failed.
        EXPECT_EQ(c.linkWidth, port->HasAttribute(ATTR_NAME_LINK_WIDTH));
    }
}

TEST_F(PortRead, WithoutTheCommandOrBeyondSixteenConnectorsNoProtocolIsRead) {
    Start(R"("mode": "mixed", "ports": [{"name": "1I", "connection": 20, "mode": 2,
                                          "modeSupport": 7}, {"name": "2I"}])");
    SetTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED);
    // Discover also sets the protocol command's attribute, so for the first port the connector
    // number 20 alone is what keeps 83h from being sent.
    Discover();
    const Core::DevicePtr far = Port("1I");
    ASSERT_TRUE(Read(far).IsSuccess());
    EXPECT_EQ("20", far->GetAttributeString(ATTR_NAME_PORT_CONNECTION_NUMBER));
    EXPECT_EQ(0u, Sent(0x83));
    EXPECT_FALSE(far->HasAttribute(ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL));

    // Now the other condition: this port's connector is within range, and the controller no longer
    // has the command.
    controller_->RemoveAttribute(
        ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CMD_GET_CURRENT);
    const Core::DevicePtr near = Port("2I");
    ASSERT_TRUE(Read(near).IsSuccess());
    EXPECT_EQ(0u, Sent(0x83));
    EXPECT_EQ(1u, Sent(0x66)) << "the port publishers still run";
}

TEST_F(PortRead, AnExternalPortReadsItsOwnRecordAndNoneOutsideTheEight) {
    std::string ports = R"("ports": [)";
    // Eight internal ports come first, so the external ones get the ids 8 and 9. The comma after
    // the last is right because the external ports follow.
    for (int i = 1; i <= 8; ++i) ports += "{\"name\": \"" + std::to_string(i) + "I\"}, ";
    ports += R"({"name": "1E", "kind": "external"}, {"name": "2E", "kind": "external"}])";
    Start(ports);
    Discover();
    SetTrue(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_SUPPORTED);
    // Only the second external record (byte 964 + 32 = 996) carries a 12 Gb/s limit.
    Override("SUBSYSTEM_PARAMETERS", "additionalExternalPortInfo.bConnPhyRateLimit", 11, 1);
    const Core::DevicePtr second = Port("2E");
    ASSERT_TRUE(second);
    // The record is found by subtracting the internal count from this id: 9 - 8 = 1, the second
    // external record. With another id the test would look at the wrong one.
    ASSERT_EQ("9", second->GetAttributeString(ATTR_NAME_PORT_ID));
    ASSERT_TRUE(Read(second).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_12GB,
              second->GetAttributeString(ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT));
    const Core::DevicePtr first = Port("1E");
    ASSERT_TRUE(Read(first).IsSuccess());
    // The first external port's record was not changed and shows no limit, so the two ports do
    // read different records.
    EXPECT_EQ(ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_DISABLE,
              first->GetAttributeString(ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT));

    // An internal count that puts the port before its group's first record: nothing is read.
    Override("SUBSYSTEM_PARAMETERS", "bInternalPortCount", 12);
    // With 12 internal ports, id 9 would give 9 - 12 = -3, an index before the first record. Both
    // attributes are removed beforehand so that values from the earlier read can't hide what this
    // one does.
    second->RemoveAttribute(ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT);
    second->RemoveAttribute(ATTR_NAME_SAS_ADDRESS);
    // The read still succeeds; it just leaves the port's attributes unset.
    EXPECT_TRUE(Read(second).IsSuccess());
    EXPECT_FALSE(second->HasAttribute(ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT));
    EXPECT_FALSE(second->HasAttribute(ATTR_NAME_SAS_ADDRESS));
}

TEST_F(PortRead, BootConnectorAndPendingModeOfAMixedModeController) {
    Start(R"("mode": "hba", "ports": [{"name": "1I", "mode": 1, "modeSupport": 7, "boot": true,
                                        "pendingMode": 2}, {"name": "2I", "mode": 1,
                                        "modeSupport": 7}])");
    // Set before the reads, because the port modes checked here belong to a controller with mixed
    // mode support.
    SetTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED);
    Discover();
    const Core::DevicePtr boot = Port("1I");
    ASSERT_TRUE(Read(boot).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_PORT_IS_BOOT_CONNECTOR_TRUE,
              boot->GetAttributeString(ATTR_NAME_PORT_IS_BOOT_CONNECTOR));
    EXPECT_EQ(ATTR_VALUE_PORT_MODE_HBA, boot->GetAttributeString(ATTR_NAME_PORT_MODE));
    // The port is in mode 1, HBA, and has mode 2, mixed, pending. The two differ, which is what
    // the changed flag below reports.
    EXPECT_EQ(ATTR_VALUE_PENDING_PORT_MODE_MIXED,
              boot->GetAttributeString(ATTR_NAME_PENDING_PORT_MODE));
    EXPECT_EQ(ATTR_VALUE_PORT_MODE_CHANGED_TRUE,
              boot->GetAttributeString(ATTR_NAME_PORT_MODE_CHANGED));
    // The counterpart on the same controller: no boot flag and no pending mode, so each of the
    // attributes has to show its other value and may not be copied from the first port.
    const Core::DevicePtr other = Port("2I");
    ASSERT_TRUE(Read(other).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_PORT_IS_BOOT_CONNECTOR_FALSE,
              other->GetAttributeString(ATTR_NAME_PORT_IS_BOOT_CONNECTOR));
    EXPECT_EQ(ATTR_VALUE_PENDING_PORT_MODE_HBA,
              other->GetAttributeString(ATTR_NAME_PENDING_PORT_MODE))
        << "no pending mode configured: 64h holds the mode in force";
    EXPECT_EQ(ATTR_VALUE_PORT_MODE_CHANGED_FALSE,
              other->GetAttributeString(ATTR_NAME_PORT_MODE_CHANGED));
}

TEST_F(PortRead, APortUnderNoArrayControllerIsLeftAlone) {
    Start(R"("ports": [{"name": "1I"}])");
    const Core::DevicePtr loose(new Schema::Port("x", 0));
    // Marked after Start, so commands sent while the controller came up are not counted.
    Mark();
    Operations::ReadPortInfo read;
    EXPECT_TRUE(read.visit(*loose).IsSuccess());
    // Looks at the whole log and not at one opcode: nothing at all may be sent for this port.
    EXPECT_EQ(0u, machine_->Log().Since(mark_).size());
    // Unlike the enclosure read's filter, this one accepts a device without a controller above it,
    // so it is visit itself that has to leave the port alone.
    EXPECT_TRUE(read.pFilterImpl()->Apply(loose).IsAvailable());
}

}  // namespace
