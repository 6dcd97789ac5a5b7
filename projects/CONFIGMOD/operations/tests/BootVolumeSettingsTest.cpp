// Choosing a controller's boot volumes: which volumes are offered, when the choice is available,
// and the identifiers written into the parameter block.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/volume/RemoteVolume.h"
#include "SettingsTestSupport.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "tests/support/Golden.h"

namespace {

using configtest::Set;
using BootVolumeOp = Operations::WriteSetBootVolume;

// Attribute values written as plain literals. The fixtures store them on devices, and the rules
// under test read them back, so the spelling must match what the operation compares with.
constexpr char kMixedModeTrue[] = "ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE";
constexpr char kExposedTrue[] = "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE";

// Thirty-two copies of one hex digit, the text length of a sixteen-byte identifier. Giving each
// volume its own digit makes a failed comparison show which volume slipped in or went missing.
std::string Id(char digit) {
    return std::string(32, digit);
}

// A mixed-mode controller holding every kind of volume a boot choice must tell apart.
struct MixedController : configtest::Tree {
    // Each rejected device is built to differ from an acceptable one by a single trait, so a
    // volume wrongly offered points at the rule that let it through.
    MixedController() {
        // The primary is 'A', the good logical drive below, and the secondary is 'E', physical
        // drive 14. Both current choices are therefore among the volumes that qualify.
        Set(controller, {{ATTR_NAME_BOOT_VOLUME_SUPPORTED, ATTR_VALUE_BOOT_VOLUME_SUPPORTED_TRUE},
                         {ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, kMixedModeTrue},
                         {ATTR_NAME_DRIVER_NAME, "dravhba.sys"},
                         {ATTR_NAME_BOOT_VOLUME_PRIMARY, Id('A')},
                         {ATTR_NAME_BOOT_VOLUME_SECONDARY, Id('E')}});
        // The array itself is healthy, so the logical drives left out below are left out for their
        // own type or status and not because of their array.
        const Core::DevicePtr array = AddArray(0, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}}, 2);
        // A cache volume holds no bootable data of its own, so '1' must not appear in any list.
        AddLogicalDrive(array, 0,
                        {{ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE},
                         {ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, Id('1')}});
        AddLogicalDrive(
            array, 1,
            {{ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP},
             {ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, Id('2')}});
        // This is the one logical drive that qualifies. Its identifier equals the controller's
        // primary, so it also exercises the marking of the current choice.
        good = AddLogicalDrive(array, 2,
                               {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
                                {ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, Id('A')}});
        // An ordinary volume apart from its failed status, which alone must keep '3' out.
        AddLogicalDrive(array, 3,
                        {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED},
                         {ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, Id('3')}});
        // The remote volume hangs directly from the controller, not from an array, and is expected
        // in the second location, apart from the local volumes.
        const Core::DevicePtr remote(new Schema::RemoteVolume());
        controller->ReceiveDevice(remote);
        Set(remote, {{ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, Id('B')}});
        // Drive 11 refers to this port by name. The pending mode is what counts: the drive is
        // exposed now, but the port is due to change mode.
        AddPort(1, {{ATTR_NAME_PORT_NAME, "CN1"},
                    {ATTR_NAME_PENDING_PORT_MODE, ATTR_VALUE_PENDING_PORT_MODE_QUORVEX}});
        // Exposed to the host like drive 14, so the 4096-byte block size is the reason '4' is left
        // out.
        AddPhysicalDrive(10, {{ATTR_NAME_DRIVE_EXPOSED_TO_OS, kExposedTrue},
                              {ATTR_NAME_BLOCK_SIZE, "4096"},
                              {ATTR_NAME_DRIVE_UNIQUE_ID_LONG, Id('4')}});
        AddPhysicalDrive(11, {{ATTR_NAME_DRIVE_EXPOSED_TO_OS, kExposedTrue},
                              {ATTR_NAME_PORT, "CN1"},
                              {ATTR_NAME_DRIVE_UNIQUE_ID_LONG, Id('5')}});
        // No exposure attribute is set at all. A missing value must count as hidden, so '6' is not
        // offered.
        AddPhysicalDrive(12, {{ATTR_NAME_DRIVE_UNIQUE_ID_LONG, Id('6')}});
        // Exposed, but being erased: the status must rule '7' out although the host can see the
        // drive.
        AddPhysicalDrive(13, {{ATTR_NAME_DRIVE_EXPOSED_TO_OS, kExposedTrue},
                              {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS},
                              {ATTR_NAME_DRIVE_UNIQUE_ID_LONG, Id('7')}});
        // Exposed, with no other trait against it, so this is the one physical drive offered. 'E'
        // is also the controller's current secondary.
        AddPhysicalDrive(14, {{ATTR_NAME_DRIVE_EXPOSED_TO_OS, kExposedTrue},
                              {ATTR_NAME_DRIVE_UNIQUE_ID_LONG, Id('E')}});
    }
    // Kept so that tests can use the good logical drive as a target or change its status. It is
    // assigned while the constructor builds the tree.
    Core::DevicePtr good;
};

// The identifiers offered under one precedence and location, in order.
std::vector<std::string> Offered(const Core::Capability& root, std::size_t precedence,
                                 std::size_t location) {
    std::vector<std::string> ids;
    // Steps forward from the first child without a bounds check, so n must be less than the number
    // of children. A change in the shape of the capability tree has to be matched in the path
    // below.
    auto child = [](const Core::Capability& node, std::size_t n) -> const Core::Capability& {
        auto it = node.ChildrenBegin();
        std::advance(it, n);
        return **it;
    };
    // The path is the root's first child, the chosen precedence, its first child, the chosen
    // location (0 local, 1 remote), then the first child there, whose own children carry the
    // identifiers.
    const Core::Capability& ids_class =
        child(child(child(child(child(root, 0), precedence), 0), location), 0);
    // Tree order is kept because callers compare whole vectors: a volume in the wrong position
    // fails just as a missing one does.
    for (auto it = ids_class.ChildrenBegin(); it != ids_class.ChildrenEnd(); ++it)
        ids.push_back((*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    return ids;
}

TEST(BootVolumeChoices, OnlyBootableVolumesAreOfferedWithTheCurrentMarked) {
    MixedController tree;
    BootVolumeOp op;
    const auto capability = op.GetCapability(tree.controller);
    // The golden file covers the whole tree, including the marks on current choices, which Offered
    // does not collect.
    kvt::test::ExpectGolden("boot_volume_capability.json",
                            settingstest::CapabilityJson(*capability).dump(1) + "\n");
    // The good logical drive, then the one good physical drive; the remote volume apart.
    EXPECT_EQ(Offered(*capability, 0, 0), (std::vector<std::string>{Id('A'), Id('E')}));
    EXPECT_EQ(Offered(*capability, 0, 1), (std::vector<std::string>{Id('B')}));

    // Without mixed mode no physical drive is offered.
    Set(tree.controller, {{ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, ""}});
    // 'E' disappears even though it is still the configured secondary, so being the current choice
    // does not keep a volume in the list. The second precedence is read here, where the checks
    // above read the first.
    EXPECT_EQ(Offered(*op.GetCapability(tree.controller), 1, 0),
              (std::vector<std::string>{Id('A')}));

    // A drive target offers the precedence alone, its own place current; the root nothing.
    const std::string drive = settingstest::CapabilityJson(*op.GetCapability(tree.good)).dump();
    // Searching the serialized text shows that the location key is absent at every depth, not just
    // at the top.
    EXPECT_EQ(drive.find(ATTR_NAME_VOLUME_LOCATION), std::string::npos);
    EXPECT_NE(drive.find(ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_SECONDARY), std::string::npos);
    // The root still yields a capability object, but one without children, so callers can walk it
    // without a special case.
    const auto onRoot = op.GetCapability(tree.root);
    EXPECT_TRUE(onRoot->ChildrenBegin() == onRoot->ChildrenEnd());
}

TEST(BootVolumeChoices, AnEmptyControllerOffersOnlyNoVolume) {
    // The bare tree gets no arrays, drives or remote volumes. Boot volume support is not set
    // either: the capability is built regardless, and judging availability is left to the filter.
    configtest::Tree tree;
    Set(tree.controller, {{ATTR_NAME_BOOT_VOLUME_PRIMARY, kNoBootVolume}});
    const std::string json =
        settingstest::CapabilityJson(*BootVolumeOp().GetCapability(tree.controller)).dump();
    EXPECT_EQ(json.find(ATTR_NAME_VOLUME_LOCATION), std::string::npos);
    EXPECT_NE(json.find(kNoBootVolume), std::string::npos);
}

// Each row prepares a target in a mixed controller and names the reason the filter must give for
// it.
TEST(BootVolumeFilter, Verdicts) {
    struct Row {
        const char* what;
        // Receives the tree by reference so that a row can change attributes or add a drive before
        // returning the device to judge.
        std::function<Core::DevicePtr(MixedController&)> target;
        const char* reason;
    };
    const std::vector<Row> rows = {
        {"mixed controller", [](MixedController& t) { return t.controller; }, "available"},
        {"root", [](MixedController& t) { return t.root; },
         ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE},
        {"boot volumes unsupported",
         [](MixedController& t) {
             // Support is cleared on the controller while the target is a drive, so the answer has
             // to depend on more than the drive's own healthy state.
             Set(t.controller, {{ATTR_NAME_BOOT_VOLUME_SUPPORTED, ""}});
             return t.good;
         },
         ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE},
        {"physical drive in RAID mode",
         [](MixedController& t) {
             // The drive added next is exposed to the host, so the controller's mode decides here.
             // The expected reason is therefore "not applicable" and not "not exposed".
             Set(t.controller, {{ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_QUORVEX}});
             return t.AddPhysicalDrive(20, {{ATTR_NAME_DRIVE_EXPOSED_TO_OS, kExposedTrue}});
         },
         ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE},
        {"hidden physical drive", [](MixedController& t) { return t.AddPhysicalDrive(21); },
         ATTR_VALUE_UNAVAILABLE_REASON_NOT_EXPOSED_TO_OS},
        {"SED-locked logical drive",
         [](MixedController& t) {
             // Replaces the good status. A locked drive has a reason of its own, distinct from the
             // general one for bad array status.
             Set(t.good, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SED_LOCKED}});
             return t.good;
         },
         ATTR_VALUE_UNAVAILABLE_REASON_BAD_SED_STATUS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh tree for each row, because the rows change shared controller and drive
        // attributes that would otherwise leak into later verdicts.
        MixedController tree;
        // The target must be built before the filter runs, since this call also applies the row's
        // changes to the tree.
        const Core::DevicePtr target = row.target(tree);
        EXPECT_EQ(row.reason, configtest::Reason(BootVolumeOp().pFilterImpl()->Apply(target)));
    }
}

// One tree grows through three stages: no arrays, then arrays that cannot be used, then a remote
// volume beside them. The verdict must change at each stage.
TEST(BootVolumeFilter, ControllersWithoutUsableVolumes) {
    // No mixed mode: only split-mirror backups and arrays without a status.
    configtest::Tree tree;
    Set(tree.controller, {{ATTR_NAME_BOOT_VOLUME_SUPPORTED, ATTR_VALUE_BOOT_VOLUME_SUPPORTED_TRUE},
                          {ATTR_NAME_BOOT_VOLUME_PRIMARY, kNoBootVolume},
                          {ATTR_NAME_BOOT_VOLUME_SECONDARY, kNoBootVolume}});
    // With no array and no remote volume, the controller counts as not configured, which differs
    // from having arrays that are all unsuitable.
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED,
              configtest::Reason(BootVolumeOp().pFilterImpl()->Apply(tree.controller)));
    // The status is good here, so this array fails by its type alone.
    const Core::DevicePtr backup =
        tree.AddArray(0, {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP},
                          {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
    tree.AddLogicalDrive(backup, 0);
    // The inner call adds an array with no status and the outer one puts a logical drive on it.
    // This array fails by status, which completes the pair of causes named in the expected text.
    tree.AddLogicalDrive(tree.AddArray(1), 1);
    // Verdict is compared here instead of Reason because the explanatory text after the reason
    // code is part of what is checked.
    EXPECT_EQ(std::string(ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK) +
                  " | All arrays have bad status or are split mirror set backups | ",
              configtest::Verdict(BootVolumeOp().pFilterImpl()->Apply(tree.controller)));
    // A remote volume is enough.
    tree.controller->ReceiveDevice(Core::DevicePtr(new Schema::RemoteVolume()));
    // The bad arrays are still present and the new volume has no attributes, so its presence alone
    // turns the refusal into acceptance.
    EXPECT_EQ("available",
              configtest::Reason(BootVolumeOp().pFilterImpl()->Apply(tree.controller)));
}

constexpr char kBootChoiceMachine[] = R"({"name": "boot-choice", "controllers": [{"id": "ctl",
  "protocol": "ciss", "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0BOOT02",
  "firmware": "4.00", "pci": {"vendor": "0xC1A0", "device": "0x0501"},
  "maxLogicalDrives": 32, "maxPhysicalDrives": 128,
  "enclosures": [{"port": "CN0", "box": 1, "bays": 8}],
  "drives": [
    {"at": "CN0:1:1", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:2", "kind": "sas-hdd", "gb": 600}
  ],
  "logicalDrives": [{"raid": "1", "drives": ["CN0:1:1", "CN0:1:2"], "gb": 100}]}]})";

// Runs the operation against a simulated controller, so the tests can check both the commands sent
// and the resulting bytes of the parameter block.
class BootVolumeWrites : public settingstest::SettingsOnMachine {
protected:
    // The order matters: the simulated controller is altered first, enumeration then picks up the
    // changes, and the log is cleared last so that Sent reports the operation's own commands.
    void SetUp() override {
        Start(kBootChoiceMachine, 32, 128);
        OnController("ctl", [](sim::Controller& c) {
            // The two identifiers lie side by side: primary in bytes 156 to 171, secondary in 172
            // to 187. Each byte gets its own offset as its value, 0x9C up to 0xBB, so a cleared or
            // shifted byte stands out.
            for (std::size_t i = 156; i < 188; ++i)
                c.parameters.at(i) = static_cast<std::uint8_t>(i);
            // The controller reports boot volumes (dwYetMoreControllerFlags bit 28).
            c.overrides.SetField("IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags", 0x10000000);
        });
        Reenumerate();
        machine_->Log().Clear();
    }
    // Searches downward from the controller and returns the first logical drive, or a null pointer
    // when there is none. Callers that dereference the result must check it first.
    Core::DevicePtr LogicalDrive() {
        Core::DeviceList found;
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        return found.Empty() ? Core::DevicePtr() : *found.Begin();
    }
};

TEST_F(BootVolumeWrites, ClearingThePrimaryChangesOnlyItsSixteenBytes) {
    const std::vector<std::uint8_t> before = Parameters();
    EXPECT_TRUE(
        Perform(New<BootVolumeOp>(), {{ATTR_NAME_BOOT_VOLUME_PRIMARY, kNoBootVolume}}).IsSuccess());
    // The block is read with 64 and written back with 63. Reading first is what lets the operation
    // keep the bytes it does not own.
    EXPECT_EQ("64 63", Sent());
    std::vector<std::uint8_t> expected = before;
    // No boot volume is stored as sixteen zero bytes. The range stops before 172, so the secondary
    // must keep its values 0xAC to 0xBB.
    std::fill(expected.begin() + 156, expected.begin() + 172, 0);
    EXPECT_EQ(expected, Parameters());
}

TEST_F(BootVolumeWrites, ALogicalDriveBecomesTheSecondaryBootVolume) {
    const Core::DevicePtr drive = LogicalDrive();
    ASSERT_TRUE(drive);
    const std::string id = drive->GetAttributeString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER);
    // Two hex digits per byte: 32 characters fill exactly the sixteen bytes of the secondary
    // field.
    ASSERT_EQ(32u, id.size());
    const std::vector<std::uint8_t> before = Parameters();
    // With a drive as target, the caller passes just the precedence and the identifier comes from
    // the drive itself.
    EXPECT_TRUE(
        Perform(New<BootVolumeOp>(),
                {{ATTR_NAME_BOOT_VOLUME_PRECEDENCE, ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_SECONDARY}},
                drive)
            .IsSuccess());
    const std::vector<std::uint8_t> after = Parameters();
    // Everything before 172 must be unchanged, the primary included. With the next check, this
    // confines the write to bytes 172 to 187.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 172, after.begin()));
    EXPECT_TRUE(std::equal(before.begin() + 188, before.end(), after.begin() + 188));
    // The controller's attributes come from enumeration, so it has to run again before the new
    // secondary can be read back.
    Reenumerate();
    // The identifier read back from the block is in upper case, so the drive's own is raised to
    // upper case before comparing.
    EXPECT_EQ(Common::ToUpper(id), Attribute(ATTR_NAME_BOOT_VOLUME_SECONDARY));
}

TEST_F(BootVolumeWrites, BadIdentifiersSendNothing) {
    const std::vector<std::uint8_t> before = Parameters();
    struct Row {
        settingstest::Arguments arguments;
        const char* argument;
    };
    // The rows cover too short (4 characters), the right length with a digit that is not hex, and
    // too long (34). In the third row the primary is valid, yet the whole request must be refused.
    // The last row checks the separate unique identifier argument.
    const std::vector<Row> rows = {
        {{{ATTR_NAME_BOOT_VOLUME_PRIMARY, "00AB"}}, ATTR_NAME_BOOT_VOLUME_PRIMARY},
        {{{ATTR_NAME_BOOT_VOLUME_SECONDARY, std::string(31, '0') + "G"}},
         ATTR_NAME_BOOT_VOLUME_SECONDARY},
        {{{ATTR_NAME_BOOT_VOLUME_PRIMARY, kNoBootVolume},
          {ATTR_NAME_BOOT_VOLUME_SECONDARY, std::string(34, '1')}},
         ATTR_NAME_BOOT_VOLUME_SECONDARY},
        {{{ATTR_NAME_UNIQUE_ID, "volume"}}, ATTR_NAME_UNIQUE_ID},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument);
        // The status must also name the offending argument, which in the third row is the
        // secondary and not the valid primary before it.
        EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + row.argument,
                  Status(Perform(New<BootVolumeOp>(), row.arguments)));
    }
    // The log is not cleared between rows, so an empty one shows that no row got as far as the
    // parameter sense: identifiers are checked before any command goes out.
    EXPECT_EQ("", Sent());
    EXPECT_EQ(before, Parameters());
}

// On a drive the parameter sense goes first; its refusals follow it and write nothing.
TEST_F(BootVolumeWrites, ADriveRefusalFollowsTheSense) {
    const std::vector<std::uint8_t> before = Parameters();
    Core::DeviceList drives;
    Core::DeviceFinder finder(controller_);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    finder.FindAll(drives, Core::DeviceFinder::DIRECTION_DOWN);
    ASSERT_FALSE(drives.Empty());
    const Core::DevicePtr physical = *drives.Begin();
    // The drives belong to the logical drive, so the host does not see them. The last row below
    // depends on this.
    ASSERT_FALSE(physical->IsAttributeTrue(ATTR_NAME_DRIVE_EXPOSED_TO_OS)) << "a data drive";
    // The second row uses a hidden drive but expects the complaint about precedence, which fixes
    // the order of checks: a missing precedence is reported before visibility.
    const struct {
        const char* name;
        Core::DevicePtr drive;
        settingstest::Arguments arguments;
        std::string outcome;
    } rows[] = {
        {"logical drive without precedence",
         LogicalDrive(),
         {},
         std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + ATTR_NAME_BOOT_VOLUME_PRECEDENCE},
        {"physical drive without precedence",
         physical,
         {},
         std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + ATTR_NAME_BOOT_VOLUME_PRECEDENCE},
        {"physical drive the host does not see",
         physical,
         {{ATTR_NAME_BOOT_VOLUME_PRECEDENCE, ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_PRIMARY}},
         std::string(ATTR_VALUE_STATUS_FAILED) + " " +
             ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_NOT_VISIBLE_TO_THE_OS},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row so that the single 64 expected below belongs to this row's
        // operation.
        machine_->Log().Clear();
        const Core::OperationReturn result = Perform(New<BootVolumeOp>(), row.arguments, row.drive);
        // An outcome carries either an argument name or a failure reason. Joining both attributes
        // lets one string cover the two cases, and an unexpected extra value would also fail the
        // comparison.
        EXPECT_EQ(row.outcome, result.GetStatus() + " " +
                                   result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME) +
                                   result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
        // A 64 without a 63 after it: the block was read, then the request was refused before
        // anything was written.
        EXPECT_EQ("64", Sent());
    }
    EXPECT_EQ(before, Parameters());
}

// The same choice on a simulated mixed-mode controller behind "dravhba.sys": a cache volume, a
// split-mirror backup, an external (remote) volume, an exposed drive of 4096-byte blocks, a drive
// on a port that returns to RAID mode at the next reboot, one good logical drive and one good
// unassigned drive.
constexpr char kMixedMachine[] = R"({"name": "boot-mixed", "controllers": [{"id": "ctl",
  "protocol": "ciss", "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0BOOT03",
  "firmware": "4.00", "pci": {"vendor": "0xC1A0", "device": "0x0501"},
  "mode": "mixed", "driver": {"name": "dravhba.sys"},
  "maxLogicalDrives": 32, "maxPhysicalDrives": 128,
  "ports": [{"name": "1I", "mode": 2, "pendingMode": 2}, {"name": "2I", "mode": 2, "pendingMode": 0}],
  "enclosures": [{"port": "1I", "box": 1, "bays": 8}, {"port": "2I", "box": 2, "bays": 2}],
  "drives": [
    {"at": "1I:1:1", "kind": "sas-hdd", "gb": 600},
    {"at": "1I:1:2", "kind": "sas-hdd", "gb": 600},
    {"at": "1I:1:3", "kind": "sas-ssd", "gb": 400},
    {"at": "1I:1:4", "kind": "sas-hdd", "gb": 600},
    {"at": "1I:1:5", "kind": "sas-hdd", "gb": 600},
    {"at": "1I:1:6", "kind": "sas-hdd", "gb": 600, "block": 4096},
    {"at": "1I:1:7", "kind": "sas-hdd", "gb": 600},
    {"at": "2I:2:1", "kind": "sas-hdd", "gb": 600}
  ],
  "logicalDrives": [
    {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 100, "name": "good"},
    {"raid": "0", "drives": ["1I:1:3"], "gb": 50, "cacheFor": 2},
    {"raid": "1", "drives": ["1I:1:4", "1I:1:5"], "gb": 100, "name": "backup"},
    {"raid": "1", "drives": ["1I:1:4", "1I:1:5"], "gb": 10, "external": true, "boxIndex": 3}
  ]}]})";

class BootVolumeOnMachine : public settingstest::SettingsOnMachine {
protected:
    // The flags, the logical drive's configuration and the driver name are all set before the
    // final enumeration, so the devices it builds reflect them.
    void SetUp() override {
        Start(kMixedMachine, 32, 128);
        OnController("ctl", [](sim::Controller& c) {
            // Boot volumes (dwYetMoreControllerFlags bit 28, with the extended flags valid) and
            // mixed mode (dwExtraControllerFlags bit 12) reported.
            c.overrides.SetField("IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags", 0x10500000);
            // 0x1000 is bit 12 alone. The value set just before, 0x10500000, has bits 28, 22 and
            // 20.
            c.overrides.SetField("IDENTIFY_CONTROLLER", "dwExtraControllerFlags", 0x00001000);
            // Logical drive 2 is a split-mirror backup (bit 1 of its scratch-pad property).
            std::vector<std::uint8_t>& config = c.logicalDrives.at(2).config;
            // The byte's position comes from the structure catalogue, so it follows the layout
            // instead of repeating a number. The OR sets bit 1 and leaves the other property bits
            // as they were.
            config.at(StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG",
                                                         "bKVTScratchPadLogicalDriveProperty">()
                          .offset) |= 0x02;
        });
        // The driver file, as controller discovery publishes it from the adapter's address.
        for (const sim::AdapterInfo& adapter : machine_->Adapters())
            if (adapter.id == "ctl")
                controller_->SetAttributeFromString(ATTR_NAME_DRIVER_NAME, adapter.driver.name);
        Reenumerate();
    }
    // The identifier of the first device of the type whose attribute has the value.
    std::string IdOf(const char* type, const char* name, const std::string& value,
                     const char* idName) {
        Core::DeviceList found;
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
        finder.AddAttribute(name, Core::AttributeValue(value));
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        // An empty string means nothing matched. The test checks for 32 characters, so a failed
        // search stops there and is not compared as if it were an identifier.
        return found.Empty() ? std::string() : (*found.Begin())->GetAttributeString(idName);
    }
};

TEST_F(BootVolumeOnMachine, OnlyTheGoodVolumesAreLocalAndTheExternalOneRemote) {
    const auto capability = BootVolumeOp().GetCapability(controller_);
    kvt::test::ExpectGolden("boot_volume_capability_machine.json",
                            settingstest::CapabilityJson(*capability).dump(1) + "\n");
    // The data type tells the good volume apart from the cache volume and the split-mirror backup,
    // which are logical drives too.
    const std::string goodVolume =
        IdOf(ATTR_VALUE_TYPE_LOGICAL_DRIVE, ATTR_NAME_LOGICAL_DRIVE_TYPE,
             ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA, ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER);
    // Bay 7 occurs once in this machine, at 1I:1:7, the exposed drive that belongs to no logical
    // drive.
    const std::string goodDrive =
        IdOf(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, ATTR_NAME_BAY, "7", ATTR_NAME_DRIVE_UNIQUE_ID_LONG);
    const std::string remote =
        IdOf(ATTR_VALUE_TYPE_REMOTE_VOLUME, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_REMOTE_VOLUME,
             ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER);
    ASSERT_EQ(32u, goodVolume.size());
    ASSERT_EQ(32u, goodDrive.size());
    ASSERT_EQ(32u, remote.size());
    // Both precedences must offer the same volumes, the logical drive before the physical one. A
    // volume already in use for one place is not withheld from the other.
    for (std::size_t precedence : {0u, 1u}) {
        EXPECT_EQ(Offered(*capability, precedence, 0),
                  (std::vector<std::string>{goodVolume, goodDrive}));
        // The external volume must be alone here, and the exact comparison above already rules it
        // out of the local list.
        EXPECT_EQ(Offered(*capability, precedence, 1), (std::vector<std::string>{remote}));
    }
}

}  // namespace
