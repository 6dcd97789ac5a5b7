// Storage enclosure, drive cage and physical drive discovery over a simulated controller: one
// enclosure per answering box with its key, health and port, one cage per box, drives placed below
// their cage or the controller and typed from the controller's maps, and what a failed or empty
// pass leaves.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverDriveCage.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverExpander.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverPhysicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverStorageEnclosure.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverTapeDrive.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace discoverytest;
using Ptr = Common::shared_ptr<Core::Device>;

// Runs the enclosure, cage and drive discoveries only.
class BoxesAndDrives : public Core::Device::ReenumeratePredicate {
public:
    bool ShouldAssociate(Ptr, const std::string&) override { return false; }
    bool ShouldReadDevice(Ptr, const std::string&) override { return false; }
    bool ShouldReadChildren(Ptr, const std::string& name) override {
        return name == OPERATION_DISCOVER_STORAGE_ENCLOSURES ||
               name == OPERATION_DISCOVER_DRIVE_CAGES || name == OPERATION_DISCOVER_PHYSICAL_DRIVES;
    }
    bool ShouldRegisterWriteOperation(Ptr, const std::string&) override { return false; }
};

// Three boxes (the second without a chassis serial, the third ABC123), one drive outside every
// box, a mirror with a spare.
constexpr char kBoxes[] =
    R"("enclosures": [{"port": "1I", "box": 1, "bays": 8},
                      {"port": "2I", "box": 2, "bays": 4, "serial": ""},
                      {"port": "3I", "box": 3, "bays": 4, "serial": "ABC123"}],
       "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300},
                  {"at": "2I:2:1", "gb": 300}, {"at": "3I:3:1", "gb": 300},
                  {"at": "4I:0:1", "gb": 300}],
       "logicalDrives": [{"raid": "1", "gb": 10, "drives": ["1I:1:1", "1I:1:2"]}],
       "spares": [{"drive": "2I:2:1", "for": ["1I:1:1"]}])";

class EnclosureDiscovery : public simtest::SimCommandTest {
protected:
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }

    void Start(const std::string& more) {
        LoadConfig(R"({"controllers": [)" + PervanController("ctl", 2, more) + "]}");
        root_ = Schema::ModRoot::Create();
        controller_ = Ptr(new Schema::ArrayController(AdapterAddress("ctl"), 64, 128, "ctl"));
        root_->ReceiveDevice(controller_);
        controller_->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
    }
    Schema::ArrayController& Controller() {
        return static_cast<Schema::ArrayController&>(*controller_);
    }
    std::string ControllerId() { return controller_->GetAttributeString(ATTR_NAME_UNIQUE_ID); }

    Core::OperationReturn Enclosures() {
        mark_ = machine_->Log().Mark();
        Operations::DiscoverStorageEnclosure operation;
        return operation.visit(Controller());
    }
    void Reenumerate() {
        mark_ = machine_->Log().Mark();
        BoxesAndDrives policy;
        controller_->Reenumerate(policy);
    }
    std::vector<Schema::StorageEnclosure*> EnclosureList() {
        std::vector<Schema::StorageEnclosure*> list;
        for (const auto& child : Children(*controller_))
            if (auto* e = dynamic_cast<Schema::StorageEnclosure*>(child.Get())) list.push_back(e);
        return list;
    }
    std::vector<std::string> Keys() {
        std::vector<std::string> keys;
        for (auto* e : EnclosureList()) keys.push_back(e->GetEnclosureKey());
        return keys;
    }
    // "device number:drive type" of the physical drives directly below device.
    static std::vector<std::string> Drives(Core::Device& device) {
        std::vector<std::string> drives;
        for (const auto& child : Children(device))
            if (child->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
                drives.push_back(child->GetAttributeString(ATTR_NAME_DEVICE_NUMBER) + ":" +
                                 child->GetAttributeString(ATTR_NAME_DRIVE_TYPE));
        return drives;
    }
    static Core::Device* OnlyCage(Core::Device& enclosure) {
        const auto children = Children(enclosure);
        for (const auto& child : children)
            if (child->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_DRIVE_CAGE))
                return child.Get();
        return nullptr;
    }
    void Override(const char* structure, const char* field, std::uint64_t value) {
        OnController("ctl",
                     [&](sim::Controller& c) { c.overrides.SetField(structure, field, value); });
    }
    std::vector<std::uint32_t> Parameters(std::uint8_t opcode) {
        std::vector<std::uint32_t> out;
        for (const auto& r : machine_->Log().BmicSince(opcode, mark_))
            if (out.empty() || out.back() != r.bmicParameter) out.push_back(r.bmicParameter);
        return out;
    }

    Ptr root_;
    Ptr controller_;
    std::uint64_t mark_ = 0;
};

TEST_F(EnclosureDiscovery, OneEnclosurePerBoxKeyedBySerialIndexAndBayOffset) {
    Start(kBoxes);
    ASSERT_TRUE(Enclosures().IsSuccess());
    EXPECT_EQ((std::vector<std::string>{"CTLE10000", ControllerId() + "10", "ABC12320"}), Keys());
    // Three boxes answered: no fourth probe.
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 2}), Parameters(0x65));

    Schema::StorageEnclosure& first = *EnclosureList()[0];
    EXPECT_EQ("1", first.GetAttributeString(ATTR_NAME_BOX));
    EXPECT_EQ("0", first.GetAttributeString(ATTR_NAME_BOX_INDEX));
    EXPECT_EQ("1I", first.GetAttributeString(ATTR_NAME_PORT));
    EXPECT_EQ(ATTR_VALUE_LOCATION_INTERNAL, first.GetAttributeString(ATTR_NAME_LOCATION));
    EXPECT_EQ(ATTR_VALUE_TEMPERATURE_STATUS_OK,
              first.GetAttributeString(ATTR_NAME_TEMPERATURE_STATUS));
    EXPECT_EQ(ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT,
              first.GetAttributeString(ATTR_NAME_POWER_SUPPLY_STATUS));
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, first.GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ("ZKT     ", first.GetAttributeString(ATTR_NAME_VENDOR_ID));
    EXPECT_FALSE(first.HasAttribute(ATTR_NAME_FAN_STATUS));  // no fans: fan bits not valid
    EXPECT_FALSE(first.HasAttribute(ATTR_NAME_MULTI_DOMAIN_STATUS));
    ASSERT_EQ(1u, first.GetCageList().Size());
    EXPECT_EQ(0, first.GetCageList().Front().first);
}

TEST_F(EnclosureDiscovery, BoxesCagesAndDrivesTakeTheirPlacesAndKeepTheirIdsOnASecondPass) {
    Start(kBoxes);
    Reenumerate();
    const auto enclosures = EnclosureList();
    ASSERT_EQ(3u, enclosures.size());
    Core::Device* cage = OnlyCage(*enclosures[0]);
    ASSERT_NE(nullptr, cage);
    EXPECT_EQ(ControllerId() + ",DC:001I", cage->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ("8", cage->GetAttributeString(ATTR_NAME_DRIVE_BAYS));
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, cage->GetAttributeString(ATTR_NAME_STATUS));

    // Drive indexes follow the configuration's order.
    EXPECT_EQ(
        (std::vector<std::string>{"0:ATTR_VALUE_DRIVE_TYPE_DATA", "1:ATTR_VALUE_DRIVE_TYPE_DATA"}),
        Drives(*cage));
    Core::Device* spareCage = OnlyCage(*enclosures[1]);
    ASSERT_NE(nullptr, spareCage);
    ASSERT_EQ((std::vector<std::string>{"2:ATTR_VALUE_DRIVE_TYPE_SPARE"}), Drives(*spareCage));
    EXPECT_EQ(ATTR_VALUE_IS_ACTIVE_SPARE_FALSE,
              Children(*spareCage)[0]->GetAttributeString(ATTR_NAME_IS_ACTIVE_SPARE));
    EXPECT_EQ((std::vector<std::string>{"3:ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"}),
              Drives(*OnlyCage(*enclosures[2])));
    // The drive outside every box hangs on the controller.
    EXPECT_EQ((std::vector<std::string>{"4:ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"}),
              Drives(*controller_));

    std::vector<std::string> before, after;
    CollectIds(*controller_, before);
    Reenumerate();
    CollectIds(*controller_, after);
    EXPECT_EQ(before, after);
}

TEST_F(EnclosureDiscovery, HbaModeTypesTheUnassignedDrives) {
    Start(kBoxes);
    controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA);
    Operations::DiscoverPhysicalDrive operation;
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    EXPECT_EQ((std::vector<std::string>{"4:ATTR_VALUE_DRIVE_TYPE_HBA_MODE"}), Drives(*controller_));
}

TEST_F(EnclosureDiscovery, NoEnclosureCountSendsNoProbeAndRemovesTheEnclosures) {
    Start(kBoxes);
    ASSERT_TRUE(Enclosures().IsSuccess());
    ASSERT_EQ(3u, EnclosureList().size());
    Override("IDENTIFY_CONTROLLER", "bEnclosureCount", 0);
    ASSERT_TRUE(Enclosures().IsSuccess());
    EXPECT_TRUE(Parameters(0x65).empty());
    EXPECT_TRUE(EnclosureList().empty());
}

TEST_F(EnclosureDiscovery, AtMostSixteenBoxesAreProbed) {
    Start(kBoxes);
    Override("IDENTIFY_CONTROLLER", "bEnclosureCount", 20);
    ASSERT_TRUE(Enclosures().IsSuccess());
    EXPECT_EQ(16u, Parameters(0x65).size());
    EXPECT_EQ(15u, Parameters(0x65).back());
    EXPECT_EQ(3u, EnclosureList().size());
}

TEST_F(EnclosureDiscovery, ABoxWithBaysButNoInquiryCountsWithoutInquiryTexts) {
    Start(kBoxes);
    Override("SENSE_BUS_PARAMETERS", "bInquiryValid", 0);
    ASSERT_TRUE(Enclosures().IsSuccess());
    ASSERT_EQ(3u, EnclosureList().size());
    for (const char* name :
         {ATTR_NAME_PRODUCT_ID, ATTR_NAME_VENDOR_ID, ATTR_NAME_FIRMWARE_REVISION})
        EXPECT_FALSE(EnclosureList()[0]->HasAttribute(name)) << name;
}

TEST_F(EnclosureDiscovery, AFailedIdentifyKeepsTheEnclosuresOfTheLastPass) {
    Start(kBoxes);
    Reenumerate();
    ASSERT_EQ(3u, EnclosureList().size());
    machine_->Inject(sim::Fault::Reject().OnBmic(0x11));
    const auto result = Enclosures();
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ(3u, EnclosureList().size());
    Reenumerate();
    EXPECT_EQ(3u, EnclosureList().size());
    EXPECT_EQ(1u, Drives(*controller_).size());
}

// "device number@port" of the expanders directly below device.
std::vector<std::string> Expanders(Core::Device& device) {
    std::vector<std::string> list;
    for (const auto& child : Children(device))
        if (child->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_EXPANDER))
            list.push_back(child->GetAttributeString(ATTR_NAME_DEVICE_NUMBER) + "@" +
                           child->GetAttributeString(ATTR_NAME_PORT));
    return list;
}

TEST_F(EnclosureDiscovery, ExpandersGoToTheControllerOrTheEnclosureThatListsThem) {
    // The first cage has an expander (listed in its bus parameters); one more hangs on the
    // controller and names no box.
    Start(R"("enclosures": [{"port": "1I", "box": 1, "bays": 8, "expander": true},
                            {"port": "2I", "box": 2, "bays": 4}],
             "drives": [{"at": "1I:1:1", "gb": 300}],
             "devices": [{"kind": "expander"}])");
    ASSERT_TRUE(Enclosures().IsSuccess());
    Operations::DiscoverExpander operation;
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    const auto onController = Expanders(*controller_);
    ASSERT_EQ(1u, onController.size());
    // Its connector reads "??".
    EXPECT_NE(std::string::npos, onController[0].find("@ATTR_VALUE_PORT_UNKNOWN"));

    const auto enclosures = EnclosureList();
    ASSERT_EQ(2u, enclosures.size());
    mark_ = machine_->Log().Mark();
    ASSERT_TRUE(operation.visit(*enclosures[0]).IsSuccess());
    const auto inBox = Expanders(*enclosures[0]);
    ASSERT_EQ(1u, inBox.size());
    EXPECT_NE(std::string::npos, inBox[0].find("@1I"));
    // Listed: only that expander is identified.
    EXPECT_EQ(1u, machine_->Log().BmicSince(0x15, mark_).size());
    Core::Device& expander = *Children(*enclosures[0]).back();
    EXPECT_EQ("1", expander.GetAttributeString(ATTR_NAME_BOX));
    EXPECT_EQ("ZKT     ", expander.GetAttributeString(ATTR_NAME_VENDOR_ID));
    EXPECT_EQ(16u, expander.GetAttributeString(ATTR_NAME_WWID).size());

    // No list: each candidate's identify data decides, and none names box index 1.
    ASSERT_TRUE(operation.visit(*enclosures[1]).IsSuccess());
    EXPECT_TRUE(Expanders(*enclosures[1]).empty());
}

// "device number" of the tape drives directly below device.
std::vector<std::string> Tapes(Core::Device& device) {
    std::vector<std::string> list;
    for (const auto& child : Children(device))
        if (child->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_TAPE_DRIVE))
            list.push_back(child->GetAttributeString(ATTR_NAME_DEVICE_NUMBER));
    return list;
}

TEST_F(EnclosureDiscovery, TapesGoBelowTheCageThatHoldsThemOrTheController) {
    // Tape 34 sits in the second box; tape 50 in none.
    Start(
        R"("enclosures": [{"port": "1I", "box": 1, "bays": 8}, {"port": "2I", "box": 2, "bays": 4}],
             "drives": [{"at": "1I:1:1", "gb": 300}],
             "devices": [{"kind": "tape", "at": "2I:2:3", "index": 34},
                         {"kind": "tape", "index": 50}])");
    ASSERT_TRUE(Enclosures().IsSuccess());
    Operations::DiscoverTapeDrive tapes;
    mark_ = machine_->Log().Mark();
    ASSERT_TRUE(tapes.visit(Controller()).IsSuccess());
    // Both enclosures answered on buses 0 and 1: no further bus is asked.
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1}), Parameters(0x65));
    EXPECT_EQ((std::vector<std::string>{"50"}), Tapes(*controller_));
    Core::Device& onController = *Children(*controller_).back();
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, onController.GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ(ATTR_VALUE_ZRNT_MODE_NOT_SUPPORTED,
              onController.GetAttributeString(ATTR_NAME_ZRNT_MODE));
    EXPECT_EQ(ATTR_VALUE_PORT_UNKNOWN, onController.GetAttributeString(ATTR_NAME_PORT));
    EXPECT_EQ(ATTR_VALUE_BOX_UNKNOWN, onController.GetAttributeString(ATTR_NAME_BOX));

    // 32 drives per bus: the cage of box index 1, bay offset 0, claims devices 32 to 47.
    Override("IDENTIFY_CONTROLLER", "bDrivesPerBus", 0x20);
    Schema::StorageEnclosure& second = *EnclosureList()[1];
    Operations::DiscoverDriveCage cages;
    ASSERT_TRUE(cages.visit(second).IsSuccess());
    auto* cage = dynamic_cast<Schema::DriveCage*>(OnlyCage(second));
    ASSERT_NE(nullptr, cage);
    ASSERT_TRUE(tapes.visit(*cage).IsSuccess());
    EXPECT_EQ((std::vector<std::string>{"34"}), Tapes(*cage));
    EXPECT_EQ("2I", Children(*cage)[0]->GetAttributeString(ATTR_NAME_PORT));
    EXPECT_EQ("3", Children(*cage)[0]->GetAttributeString(ATTR_NAME_BAY));
}

}  // namespace
