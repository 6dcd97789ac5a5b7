// The association pass over trees built by hand below a simulated controller: which devices each
// association operation links, on which sides, and that a second pass gives the same lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/discovery/AssociationPhysicalDrivePhysicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/AssociationPredicates.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/operations/tests/ControllerOnSimulator.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/MirrorGroup.h"
#include "STORAGEMOD/schema/src/array/ParityGroup.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ExternalArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "STORAGEMOD/schema/src/link/Port.h"
#include "STORAGEMOD/schema/src/volume/RemoteVolume.h"
#include "STORAGEMOD/schema/src/volume/StorageVolume.h"
#include "STORAGEMOD/schema/tests/SchemaTestSupport.h"
#include "VELDMOD/core/src/Filter.h"

namespace {

using discoverytest::Children;
using discoverytest::PervanController;

// Runs the association operations of every device and nothing else; no child goes stale.
class AssociationsOnly : public Core::Device::ReenumeratePredicate {
public:
    // Every answer here is false, so the attribute values that a test sets by hand are still in
    // place when the association predicates read them; a real read could replace them with what
    // the simulator reports.
    bool ShouldReadChildren(Core::DevicePtr, const std::string&) override { return false; }
    bool ShouldReadDevice(Core::DevicePtr, const std::string&) override { return false; }
    bool ShouldRegisterWriteOperation(Core::DevicePtr, const std::string&) override {
        return false;
    }
    bool ShouldMarkChildren(Core::DevicePtr) override { return false; }
};

// "ASSOCIATION_X: id id ..." for each association of each device, depth first.
void DumpAssociations(const Core::DevicePtr& device, std::map<std::string, std::string>& out) {
    // The key joins the owner's unique ID and the association name, so two devices with the same
    // ID would overwrite each other's entry. Each member adds one leading space, which lets a
    // caller count members by counting spaces, provided the IDs hold none. Member order is kept,
    // so comparing two dumps also notices a changed order.
    for (auto it = device->AssociationsBegin(); it != device->AssociationsEnd(); ++it) {
        std::string members;
        for (auto m = (*it)->DevicesBegin(); m != (*it)->DevicesEnd(); ++m)
            members += " " + (*m)->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        out[device->GetAttributeString(ATTR_NAME_UNIQUE_ID) + " " + (*it)->GetName()] = members;
    }
    for (const Core::DevicePtr& child : Children(*device)) DumpAssociations(child, out);
}

// The members of device's association name; empty when it has none.
std::vector<Core::Device*> Members(const Core::DevicePtr& device, const char* name) {
    // These are plain pointers that own nothing. They serve for identity checks against devices
    // the test still holds, and their order is that of the association, so the expected lists must
    // name devices in linking order.
    std::vector<Core::Device*> members;
    // A missing association gives the same empty list as one without members. Tests that need to
    // tell the two apart ask HasAssociation themselves.
    if (!device->HasAssociation(name)) return members;
    const auto association = device->GetAssociation(name);
    for (auto m = association->DevicesBegin(); m != association->DevicesEnd(); ++m)
        members.push_back(m->Get());
    return members;
}

// Shared base for the fixtures below. A test calls Start first, since the helpers hang devices
// below the controller it sets up, then adds devices and attributes, then runs Pass; what is added
// after a pass is seen by the next one.
class Associations : public storagetest::ControllerOnSimulator {
protected:
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }

    // The argument is spliced into the controller's JSON object, so it must be a list of members
    // without outer braces. It describes the simulated hardware; the tests add the matching schema
    // devices by hand. The default is three drives with a RAID 1 logical drive on the first two.
    void Start(const std::string& more = R"("drives": [{"at": "1I:1:1", "gb": 300},
        {"at": "1I:1:2", "gb": 300}, {"at": "1I:1:3", "gb": 300}],
        "logicalDrives": [{"raid": "1", "gb": 10, "drives": ["1I:1:1", "1I:1:2"]}])") {
        StartController(R"({"controllers": [)" + PervanController("ctl", 2, more) + "]}", nullptr);
        // An association pass reads no attributes, so the status has to be put there by hand.
        // Without an OK status the controller would not link its unassigned drives.
        Controller().SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
    }
    // The index is the drive number that the array, group and spare maps refer to, so it must
    // agree with the bits a test sets there. The parent is usually the controller, but a host bus
    // adapter works too.
    Core::DevicePtr Drive(const Core::DevicePtr& parent, std::uint32_t index, const char* type) {
        Core::DevicePtr drive(new Schema::PhysicalDrive(AdapterAddress("ctl"), index, 1, 0));
        parent->ReceiveDevice(drive);
        drive->SetAttributeFromString(ATTR_NAME_DRIVE_TYPE, type);
        return drive;
    }
    // The three maps taken from the caller decide which drives the array links as data, transient
    // and spare. The other two drive maps stay at 128 entries even when the caller passes wider
    // ones.
    Core::DevicePtr AddArray(const PhysicalDriveMap& data, const PhysicalDriveMap& transient,
                             const PhysicalDriveMap& spare) {
        Core::DevicePtr array(new Schema::Array(0, LogicalDriveMap(32), data, transient, spare,
                                                PhysicalDriveMap(128), PhysicalDriveMap(128), {}, 0,
                                                0));
        controller_->ReceiveDevice(array);
        return array;
    }
    // The pass starts at the root, so it reaches adapters beside the controller as well as what
    // lies below it. It can be repeated on the same tree, which is how the tests check that links
    // do not pile up.
    Core::OperationReturnList Pass() {
        AssociationsOnly policy;
        return root_->Reenumerate(policy);
    }
    std::map<std::string, std::string> Dump() {
        std::map<std::string, std::string> out;
        DumpAssociations(root_, out);
        return out;
    }
};

TEST_F(Associations, ArraysGroupsAndTheControllerLinkTheirDrivesTheSameOnEveryPass) {
    Start();
    // The number given to each drive is the one used in the maps below: 0, 1 and 3 are data
    // drives, 2 is the spare, and 4 to 6 belong to no array.
    const Core::DevicePtr data0 = Drive(controller_, 0, ATTR_VALUE_DRIVE_TYPE_DATA);
    const Core::DevicePtr data1 = Drive(controller_, 1, ATTR_VALUE_DRIVE_TYPE_DATA);
    const Core::DevicePtr spare = Drive(controller_, 2, ATTR_VALUE_DRIVE_TYPE_SPARE);
    const Core::DevicePtr moving = Drive(controller_, 3, ATTR_VALUE_DRIVE_TYPE_DATA);
    const Core::DevicePtr unassigned = Drive(controller_, 4, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
    // The two HBA-mode drives are decoys. They sit in no array either, so they would turn up in
    // the controller's unassigned list if the choice went by array membership instead of drive
    // type.
    Drive(controller_, 5, ATTR_VALUE_DRIVE_TYPE_HBA_MODE);
    Drive(controller_, 6, ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING);
    // Drive 3 is in both the data and the transient map, so it must show up in two associations of
    // the array and list the array under both names.
    const Core::DevicePtr array = AddArray(schematest::DriveBits({0, 1, 3}),
                                           schematest::DriveBits({3}), schematest::DriveBits({2}));
    const Core::DevicePtr ld(new Schema::LogicalDrive(0, ""));
    array->ReceiveDevice(ld);
    // The groups overlap on drive 1 on purpose: the mirror group holds 0 and 1, the parity group 1
    // and 3. Each must link exactly its own numbers, whatever the other group has linked.
    const Core::DevicePtr mirror(new Schema::MirrorGroup(0, {0, 1}));
    const Core::DevicePtr parity(new Schema::ParityGroup(0, {1, 3}));
    ld->ReceiveDevice(mirror);
    ld->ReceiveDevice(parity);

    Pass();
    // The dump is taken before the second pass because that pass works on the same devices. An
    // operation that added its members again would make the later dump longer.
    const auto first = Dump();
    using List = std::vector<Core::Device*>;
    EXPECT_EQ((List{data0.Get(), data1.Get(), moving.Get()}),
              Members(array, ASSOCIATION_DATA_DRIVE));
    EXPECT_EQ((List{spare.Get()}), Members(array, ASSOCIATION_SPARE_DRIVE));
    EXPECT_EQ((List{moving.Get()}), Members(array, ASSOCIATION_TRANSIENT_DATA_DRIVE));
    // Arrays link both ways, groups one way.
    EXPECT_EQ((List{array.Get()}), Members(data0, ASSOCIATION_DATA_DRIVE));
    // The moving drive lists the array a second time here, under the transient name, because its
    // number is in both maps.
    EXPECT_EQ((List{array.Get()}), Members(moving, ASSOCIATION_TRANSIENT_DATA_DRIVE));
    EXPECT_EQ((List{array.Get()}), Members(spare, ASSOCIATION_SPARE_DRIVE));
    EXPECT_EQ((List{data0.Get(), data1.Get()}), Members(mirror, ASSOCIATION_DATA_DRIVE));
    EXPECT_EQ((List{data1.Get(), moving.Get()}), Members(parity, ASSOCIATION_DATA_DRIVE));
    // Unassigned drives only, never HBA-mode ones, on the controller alone.
    EXPECT_EQ((List{unassigned.Get()}),
              Members(controller_, ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE));
    EXPECT_FALSE(unassigned->HasAssociation(ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE));

    Pass();
    // The whole map is compared, so a duplicate member, a lost link or an extra association on a
    // device not checked above would fail here.
    EXPECT_EQ(first, Dump());
}

// The whole reenumeration from the root: discovery and reads publish what the predicates read.
TEST_F(Associations, AFullReenumerationLinksTheSameOnItsSecondPass) {
    LoadConfig(R"({"controllers": [)" + PervanController("ctl", 2, R"("drives": [
        {"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}, {"at": "1I:1:3", "gb": 300},
        {"at": "1I:1:4", "gb": 300}],
        "logicalDrives": [{"raid": "1", "gb": 10, "drives": ["1I:1:1", "1I:1:2"]}],
        "spares": [{"drive": "1I:1:3", "for": ["1I:1:1"]}])") +
               "]}");
    // A fresh root replaces any hand-built tree, so the devices below it come from discovery on
    // the simulator. Neither Start nor the drive helpers are used, and the status and drive types
    // must come from the reads.
    root_ = Schema::ModRoot::Create();
    // The predicate is used as the base class defines it, unlike AssociationsOnly, so discovery
    // and reads take part in both passes.
    Core::Device::ReenumeratePredicate everything;
    root_->Reenumerate(everything);
    const auto first = Dump();
    root_->Reenumerate(everything);
    EXPECT_EQ(first, Dump());
    std::size_t data = 0, spare = 0, unassigned = 0, volume = 0;
    for (const auto& [owner, members] : first) {
        // Counts the members of entries whose key ends in the given name. A member text of " a b"
        // holds two spaces and counts as 2. The length test must come first: with a key shorter
        // than the name, the unsigned subtraction would wrap around.
        const auto count = [&](const char* name) {
            return owner.size() >= std::strlen(name) &&
                           owner.compare(owner.size() - std::strlen(name), std::string::npos,
                                         name) == 0
                       ? static_cast<std::size_t>(std::count(members.begin(), members.end(), ' '))
                       : 0;
        };
        data += count(ASSOCIATION_DATA_DRIVE);
        spare += count(ASSOCIATION_SPARE_DRIVE);
        unassigned += count(ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE);
        volume += count(ASSOCIATION_STORAGE_VOLUME_DEVICE);
    }
    // The array lists two data drives and a spare, each of them lists the array, the mirror
    // group lists the two data drives; the controller lists the fourth drive; the operating
    // system's disk and the logical drive list each other.
    EXPECT_EQ(6u, data);
    EXPECT_EQ(2u, spare);
    EXPECT_EQ(1u, unassigned);
    EXPECT_EQ(2u, volume);
}

TEST_F(Associations, AControllerWhoseStatusIsNotOkLinksNoUnassignedDrive) {
    Start();
    Drive(controller_, 4, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
    // Start has just set the status to OK, so this has to come after it. The drive is one that
    // would be linked with an OK status, which leaves the status as the reason for the missing
    // link.
    Controller().SetAttributeFromString(ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_FAILED");
    Pass();
    EXPECT_FALSE(controller_->HasAssociation(ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE));
}

// ---- active spares

class ActiveSpares : public Associations {
protected:
    // Two logical drives on drives 0 and 1; the second lists spareIndex as an active spare
    // standing in for drive replaced. maxDrives above 128 gives wide drive maps.
    void StartWithSpare(std::uint16_t maxDrives, std::uint16_t spareIndex, std::uint16_t replaced) {
        // The simulated controller is told the same drive limit that the schema controller gets
        // below, so that both sides agree on whether wide drive maps are in use.
        Start("\"maxPhysicalDrives\": " + std::to_string(maxDrives) +
              R"(, "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300},
            {"at": "1I:1:3", "gb": 300}],
            "logicalDrives": [{"raid": "1", "gb": 10, "drives": ["1I:1:1", "1I:1:2"]},
                              {"raid": "1", "gb": 10, "drives": ["1I:1:1", "1I:1:2"]}])");
        // The controller device from Start is swapped for one built with the larger limit. The old
        // one leaves the root first, so that a pass does not visit two devices for the same
        // controller. Attributes that Start set on the old device do not carry over.
        if (maxDrives > 128) {
            root_->RemoveDevice(controller_);
            controller_ = Core::DevicePtr(
                new Schema::ArrayController(AdapterAddress("ctl"), 64, maxDrives, "ctl"));
            root_->ReceiveDevice(controller_);
        }
        // Set after the swap so that it lands on the controller in use. The active-spare filter
        // turns down a controller whose logical drive count is zero.
        Controller().SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_COUNT, "2");
        // The spare is planted in the simulated hardware, not in the tree: index 1 is the second
        // logical drive, and the pair says which drive the spare stands in for. With arguments 2
        // and 1, drive 2 replaces drive 1.
        machine_->Modify([&](sim::Hardware& hw) {
            sim::LogicalDrive& second = hw.controllers[0]->logicalDrives.at(1);
            second.activeSpares = {spareIndex};
            second.spareToReplace = {{spareIndex, replaced}};
        });
        // The array's spare map is left empty even though a spare is active, so an active-spare
        // link can only come from what the logical drive's status reports.
        const Core::DevicePtr array =
            AddArray(schematest::DriveBits({0, 1}, maxDrives), schematest::DriveBits({}, maxDrives),
                     schematest::DriveBits({}, maxDrives));
        // The numbers must match the simulated logical drives, because the status is asked for by
        // logical drive. Number 0 has no active spare and number 1 has the planted one.
        for (std::uint16_t n : {0, 1})
            array->ReceiveDevice(Core::DevicePtr(new Schema::LogicalDrive(n, "")));
    }
};

TEST_F(ActiveSpares, AnActiveSpareLinksOnlyToTheDriveItReplacesBothWays) {
    StartWithSpare(128, 2, 1);
    const Core::DevicePtr d0 = Drive(controller_, 0, ATTR_VALUE_DRIVE_TYPE_DATA);
    const Core::DevicePtr d1 = Drive(controller_, 1, ATTR_VALUE_DRIVE_TYPE_DATA);
    const Core::DevicePtr spare = Drive(controller_, 2, ATTR_VALUE_DRIVE_TYPE_SPARE);
    const Core::DevicePtr idle = Drive(controller_, 3, ATTR_VALUE_DRIVE_TYPE_SPARE);
    Pass();
    const auto first = Dump();
    using List = std::vector<Core::Device*>;
    // Drives 0 and 1 are both data drives of the same array, but the status pairs spare 2 with
    // drive 1, so drive 0 must stay without a link.
    EXPECT_EQ((List{d1.Get()}), Members(spare, ASSOCIATION_ACTIVE_SPARE));
    EXPECT_EQ((List{spare.Get()}), Members(d1, ASSOCIATION_ACTIVE_SPARE));
    EXPECT_FALSE(d0->HasAssociation(ASSOCIATION_ACTIVE_SPARE));
    // A spare in no active-spare map stands in for nothing.
    EXPECT_FALSE(idle->HasAssociation(ASSOCIATION_ACTIVE_SPARE));
    Pass();
    EXPECT_EQ(first, Dump());
}

// Each spare reads each logical drive's status once in a pass, however many data drives it is
// offered: a reread of a controller with a hundred spares and data drives read them once per pair.
TEST_F(ActiveSpares, ASpareReadsEachLogicalDrivesStatusOncePerPass) {
    StartWithSpare(128, 2, 1);
    std::vector<Core::DevicePtr> data;
    // Eight data drives, skipping 2 and 3, which are the spares. Reading the status once per pair
    // would give 2 spares x 8 data drives x 2 logical drives = 32 commands, against the 4
    // expected.
    for (std::uint32_t n : {0, 1, 4, 5, 6, 7, 8, 9})
        data.push_back(Drive(controller_, n, ATTR_VALUE_DRIVE_TYPE_DATA));
    const Core::DevicePtr spare = Drive(controller_, 2, ATTR_VALUE_DRIVE_TYPE_SPARE);
    const Core::DevicePtr idle = Drive(controller_, 3, ATTR_VALUE_DRIVE_TYPE_SPARE);
    // The mark is taken after the setup, so commands sent while the controller was being started
    // do not enter the count.
    const std::uint64_t mark = machine_->Log().Mark();
    Pass();
    EXPECT_EQ(2u * 2u, machine_->Log().BmicSince(0x12, mark).size())
        << "two spares, two logical drives";
    // In the list of numbers above, data[1] is drive 1, the one that spare 2 replaces. The single
    // read per logical drive must still yield the right link among the eight drives offered.
    EXPECT_EQ((std::vector<Core::Device*>{data[1].Get()}),
              Members(spare, ASSOCIATION_ACTIVE_SPARE));
    EXPECT_EQ((std::vector<Core::Device*>{spare.Get()}),
              Members(data[1], ASSOCIATION_ACTIVE_SPARE));
    EXPECT_FALSE(idle->HasAssociation(ASSOCIATION_ACTIVE_SPARE));
}

TEST_F(ActiveSpares, BeyondOneHundredTwentyEightDrivesTheWideEntriesAreRead) {
    // Both 200 and 130 lie beyond the last entry of a 128-drive map, which ends at 127, so the
    // link can be found only through the wide entries.
    StartWithSpare(256, 200, 130);
    const Core::DevicePtr replaced = Drive(controller_, 130, ATTR_VALUE_DRIVE_TYPE_DATA);
    const Core::DevicePtr spare = Drive(controller_, 200, ATTR_VALUE_DRIVE_TYPE_SPARE);
    Pass();
    EXPECT_EQ((std::vector<Core::Device*>{replaced.Get()}),
              Members(spare, ASSOCIATION_ACTIVE_SPARE));
}

TEST_F(ActiveSpares, ReplacementEntriesAreReadOnlyInsideTheReply) {
    // The same setup as in the test before, where the link is made. The overridden offset is the
    // one difference, so it accounts for the missing link.
    StartWithSpare(256, 200, 130);
    // The offset word points past the reply: no entry, no link, nothing read outside.
    machine_->Modify([](sim::Hardware& hw) {
        // 0xFFF0 is 65520, far beyond the reply. The override has to be in place before the pass,
        // since that is when the status is read.
        hw.controllers[0]->overrides.SetField("LOGICAL_DRIVE_STATUS",
                                              "wOffsetToExtendedSpareToReplaceMap", 0xFFF0);
    });
    const Core::DevicePtr replaced = Drive(controller_, 130, ATTR_VALUE_DRIVE_TYPE_DATA);
    const Core::DevicePtr spare = Drive(controller_, 200, ATTR_VALUE_DRIVE_TYPE_SPARE);
    Pass();
    EXPECT_FALSE(spare->HasAssociation(ASSOCIATION_ACTIVE_SPARE));
    // The last logical drive found is the one with the planted spare. Asking for its map directly
    // shows that the map itself is empty, and not merely that no drive happened to match it.
    const Core::DevicePtr logicalDrive = Schema::FindLogicalDrives(controller_).Back();
    EXPECT_TRUE(Operations::ActiveSpareReplacementMap(logicalDrive).empty());
}

TEST_F(ActiveSpares, TheOperationRunsOnlyOnSparesOfAConfiguredController) {
    StartWithSpare(128, 2, 1);
    const Core::DevicePtr data = Drive(controller_, 0, ATTR_VALUE_DRIVE_TYPE_DATA);
    const Core::DevicePtr spare = Drive(controller_, 2, ATTR_VALUE_DRIVE_TYPE_SPARE);
    // The filter is applied straight to single devices here, so no pass is needed and the reason
    // for each refusal can be checked.
    Operations::AssociationPhysicalDrivePhysicalDrive operation;
    const Common::shared_ptr<Core::Filter> filter = operation.pFilterImpl();
    // This must come before the loop below: it relies on the logical drive count of 2 from the
    // setup, which the loop overwrites.
    EXPECT_TRUE(filter->Apply(spare).IsAvailable());
    const Core::FilterReturn onData = filter->Apply(data);
    EXPECT_FALSE(onData.IsAvailable());
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              onData.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
    EXPECT_EQ("Device is not a spare drive - ATTR_NAME_DRIVE_TYPE != ATTR_VALUE_DRIVE_TYPE_SPARE",
              onData.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON_COMMENT));
    // The array added during setup serves as a device of the wrong type. Its comment differs from
    // the one for a data drive, so the device type is tested apart from the drive type.
    const Core::FilterReturn onArray =
        filter->Apply(Schema::FindDevicesOfType(controller_, ATTR_VALUE_TYPE_ARRAY).Front());
    EXPECT_EQ("Device is not a physical drive - ATTR_NAME_TYPE == ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
              onArray.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON_COMMENT));
    // The count is kept as text. A plain zero, a zero with a space and a sign, and text without a
    // number must all be taken as no logical drives.
    for (const char* count : {"0", " +0", "none"}) {
        SCOPED_TRACE(count);
        Controller().SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_COUNT, count);
        const Core::FilterReturn unconfigured = filter->Apply(spare);
        EXPECT_FALSE(unconfigured.IsAvailable());
        EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED,
                  unconfigured.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
    }
}

// ---- multi-actuator drives

TEST_F(Associations, TheLunsOfAMultiActuatorDriveLinkToEachOtherNeverToThemselves) {
    Start();
    std::vector<Core::DevicePtr> luns;
    // Two LUNs of one drive, a multi-actuator drive elsewhere, a plain drive at the same place.
    const struct {
        std::uint32_t number;
        const char* bay;
        bool multi;
    } drives[] = {{500, "1", true}, {501, "1", true}, {600, "2", true}, {7, "1", false}};
    // Drives 500 and 501 share port, box and bay and are both flagged, so they form the one pair.
    // Drive 600 is flagged but sits alone in bay 2, and drive 7 shares the place but lacks the
    // flag. The devices are stored in table order, so luns[i] belongs to drives[i].
    for (const auto& d : drives) {
        const Core::DevicePtr drive = Drive(controller_, d.number, ATTR_VALUE_DRIVE_TYPE_DATA);
        drive->SetAttributeFromString(ATTR_NAME_PORT, "1I");
        drive->SetAttributeFromString(ATTR_NAME_BOX, "1");
        drive->SetAttributeFromString(ATTR_NAME_BAY, d.bay);
        // The plain drive gets no such attribute at all, which must count the same as not being a
        // multi-actuator drive.
        if (d.multi)
            drive->SetAttributeFromString(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE,
                                          "ATTR_VALUE_IS_MULTI_ACTUATOR_DRIVE_TRUE");
        luns.push_back(drive);
    }
    Pass();
    using List = std::vector<Core::Device*>;
    EXPECT_EQ((List{luns[1].Get()}), Members(luns[0], ASSOCIATION_MULTI_ACTUATOR_PHYSICAL_DRIVE));
    EXPECT_EQ((List{luns[0].Get()}), Members(luns[1], ASSOCIATION_MULTI_ACTUATOR_PHYSICAL_DRIVE));
    EXPECT_FALSE(luns[2]->HasAssociation(ASSOCIATION_MULTI_ACTUATOR_PHYSICAL_DRIVE));
    EXPECT_FALSE(luns[3]->HasAssociation(ASSOCIATION_MULTI_ACTUATOR_PHYSICAL_DRIVE));
}

// ---- ports

class PortLinks : public Associations {
protected:
    // The connection number can be stored as a number or as text, because the two forms are
    // compared differently in mixed mode. The port's own number comes from nextPort_, so it
    // follows the order of the calls.
    Core::DevicePtr AddPort(const char* name, std::uint8_t connection, bool asNumber = true) {
        Core::DevicePtr port(new Schema::Port(std::string(), nextPort_++));
        controller_->ReceiveDevice(port);
        port->SetAttributeFromString(ATTR_NAME_PORT_NAME, name);
        if (asNumber)
            port->SetAttribute(ATTR_NAME_PORT_CONNECTION_NUMBER, Core::AttributeValue(connection));
        else
            port->SetAttributeFromString(ATTR_NAME_PORT_CONNECTION_NUMBER,
                                         std::to_string(connection));
        return port;
    }
    std::uint16_t nextPort_ = 0;
};

TEST_F(PortLinks, OutsideMixedModeDrivesLinkByPortName) {
    Start(R"("drives": [{"at": "1I:1:1", "gb": 300}, {"at": "2I:1:1", "gb": 300}])");
    const Core::DevicePtr first = AddPort("1I", 0);
    const Core::DevicePtr second = AddPort("2I", 1);
    const Core::DevicePtr d0 = Drive(controller_, 0, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
    const Core::DevicePtr d1 = Drive(controller_, 1, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
    // The port name is the one thing that ties drive to port here: "1I" goes to the first port and
    // "2I" to the second.
    d0->SetAttributeFromString(ATTR_NAME_PORT, "1I");
    d1->SetAttributeFromString(ATTR_NAME_PORT, "2I");
    Pass();
    const auto dump = Dump();
    using List = std::vector<Core::Device*>;
    EXPECT_EQ((List{d0.Get()}), Members(first, ASSOCIATION_PORT_DEVICE));
    EXPECT_EQ((List{d1.Get()}), Members(second, ASSOCIATION_PORT_DEVICE));
    EXPECT_EQ((List{first.Get()}), Members(d0, ASSOCIATION_PORT_DEVICE));
    // No mark is given, so the whole log is searched: linking by name must work without sending
    // this command at all. The mixed-mode test expects the opposite.
    EXPECT_TRUE(machine_->Log().BmicSince(0x15).empty());
    Pass();
    EXPECT_EQ(dump, Dump());
}

TEST_F(PortLinks, InMixedModeDrivesLinkByTheirConnectorBytes) {
    // The simulated drive on 1I is reached through connection 3 and the one on 2I through
    // connection 5. These numbers, not the names, must match the ports added below.
    Start(R"("mode": "mixed", "ports": [{"name": "1I", "connection": 3}, {"name": "2I",
        "connection": 5}], "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "2I:1:1", "gb": 300}])");
    Controller().SetAttributeFromString(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED,
                                        ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE);
    // Names are crossed on purpose: in mixed mode only the connector bytes count.
    const Core::DevicePtr first = AddPort("2I", 3);
    const Core::DevicePtr second = AddPort("1I", 5);
    // A connection number kept as text counts as 0: it names a drive whose identify failed (all
    // bytes 0); an unused connector byte reads FFh and names no port.
    const Core::DevicePtr textual = AddPort("3I", 9, false);
    const Core::DevicePtr d0 = Drive(controller_, 0, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
    const Core::DevicePtr d1 = Drive(controller_, 1, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
    // Drive 40 is not in the simulated configuration, so its identify fails and its connector
    // bytes stay 0. That matches the port whose textual number counts as 0, even though its text
    // says 9.
    const Core::DevicePtr unknown = Drive(controller_, 40, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
    // No port is called "9Z", so a link made by name would leave the three drives without a port.
    for (const Core::DevicePtr& d : {d0, d1, unknown})
        d->SetAttributeFromString(ATTR_NAME_PORT, "9Z");
    Pass();
    using List = std::vector<Core::Device*>;
    EXPECT_EQ((List{d0.Get()}), Members(first, ASSOCIATION_PORT_DEVICE));
    EXPECT_EQ((List{d1.Get()}), Members(second, ASSOCIATION_PORT_DEVICE));
    EXPECT_EQ((List{unknown.Get()}), Members(textual, ASSOCIATION_PORT_DEVICE));
    EXPECT_FALSE(machine_->Log().BmicSince(0x15).empty());
}

TEST_F(PortLinks, EnclosuresLinkThePortsTheirPathsUse) {
    Start(R"("enclosures": [{"port": "1I", "box": 1, "bays": 4,
                            "paths": [{"port": "2I", "box": 1}]},
                           {"port": "3I", "box": 2, "bays": 4}],
             "drives": [{"at": "1I:1:1", "gb": 300}])");
    const Core::DevicePtr p1 = AddPort("1I", 0);
    const Core::DevicePtr p2 = AddPort("2I", 1);
    const Core::DevicePtr p3 = AddPort("3I", 2);
    Core::DevicePtr enclosure(new Schema::StorageEnclosure(0, std::string(), "E1"));
    controller_->ReceiveDevice(enclosure);
    // Index 0 goes with the first configured enclosure, the one reached over 1I and 2I; the box on
    // 3I has no device here, so the third port should stay unlinked.
    enclosure->SetAttributeFromString(ATTR_NAME_BOX_INDEX, "0");
    Pass();
    using List = std::vector<Core::Device*>;
    // Without long connector names every path compares the box's two-character port.
    EXPECT_EQ((List{p1.Get()}), Members(enclosure, ASSOCIATION_STORAGE_ENCLOSURE_PORT));
    EXPECT_EQ((List{enclosure.Get()}), Members(p1, ASSOCIATION_STORAGE_ENCLOSURE_PORT));

    // Both ends of the link from the first pass are cleared, so what is found after the next pass
    // was made by that pass.
    enclosure->ClearAssociations();
    p1->ClearAssociations();
    Controller().SetAttributeFromString(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED,
                                        "ATTR_VALUE_LONG_CONNECTOR_NAMES_SUPPORTED_TRUE");
    Pass();
    // With long names supported, the second path is compared by its own port name, so 2I joins 1I.
    // The ports come in the order they were added.
    EXPECT_EQ((List{p1.Get(), p2.Get()}), Members(enclosure, ASSOCIATION_STORAGE_ENCLOSURE_PORT));
    EXPECT_FALSE(p3->HasAssociation(ASSOCIATION_STORAGE_ENCLOSURE_PORT));
}

// ---- volumes

class VolumeLinks : public Associations {
protected:
    // The key is new for each call, while the identifier used for matching is set apart from it,
    // so two volumes may share one identifier. An empty model or serial leaves the attribute unset
    // instead of storing empty text.
    Core::DevicePtr AddVolume(const Core::DevicePtr& parent, const char* identifier,
                              const char* model = "", const char* serial = "") {
        const std::string key = "vol" + std::to_string(nextVolume_++);
        Core::DevicePtr volume(new Schema::StorageVolume(key, key, "", "", ""));
        parent->ReceiveDevice(volume);
        volume->SetAttributeFromString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, identifier);
        if (*model) volume->SetAttributeFromString(ATTR_NAME_VOLUME_MODEL, model);
        if (*serial) volume->SetAttributeFromString(ATTR_NAME_VOLUME_SERIAL_NUMBER, serial);
        return volume;
    }
    Core::DevicePtr AddRemote(const char* identifier, const char* box) {
        Core::DevicePtr remote(new Schema::RemoteVolume());
        remote->SetAttributeFromString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, identifier);
        remote->SetAttributeFromString(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX, box);
        controller_->ReceiveDevice(remote);
        return remote;
    }
    int nextVolume_ = 0;
};

TEST_F(VolumeLinks, InRaidModeAVolumeLinksItsLogicalDriveElseARemoteVolume) {
    Start();
    const Core::DevicePtr array = AddArray(schematest::DriveBits({0, 1}), schematest::DriveBits({}),
                                           schematest::DriveBits({}));
    const Core::DevicePtr ld(new Schema::LogicalDrive(0, ""));
    array->ReceiveDevice(ld);
    ld->SetAttributeFromString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, "LD0");
    const Core::DevicePtr drive = Drive(controller_, 0, ATTR_VALUE_DRIVE_TYPE_DATA);
    // The drive carries the same identifier as the logical drive, so a search that included
    // physical drives would find a second match for the first volume.
    drive->SetAttributeFromString(ATTR_NAME_WWID, "LD0");
    const Core::DevicePtr remote = AddRemote("RV1", "7");
    const Core::DevicePtr onLd = AddVolume(controller_, "LD0");
    // No logical drive has "RV1", so this volume falls through to the remote volumes.
    const Core::DevicePtr onRemote = AddVolume(controller_, "RV1");
    Pass();
    using List = std::vector<Core::Device*>;
    // Physical drives are not searched in RAID mode, nor remote volumes after a match.
    EXPECT_EQ((List{ld.Get()}), Members(onLd, ASSOCIATION_STORAGE_VOLUME_DEVICE));
    EXPECT_EQ((List{onLd.Get()}), Members(ld, ASSOCIATION_STORAGE_VOLUME_DEVICE));
    EXPECT_EQ((List{remote.Get()}), Members(onRemote, ASSOCIATION_STORAGE_VOLUME_DEVICE));
    EXPECT_EQ((List{onRemote.Get()}), Members(remote, ASSOCIATION_STORAGE_VOLUME_DEVICE));
}

TEST_F(VolumeLinks, InHbaAndMixedModeDrivesMatchByModelAndSerialElseWwid) {
    struct Case {
        const char* mode;
        bool logicalDriveLinked;
    } cases[] = {{ATTR_VALUE_CONTROLLER_MODE_HBA, false}, {ATTR_VALUE_CONTROLLER_MODE_MIXED, true}};
    // Both modes run in one test, and each round calls Start again and builds its own array,
    // drives and volumes. The volume counter runs on, so the second round gets new keys.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Start();
        Controller().SetAttributeFromString(ATTR_NAME_CONTROLLER_MODE, c.mode);
        const Core::DevicePtr array = AddArray(
            schematest::DriveBits({0, 1}), schematest::DriveBits({}), schematest::DriveBits({}));
        const Core::DevicePtr ld(new Schema::LogicalDrive(0, ""));
        array->ReceiveDevice(ld);
        ld->SetAttributeFromString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, "LD0");
        const Core::DevicePtr byModel = Drive(controller_, 2, ATTR_VALUE_DRIVE_TYPE_HBA_MODE);
        // The volume below gives its model as "ZK-HD", which is only a part of this text, and its
        // serial without the spaces. The match must therefore accept a partial model and ignore
        // padding.
        byModel->SetAttributeFromString(ATTR_NAME_DRIVE_MODEL, "  ZKT ZK-HD300  ");
        byModel->SetAttributeFromString(ATTR_NAME_SERIAL_NUMBER, " SER1 ");
        const Core::DevicePtr byWwid = Drive(controller_, 3, ATTR_VALUE_DRIVE_TYPE_HBA_MODE);
        byWwid->SetAttributeFromString(ATTR_NAME_DRIVE_MODEL, "ZKT ZK-HD300");
        // This serial differs from the "SER9" of the second volume, so model and serial fail
        // together and the match has to come from the WWID "W3".
        byWwid->SetAttributeFromString(ATTR_NAME_SERIAL_NUMBER, "OTHER");
        byWwid->SetAttributeFromString(ATTR_NAME_WWID, "W3");
        // The identifier "none" belongs to no device here, so this link can only come from model
        // and serial.
        const Core::DevicePtr v1 = AddVolume(controller_, "none", "ZK-HD", "SER1");
        const Core::DevicePtr v2 = AddVolume(controller_, "W3", "ZK-HD", "SER9");
        const Core::DevicePtr v3 = AddVolume(controller_, "LD0");
        Pass();
        using List = std::vector<Core::Device*>;
        EXPECT_EQ((List{byModel.Get()}), Members(v1, ASSOCIATION_STORAGE_VOLUME_DEVICE));
        EXPECT_EQ((List{byWwid.Get()}), Members(v2, ASSOCIATION_STORAGE_VOLUME_DEVICE));
        // The third volume carries the logical drive's identifier in both rounds, but logical
        // drives are searched in mixed mode and not in HBA mode.
        EXPECT_EQ(c.logicalDriveLinked, ld->HasAssociation(ASSOCIATION_STORAGE_VOLUME_DEVICE));
    }
}

TEST_F(VolumeLinks, AMultiActuatorDriveMatchesOnlyTheVolumeOfItsLun) {
    Start();
    Controller().SetAttributeFromString(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA);
    const Core::DevicePtr lun1 = Drive(controller_, 501, ATTR_VALUE_DRIVE_TYPE_HBA_MODE);
    lun1->SetAttributeFromString(ATTR_NAME_WWID, "MA");
    lun1->SetAttributeFromString(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE,
                                 "ATTR_VALUE_IS_MULTI_ACTUATOR_DRIVE_TRUE");
    lun1->SetAttributeFromString(ATTR_NAME_LUN_NUMBER, "1");
    // Both volumes carry the drive's WWID, so the identifier alone would match either. The LUN
    // decides: the drive has "1", which leaves the volume with "0" unlinked.
    const Core::DevicePtr v0 = AddVolume(controller_, "MA");
    v0->SetAttributeFromString(ATTR_NAME_VOLUME_LUN_ID, "0");
    const Core::DevicePtr v1 = AddVolume(controller_, "MA");
    v1->SetAttributeFromString(ATTR_NAME_VOLUME_LUN_ID, "1");
    Pass();
    EXPECT_FALSE(v0->HasAssociation(ASSOCIATION_STORAGE_VOLUME_DEVICE));
    EXPECT_EQ((std::vector<Core::Device*>{lun1.Get()}),
              Members(v1, ASSOCIATION_STORAGE_VOLUME_DEVICE));
}

TEST_F(VolumeLinks, BelowAnHbaOnlyNonRaidDrivesAreSearched) {
    Start();
    const Core::DevicePtr hba(new Schema::HostBusAdapter("HBA1"));
    root_->ReceiveDevice(hba);
    const Core::DevicePtr disk(new Schema::NonQuorvexPhysicalDrive("disk", "disk"));
    hba->ReceiveDevice(disk);
    disk->SetAttributeFromString(ATTR_NAME_WWID, "NQ1");
    // A decoy with the same WWID as the disk, below the same adapter. Its drive type is data, so
    // it must be passed over, and the volume's list must hold the disk alone.
    const Core::DevicePtr raidDrive = Drive(hba, 9, ATTR_VALUE_DRIVE_TYPE_DATA);
    raidDrive->SetAttributeFromString(ATTR_NAME_WWID, "NQ1");
    const Core::DevicePtr volume = AddVolume(hba, "NQ1");
    Pass();
    EXPECT_EQ((std::vector<Core::Device*>{disk.Get()}),
              Members(volume, ASSOCIATION_STORAGE_VOLUME_DEVICE));
}

TEST_F(VolumeLinks, RemoteVolumesLinkTheExternalControllerOfTheirBox) {
    Start();
    const Core::DevicePtr remote = AddRemote("RV1", "7");
    const Core::DevicePtr other = AddRemote("RV2", "8");
    Core::DevicePtr external(new Schema::ExternalArrayController(AdapterAddress("ctl")));
    // The box index is what pairs the two: "7" matches the first remote volume, while the second
    // one, with "8", finds no controller and stays unlinked.
    external->SetAttributeFromString(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX, "7");
    controller_->ReceiveDevice(external);
    Pass();
    EXPECT_EQ((std::vector<Core::Device*>{external.Get()}),
              Members(remote, ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER));
    EXPECT_EQ((std::vector<Core::Device*>{remote.Get()}),
              Members(external, ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER));
    EXPECT_FALSE(other->HasAssociation(ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER));
}

}  // namespace
