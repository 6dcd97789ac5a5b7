// The spare-drive operation's candidates: the controller's drives listed once per pass must give
// what two whole-controller finder searches (the spares, then the unassigned drives) give, in the
// same order, on drives of two block sizes, on and off the boot connector, self-encrypting and
// not, spread over the controller and its boxes; also after drives join or leave within a pass.
// On a simulated controller, the drives the operation offers an array, of one drive type or of
// several, are exactly those its run takes, and each other drive is refused for its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/transform/SpareDrives.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "CONFIGMOD/operations/tests/ConfigTestSupport.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

namespace {

using configtest::Attributes;
using configtest::Set;

// The two searches the candidates stand for, as the operation made them.
std::vector<std::string> SearchedCandidates(const Core::DevicePtr& array,
                                            const Core::DevicePtr& controller) {
    // The ids keep the order in which the drives were found, because the tests compare whole
    // vectors and a different order fails as much as a different drive.
    std::vector<std::string> ids;
    // One search below the controller. The flag unassigned switches on the boot connector and
    // self-encrypting conditions; a spare is matched by type, block size and drive type alone.
    // Example: for the first array of AddArrays (512, on the boot connector, OPAL, secured) the
    // unassigned search picks, from the unassigned 512 drives with indexes 24 to 35, index 25,
    // whose id is pd974.
    const auto search = [&](const char* driveType, bool unassigned) {
        Core::DeviceFinder finder(controller);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        finder.AddAttribute(
            ATTR_NAME_BLOCK_SIZE,
            Core::AttributeValue(array->GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE)));
        finder.AddAttribute(ATTR_NAME_DRIVE_TYPE, Core::AttributeValue(driveType));
        // A controller without a boot connector adds no condition, so the drive's side does not
        // matter there. Otherwise the array's side selects the value, and an array that does not
        // report TRUE counts as off the connector.
        if (unassigned && controller->IsAttributeTrue(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED))
            finder.AddAttribute(
                ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR,
                Core::AttributeValue(array->IsAttributeTrue(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR)
                                         ? ATTR_VALUE_DRIVE_ON_BOOT_CONNECTOR_TRUE
                                         : ATTR_VALUE_DRIVE_ON_BOOT_CONNECTOR_FALSE));
        // The first logical drive speaks for the whole array. Empty() has to be tested before
        // Begin() is dereferenced; an array without logical drives counts as not secured.
        const auto volumes = Schema::FindLogicalDrives(array);
        const bool secured =
            !volumes.Empty() &&
            (*volumes.Begin())->IsAttributeTrue(ATTR_NAME_MANAGED_SED_VOLUME_SECURED);
        if (unassigned && controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED) &&
            secured) {
            // An array that reports neither kind adds no condition, so even when secured it is
            // matched without regard to the drive's self-encrypting kind.
            if (array->AttributeEquals(ATTR_NAME_ARRAY_MANAGED_SED_TYPE,
                                       ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_OPAL))
                finder.AddAttribute(
                    ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL,
                    Core::AttributeValue(ATTR_VALUE_DRIVE_MANAGED_SED_IS_OPAL_TRUE));
            else if (array->AttributeEquals(ATTR_NAME_ARRAY_MANAGED_SED_TYPE,
                                            ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_ENTERPRISE))
                finder.AddAttribute(
                    ATTR_NAME_DRIVE_MANAGED_SED_IS_ENTERPRISE,
                    Core::AttributeValue(ATTR_VALUE_DRIVE_MANAGED_SED_IS_ENTERPRISE_TRUE));
        }
        Core::DeviceList found;
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        for (const auto& drive : found)
            ids.push_back(drive->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    };
    // Spares go before unassigned drives, and the candidates must keep that order. Each call
    // builds its own finder, so no condition of one search reaches the other.
    search(ATTR_VALUE_DRIVE_TYPE_SPARE, false);
    search(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED, true);
    return ids;
}

// Reduces the operation's own candidates to unique ids in the order returned, the same form
// SearchedCandidates gives, so that the two can be compared directly.
std::vector<std::string> Candidates(const Core::DevicePtr& array,
                                    const Core::DevicePtr& controller) {
    std::vector<std::string> ids;
    for (const auto& drive : Operations::SpareDriveCandidates(array, controller))
        ids.push_back(drive->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    return ids;
}

// A controller with a boot connector, managing self-encrypting drives; its drives hang below it
// and below two boxes, each kind of drive in several places.
struct SpareMachine : configtest::Tree {
    SpareMachine() {
        // Both attributes must be true, or SearchedCandidates would skip its boot connector and
        // self-encrypting conditions and the drives' differences there would go untested.
        Set(controller,
            {{ATTR_NAME_BOOT_CONNECTOR_SUPPORTED, "ATTR_VALUE_BOOT_CONNECTOR_SUPPORTED_TRUE"},
             {ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED,
              "ATTR_VALUE_CONTROLLER_MANAGED_SED_ENABLED_TRUE"}});
        boxes[0] = AddBox(1);
        boxes[1] = AddBox(2);
        // Neither search asks for data drives. They are here so that a listing that fails to
        // filter by drive type gives too many ids.
        const char* types[] = {ATTR_VALUE_DRIVE_TYPE_SPARE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED,
                               ATTR_VALUE_DRIVE_TYPE_DATA};
        const char* sizes[] = {"512", "4096"};
        // The nullptr stands for a drive that does not report its side at all, as distinct from
        // one that reports FALSE.
        const char* boot[] = {ATTR_VALUE_DRIVE_ON_BOOT_CONNECTOR_TRUE,
                              ATTR_VALUE_DRIVE_ON_BOOT_CONNECTOR_FALSE, nullptr};
        // Every combination once, the places taking turns; the unique ids run in the opposite
        // order of the tree, so a sorted answer would show.
        std::uint16_t index = 0;
        // 3 types, 2 sizes, 3 sides and 4 self-encrypting variants make 72 drives, indexes 0 to
        // 71, with unique ids from pd999 down to pd928.
        for (const char* type : types)
            for (const char* size : sizes)
                for (const char* side : boot)
                    for (int sed = 0; sed < 4; ++sed, ++index) {
                        Attributes attributes = {
                            {ATTR_NAME_DRIVE_TYPE, type},
                            {ATTR_NAME_BLOCK_SIZE, size},
                            {ATTR_NAME_UNIQUE_ID, "pd" + std::to_string(999 - index)}};
                        if (side) attributes[ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR] = side;
                        // Variant 0 falls through all three tests and sets no self-encrypting
                        // attribute; variant 3 sets OPAL to FALSE explicitly. An absent value and
                        // a false one are thus both covered.
                        if (sed == 1)
                            attributes[ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL] =
                                ATTR_VALUE_DRIVE_MANAGED_SED_IS_OPAL_TRUE;
                        if (sed == 2)
                            attributes[ATTR_NAME_DRIVE_MANAGED_SED_IS_ENTERPRISE] =
                                ATTR_VALUE_DRIVE_MANAGED_SED_IS_ENTERPRISE_TRUE;
                        if (sed == 3)
                            attributes[ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL] =
                                ATTR_VALUE_DRIVE_MANAGED_SED_IS_OPAL_FALSE;
                        // The remainder picks the parent: 0 the controller, 1 the first box, 2 the
                        // second. Index 4, for example, leaves 1 and goes to boxes[0].
                        AddDriveAt(index % 3 == 0 ? controller : boxes[index % 3 - 1], index,
                                   attributes);
                    }
        // A drive that reports no block size, and one of another text for the same size.
        AddDriveAt(boxes[1], index++,
                   {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_SPARE},
                    {ATTR_NAME_UNIQUE_ID, "pd-no-size"}});
        // 0512 equals 512 as a number but not as text. For an unsecured 512 array off the boot
        // connector this drive meets the other conditions, so a numeric comparison would add it
        // and break the equality with the finder.
        AddDriveAt(controller, index++,
                   {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED},
                    {ATTR_NAME_BLOCK_SIZE, "0512"},
                    {ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR, ATTR_VALUE_DRIVE_ON_BOOT_CONNECTOR_FALSE},
                    {ATTR_NAME_UNIQUE_ID, "pd-0512"}});
        // 74 at this point: the 72 combinations and the two extra drives. Tests that add a drive
        // continue from here, so its index does not repeat one in use.
        nextIndex = index;
    }
    // Hangs an empty cage below the controller and returns it, so that drives can be added under
    // it and a test can later remove it whole.
    Core::DevicePtr AddBox(std::uint8_t box) {
        Core::DevicePtr cage(
            new Schema::DriveCage(box, 0, "CN" + std::to_string(box), PhysicalDriveMap(128)));
        controller->ReceiveDevice(cage);
        return cage;
    }
    // Every drive is constructed as Unassigned; the drive type the searches match is the attribute
    // set afterwards. The drive joins its parent before it gets its attributes, so a caller should
    // search only after this returns.
    Core::DevicePtr AddDriveAt(const Core::DevicePtr& parent, std::uint16_t index,
                               const Attributes& attributes) {
        Core::DevicePtr drive(new Schema::PhysicalDrive("pd" + std::to_string(index), index,
                                                        PhysicalDriveType::Unassigned, 0));
        parent->ReceiveDevice(drive);
        Set(drive, attributes);
        return drive;
    }
    // Arrays of each block size, side and self-encrypting kind (secured or not), and one whose
    // block size is unknown.
    std::vector<Core::DevicePtr> AddArrays() {
        // 3 block sizes, 2 sides, 3 self-encrypting kinds and secured or not make 36 arrays. The
        // first is 512, on the boot connector, OPAL and secured, and the tests rely on that when
        // they take arrays.front().
        std::vector<Core::DevicePtr> arrays;
        std::uint16_t number = 0;
        for (const char* size : {"512", "4096", ""})
            for (const char* side : {ATTR_VALUE_ARRAY_ON_BOOT_CONNECTOR_TRUE,
                                     ATTR_VALUE_ARRAY_ON_BOOT_CONNECTOR_FALSE})
                for (const char* sed : {ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_OPAL,
                                        ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_ENTERPRISE, ""})
                    for (const bool secured : {true, false}) {
                        Attributes attributes = {{ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR, side}};
                        // The test looks at the first character, so an entry without text leaves
                        // the attribute off the array instead of setting it to nothing.
                        if (*size) attributes[ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE] = size;
                        if (*sed) attributes[ATTR_NAME_ARRAY_MANAGED_SED_TYPE] = sed;
                        // Array numbers start again after 14, so the sixteenth array gets 0 once
                        // more, while the logical drives are numbered 0 to 35 without repeating.
                        // The returned vector, not the number, tells the arrays apart.
                        const Core::DevicePtr array = AddArray(number % 15, attributes);
                        AddLogicalDrive(
                            array, number++,
                            {{ATTR_NAME_MANAGED_SED_VOLUME_SECURED,
                              secured ? "ATTR_VALUE_MANAGED_SED_VOLUME_SECURED_TRUE"
                                      : "ATTR_VALUE_MANAGED_SED_VOLUME_SECURED_FALSE"}});
                        arrays.push_back(array);
                    }
        return arrays;
    }

    Core::DevicePtr boxes[2];
    std::uint16_t nextIndex = 0;
};

// Compares both ways of finding candidates for all 36 arrays, first without a snapshot scope and
// then inside one, since a list kept for a pass must give the same answer as a search made anew.
TEST(SpareDriveCandidates, EqualTheFinderSearchesForEveryKindOfArray) {
    SpareMachine machine;
    const std::vector<Core::DevicePtr> arrays = machine.AddArrays();
    std::size_t nonEmpty = 0;
    for (const bool inPass : {false, true}) {
        // The scope is held by pointer so that it exists just in the second round, and it lives
        // until that round ends, over all the arrays.
        std::unique_ptr<Core::TypeSnapshotScope> pass;
        if (inPass) pass = std::make_unique<Core::TypeSnapshotScope>();
        for (const Core::DevicePtr& array : arrays) {
            const auto expected = SearchedCandidates(array, machine.controller);
            EXPECT_EQ(Candidates(array, machine.controller), expected)
                << (inPass ? "in a pass, " : "") << "array of block size "
                << array->GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE);
            // Counts over both rounds, so its upper limit is 72, twice the number of arrays.
            // Without the two bounds below, equal but empty lists would pass the whole test.
            nonEmpty += expected.empty() ? 0 : 1;
        }
    }
    // The machine gives some arrays candidates and refuses others all of them.
    EXPECT_GT(nonEmpty, 0u);
    EXPECT_LT(nonEmpty, 2 * arrays.size());
    // A block size is compared as text.
    const auto ids = Candidates(arrays.front(), machine.controller);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "pd-0512"), ids.end());
}

// The candidates are asked for once before anything changes, so that whatever the pass keeps
// already exists when the drives move. Each later comparison then shows whether it was brought up
// to date.
TEST(SpareDriveCandidates, FollowDrivesThatJoinOrLeaveDuringAPass) {
    SpareMachine machine;
    const std::vector<Core::DevicePtr> arrays = machine.AddArrays();
    const Core::DevicePtr array = arrays.front();
    Core::TypeSnapshotScope pass;
    const auto before = Candidates(array, machine.controller);
    EXPECT_EQ(before, SearchedCandidates(array, machine.controller));

    // A spare joins a box and a box with its drives leaves the controller.
    machine.AddDriveAt(machine.boxes[0], machine.nextIndex++,
                       {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_SPARE},
                        {ATTR_NAME_BLOCK_SIZE, "512"},
                        {ATTR_NAME_UNIQUE_ID, "pd-joined"}});
    // The new drive sets neither a side nor a self-encrypting kind. A spare needs neither, so its
    // type and block size 512 are enough for the first array.
    auto joined = Candidates(array, machine.controller);
    EXPECT_EQ(joined, SearchedCandidates(array, machine.controller));
    // Equality alone would also hold if both ways overlooked the new drive, so its presence is
    // checked separately.
    EXPECT_NE(std::find(joined.begin(), joined.end(), "pd-joined"), joined.end());

    // Takes the box off the controller with everything below it. The machine's own pointer to the
    // box remains, but a search down from the controller no longer reaches it.
    machine.controller->RemoveDevice(machine.boxes[1]);
    const auto left = Candidates(array, machine.controller);
    EXPECT_EQ(left, SearchedCandidates(array, machine.controller));
    // The 512 spares with indexes 2, 5, 8 and 11 hang in the removed box and were candidates of
    // this array, so the list must get shorter.
    EXPECT_LT(left.size(), joined.size());
}

// A RAID 1 of a SAS HDD and a SAS SSD (array A), one of two SAS HDDs (B), and free drives of
// each kind the rule tells apart.
constexpr char kMixedArrays[] = R"({"controllers": [{
  "id": "ctl", "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0SPARE1", "firmware": "4.00",
  "pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000", "subdevice": "0x0100"},
  "enclosures": [{"port": "CN0", "box": 1, "bays": 12}],
  "drives": [
    {"at": "CN0:1:1", "kind": "sas-hdd", "gb": 300}, {"at": "CN0:1:2", "kind": "sas-ssd", "gb": 300},
    {"at": "CN0:1:3", "kind": "sas-hdd", "gb": 300}, {"at": "CN0:1:4", "kind": "sas-hdd", "gb": 300},
    {"at": "CN0:1:5", "kind": "sas-hdd", "gb": 300}, {"at": "CN0:1:6", "kind": "sas-ssd", "gb": 300},
    {"at": "CN0:1:7", "kind": "sata-hdd", "gb": 300}, {"at": "CN0:1:8", "kind": "sas-hdd", "gb": 100},
    {"at": "CN0:1:9", "kind": "sas-hdd", "gb": 300, "failed": true}],
  "logicalDrives": [{"raid": "1", "drives": ["CN0:1:1", "CN0:1:2"], "gb": 100},
                    {"raid": "1", "drives": ["CN0:1:3", "CN0:1:4"], "gb": 100}]}]})";

// Looks devices up by attribute for each use instead of keeping them, because MakeSpare
// reenumerates after every request.
class SparesOnMachine : public configtest::ControllerOnMachine {
protected:
    Core::DevicePtr Find(const char* type, const char* name, const std::string& value) {
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
        finder.AddAttribute(name, Core::AttributeValue(value));
        return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    }
    // The bay alone identifies a drive because the configuration has a single box. No match gives
    // an empty id.
    std::string DriveId(int bay) {
        const Core::DevicePtr drive =
            Find(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, ATTR_NAME_BAY, std::to_string(bay));
        return drive ? drive->GetAttributeString(ATTR_NAME_UNIQUE_ID) : std::string();
    }
    // What the operation offers the array, its unique ids.
    std::vector<std::string> Offered(const Core::DevicePtr& array) {
        // The offer is read from the capability tree: under the unique id node, each child carries
        // one drive's id. If there is no such node, nothing is offered and the list is empty.
        Operations::WriteManageSpareDrive operation;
        const auto drives = operation.GetCapability(array)->FindCapability(ATTR_NAME_UNIQUE_ID);
        std::vector<std::string> ids;
        if (drives)
            for (auto it = drives->ChildrenBegin(); it != drives->ChildrenEnd(); ++it)
                ids.push_back((*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        return ids;
    }
    // The drive made the array's one spare: the failure reason, empty on success.
    std::string MakeSpare(const Core::DevicePtr& array, const std::string& id) {
        Common::shared_ptr<Operations::WriteManageSpareDrive> operation(
            new Operations::WriteManageSpareDrive());
        operation->SetAttribute(8, ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
        const Core::OperationReturn result = array->PerformOperation(operation);
        // Runs after a refusal as well as a success, so the next lookup sees the machine as the
        // request left it. The result is already held and is read afterwards.
        Reenumerate();
        return result.IsSuccess() ? std::string()
                                  : result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
    }
};

TEST_F(SparesOnMachine, AnArrayIsOfferedExactlyTheDrivesItTakes) {
    // Array A mixes HDD and SSD, so it takes the SAS HDD in bay 5 and the SAS SSD in bay 6; B
    // holds HDDs alone and refuses bay 6. Bay 7 is SATA, bay 8 has 100 GB against the members'
    // 300, and bay 9 has failed.
    const struct {
        const char* array;  // label
        int bay;
        const char* refusal;  // nullptr: offered and taken
    } cases[] = {
        {"A", 5, nullptr},
        {"A", 6, nullptr},
        {"A", 7, ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE},
        {"A", 8, ATTR_VALUE_OPERATION_FAILURE_REASON_SPARE_DRIVE_SIZE_TOO_SMALL},
        {"A", 9, ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_STATUS_NOT_OK},
        {"B", 5, nullptr},
        {"B", 6, ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE},
        {"B", 7, ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE},
    };
    configtest::InFreshProcess([&] {
        // Registration and start happen once. The cases then run in table order on the same
        // machine, each from the state the one before it left.
        CONFIGMOD::RegisterOperations();
        Start(kMixedArrays, 32, 128);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string("array ") + c.array + ", bay " + std::to_string(c.bay));
            const Core::DevicePtr array =
                Find(ATTR_VALUE_TYPE_ARRAY, ATTR_NAME_ARRAY_LABEL, c.array);
            // A failed assertion returns from the lambda and so ends the whole table, not just
            // this case.
            ASSERT_TRUE(array);
            const std::string id = DriveId(c.bay);
            const std::vector<std::string> offered = Offered(array);
            const bool isOffered = std::find(offered.begin(), offered.end(), id) != offered.end();
            EXPECT_EQ(isOffered, c.refusal == nullptr);
            // A null reason means the drive fits. This checks just whether there is a reason;
            // which one it is gets compared on the result of the request below.
            EXPECT_EQ(Operations::SpareDriveUnfitReason(
                          array, Find(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, ATTR_NAME_UNIQUE_ID, id)) ==
                          nullptr,
                      c.refusal == nullptr);
            // The mark comes after the offer and the fitness check, and the request comes last,
            // because a successful request changes what the array would be offered.
            const std::uint64_t mark = machine_->Log().Mark();
            EXPECT_EQ(MakeSpare(array, id), c.refusal ? c.refusal : "");
            // A refusal must leave the machine unchanged and a success must change it. The
            // reenumeration inside MakeSpare also falls after the mark, so its commands must not
            // count as state changes.
            EXPECT_EQ(machine_->Log().StateChangesSince(mark).empty(), c.refusal != nullptr);
        }
    });
}

}  // namespace
