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
#include "STORAGEMOD/operations/src/reads/controller/ControllerRows.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace discoverytest;

// Runs the enclosure, cage and drive discoveries only.
class BoxesAndDrives : public Core::Device::ReenumeratePredicate {
public:
    // Every answer is no except in ShouldReadChildren, so a pass neither associates devices nor
    // reads their own attributes. Attributes that a discovery needs from the controller must
    // therefore be set by hand, as NewTree() does with the status.
    bool ShouldAssociate(Core::DevicePtr, const std::string&) override { return false; }
    bool ShouldReadDevice(Core::DevicePtr, const std::string&) override { return false; }
    // Matching is by operation name. Expander and tape discoveries are not in the list, so
    // Reenumerate() places neither kind, and the tests that need them visit those operations
    // directly.
    bool ShouldReadChildren(Core::DevicePtr, const std::string& name) override {
        return name == OPERATION_DISCOVER_STORAGE_ENCLOSURES ||
               name == OPERATION_DISCOVER_DRIVE_CAGES || name == OPERATION_DISCOVER_PHYSICAL_DRIVES;
    }
    bool ShouldRegisterWriteOperation(Core::DevicePtr, const std::string&) override {
        return false;
    }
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

// A test calls Start(), then runs one pass with Enclosures() or a whole walk with Reenumerate(),
// and checks two things: the children now in the tree and the commands the simulated controller
// logged since the pass began.
class EnclosureDiscovery : public simtest::SimCommandTest {
protected:
    // The test framework calls this once before the first test of the suite. Reenumerate() is
    // handed no operation objects, just a policy that picks by name, whereas the other tests build
    // the operation they visit.
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }

    // The argument is a fragment of JSON members without outer braces, describing the boxes,
    // drives and devices of the one controller. Loading the machine and building the tree are
    // separate steps, so a loop can call NewTree() again over the same machine.
    void Start(const std::string& more) {
        LoadConfig(R"({"controllers": [)" + PervanController("ctl", 2, more) + "]}");
        NewTree();
    }
    // A tree of its own: the root and the controller, nothing discovered yet.
    void NewTree() {
        // Replacing both members drops the earlier tree, so raw device pointers taken from it must
        // not be used after this call. Faults and overrides belong to the simulated machine and
        // are not reset here.
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(AdapterAddress("ctl"), 64, 128, "ctl"));
        root_->ReceiveDevice(controller_);
        // The policy refuses device reads, so no pass of these tests would fill in the
        // controller's status.
        controller_->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
    }
    Schema::ArrayController& Controller() {
        // The unchecked cast holds because NewTree() is the one place that assigns controller_,
        // and it always stores an ArrayController.
        return static_cast<Schema::ArrayController&>(*controller_);
    }
    std::string ControllerId() { return controller_->GetAttributeString(ATTR_NAME_UNIQUE_ID); }

    // The log position is taken before the visit, so Parameters() afterwards sees the commands of
    // this pass alone. The result is handed back because some tests expect a failure.
    Core::OperationReturn Enclosures() {
        mark_ = machine_->Log().Mark();
        Operations::DiscoverStorageEnclosure operation;
        return operation.visit(Controller());
    }
    // Walks from the controller down through enclosures and cages, which a single visit does not
    // do. It returns no result, so a failed discovery inside the walk shows up just in what the
    // tree holds afterwards.
    void Reenumerate() {
        mark_ = machine_->Log().Mark();
        BoxesAndDrives policy;
        controller_->Reenumerate(policy);
    }
    // The pointers are borrowed from the tree. A pass may remove enclosures and NewTree() replaces
    // them all, so the tests fetch the list again after each pass instead of keeping an old one.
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
        // The list keeps the order of the children, so comparing it checks the order as well as
        // the content. The type is compared as its stored text, giving entries such as
        // 2:ATTR_VALUE_DRIVE_TYPE_SPARE.
        std::vector<std::string> drives;
        for (const auto& child : Children(device))
            if (child->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
                drives.push_back(child->GetAttributeString(ATTR_NAME_DEVICE_NUMBER) + ":" +
                                 child->GetAttributeString(ATTR_NAME_DRIVE_TYPE));
        return drives;
    }
    // Returns the first cage found, or null when there is none. A second cage would go unnoticed,
    // so the tests with merged or split boxes walk the children themselves.
    static Core::Device* OnlyCage(Core::Device& enclosure) {
        const auto children = Children(enclosure);
        for (const auto& child : children)
            if (child->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_DRIVE_CAGE))
                return child.Get();
        return nullptr;
    }
    // Changes one named field in the replies of the simulated controller. The value outlives the
    // pass, so several overrides add up until overrides.Clear() is called, and it has to be set
    // before the pass that should see it.
    void Override(const char* structure, const char* field, std::uint64_t value) {
        OnController("ctl",
                     [&](sim::Controller& c) { c.overrides.SetField(structure, field, value); });
    }
    // Lists the parameters of the commands with this opcode since the mark, folding neighbouring
    // repeats into one: 0, 0, 1, 1, 2 becomes 0, 1, 2, while 0, 1, 0 stays as it is. A box asked
    // twice in a row thus counts as one probe.
    std::vector<std::uint32_t> Parameters(std::uint8_t opcode) {
        std::vector<std::uint32_t> out;
        for (const auto& r : machine_->Log().BmicSince(opcode, mark_))
            if (out.empty() || out.back() != r.bmicParameter) out.push_back(r.bmicParameter);
        return out;
    }

    Core::DevicePtr root_;
    Core::DevicePtr controller_;
    // Enclosures() and Reenumerate() move this forward. A test that visits another operation
    // directly and then looks at the log has to set it first, or it counts the commands of the
    // earlier pass too.
    std::uint64_t mark_ = 0;
};

TEST_F(EnclosureDiscovery, OneEnclosurePerBoxKeyedBySerialIndexAndBayOffset) {
    Start(kBoxes);
    ASSERT_TRUE(Enclosures().IsSuccess());
    // The key is the serial, the box index and the bay offset written one after the other: ABC123,
    // 2 and 0 give ABC12320. For the box with an empty serial the controller's unique id takes the
    // serial's place, followed by 1 and 0.
    EXPECT_EQ((std::vector<std::string>{"CTLE10000", ControllerId() + "10", "ABC12320"}), Keys());
    // Three boxes answered: no fourth probe.
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 2}), Parameters(0x65));

    Schema::StorageEnclosure& first = *EnclosureList()[0];
    EXPECT_EQ("1", first.GetAttributeString(ATTR_NAME_BOX));
    // Box number and box index are different things: the box configured as number 1 has index 0,
    // which is also the probe parameter it answers to.
    EXPECT_EQ("0", first.GetAttributeString(ATTR_NAME_BOX_INDEX));
    EXPECT_EQ("1I", first.GetAttributeString(ATTR_NAME_PORT));
    EXPECT_EQ(ATTR_VALUE_LOCATION_INTERNAL, first.GetAttributeString(ATTR_NAME_LOCATION));
    EXPECT_EQ(ATTR_VALUE_TEMPERATURE_STATUS_OK,
              first.GetAttributeString(ATTR_NAME_TEMPERATURE_STATUS));
    EXPECT_EQ(ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT,
              first.GetAttributeString(ATTR_NAME_POWER_SUPPLY_STATUS));
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, first.GetAttributeString(ATTR_NAME_STATUS));
    // The vendor text keeps the blanks that pad it to eight characters, so a trimmed value would
    // not match.
    EXPECT_EQ("ZKT     ", first.GetAttributeString(ATTR_NAME_VENDOR_ID));
    EXPECT_FALSE(first.HasAttribute(ATTR_NAME_FAN_STATUS));  // no fans: fan bits not valid
    EXPECT_FALSE(first.HasAttribute(ATTR_NAME_MULTI_DOMAIN_STATUS));
    // These records are what the cage discovery works from: in
    // ACageRecordWithABayOffsetIsACageOfItsOwn, adding one by hand is enough to gain a second
    // cage.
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
    // The cage id is the controller's id, the DC mark, then box index, bay offset and port without
    // separators: 0, 0 and 1I give 001I.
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
    // A spare that stands by unused carries an explicit false here, not a missing attribute.
    // DrivesAreTypedFromTheLogicalDrivesMaps covers a spare in use.
    EXPECT_EQ(ATTR_VALUE_IS_ACTIVE_SPARE_FALSE,
              Children(*spareCage)[0]->GetAttributeString(ATTR_NAME_IS_ACTIVE_SPARE));
    EXPECT_EQ((std::vector<std::string>{"3:ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"}),
              Drives(*OnlyCage(*enclosures[2])));
    // The drive outside every box hangs on the controller.
    EXPECT_EQ((std::vector<std::string>{"4:ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"}),
              Drives(*controller_));

    // The ids are collected over the tree before and after an unchanged second pass. Equal lists
    // mean that no device was doubled, dropped, reordered or given a new id.
    std::vector<std::string> before, after;
    CollectIds(*controller_, before);
    Reenumerate();
    CollectIds(*controller_, after);
    EXPECT_EQ(before, after);
}

TEST_F(EnclosureDiscovery, HbaModeTypesTheUnassignedDrives) {
    Start(kBoxes);
    // The mode must be on the controller before the visit, because the drive type is decided
    // during it. The same drive 4 is typed unassigned in the test above, where no mode is set.
    controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA);
    Operations::DiscoverPhysicalDrive operation;
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    // No enclosure pass has run, yet the four drives inside boxes do not land on the controller.
    // Whether a drive belongs to a box is thus settled without enclosure devices in the tree.
    EXPECT_EQ((std::vector<std::string>{"4:ATTR_VALUE_DRIVE_TYPE_HBA_MODE"}), Drives(*controller_));
}

TEST_F(EnclosureDiscovery, NoEnclosureCountSendsNoProbeAndRemovesTheEnclosures) {
    Start(kBoxes);
    ASSERT_TRUE(Enclosures().IsSuccess());
    ASSERT_EQ(3u, EnclosureList().size());
    // The first pass has built three enclosures, so their removal can be seen. A count of zero is
    // a valid answer that succeeds with nothing found, and that clears the old enclosures; a
    // failed identify, tested further down, keeps them.
    Override("IDENTIFY_CONTROLLER", "bEnclosureCount", 0);
    ASSERT_TRUE(Enclosures().IsSuccess());
    EXPECT_TRUE(Parameters(0x65).empty());
    EXPECT_TRUE(EnclosureList().empty());
}

TEST_F(EnclosureDiscovery, AtMostSixteenBoxesAreProbed) {
    Start(kBoxes);
    // With three boxes answering, a count of 20 is never reached, so the early stop does not end
    // the probing and the upper limit does. The parameters run from 0 to 15, which makes sixteen.
    Override("IDENTIFY_CONTROLLER", "bEnclosureCount", 20);
    ASSERT_TRUE(Enclosures().IsSuccess());
    EXPECT_EQ(16u, Parameters(0x65).size());
    EXPECT_EQ(15u, Parameters(0x65).back());
    EXPECT_EQ(3u, EnclosureList().size());
}

TEST_F(EnclosureDiscovery, ABoxWithBaysButNoInquiryCountsWithoutInquiryTexts) {
    Start(kBoxes);
    // Without valid inquiry data the reported bays alone make the box count. The three texts are
    // then left unset rather than stored empty, which is why the check asks whether the attribute
    // exists.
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
    // The rejected command is the controller identify, which supplies the enclosure count. The
    // pass must report the failure and leave the tree alone, since an unknown count is not the
    // same as a count of zero.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x11));
    const auto result = Enclosures();
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ(3u, EnclosureList().size());
    // The fault has not been cleared, so this whole walk meets it too. The enclosures stay, and
    // the controller still has exactly one drive of its own, the one outside the boxes.
    Reenumerate();
    EXPECT_EQ(3u, EnclosureList().size());
    EXPECT_EQ(1u, Drives(*controller_).size());
}

// "device number@port" of the expanders directly below device.
std::vector<std::string> Expanders(Core::Device& device) {
    // The separator lets a test look for the port part alone, as with @1I, without fixing the
    // device number the expander happens to get.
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
    // The enclosures have to exist first: the same operation later visits one of them and uses the
    // expander list that came with its bus parameters.
    ASSERT_TRUE(Enclosures().IsSuccess());
    Operations::DiscoverExpander operation;
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    const auto onController = Expanders(*controller_);
    ASSERT_EQ(1u, onController.size());
    // Its connector reads "??".
    EXPECT_NE(std::string::npos, onController[0].find("@ATTR_VALUE_PORT_UNKNOWN"));

    const auto enclosures = EnclosureList();
    ASSERT_EQ(2u, enclosures.size());
    // A direct visit does not move the mark, so it is set here. Otherwise the identify commands
    // sent for the controller visit above would be counted as well.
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
    // Tape 52 sits in the second box, which the controller answers on bus 3; tape 20 in none. At
    // 16 devices per bus, the cage of box index 3 claims devices 48 to 63.
    Start(R"("drivesPerBus": 16,
             "enclosures": [{"port": "1I", "box": 1, "bays": 8},
                            {"port": "2I", "box": 2, "bays": 4, "boxIndex": 3}],
             "drives": [{"at": "1I:1:1", "gb": 300}],
             "devices": [{"kind": "tape", "at": "2I:2:3", "index": 52},
                         {"kind": "tape", "index": 20}])");
    ASSERT_TRUE(Enclosures().IsSuccess());
    Operations::DiscoverTapeDrive tapes;
    // The tape discovery sends bus probes of its own. Marking here keeps the probes of the
    // enclosure pass out of the list checked below.
    mark_ = machine_->Log().Mark();
    ASSERT_TRUE(tapes.visit(Controller()).IsSuccess());
    // The two enclosures answered on buses 0 and 3: buses 0 to 3 are asked, no further one.
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 2, 3}), Parameters(0x65));
    // Tape 20 falls on bus 1 (devices 16 to 31), where no enclosure answered, so it belongs to the
    // controller. Tape 52 falls in the range of the second box and is left for that box's cage.
    EXPECT_EQ((std::vector<std::string>{"20"}), Tapes(*controller_));
    Core::Device& onController = *Children(*controller_).back();
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, onController.GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ(ATTR_VALUE_ZRNT_MODE_NOT_SUPPORTED,
              onController.GetAttributeString(ATTR_NAME_ZRNT_MODE));
    EXPECT_EQ(ATTR_VALUE_PORT_UNKNOWN, onController.GetAttributeString(ATTR_NAME_PORT));
    EXPECT_EQ(ATTR_VALUE_BOX_UNKNOWN, onController.GetAttributeString(ATTR_NAME_BOX));

    Schema::StorageEnclosure& second = *EnclosureList()[1];
    // The configured index 3 replaces the index 1 that the box would have by its position.
    EXPECT_EQ("3", second.GetAttributeString(ATTR_NAME_BOX_INDEX));
    // The tape operation visits a cage device, so the cage discovery has to run on the enclosure
    // first.
    Operations::DiscoverDriveCage cages;
    ASSERT_TRUE(cages.visit(second).IsSuccess());
    auto* cage = dynamic_cast<Schema::DriveCage*>(OnlyCage(second));
    ASSERT_NE(nullptr, cage);
    ASSERT_TRUE(tapes.visit(*cage).IsSuccess());
    EXPECT_EQ((std::vector<std::string>{"52"}), Tapes(*cage));
    // Port and bay come from the configured place 2I:2:3, read as port, box and bay.
    EXPECT_EQ("2I", Children(*cage)[0]->GetAttributeString(ATTR_NAME_PORT));
    EXPECT_EQ("3", Children(*cage)[0]->GetAttributeString(ATTR_NAME_BAY));
}

// "device number:drive type" of the physical drives below device, its cages included.
std::vector<std::string> AllDrives(Core::Device& device) {
    // Goes down through every child that is not a physical drive, depth first, so drives of cages
    // are listed where their enclosure stands among the children. Nothing below a drive is looked
    // at.
    std::vector<std::string> drives;
    for (const auto& child : Children(device)) {
        if (child->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
            drives.push_back(child->GetAttributeString(ATTR_NAME_DEVICE_NUMBER) + ":" +
                             child->GetAttributeString(ATTR_NAME_DRIVE_TYPE));
        else
            for (const auto& d : AllDrives(*child)) drives.push_back(d);
    }
    return drives;
}

Core::Device* ChildNumbered(Core::Device& device, const std::string& number) {
    // The number is compared as text and the child's type is not checked, so this suits parents
    // whose children have distinct numbers. A missing number gives null, which callers assert on
    // before use.
    for (const auto& child : Children(device))
        if (child->GetAttributeString(ATTR_NAME_DEVICE_NUMBER) == number) return child.Get();
    return nullptr;
}

TEST_F(EnclosureDiscovery, AMultiActuatorDriveIsOneDevicePerLunAndATapeEntryNoDrive) {
    // Four drives outside every box, the fourth (index 3) with two actuators; a tape among the
    // controller's non-disk entries.
    Start(R"("drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300},
                        {"at": "1I:1:3", "gb": 300}, {"at": "1I:1:4", "gb": 300, "luns": 2}],
             "devices": [{"kind": "tape", "index": 20}])");
    Reenumerate();
    // The drive at index 3 does not appear under that number but as two devices, 800 and 801. The
    // second LUN is typed as unsupported for RAID, while the first is an ordinary unassigned
    // drive. The tape leaves no entry at all.
    EXPECT_EQ((std::vector<std::string>{
                  "0:ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", "1:ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
                  "2:ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", "800:ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
                  "801:ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID"}),
              Drives(*controller_));
    Core::Device* second = ChildNumbered(*controller_, "801");
    ASSERT_NE(nullptr, second);
    EXPECT_EQ("1", second->GetAttributeString(ATTR_NAME_LUN_NUMBER));
    // Each LUN was identified: index 3 in the parameter's top byte, the LUN below it.
    std::vector<std::uint32_t> luns;
    // A parameter of 0x03010000 gives index 3 and LUN 1. Repeats are not folded here as they are
    // in Parameters(), so the expected list also shows that each LUN was identified once.
    for (const auto& r : machine_->Log().BmicSince(0x15, mark_))
        if ((r.bmicParameter >> 24) == 3) luns.push_back((r.bmicParameter >> 16) & 0xFF);
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1}), luns);

    std::vector<std::string> before, after;
    CollectIds(*controller_, before);
    Reenumerate();
    CollectIds(*controller_, after);
    EXPECT_EQ(before, after);
}

TEST_F(EnclosureDiscovery, DrivesAreTypedFromTheLogicalDrivesMaps) {
    // A mirror of drives 0 and 1 under transformation that held drive 2 before it; drive 3 its
    // spare, in use; drive 4 nobody's.
    Start(R"("drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300},
                        {"at": "1I:1:3", "gb": 300}, {"at": "1I:1:4", "gb": 300},
                        {"at": "1I:1:5", "gb": 300}],
             "logicalDrives": [{"raid": "1", "gb": 10, "drives": ["1I:1:1", "1I:1:2"],
                                "originalDrives": ["1I:1:1", "1I:1:2", "1I:1:3"]}],
             "spares": [{"drive": "1I:1:4", "for": ["1I:1:1"]}])");
    // The spare is put to use on the loaded controller, and this must come before the visit that
    // reads the maps.
    OnController("ctl", [](sim::Controller& c) { c.logicalDrives.at(0).activeSpares = {3}; });
    Operations::DiscoverPhysicalDrive operation;
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    // Drive 2 counts as a data drive although the mirror's current drives are 0 and 1, because it
    // is still among the original drives of the transformation.
    EXPECT_EQ(
        (std::vector<std::string>{"0:ATTR_VALUE_DRIVE_TYPE_DATA", "1:ATTR_VALUE_DRIVE_TYPE_DATA",
                                  "2:ATTR_VALUE_DRIVE_TYPE_DATA", "3:ATTR_VALUE_DRIVE_TYPE_SPARE",
                                  "4:ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"}),
        Drives(*controller_));
    struct Case {
        const char* number;
        const char* name;
        const char* value;  // nullptr: not set
    };
    // Drives 0 and 2 are both data drives, but just drive 2 is absent from the current map, so it
    // alone is marked transient. For drives 0 and 4 the attribute is missing altogether, which
    // differs from a stored false.
    const Case cases[] = {
        {"0", ATTR_NAME_TRANSIENT_DATA_DRIVE, nullptr},
        {"2", ATTR_NAME_TRANSIENT_DATA_DRIVE, ATTR_VALUE_TRANSIENT_DATA_DRIVE_TRUE},
        {"3", ATTR_NAME_IS_ACTIVE_SPARE, ATTR_VALUE_IS_ACTIVE_SPARE_TRUE},
        {"4", ATTR_NAME_TRANSIENT_DATA_DRIVE, nullptr},
    };
    for (const Case& c : cases) {
        Core::Device* drive = ChildNumbered(*controller_, c.number);
        ASSERT_NE(nullptr, drive) << c.number;
        if (c.value == nullptr)
            EXPECT_FALSE(drive->HasAttribute(c.name)) << c.number;
        else
            EXPECT_EQ(c.value, drive->GetAttributeString(c.name)) << c.number;
    }
}

TEST_F(EnclosureDiscovery, AFailedLogicalDriveReadCreatesNoDriveAndKeepsTheLastPassDrives) {
    Start(kBoxes);
    // Two different reads feed the drive types, and losing either one must fail the pass. The
    // trace prints the opcodes in decimal, 80 for 0x50 and 18 for 0x12.
    for (std::uint8_t opcode : {std::uint8_t{0x50}, std::uint8_t{0x12}}) {
        SCOPED_TRACE(int(opcode));
        // A fresh tree is needed in each round, because the drives left by the round before would
        // spoil the check that a failed first pass creates none.
        NewTree();
        machine_->Inject(sim::Fault::Reject().OnBmic(opcode));
        Operations::DiscoverPhysicalDrive operation;
        EXPECT_FALSE(operation.visit(Controller()).IsSuccess());
        EXPECT_TRUE(Drives(*controller_).empty());

        machine_->ClearFaults();
        Reenumerate();
        const auto drives = AllDrives(*controller_);
        // Two drives in the first box, one in each of the other two and one on the controller make
        // five, so the later comparison starts from a complete tree.
        ASSERT_EQ(5u, drives.size());
        std::vector<std::string> before, after;
        CollectIds(*controller_, before);
        // The drive passes fail on the controller and on every cage: nothing is taken away.
        machine_->Inject(sim::Fault::Reject().OnBmic(opcode));
        Reenumerate();
        CollectIds(*controller_, after);
        EXPECT_EQ(before, after);
        EXPECT_EQ(drives, AllDrives(*controller_));
        // Without this the rejection of 0x50 would still stand at the start of the round for 0x12,
        // and that round's first failure would prove nothing about 0x12.
        machine_->ClearFaults();
    }
}

TEST_F(EnclosureDiscovery, BoxesWithCoincidingKeysMergeIntoOneEnclosureWithTwoCages) {
    // Serial AB11 on box index 0 and AB1 on box index 10 both give the key AB1100.
    Start(R"("enclosures": [{"port": "1I", "box": 1, "bays": 4, "serial": "AB11"},
                            {"port": "2I", "box": 2, "bays": 4, "serial": "AB1", "boxIndex": 10}],
             "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "2I:2:1", "gb": 300}])");
    ASSERT_TRUE(Enclosures().IsSuccess());
    // Box indexes 1 to 9 are gaps: the second box answers at the eleventh probe.
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), Parameters(0x65));
    Reenumerate();
    const auto enclosures = EnclosureList();
    ASSERT_EQ(1u, enclosures.size());
    Schema::StorageEnclosure& enclosure = *enclosures[0];
    EXPECT_EQ("AB1100", enclosure.GetEnclosureKey());
    // The enclosure was first found at index 0. The box that answers later under the same key
    // overwrites its attributes, so index 10 remains.
    EXPECT_EQ("10", enclosure.GetAttributeString(ATTR_NAME_BOX_INDEX));
    std::vector<std::string> cages;
    for (const auto& child : Children(enclosure))
        if (child->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_DRIVE_CAGE))
            cages.push_back(child->GetAttributeString(ATTR_NAME_UNIQUE_ID) + " " +
                            Drives(*child).front());
    // The cages stay apart although their enclosures merged, because a cage id holds index, offset
    // and port: 0, 0, 1I against 10, 0, 2I. Each drive still finds the cage of its own box.
    EXPECT_EQ(
        (std::vector<std::string>{ControllerId() + ",DC:001I 0:ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
                                  ControllerId() + ",DC:1002I 1:ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"}),
        cages);
    EXPECT_TRUE(Drives(*controller_).empty());
}

TEST_F(EnclosureDiscovery, ACageRecordWithABayOffsetIsACageOfItsOwn) {
    // Box 1 split into two cages: bays 1-4 at box index 0, bays 5-8 at bay offset 4.
    Start(R"("enclosures": [{"port": "1I", "box": 1, "bays": 4},
                            {"port": "1I", "box": 1, "bays": 4, "boxIndex": 0, "bayOffset": 4}],
             "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:5", "gb": 300}])");
    ASSERT_TRUE(Enclosures().IsSuccess());
    const auto enclosures = EnclosureList();
    ASSERT_EQ(1u, enclosures.size());
    // The arguments are the box index and the bay offset. The box already has its record for
    // offset 0, so this one describes the second half, bays 5 to 8.
    enclosures[0]->AddCageRecord(0, 4);
    Operations::DiscoverDriveCage cages;
    ASSERT_TRUE(cages.visit(*enclosures[0]).IsSuccess());
    Operations::DiscoverPhysicalDrive drives;
    std::vector<std::string> found;
    for (const auto& child : Children(*enclosures[0])) {
        auto* cage = dynamic_cast<Schema::DriveCage*>(child.Get());
        if (cage == nullptr) continue;
        // Both cages share port, box and index, so the bay offset alone decides: the drive in bay
        // 1 goes to the first cage and the one in bay 5 to the second.
        ASSERT_TRUE(drives.visit(*cage).IsSuccess());
        found.push_back(cage->GetAttributeString(ATTR_NAME_UNIQUE_ID) + " " +
                        Drives(*cage).front());
    }
    EXPECT_EQ(
        (std::vector<std::string>{ControllerId() + ",DC:001I 0:ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
                                  ControllerId() + ",DC:041I 1:ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"}),
        found);
}

TEST_F(EnclosureDiscovery, ASecondPathGivesTheMultiDomainStatusPathsAndActivePort) {
    // Box 2 is reached through 2E and, actively, through 3E, which failed; its cage has an
    // expander on the same paths.
    Start(R"("enclosures": [{"port": "2E", "box": 2, "bays": 4, "expander": true,
                             "activePath": 1, "paths": [{"port": "3E", "failed": true}]}],
             "drives": [{"at": "2E:2:1", "gb": 300}])");
    // These attributes are set by hand because no controller read runs in this test, and they have
    // to be in place before the enclosure pass.
    Operations::Rows::SetYesNo(*controller_, ATTR_NAME_DUAL_DOMAIN_ENABLED, true);
    Operations::Rows::SetYesNo(*controller_, ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED, true);
    Operations::Rows::SetYesNo(*controller_, ATTR_NAME_MULTI_PATH_SUPPORTED, true);
    ASSERT_TRUE(Enclosures().IsSuccess());
    ASSERT_EQ(1u, EnclosureList().size());
    Schema::StorageEnclosure& enclosure = *EnclosureList()[0];
    // One failed path is enough for this status, even though the path through 2E is fine.
    EXPECT_EQ(ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE,
              enclosure.GetAttributeString(ATTR_NAME_MULTI_DOMAIN_STATUS));
    EXPECT_EQ(ATTR_VALUE_LOCATION_EXTERNAL, enclosure.GetAttributeString(ATTR_NAME_LOCATION));
    // The port follows the active path and not the first configured one. Path numbers start at 0,
    // so 1 means 3E.
    EXPECT_EQ("3E", enclosure.GetAttributeString(ATTR_NAME_PORT));
    // The active path first.
    std::vector<std::string> listed;
    for (const auto& path :
         enclosure.GetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS).ToAttributeList()) {
        Core::AttributeMap m = path.ToAttributeMap();
        listed.push_back(m[ATTR_NAME_PORT].ToString() + " " + m[ATTR_NAME_BOX].ToString() + " " +
                         m[ATTR_NAME_MULTI_DOMAIN_STATUS].ToString() + " " +
                         m[ATTR_NAME_IS_PATH_ACTIVE].ToString());
    }
    // Status and activity are independent: the failed path 3E is the active one and comes first,
    // while the healthy 2E is listed second as inactive.
    EXPECT_EQ((std::vector<std::string>{
                  "3E 2 ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE ATTR_VALUE_IS_PATH_ACTIVE_TRUE",
                  "2E 2 ATTR_VALUE_MULTI_DOMAIN_STATUS_OK ATTR_VALUE_IS_PATH_ACTIVE_FALSE"}),
              listed);

    // The expander takes the long name of its active path.
    Operations::DiscoverExpander expanders;
    ASSERT_TRUE(expanders.visit(enclosure).IsSuccess());
    Core::Device& expander = *Children(enclosure).back();
    ASSERT_EQ(ATTR_VALUE_TYPE_EXPANDER, expander.GetAttributeString(ATTR_NAME_TYPE));
    EXPECT_EQ("3E", expander.GetAttributeString(ATTR_NAME_ACTIVE_PATH_PORT));
    EXPECT_EQ("2", expander.GetAttributeString(ATTR_NAME_ACTIVE_PATH_BOX));

    // An active path number of 8 or more names no path: the short port name, no active path.
    Override("SENSE_BUS_PARAMETERS", "bActivePathNumber", 9);
    Override("PHYSICAL_DRIVE_STATUS", "bActivePathNumber", 9);
    Override("SENSE_BUS_PARAMETERS", "dwFixedStructureLength", 1275);
    ASSERT_TRUE(Enclosures().IsSuccess());
    Schema::StorageEnclosure& again = *EnclosureList()[0];
    EXPECT_EQ("3E", again.GetAttributeString(ATTR_NAME_PORT));
    // Counting both totals shows that the two paths are still listed and merely none is marked
    // active. A check on the active count alone would also pass with an empty list.
    std::size_t active = 0;
    std::size_t paths = 0;
    for (const auto& path : again.GetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS).ToAttributeList()) {
        ++paths;
        active += path.ToAttributeMap()[ATTR_NAME_IS_PATH_ACTIVE].IsEqualTo(
            ATTR_VALUE_IS_PATH_ACTIVE_TRUE);
    }
    EXPECT_EQ(2u, paths);
    EXPECT_EQ(0u, active);
    // The expander from the first visit already carries an active path port. Removing it makes the
    // next visit build a new one, so the missing attribute below cannot be confused with a
    // leftover value.
    again.RemoveDevice(Children(again).back());
    ASSERT_TRUE(expanders.visit(again).IsSuccess());
    EXPECT_FALSE(Children(again).back()->HasAttribute(ATTR_NAME_ACTIVE_PATH_PORT));
}

TEST_F(EnclosureDiscovery, ATapeInBootRecoveryModeReportsItsZrntMode) {
    // Tapes outside every box: the maker's, in boot recovery and not; the short maker name in
    // boot recovery; another maker's in boot recovery.
    Start(R"("devices": [{"kind": "tape", "index": 20, "bootRecovery": true},
                         {"kind": "tape", "index": 21},
                         {"kind": "tape", "index": 22, "vendor": "ZL", "bootRecovery": true},
                         {"kind": "tape", "index": 23, "vendor": "ZLX", "bootRecovery": true}])");
    Operations::DiscoverTapeDrive tapes;
    ASSERT_TRUE(tapes.visit(Controller()).IsSuccess());
    struct Case {
        const char* number;
        const char* mode;
        const char* status;
    };
    // The mode needs both a matching maker and boot recovery. Tape 21 lacks the second; tape 23
    // lacks the first, and since ZLX begins with ZL it also shows that the short name is not
    // matched as a mere prefix. Mode and status change together.
    const Case cases[] = {
        {"20", ATTR_VALUE_ZRNT_MODE_SUPPORTED_ENABLED, ATTR_VALUE_STATUS_OK_ZRNT_MODE},
        {"21", ATTR_VALUE_ZRNT_MODE_NOT_SUPPORTED, ATTR_VALUE_STATUS_OK},
        {"22", ATTR_VALUE_ZRNT_MODE_SUPPORTED_ENABLED, ATTR_VALUE_STATUS_OK_ZRNT_MODE},
        {"23", ATTR_VALUE_ZRNT_MODE_NOT_SUPPORTED, ATTR_VALUE_STATUS_OK},
    };
    for (const Case& c : cases) {
        Core::Device* tape = ChildNumbered(*controller_, c.number);
        ASSERT_NE(nullptr, tape) << c.number;
        EXPECT_EQ(c.mode, tape->GetAttributeString(ATTR_NAME_ZRNT_MODE)) << c.number;
        EXPECT_EQ(c.status, tape->GetAttributeString(ATTR_NAME_STATUS)) << c.number;
    }
}

TEST_F(EnclosureDiscovery, DrivesPerBusNumbersTheTapesACageClaims) {
    // Four tapes in box 2 (box index 1): at 32 drives per bus its cage (bay offset 0) claims
    // devices 32 to 47, at 16 devices 16 to 31.
    Start(R"("drivesPerBus": 32,
             "enclosures": [{"port": "1I", "box": 1, "bays": 4}, {"port": "2I", "box": 2, "bays": 4}],
             "drives": [{"at": "1I:1:1", "gb": 300}],
             "devices": [{"kind": "tape", "at": "2I:2:1", "index": 31},
                         {"kind": "tape", "at": "2I:2:2", "index": 32},
                         {"kind": "tape", "at": "2I:2:3", "index": 47},
                         {"kind": "tape", "at": "2I:2:4", "index": 48}])");
    struct Case {
        int perBus;  // -1: as configured
        std::vector<std::string> tapes;
    };
    // At 32 per bus the range starts at 1 * 32 + 0 and ends 15 later, so 31 and 48 lie just
    // outside it, although both tapes sit in box 2 and the bus has room up to 63. At 16 the range
    // ends exactly at 31, and the other three lie beyond it.
    const Case cases[] = {{-1, {"32", "47"}}, {0x10, {"31"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perBus);
        NewTree();
        // Overrides survive NewTree(), so they are cleared in each round to start from the
        // configured 32. The new one is set before the enclosure pass, because the bus size
        // arrives with the controller's identify data.
        OnController("ctl", [](sim::Controller& x) { x.overrides.Clear(); });
        if (c.perBus >= 0) Override("IDENTIFY_CONTROLLER", "bDrivesPerBus", c.perBus);
        ASSERT_TRUE(Enclosures().IsSuccess());
        Schema::StorageEnclosure& second = *EnclosureList().at(1);
        Operations::DiscoverDriveCage cages;
        ASSERT_TRUE(cages.visit(second).IsSuccess());
        auto* cage = dynamic_cast<Schema::DriveCage*>(OnlyCage(second));
        ASSERT_NE(nullptr, cage);
        Operations::DiscoverTapeDrive tapes;
        ASSERT_TRUE(tapes.visit(*cage).IsSuccess());
        EXPECT_EQ(c.tapes, Tapes(*cage));
    }
}

}  // namespace
