// SEP, PHY and port discovery over a simulated controller: the SEPs of the controller and of its
// boxes (matched by the box's device numbers or by box index), their identity texts, versions and
// UBM flags; the PHYs of drives, expanders, SEPs and tapes with their link state; the controller's
// ports with names, order, modes, rate limits and managed cables; and the counts and indexes a
// reply may carry beyond its tables.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverExpander.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverPhy.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverPhysicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverPorts.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverSEP.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverStorageEnclosure.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverTapeDrive.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/tests/ControllerOnSimulator.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "STORAGEMOD/schema/src/enclosure/Expander.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "STORAGEMOD/schema/src/link/Port.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace discoverytest;

// Box 1 with two SEPs of a maker's backplane that manages a UBM backplane, box 2 with one plain
// SEP, and one SEP in no box.
constexpr char kSeps[] =
    R"("enclosures": [{"port": "1I", "box": 1, "bays": 4, "seps": 2, "model": "QE12-SEP 2U",
                       "ubm": true},
                      {"port": "2I", "box": 2, "bays": 4}],
       "drives": [{"at": "1I:1:1", "gb": 300}],
       "devices": [{"kind": "sep"}])";

// Start builds one controller from a configuration fragment, and the tests then run discovery
// operations on controller_ or on devices below it. Override falsifies fields of the controller's
// replies, while Mark and Sent count the commands an operation issued. The SEP, PHY and port
// suites below share this class through aliases.
class SepControllerDiscovery : public storagetest::ControllerOnSimulator {
protected:
    // GoogleTest calls this once per suite, and three suite names refer to this class.
    // RegisterOperations can therefore run three times in one process and must accept being
    // repeated.
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }

    // The text in more is a list of JSON members without outer braces, such as "drives": [...],
    // because it is inserted into the controller's own object.
    void Start(const std::string& more) {
        StartController(R"({"controllers": [)" + PervanController("ctl", 2, more) + "]}", nullptr);
        controller_->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
    }
    // Mark and Sent work as a pair: call Mark right before the operation to be measured, or
    // commands from the setup, such as the enclosure discovery, are counted too.
    void Mark() { mark_ = machine_->Log().Mark(); }
    std::size_t Sent(std::uint8_t opcode) {
        return machine_->Log().BmicSince(opcode, mark_).size();
    }
    // An override names a structure and a field but no device, so it changes that field in the
    // replies about every drive or SEP of the controller. The index picks one element of an array
    // field and stays 0 for plain fields.
    void Override(const char* structure, const char* field, std::uint64_t value,
                  std::uint64_t index = 0) {
        OnController("ctl", [&](sim::Controller& c) {
            c.overrides.SetField(structure, field, value, index);
        });
    }
    void OverrideText(const char* structure, const char* field, const std::string& text) {
        OnController("ctl",
                     [&](sim::Controller& c) { c.overrides.SetText(structure, field, text); });
    }
    void SetTrue(const char* name) {
        // Skips the ten characters of "ATTR_NAME_" and builds the matching value: "ATTR_NAME_X"
        // becomes "ATTR_VALUE_X_TRUE". It works for keys with that prefix whose true value follows
        // this pattern.
        controller_->SetAttributeFromString(name, "ATTR_VALUE_" + std::string(name + 10) + "_TRUE");
    }

    // The children of device of one type.
    static std::vector<Core::DevicePtr> OfType(Core::Device& device, const char* type) {
        // Filters the direct children by their type attribute. The callers rely on that when they
        // cast the results with static_cast, which checks nothing itself.
        std::vector<Core::DevicePtr> list;
        for (const auto& child : Children(device))
            if (child->AttributeEquals(ATTR_NAME_TYPE, type)) list.push_back(child);
        return list;
    }
    static std::vector<std::string> Numbers(const std::vector<Core::DevicePtr>& devices) {
        std::vector<std::string> numbers;
        for (const auto& d : devices)
            numbers.push_back(d->GetAttributeString(ATTR_NAME_DEVICE_NUMBER));
        return numbers;
    }
    // Runs the enclosure discovery on each call and returns plain pointers. They stay valid as
    // long as the enclosures remain below controller_, so they must not be kept across another
    // Start.
    std::vector<Schema::StorageEnclosure*> Enclosures() {
        Operations::DiscoverStorageEnclosure operation;
        EXPECT_TRUE(operation.visit(Controller()).IsSuccess());
        std::vector<Schema::StorageEnclosure*> list;
        for (const auto& e : OfType(*controller_, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE))
            list.push_back(static_cast<Schema::StorageEnclosure*>(e.Get()));
        return list;
    }

    // The log position that Sent counts from. Until Mark is called it is 0, the start of the log.
    std::uint64_t mark_ = 0;
};

// ---- SEPs

using SepDiscovery = SepControllerDiscovery;

// The configuration has four SEPs: two in box 1, one in box 2 and one in no box. The controller
// gets just the last, because the others belong to their enclosures.
TEST_F(SepDiscovery, OnTheControllerOnlyTheSepOfNoBoxIsAdded) {
    Start(kSeps);
    Operations::DiscoverSEP operation;
    Mark();
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    const auto seps = OfType(*controller_, ATTR_VALUE_TYPE_SEP);
    ASSERT_EQ(1u, seps.size());
    // Whether a SEP belongs to a box is known only from its identify reply, so four commands are
    // needed to find the one that is kept.
    EXPECT_EQ(4u, Sent(0x15)) << "every SEP of the table is identified";
    const Core::DevicePtr& sep = seps[0];
    // The drive has number 0 and the three SEPs in boxes have 1 to 3, which leaves 4 for the SEP
    // outside.
    EXPECT_EQ("4", sep->GetAttributeString(ATTR_NAME_DEVICE_NUMBER));
    // Its connector reads "??"; it names no box; its product is not in the table.
    EXPECT_EQ(ATTR_VALUE_PORT_UNKNOWN, sep->GetAttributeString(ATTR_NAME_PORT));
    EXPECT_FALSE(sep->HasAttribute(ATTR_NAME_BOX));
    // These texts are published with the padding of their fields, 8 characters for vendor and
    // revision and 16 for the product. Trimming them would change what the attribute shows.
    EXPECT_EQ("ZKT     ", sep->GetAttributeString(ATTR_NAME_VENDOR_ID));
    EXPECT_EQ("ZK SEP BOARD    ", sep->GetAttributeString(ATTR_NAME_PRODUCT_ID));
    EXPECT_EQ("1.00    ", sep->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION));
    EXPECT_EQ(16u, sep->GetAttributeString(ATTR_NAME_WWID).size());
    // A product missing from the table gets the general name "SEP". The UBM attribute is then
    // absent, which differs from being present with a false value.
    EXPECT_EQ("SEP", sep->GetAttributeString(ATTR_NAME_MARKETING_NAME));
    EXPECT_FALSE(sep->HasAttribute(ATTR_NAME_SEP_HAS_UBM_BACKPLANE));

    // Found again: the same node.
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    const auto again = OfType(*controller_, ATTR_VALUE_TYPE_SEP);
    ASSERT_EQ(1u, again.size());
    // The list seps still holds the first node, so equal addresses mean that the second visit
    // found the same object instead of replacing it.
    EXPECT_EQ(sep.Get(), again[0].Get());
}

TEST_F(SepDiscovery, PortTextsOtherThanTwoQuestionMarksArePublishedUnchanged) {
    Start(kSeps);
    OverrideText("PHYSICAL_DRIVE_STATUS", "sPhysicalPort", "?");
    Operations::DiscoverSEP operation;
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    const auto seps = OfType(*controller_, ATTR_VALUE_TYPE_SEP);
    ASSERT_EQ(1u, seps.size());
    EXPECT_EQ("?", seps[0]->GetAttributeString(ATTR_NAME_PORT));
}

TEST_F(SepDiscovery, ABoxWhoseNumbersAreAllInTheTableTakesExactlyThoseSeps) {
    Start(kSeps);
    // This flag must be set before the enclosures are discovered, since the test depends on the
    // boxes knowing their SEP numbers.
    SetTrue(ATTR_NAME_ID_PHYS_DRIVE_INFO_SUPPORTED);
    const auto enclosures = Enclosures();
    ASSERT_EQ(2u, enclosures.size());
    // They report another box index: matched by number, no box check.
    Override("PHYSICAL_DRIVE_STATUS", "bBoxIndex", 7);
    Operations::DiscoverSEP operation;
    EXPECT_TRUE(operation.pFilterImpl()->Apply(enclosures[0]->GetSelf()).IsAvailable());
    Mark();
    ASSERT_TRUE(operation.visit(*enclosures[0]).IsSuccess());
    const auto seps = OfType(*enclosures[0], ATTR_VALUE_TYPE_SEP);
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), Numbers(seps));
    // Two identify commands instead of four show that the SEPs were addressed by the box's own
    // numbers and that the controller's table was not searched.
    EXPECT_EQ(2u, Sent(0x15));
    ASSERT_FALSE(seps.empty());
    const Core::DevicePtr& sep = seps[0];
    EXPECT_EQ("1I", sep->GetAttributeString(ATTR_NAME_PORT));
    // Port and box match the enclosure's configuration, although the SEP's reply now states
    // another box index.
    EXPECT_EQ("1", sep->GetAttributeString(ATTR_NAME_BOX));
    EXPECT_EQ("Quorvex External Backplane SEP", sep->GetAttributeString(ATTR_NAME_MARKETING_NAME));
    EXPECT_EQ(ATTR_VALUE_SEP_HAS_UBM_BACKPLANE_TRUE,
              sep->GetAttributeString(ATTR_NAME_SEP_HAS_UBM_BACKPLANE));
    EXPECT_EQ("4096", sep->GetAttributeString(ATTR_NAME_SEP_BACKPLANE_BUFFER_SIZE));
    // The maker's backplane reports its subcomponent versions in READ BUFFER D0h.
    EXPECT_FALSE(sep->GetAttributeString(ATTR_NAME_SEP_VERSION).empty());
    EXPECT_FALSE(sep->GetAttributeString(ATTR_NAME_BPM_VERSION).empty());
    // A version that the backplane did not report must be left out rather than published as an
    // empty text.
    EXPECT_FALSE(sep->HasAttribute(ATTR_NAME_FCM_VERSION));
}

// A SEP of an enclosure takes the long connector name when its controller (not the enclosure
// it hangs below) names connectors at length: "CN0", not its first two characters.
TEST_F(SepDiscovery, ASepOfAnEnclosureTakesItsControllersLongConnectorName) {
    Start(R"("enclosures": [{"port": "CN0", "box": 1, "bays": 4, "seps": 1}],
             "drives": [{"at": "CN0:1:1", "gb": 300}])");
    // The enclosure is discovered once, before the flag is set. What differs between the two
    // rounds is therefore the flag on the controller at the time the SEP is read.
    const auto enclosures = Enclosures();
    ASSERT_EQ(1u, enclosures.size());
    for (const bool longNames : {false, true}) {
        SCOPED_TRACE(longNames ? "long names" : "short names");
        if (longNames) SetTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED);
        // The SEP from the first round is removed so that the second round builds a new node and
        // cannot show a port name left from before. In the first round there is nothing to remove.
        for (const auto& sep : OfType(*enclosures[0], ATTR_VALUE_TYPE_SEP))
            enclosures[0]->RemoveDevice(sep);
        Operations::DiscoverSEP operation;
        ASSERT_TRUE(operation.visit(*enclosures[0]).IsSuccess());
        const auto seps = OfType(*enclosures[0], ATTR_VALUE_TYPE_SEP);
        ASSERT_EQ(1u, seps.size());
        EXPECT_EQ(longNames ? "CN0" : "CN", seps[0]->GetAttributeString(ATTR_NAME_PORT));
    }
}

// One unusable entry discards the whole number list. With the numbers 40 and 0, the 40 is not
// tried either, and a count of 200 is not trusted for the sixteen entries that do exist. In both
// cases the box index decides.
TEST_F(SepDiscovery, ABoxWithAZeroNumberOrTooManyFindsItsSepsByBoxIndex) {
    struct Case {
        const char* name;
        std::uint64_t count, first, second;
    } cases[] = {{"numbers 40 and 0", 2, 40, 0}, {"a count past the sixteen numbers", 200, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(kSeps);
        const auto enclosures = Enclosures();
        ASSERT_EQ(2u, enclosures.size());
        // The overrides are set once the enclosures exist, so they affect the SEP discovery and
        // not the boxes. They apply to the replies for both boxes, which is why the second box
        // must find its SEP by index too.
        Override("SENSE_BUS_PARAMETERS", "bSEPCount", c.count);
        Override("SENSE_BUS_PARAMETERS", "wSEPDeviceNumbers", c.first, 0);
        Override("SENSE_BUS_PARAMETERS", "wSEPDeviceNumbers", c.second, 1);
        Operations::DiscoverSEP operation;
        Mark();
        ASSERT_TRUE(operation.visit(*enclosures[0]).IsSuccess());
        EXPECT_EQ((std::vector<std::string>{"1", "2"}),
                  Numbers(OfType(*enclosures[0], ATTR_VALUE_TYPE_SEP)));
        // The search by index has to identify the four SEPs of the controller to learn which box
        // each one is in.
        EXPECT_EQ(4u, Sent(0x15));
        ASSERT_TRUE(operation.visit(*enclosures[1]).IsSuccess());
        EXPECT_EQ((std::vector<std::string>{"3"}),
                  Numbers(OfType(*enclosures[1], ATTR_VALUE_TYPE_SEP)));
    }
}

// The first failing identify is returned as the result. A count of 1 shows that the command is
// neither repeated nor followed by the next SEP, and no partly filled node is left behind.
TEST_F(SepDiscovery, AFailedIdentifyEndsTheBoxIndexSearch) {
    Start(kSeps);
    machine_->Inject(sim::Fault::Reject().OnBmic(0x15));
    Operations::DiscoverSEP operation;
    Mark();
    EXPECT_FALSE(operation.visit(Controller()).IsSuccess());
    EXPECT_EQ(1u, Sent(0x15));
    EXPECT_TRUE(OfType(*controller_, ATTR_VALUE_TYPE_SEP).empty());
}

// The map FFh declares eight paths present, 0 to 7, and the box number 6 is stored for path 0.
// Path 9 lies outside the reply's arrays, so its box must not be read at all.
TEST_F(SepDiscovery, TheActivePathIsReadOnlyForAPathTheReplyHolds) {
    Start(kSeps);
    SetTrue(ATTR_NAME_MULTI_PATH_SUPPORTED);
    Override("PHYSICAL_DRIVE_STATUS", "bRedundantPathPresentMap", 0xFF);
    Override("PHYSICAL_DRIVE_STATUS", "bMultiPathBox", 6, 0);
    for (const std::uint64_t path : {0u, 9u}) {
        Override("PHYSICAL_DRIVE_STATUS", "bActivePathNumber", path);
        // The SEP of the previous round carries an active path box of 6. Removing it makes the
        // second round start from a new node, so an empty result there is its own.
        for (const auto& sep : OfType(*controller_, ATTR_VALUE_TYPE_SEP))
            controller_->RemoveDevice(sep);
        Operations::DiscoverSEP operation;
        ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
        const auto seps = OfType(*controller_, ATTR_VALUE_TYPE_SEP);
        ASSERT_EQ(1u, seps.size());
        EXPECT_FALSE(seps[0]->HasAttribute(ATTR_NAME_ACTIVE_PATH_PORT)) << "no port name given";
        // For an attribute that is not set, GetAttributeString gives an empty text, and that is
        // what path 9 expects.
        EXPECT_EQ(path == 0 ? "6" : "", seps[0]->GetAttributeString(ATTR_NAME_ACTIVE_PATH_BOX))
            << path;
    }
}

// Filter and visit judge different things. The filter accepts an enclosure because it has a box
// index, even with the value 0. The visit then fails because there is no controller above the
// enclosure to send a command to.
TEST_F(SepDiscovery, AnEnclosureOfNoAdapterFailsAndOtherDevicesDoNotApply) {
    Start(kSeps);
    const Core::DevicePtr lone(new Schema::StorageEnclosure(1, "", "K"));
    lone->SetAttribute(ATTR_NAME_BOX_INDEX, Core::AttributeValue(std::uint8_t{0}));
    Operations::DiscoverSEP operation;
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE,
              operation.visit(static_cast<Schema::StorageEnclosure&>(*lone)).GetStatus());
    EXPECT_TRUE(operation.pFilterImpl()->Apply(lone).IsAvailable());
    // This enclosure has no box index attribute, so its SEPs could not be matched. The filter
    // answers with a reason instead of leaving it to the visit.
    const Core::DevicePtr noBox(new Schema::StorageEnclosure(1, "", "L"));
    const Core::FilterReturn answer = operation.pFilterImpl()->Apply(noBox);
    EXPECT_FALSE(answer.IsAvailable());
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
}

TEST_F(SepDiscovery, AControllerWithoutSepsGetsNone) {
    Start(R"("drives": [{"at": "1I:1:1", "gb": 300}])");
    Operations::DiscoverSEP operation;
    Mark();
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    // With no SEP in the controller's table the operation succeeds without one identify command;
    // an empty result is not a failure.
    EXPECT_EQ(0u, Sent(0x15));
    EXPECT_TRUE(OfType(*controller_, ATTR_VALUE_TYPE_SEP).empty());
}

// ---- PHYs

using PhyDiscovery = SepControllerDiscovery;

// "number:status:attached type:attached index" of each PHY below device.
std::vector<std::string> Phys(Core::Device& device) {
    // An attribute that is missing becomes an empty part, so a free PHY reads as "1:", its status
    // and "::". The children are not filtered by type, so the device must have nothing but PHYs
    // below it.
    std::vector<std::string> list;
    for (const auto& phy : Children(device))
        list.push_back(phy->GetAttributeString(ATTR_NAME_PHY_NUMBER) + ":" +
                       phy->GetAttributeString(ATTR_NAME_STATUS) + ":" +
                       phy->GetAttributeString(ATTR_NAME_ATTACHED_DEVICE_TYPE) + ":" +
                       phy->GetAttributeString(ATTR_NAME_ATTACHED_BMIC_INDEX));
    return list;
}

constexpr char kDrives[] =
    R"("enclosures": [{"port": "1I", "box": 1, "bays": 4, "expander": true}],
       "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "kind": "nvme-ssd", "gb": 300}],
       "devices": [{"kind": "tape", "index": 40}])";

// The overrides touch entry 0 of the two arrays, attached type 2 and attached index 5. The second
// PHY keeps its own data and stays free, which gives one PHY of each kind on the same drive.
TEST_F(PhyDiscovery, AnAttachedPhyCarriesItsLinkAndAFreeOneOnlyItsStatus) {
    Start(kDrives);
    Override("PHYSICAL_DRIVE_STATUS", "bPHYConnectedDeviceType", 2, 0);
    Override("PHYSICAL_DRIVE_STATUS", "wPHYToAttachedDeviceIndex", 5, 0);
    const Core::DevicePtr handle(new Schema::PhysicalDrive(PhysicalAddress("ctl", 0), 0, 2, 0));
    // The drive is made by hand but must be placed below the controller, because the PHY discovery
    // reaches the controller through the drive's parent.
    controller_->ReceiveDevice(handle);
    auto& sas = static_cast<Schema::PhysicalDrive&>(*handle);
    Operations::DiscoverPhy operation;
    EXPECT_TRUE(operation.pFilterImpl()->Apply(handle).IsAvailable());
    ASSERT_TRUE(operation.visit(sas).IsSuccess());
    const std::string ok = ATTR_VALUE_STATUS_OK;
    EXPECT_EQ(
        (std::vector<std::string>{
            "0:" + ok + ":2:5", std::string("1:") + ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED + "::"}),
        Phys(sas));
    // The three rates are separate attributes with their own value texts, though they all show
    // 12.0 Gbps here.
    const Core::DevicePtr phy0 = Children(sas)[0];
    EXPECT_EQ("ATTR_VALUE_NEGOTIATED_LINK_RATE_12_0_GBPS",
              phy0->GetAttributeString(ATTR_NAME_NEGOTIATED_LINK_RATE));
    EXPECT_EQ("ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_12_0_GBPS",
              phy0->GetAttributeString(ATTR_NAME_NEGOTIATED_PHYSICAL_LINK_RATE));
    EXPECT_EQ("ATTR_VALUE_MAXIMUM_LINK_RATE_12_0_GBPS",
              phy0->GetAttributeString(ATTR_NAME_MAXIMUM_LINK_RATE));
    const Core::DevicePtr phy1 = Children(sas)[1];
    // A free PHY must not show a rate, since there is no link it could describe.
    EXPECT_FALSE(phy1->HasAttribute(ATTR_NAME_NEGOTIATED_LINK_RATE));

    // Found again: the same PHY nodes.
    ASSERT_TRUE(operation.visit(sas).IsSuccess());
    ASSERT_EQ(2u, Children(sas).size());
    EXPECT_EQ(phy0.Get(), Children(sas)[0].Get());
}

// A drive whose PHY words did not change keeps its PHY nodes only while it holds the id they were
// made under and each holds what it was given: a changed id (as the drive's discovery leaves a
// changed number) or a PHY written to between the reads gives what a first discovery gives.
TEST_F(PhyDiscovery, PhysFoundAgainAreKeptOnlyWhenNothingTheyAreMadeOfChanged) {
    // Each row compares two ways to the same state: a drive visited, changed and visited again,
    // and a new drive that is visited once in the changed state. A PHY node wrongly kept from
    // before shows as a difference.
    struct Change {
        const char* name;
        std::function<void(Schema::PhysicalDrive&)> apply;
    };
    const Change changes[] = {
        {"the drive's id",
         [](Schema::PhysicalDrive& drive) {
             // The device number goes first because GetUniqueId builds the id from the drive's
             // current state. Swapping the two lines would store the old id again.
             drive.SetAttribute(ATTR_NAME_DEVICE_NUMBER, Core::AttributeValue(std::string("9")));
             drive.SetAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(drive.GetUniqueId()));
         }},
        {"a PHY's status",
         [](Schema::PhysicalDrive& drive) {
             // The status is overwritten on the PHY itself while the drive's reply stays the same.
             // A check that looks just at the reply would miss it and leave the wrong status.
             Children(drive)[0]->SetAttribute(
                 ATTR_NAME_STATUS, Core::AttributeValue(ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED));
         }},
    };
    Start(kDrives);
    Override("PHYSICAL_DRIVE_STATUS", "bPHYConnectedDeviceType", 2, 0);
    // Turns the id and all attributes of each PHY into texts, so the comparison covers whatever
    // the discovery sets and does not depend on which node objects are used.
    const auto view = [](Core::Device& drive) {
        std::vector<std::string> texts;
        for (const auto& phy : Children(drive)) {
            texts.push_back(phy->GetAttributeString(ATTR_NAME_UNIQUE_ID));
            for (auto it = phy->AttributesBegin(); it != phy->AttributesEnd(); ++it)
                texts.push_back(it->first + "=" + it->second.ToString());
        }
        return texts;
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const Core::DecodedReadsKept kept;
        Operations::DiscoverPhy operation;
        const Core::DevicePtr handle(new Schema::PhysicalDrive(PhysicalAddress("ctl", 0), 0, 2, 0));
        controller_->ReceiveDevice(handle);
        auto& drive = static_cast<Schema::PhysicalDrive&>(*handle);
        // The first visit makes the PHYs and the second meets an unchanged reply. The change is
        // applied after that, when the nodes are candidates for being kept.
        ASSERT_TRUE(operation.visit(drive).IsSuccess());
        ASSERT_TRUE(operation.visit(drive).IsSuccess());
        change.apply(drive);
        ASSERT_TRUE(operation.visit(drive).IsSuccess());
        // The texts are copied now, before the drive is taken out of the tree and the new one is
        // read.
        const std::vector<std::string> reread = view(drive);

        // The same drive in its changed state discovered afresh.
        const Core::DevicePtr freshHandle(
            new Schema::PhysicalDrive(PhysicalAddress("ctl", 0), 0, 2, 0));
        auto& fresh = static_cast<Schema::PhysicalDrive&>(*freshHandle);
        // The new drive needs the changed number before its visit, since the ids of its PHYs
        // depend on it. In the second row the number did not change and this copies the same
        // value.
        fresh.SetAttribute(ATTR_NAME_DEVICE_NUMBER, drive.GetAttribute(ATTR_NAME_DEVICE_NUMBER));
        // Both drives stand for the same physical one, so the old handle leaves the controller
        // before the new one is placed.
        controller_->RemoveDevice(handle);
        controller_->ReceiveDevice(freshHandle);
        ASSERT_TRUE(operation.visit(fresh).IsSuccess());
        EXPECT_EQ(view(fresh), reread);
        // Start runs once for both rows, so the drive is removed here to give the next row a
        // controller without it.
        controller_->RemoveDevice(freshHandle);
    }
}

// Drive 1 is the NVMe drive of the configuration. It has a single PHY, and its rates must use the
// PCIe generation texts and not the Gbps texts of a SAS link.
TEST_F(PhyDiscovery, AnNvmeDrivesRatesReadAsPcieGenerations) {
    Start(kDrives);
    const Core::DevicePtr handle(new Schema::PhysicalDrive(PhysicalAddress("ctl", 1), 1, 2, 0));
    controller_->ReceiveDevice(handle);
    Operations::DiscoverPhy operation;
    ASSERT_TRUE(operation.visit(static_cast<Schema::PhysicalDrive&>(*handle)).IsSuccess());
    const auto phys = Children(*handle);
    ASSERT_EQ(1u, phys.size());
    const std::string text = phys[0]->GetAttributeString(ATTR_NAME_NEGOTIATED_LINK_RATE);
    EXPECT_EQ("ATTR_VALUE_NEGOTIATED_LINK_RATE_PCIE_GEN4", text);
    EXPECT_EQ("ATTR_VALUE_MAXIMUM_LINK_RATE_PCIE_GEN4",
              phys[0]->GetAttributeString(ATTR_NAME_MAXIMUM_LINK_RATE));
}

TEST_F(PhyDiscovery, ExpandersSepsAndTapesGetTheirPhys) {
    Start(kDrives);
    // The cage's expander: one PHY per drive of its cage, then a free one.
    Operations::DiscoverExpander expanders;
    ASSERT_TRUE(expanders.visit(Controller()).IsSuccess());
    const auto onController = OfType(*controller_, ATTR_VALUE_TYPE_EXPANDER);
    // The expander belongs to a cage, so the visit on the controller must not add it there. It
    // appears after the enclosure is discovered and visited itself.
    ASSERT_TRUE(onController.empty());
    const auto enclosures = Enclosures();
    ASSERT_EQ(1u, enclosures.size());
    ASSERT_TRUE(expanders.visit(*enclosures[0]).IsSuccess());
    const auto inBox = OfType(*enclosures[0], ATTR_VALUE_TYPE_EXPANDER);
    ASSERT_EQ(1u, inBox.size());
    Operations::DiscoverPhy operation;
    // The cast selects the overload of visit for an expander. The SEP and tape casts further down
    // do the same for their types, and each relies on OfType having checked the type first.
    ASSERT_TRUE(operation.visit(static_cast<Schema::Expander&>(*inBox[0])).IsSuccess());
    const std::string ok = ATTR_VALUE_STATUS_OK;
    // The attached indexes 0 and 1 are the two drives of the cage. PHY 2 is free and has neither
    // type nor index.
    EXPECT_EQ((std::vector<std::string>{
                  "0:" + ok + ":1:0", "1:" + ok + ":1:1",
                  std::string("2:") + ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED + "::"}),
              Phys(*inBox[0]));

    Operations::DiscoverSEP seps;
    ASSERT_TRUE(seps.visit(*enclosures[0]).IsSuccess());
    const auto sep = OfType(*enclosures[0], ATTR_VALUE_TYPE_SEP);
    ASSERT_EQ(1u, sep.size());
    ASSERT_TRUE(operation.visit(static_cast<Schema::SEP&>(*sep[0])).IsSuccess());
    EXPECT_EQ(1u, Children(*sep[0]).size());

    Operations::DiscoverTapeDrive tapes;
    ASSERT_TRUE(tapes.visit(Controller()).IsSuccess());
    const auto tape = OfType(*controller_, ATTR_VALUE_TYPE_TAPE_DRIVE);
    ASSERT_EQ(1u, tape.size());
    ASSERT_TRUE(operation.visit(static_cast<Schema::TapeDrive&>(*tape[0])).IsSuccess());
    EXPECT_EQ(1u, Children(*tape[0]).size());
}

// A count of 0 gives no PHY and still succeeds. A count of 300 is cut to 256, the number of
// entries in the reply's tables, so nothing is read beyond them.
TEST_F(PhyDiscovery, ThePhyCountIsBoundedByTheReplysTables) {
    Start(kDrives);
    const Core::DevicePtr handle(new Schema::PhysicalDrive(PhysicalAddress("ctl", 0), 0, 2, 0));
    controller_->ReceiveDevice(handle);
    auto& drive = static_cast<Schema::PhysicalDrive&>(*handle);
    Operations::DiscoverPhy operation;
    Override("PHYSICAL_DRIVE_STATUS", "wPHYCount", 0);
    ASSERT_TRUE(operation.visit(drive).IsSuccess());
    EXPECT_TRUE(Children(drive).empty());
    Override("PHYSICAL_DRIVE_STATUS", "wPHYCount", 300);
    ASSERT_TRUE(operation.visit(drive).IsSuccess());
    EXPECT_EQ(256u, Children(drive).size());
}

// The result of the identify command becomes the result of the visit, and the drive is left
// without children.
TEST_F(PhyDiscovery, AFailedIdentifyIsTheResultAndMakesNoPhy) {
    Start(kDrives);
    const Core::DevicePtr handle(new Schema::PhysicalDrive(PhysicalAddress("ctl", 0), 0, 2, 0));
    controller_->ReceiveDevice(handle);
    machine_->Inject(sim::Fault::Reject().OnBmic(0x15));
    Operations::DiscoverPhy operation;
    EXPECT_FALSE(operation.visit(static_cast<Schema::PhysicalDrive&>(*handle)).IsSuccess());
    EXPECT_TRUE(Children(*handle).empty());
}

// No machine is started, because the filter decides from the tree alone. The SEP hangs below a
// host bus adapter, so the search for a controller above it finds none.
TEST(PhyDiscoveryFilter, BelowAHostBusAdapterThereIsNoControllerToAsk) {
    const Core::DevicePtr root = Schema::ModRoot::Create();
    const Core::DevicePtr hba(new Schema::HostBusAdapter(std::string("hba")));
    root->ReceiveDevice(hba);
    const Core::DevicePtr sep(new Schema::SEP("", true, "500C1A0031404800"));
    hba->ReceiveDevice(sep);
    Operations::DiscoverPhy operation;
    const Core::FilterReturn answer = operation.pFilterImpl()->Apply(sep);
    EXPECT_FALSE(answer.IsAvailable());
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
    // The whole comment text is compared, so a change of wording in the filter has to be made here
    // as well.
    EXPECT_EQ("Parent controller not found - probably an HBA.",
              answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON_COMMENT));
}

// ---- ports

using PortDiscovery = SepControllerDiscovery;

// "index:id:name:location" of the ports below device, in child order.
std::vector<std::string> DiscoveredPorts(Core::Device& device) {
    // Child order is kept, which lets the tests check sorting as well as content. A location other
    // than external is written as "I", and children that are not ports are left out.
    std::vector<std::string> list;
    for (const auto& port : Children(device)) {
        if (!port->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PORT)) continue;
        const std::string location = port->GetAttributeString(ATTR_NAME_PORT_LOCATION);
        // The port index comes from the Port object and not from an attribute. The cast is valid
        // because the type was checked just above.
        list.push_back(std::to_string(static_cast<Schema::Port&>(*port).GetPortIndex()) + ":" +
                       port->GetAttributeString(ATTR_NAME_PORT_ID) + ":" +
                       port->GetAttributeString(ATTR_NAME_PORT_NAME) + ":" +
                       (location == ATTR_VALUE_PORT_LOCATION_EXTERNAL ? "E" : "I"));
    }
    return list;
}

// Returns the first child with that port name. The result is empty when there is none, which the
// callers check before they read attributes.
Core::DevicePtr PortNamed(Core::Device& controller, const std::string& name) {
    for (const auto& port : Children(controller))
        if (port->AttributeEquals(ATTR_NAME_PORT_NAME, name)) return port;
    return Core::DevicePtr();
}

// The short names are blank and the controller does not support long ones, so the names "A" to "D"
// are not used. The number in the name starts again at 1 for the external ports, while index and
// port id run on from 0 to 3.
TEST_F(PortDiscovery, PortsWithoutNamesAreNumberedPerGroup) {
    Start(R"("ports": [{"name": "A", "shortName": "  "}, {"name": "B", "shortName": "  "},
                       {"name": "C", "kind": "external", "shortName": "  "},
                       {"name": "D", "kind": "external", "shortName": "  "}])");
    Operations::DiscoverPorts operation;
    EXPECT_TRUE(operation.pFilterImpl()->Apply(controller_).IsAvailable());
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    EXPECT_EQ((std::vector<std::string>{"0:0:1I:I", "1:1:2I:I", "2:2:1E:E", "3:3:2E:E"}),
              DiscoveredPorts(*controller_));
    // Without mixed mode the connection number is the port id and no mode is shown.
    const Core::DevicePtr port = PortNamed(*controller_, "1E");
    ASSERT_TRUE(port);
    // "1E" is the third port and has port id 2, so its connection number reads 2.
    EXPECT_EQ("2", port->GetAttributeString(ATTR_NAME_PORT_CONNECTION_NUMBER));
    EXPECT_FALSE(port->HasAttribute(ATTR_NAME_PORT_MODE));
    EXPECT_EQ("4", port->GetAttributeString(ATTR_NAME_PORT_PHY_COUNT));
    EXPECT_EQ(16u, port->GetAttributeString(ATTR_NAME_SAS_ADDRESS).size());
    // The controller does not claim support for rate limits, so the attribute is absent and not
    // shown as disabled.
    EXPECT_FALSE(port->HasAttribute(ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT));

    // Found again: the same nodes.
    const auto before = Children(*controller_);
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    // The handles in before keep the first nodes alive, so this compares the nodes and their
    // order.
    EXPECT_EQ(before, Children(*controller_));
}

// Names are compared as text and not by number: "10I" comes before "2I" because '1' sorts before
// '2'. The index stays with the port, so the first entry keeps index 1.
TEST_F(PortDiscovery, LongNamesComeFirstAndSortByBytes) {
    Start(R"("ports": [{"name": "2I"}, {"name": "10I"}, {"name": "        ", "shortName": "3I"}])");
    SetTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED);
    Operations::DiscoverPorts operation;
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    // A long name of blanks falls back to the short name.
    EXPECT_EQ((std::vector<std::string>{"1:1:10I:I", "0:0:2I:I", "2:2:3I:I"}),
              DiscoveredPorts(*controller_));
}

// The pending mode is looked up in connectorModes by connection number: connection 0 gives 1,
// connection 1 gives 2 and connection 2 gives 7. Port 2I is now in mode 0 with 2 pending, so it
// counts as changed.
TEST_F(PortDiscovery, MixedModeShowsCurrentAndPendingModes) {
    Start(R"("ports": [{"name": "1I", "mode": 1, "modeSupport": 128, "connection": 0, "boot": true},
                       {"name": "2I", "mode": 0, "modeSupport": 1, "connection": 1},
                       {"name": "3I", "mode": 3, "modeSupport": 3, "connection": 2},
                       {"name": "4I", "mode": 2, "modeSupport": 7, "connection": 20}],
             "parameters": {"connectorModes": [1, 2, 7]})");
    SetTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED);
    Operations::DiscoverPorts operation;
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    // A port has one mode when exactly one bit of its support value is set. 128 and 1 have one
    // bit, while 3 and 7 have two and three.
    struct Row {
        const char* name;
        const char *mode, *pending, *oneMode, *changed, *boot;
        const char* connection;
    } rows[] = {
        {"1I", ATTR_VALUE_PORT_MODE_HBA, ATTR_VALUE_PENDING_PORT_MODE_HBA,
         ATTR_VALUE_PORT_HAS_ONE_MODE_TRUE, ATTR_VALUE_PORT_MODE_CHANGED_FALSE,
         ATTR_VALUE_PORT_IS_BOOT_CONNECTOR_TRUE, "0"},
        {"2I", ATTR_VALUE_PORT_MODE_QUORVEX, ATTR_VALUE_PENDING_PORT_MODE_MIXED,
         ATTR_VALUE_PORT_HAS_ONE_MODE_TRUE, ATTR_VALUE_PORT_MODE_CHANGED_TRUE,
         ATTR_VALUE_PORT_IS_BOOT_CONNECTOR_FALSE, "1"},
        // Codes above 2 count as 3 (unknown) on both sides.
        {"3I", ATTR_VALUE_PORT_MODE_UNKNOWN, ATTR_VALUE_PENDING_PORT_MODE_UNKNOWN,
         ATTR_VALUE_PORT_HAS_ONE_MODE_FALSE, ATTR_VALUE_PORT_MODE_CHANGED_FALSE,
         ATTR_VALUE_PORT_IS_BOOT_CONNECTOR_FALSE, "2"},
        // Connection 20 lies beyond the sixteen pending modes: none pending.
        {"4I", ATTR_VALUE_PORT_MODE_MIXED, "", ATTR_VALUE_PORT_HAS_ONE_MODE_FALSE,
         ATTR_VALUE_PORT_MODE_CHANGED_FALSE, ATTR_VALUE_PORT_IS_BOOT_CONNECTOR_FALSE, "20"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Core::DevicePtr port = PortNamed(*controller_, row.name);
        ASSERT_TRUE(port);
        EXPECT_EQ(row.mode, port->GetAttributeString(ATTR_NAME_PORT_MODE));
        EXPECT_EQ(row.pending, port->GetAttributeString(ATTR_NAME_PENDING_PORT_MODE));
        EXPECT_EQ(row.oneMode, port->GetAttributeString(ATTR_NAME_PORT_HAS_ONE_MODE));
        // Both sides are reduced before they are compared. Port 3I has 3 now and 7 pending, both
        // become unknown, and so it does not count as changed. Without a pending mode, as on 4I,
        // nothing counts as changed either.
        EXPECT_EQ(row.changed, port->GetAttributeString(ATTR_NAME_PORT_MODE_CHANGED));
        EXPECT_EQ(row.boot, port->GetAttributeString(ATTR_NAME_PORT_IS_BOOT_CONNECTOR));
        EXPECT_EQ(row.connection, port->GetAttributeString(ATTR_NAME_PORT_CONNECTION_NUMBER));
    }
    // A controller that changes modes at run time shows no pending mode.
    SetTrue(ATTR_NAME_CONNECTOR_MODE_RUNTIME_CHANGE_SUPPORTED);
    // The ports are removed so that new nodes are built, otherwise a pending mode from the first
    // visit could remain. Children returns its own list, so removing from the controller does not
    // upset the loop.
    for (const auto& port : Children(*controller_)) controller_->RemoveDevice(port);
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    for (const auto& port : Children(*controller_))
        EXPECT_FALSE(port->HasAttribute(ATTR_NAME_PENDING_PORT_MODE));
}

// The two flags cover different limits, one for the PHY rate and one for the PCIe rate, so both
// are set before the visit.
TEST_F(PortDiscovery, RateLimitsWhenTheControllerSupportsThem) {
    Start(R"("ports": [{"name": "1I", "rateLimit": 11, "pcieCurrent": 4, "pciePending": 0},
                       {"name": "2I", "rateLimit": 3}])");
    SetTrue(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_SUPPORTED);
    SetTrue(ATTR_NAME_CONTROLLER_PORT_PCIE_RATE_LIMIT_SUPPORTED);
    Operations::DiscoverPorts operation;
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    const Core::DevicePtr first = PortNamed(*controller_, "1I");
    const Core::DevicePtr second = PortNamed(*controller_, "2I");
    ASSERT_TRUE(first && second);
    // The codes are translated, not printed: 11 becomes the 12GB value and 3 becomes the disabled
    // one.
    EXPECT_EQ(ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_12GB,
              first->GetAttributeString(ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT));
    EXPECT_EQ(ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_DISABLE,
              second->GetAttributeString(ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT));
    // A PCIe code of 4 gives generation 4, while the pending code 0 is shown as unknown instead of
    // being left out.
    EXPECT_EQ(ATTR_VALUE_PORT_PCIE_CURRENT_PHY_RATE_MAX_LIMIT_GEN_4,
              first->GetAttributeString(ATTR_NAME_PORT_PCIE_CURRENT_PHY_RATE_MAX_LIMIT));
    EXPECT_EQ(ATTR_VALUE_PORT_PCIE_PENDING_PHY_RATE_MAX_LIMIT_UNKNOWN,
              first->GetAttributeString(ATTR_NAME_PORT_PCIE_PENDING_PHY_RATE_MAX_LIMIT));
}

TEST_F(PortDiscovery, ManagedCablesOnlyWhenTheReplyCarriesThem) {
    const char* ports = R"("ports": [{"name": "1E", "kind": "external",
        "cable": {"state": 131085, "part": "CBL-12G-2M", "revision": "A1", "serial": " SN0042 ",
                  "length": 2}},
        {"name": "2E", "kind": "external", "cable": {"state": 4}}])";
    // The two lengths lie on both sides of the limit. At 1260 the reply ends before the cable data
    // is complete, so no cable attribute may appear; one byte more is enough to read them.
    for (const std::uint64_t length : {1260u, 1261u}) {
        SCOPED_TRACE(length);
        Start(ports);
        Override("SUBSYSTEM_PARAMETERS", "dwTotalStructureLength", length);
        Operations::DiscoverPorts operation;
        ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
        const Core::DevicePtr cabled = PortNamed(*controller_, "1E");
        const Core::DevicePtr loose = PortNamed(*controller_, "2E");
        ASSERT_TRUE(cabled && loose);
        if (length == 1260) {
            EXPECT_FALSE(cabled->HasAttribute(ATTR_NAME_MANAGED_CABLE_CONNECTED));
            continue;
        }
        // State 2000Dh: connected, not the maker's, link faults, firmware disabled.
        EXPECT_EQ(ATTR_VALUE_MANAGED_CABLE_CONNECTED_TRUE,
                  cabled->GetAttributeString(ATTR_NAME_MANAGED_CABLE_CONNECTED));
        EXPECT_EQ(ATTR_VALUE_MANAGED_CABLE_NON_ZL_CABLE_CONNECTED_TRUE,
                  cabled->GetAttributeString(ATTR_NAME_MANAGED_CABLE_NON_ZL_CABLE_CONNECTED));
        EXPECT_EQ(ATTR_VALUE_MANAGED_CABLE_HAS_LINK_FAULTS_TRUE,
                  cabled->GetAttributeString(ATTR_NAME_MANAGED_CABLE_HAS_LINK_FAULTS));
        EXPECT_EQ(ATTR_VALUE_MANAGED_CABLE_FW_DISABLED_TRUE,
                  cabled->GetAttributeString(ATTR_NAME_MANAGED_CABLE_FW_DISABLED));
        // 2000Dh has bits 0, 2, 3 and 17 set. A condition whose bit is clear gets no attribute, so
        // the communication error is absent and not false.
        EXPECT_FALSE(cabled->HasAttribute(ATTR_NAME_MANAGED_CABLE_FW_COMMUNICATION_ERROR));
        EXPECT_EQ("2", cabled->GetAttributeString(ATTR_NAME_MANAGED_CABLE_LENGTH));
        // The configured serial is " SN0042 ", so blanks are removed at both ends.
        EXPECT_EQ("SN0042", cabled->GetAttributeString(ATTR_NAME_MANAGED_CABLE_SERIALNO));
        EXPECT_EQ("A1", cabled->GetAttributeString(ATTR_NAME_MANAGED_CABLE_REVISION));
        EXPECT_EQ("CBL-12G-2M", cabled->GetAttributeString(ATTR_NAME_MANAGED_CABLE_PARTNO));
        // Bit 0 clear: only "not connected".
        EXPECT_EQ(ATTR_VALUE_MANAGED_CABLE_CONNECTED_FALSE,
                  loose->GetAttributeString(ATTR_NAME_MANAGED_CABLE_CONNECTED));
        // State 4 has bit 2 set but bit 0 clear. Without a connected cable the other bits must not
        // be turned into attributes.
        EXPECT_FALSE(loose->HasAttribute(ATTR_NAME_MANAGED_CABLE_NON_ZL_CABLE_CONNECTED));
    }
}

// The reply has room for eight internal and eight external ports. The counts 12 and 255 are each
// cut to 8, which gives 16 ports, including entries that the configuration does not name.
TEST_F(PortDiscovery, PortCountsBeyondTheTablesAreCutToEight) {
    Start(R"("ports": [{"name": "1I"}, {"name": "1E", "kind": "external"}])");
    Override("SUBSYSTEM_PARAMETERS", "bInternalPortCount", 12);
    Override("SUBSYSTEM_PARAMETERS", "bExternalPortCount", 255);
    Operations::DiscoverPorts operation;
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    const auto ports = DiscoveredPorts(*controller_);
    ASSERT_EQ(16u, ports.size());
    // The external ports follow the eight internal ones, so the first of them has index 8 and port
    // id 8.
    EXPECT_EQ("8:8:1E:E", ports[8]);
}

TEST_F(PortDiscovery, FailedReadsLeaveNoPorts) {
    struct Case {
        std::uint8_t opcode;
        bool success;
    } cases[] = {{0x11, false}, {0x66, true}, {0x64, true}};
    // A failure of command 11h is returned as the visit's result. When 66h or 64h fails the visit
    // still succeeds. In the three cases no port may be left on the controller, so success alone
    // does not mean that ports were read.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.opcode));
        Start(R"("ports": [{"name": "1I"}])");
        machine_->Inject(sim::Fault::Reject().OnBmic(c.opcode));
        Operations::DiscoverPorts operation;
        EXPECT_EQ(c.success, operation.visit(Controller()).IsSuccess());
        EXPECT_TRUE(DiscoveredPorts(*controller_).empty());
    }
}

}  // namespace
