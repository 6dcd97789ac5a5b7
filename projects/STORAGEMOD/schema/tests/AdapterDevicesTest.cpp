// The device classes that hang below adapters or stand for them: drive cage, expander, host bus
// adapter, remote volume, mirror and parity groups, failed and external array controllers, SEP.
// Identity and id texts in a real tree (below an array controller, an HBA and a failed
// controller), rediscovery, the visitor each accepts, and their commands against the simulator.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "STORAGEMOD/schema/src/array/MirrorGroup.h"
#include "STORAGEMOD/schema/src/array/ParityGroup.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ExternalArrayController.h"
#include "STORAGEMOD/schema/src/controller/FailedArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "STORAGEMOD/schema/src/enclosure/Expander.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/volume/RemoteVolume.h"
#include "STORAGEMOD/schema/tests/VisitorProbe.h"
#include "SchemaTestSupport.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace {

using schematest::Probe;

using schematest::Address;
using schematest::TestForwarder;

// Passes the arguments on to the constructor of T and puts the new object into a DevicePtr at
// once, so a device is owned from the moment it exists. T has to be named by the caller, as it
// cannot be deduced.
template <class T, class... Args>
Core::DevicePtr MakeAdapterDevice(Args&&... args) {
    return Core::DevicePtr(new T(std::forward<Args>(args)...));
}

// A root with an array controller, an HBA and a failed controller below it.
struct Tree {
    Core::DevicePtr root = Schema::ModRoot::Create();
    Core::DevicePtr controller = schematest::MakeController("1");
    Core::DevicePtr hba = MakeAdapterDevice<Schema::HostBusAdapter>(std::string("hba"));
    Core::DevicePtr failed = MakeAdapterDevice<Schema::FailedArrayController>("777");
    Tree() {
        // The port name has to be set before the HBA is received, because the unique id is formed
        // on entry and takes its text from this attribute: HBA:50000D1.
        hba->SetAttribute(ATTR_NAME_WWN_PORT, Core::AttributeValue("50000D1"));
        root->ReceiveDevice(controller);
        root->ReceiveDevice(hba);
        root->ReceiveDevice(failed);
    }
    // The unique id a device got when it entered the tree.
    static std::string Id(const Core::DevicePtr& device) {
        // Reads the published attribute instead of asking the device to work out its id, so the
        // tests see what was stored on entry.
        return device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    }
};

// Starts from a fresh map and sets just the listed bits. Tests that have no interest in the drives
// pass an empty list.
PhysicalDriveMap MapOf(std::initializer_list<std::uint64_t> bits) {
    PhysicalDriveMap map(std::uint16_t{128});
    for (auto bit : bits) map.SetBit(bit);
    return map;
}

// Puts one device after another below an adapter and compares the id it gets with the expected
// text. The three adapters' own ids are checked first, since most expected texts below are built
// on them.
TEST(AdapterDevices, IdTextsBelowEachKindOfAdapter) {
    Tree t;
    EXPECT_EQ("AC:1", Tree::Id(t.controller)) << "the stand-in controller's own id";
    EXPECT_EQ("HBA:50000D1", Tree::Id(t.hba));
    EXPECT_EQ("FAC:777", Tree::Id(t.failed)) << "a failed controller's id ignores its place";

    // The device comes from a factory, so it is created when its case runs and is then received by
    // the parent named in the same row.
    struct Case {
        const char* name;
        Core::DevicePtr parent;
        std::function<Core::DevicePtr()> make;
        std::string id;
    };
    const std::string ac = Tree::Id(t.controller), hba = Tree::Id(t.hba), fac = Tree::Id(t.failed);
    const std::string path = "SIM\\ctl1";
    // Number parts and port name run together without a separator: 1, 0 and P give DC:10P, while
    // 12, 3 and an empty port give DC:123. The parent's id and a comma come first, except for
    // remote volumes, whose text starts at RV: whatever the parent is.
    const Case cases[] = {
        {"cage below the controller", t.controller,
         [] { return MakeAdapterDevice<Schema::DriveCage>(1, 0, "P", MapOf({})); }, ac + ",DC:10P"},
        {"cage with an empty port", t.hba,
         [] { return MakeAdapterDevice<Schema::DriveCage>(12, 3, "", MapOf({})); },
         hba + ",DC:123"},
        {"expander number 0", t.controller,
         [&] { return MakeAdapterDevice<Schema::Expander>(Address(path, "CISS:1", "0")); },
         ac + ",E:0"},
        {"expander below a failed controller", t.failed,
         [&] { return MakeAdapterDevice<Schema::Expander>(Address(path, "CISS:2", "258")); },
         fac + ",E:258"},
        {"SEP by device number", t.controller,
         [&] { return MakeAdapterDevice<Schema::SEP>(Address(path, "CISS:3", "9"), false, ""); },
         ac + ",S:9"},
        {"SEP by SAS address", t.hba,
         [&] {
             // With the flag set, the SAS address passed as the last argument forms the id; the
             // device number 9 in the address text is not used for it.
             return MakeAdapterDevice<Schema::SEP>(Address(path, "CSMI:0:5000C50000000001", "9"),
                                                   true, "5000C50000000001");
         },
         hba + ",S:5000C50000000001"},
        {"external controller without box index", t.controller,
         [&] {
             // Without the box index attribute the literal noRemoteBoxIndex follows the device
             // number 5.
             return MakeAdapterDevice<Schema::ExternalArrayController>(
                 Address(path, "CISS:4", "5"));
         },
         ac + ",EAC:5noRemoteBoxIndex"},
        {"external controller with box index", t.controller,
         [&] {
             auto eac =
                 MakeAdapterDevice<Schema::ExternalArrayController>(Address(path, "CISS:5", "5"));
             // Set before the device is received, since the index becomes part of the id: device
             // number 5 and box index 3 give EAC:53.
             eac->SetAttribute(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX,
                               Core::AttributeValue(std::uint16_t{3}));
             return eac;
         },
         ac + ",EAC:53"},
        {"remote volume with number", t.controller,
         [] {
             auto rv = MakeAdapterDevice<Schema::RemoteVolume>();
             rv->SetAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER,
                              Core::AttributeValue("600508B1001C4D4E"));
             rv->SetAttribute(ATTR_NAME_VOLUME_NUMBER, Core::AttributeValue("3"));
             return rv;
         },
         "RV:600508B1001C4D4E,V:3"},
        {"remote volume without identifiers", t.hba,
         [] { return MakeAdapterDevice<Schema::RemoteVolume>(); }, "RV:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Core::DevicePtr device = c.make();
        // Entry into the tree must come before both checks, because it gives the device the parent
        // whose id the text begins with.
        c.parent->ReceiveDevice(device);
        EXPECT_EQ(c.id, Tree::Id(device));
        // The id worked out on request must agree with the one published on entry.
        EXPECT_EQ(c.id, device->GetUniqueId());
    }

    // A cage two levels down takes the adapter's id, not the enclosure's; groups take their
    // parent's.
    Core::DevicePtr enclosure = MakeAdapterDevice<TestForwarder>("ENCLOSURE");
    // The enclosure goes in before the cage, so that the cage already has a way up to the
    // controller when its id is formed. The result is AC:1,DC:101I, from the values 1, 0 and 1I,
    // with no trace of the enclosure.
    t.controller->ReceiveDevice(enclosure);
    Core::DevicePtr cage = MakeAdapterDevice<Schema::DriveCage>(1, 0, "1I", MapOf({}));
    enclosure->ReceiveDevice(cage);
    EXPECT_EQ(ac + ",DC:101I", Tree::Id(cage));
    Core::DevicePtr logical = MakeAdapterDevice<TestForwarder>("LD:0");
    t.controller->ReceiveDevice(logical);
    Core::DevicePtr mirror = MakeAdapterDevice<Schema::MirrorGroup>(1, Schema::MemberList{3, 4});
    Core::DevicePtr parity = MakeAdapterDevice<Schema::ParityGroup>(0, Schema::MemberList{});
    // Groups differ from the cage here: their text begins with the id of the direct parent, the
    // LD:0 node, and not with that of the adapter further up.
    logical->ReceiveDevice(mirror);
    logical->ReceiveDevice(parity);
    EXPECT_EQ(Tree::Id(logical) + ",MG:1", Tree::Id(mirror));
    EXPECT_EQ(Tree::Id(logical) + ",PG:0", Tree::Id(parity));
    EXPECT_EQ("12", MakeAdapterDevice<Schema::MirrorGroup>(12, Schema::MemberList{})
                        ->GetAttributeString(ATTR_NAME_MIRROR_GROUP_NUMBER));

    // Detached devices keep a well-formed text.
    EXPECT_EQ("DC:10P", MakeAdapterDevice<Schema::DriveCage>(1, 0, "P", MapOf({}))->GetIdText());
    // Without a parent the text starts at the class's own tag, with no leading comma.
    EXPECT_EQ("MG:2", MakeAdapterDevice<Schema::MirrorGroup>(2, Schema::MemberList{})->GetIdText());
}

// Sets a few attributes on a bare adapter and checks which of them GetIdText picks. Rows with two
// sources show which one wins: node name over port name, port name over PCI bus, and device id or
// subsystem id over marketing name.
TEST(AdapterDevices, HostBusAdapterIdFallsThroughItsAttributes) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Core::AttributeValue>> attributes;
        std::string id;
    };
    // Two addresses are listed so that the case can show that the first one is taken.
    Core::AttributeList sas;
    sas.PushBack(Core::AttributeValue("5000C5000000ABCD"));
    sas.PushBack(Core::AttributeValue("5000C5000000ABCE"));
    // The node name is hashed as written, so the two spellings give different numbers. PCI parts
    // are joined by underscores and missing ones are left out, as in 3_1 for bus 3 and function 1,
    // yet a domain alone keeps its underscore. An empty SAS list still counts as present: it gives
    // a bare HBA: and not the Fallthru text.
    const Case cases[] = {
        {"node name (zlib CRC-32)",
         {{ATTR_NAME_DEVICE_NODE_NAME, "PCI\\VEN_C2B0"}},
         "HBA:3195942170"},
        {"node name in another case",
         {{ATTR_NAME_DEVICE_NODE_NAME, "pci\\ven_c2b0"}},
         "HBA:1801435013"},
        {"node name and IDE channel",
         {{ATTR_NAME_DEVICE_NODE_NAME, "PCI\\VEN_C2B0"},
          {ATTR_NAME_DEVICE_IDE_CHANNEL, "1"},
          {ATTR_NAME_WWN_PORT, "W"}},
         "HBA:3195942170:1"},
        {"world-wide port name",
         {{ATTR_NAME_WWN_PORT, "50000D1"}, {ATTR_NAME_PCI_BUS, "3"}},
         "HBA:50000D1"},
        {"first SAS address",
         {{ATTR_NAME_SAS_ADDRESS, Core::AttributeValue(sas)}},
         "HBA:5000C5000000ABCD"},
        {"empty SAS address list",
         {{ATTR_NAME_SAS_ADDRESS, Core::AttributeValue(Core::AttributeList())}},
         "HBA:"},
        {"bus and function", {{ATTR_NAME_PCI_BUS, "3"}, {ATTR_NAME_PCI_FUNCTION, "1"}}, "HBA:3_1"},
        {"whole PCI location",
         {{ATTR_NAME_PCI_DOMAIN, "0"},
          {ATTR_NAME_PCI_BUS, "3"},
          {ATTR_NAME_PCI_DEVICE, "0"},
          {ATTR_NAME_PCI_FUNCTION, "1"}},
         "HBA:0_3_0_1"},
        {"domain alone", {{ATTR_NAME_PCI_DOMAIN, "0"}}, "HBA:0_"},
        {"device id", {{ATTR_NAME_DEVICE_ID, "0087"}, {ATTR_NAME_MARKETING_NAME, "M"}}, "HBA:0087"},
        {"subsystem id",
         {{ATTR_NAME_SUBSYSTEM_ID, "00A1"}, {ATTR_NAME_MARKETING_NAME, "M"}},
         "HBA:00A1"},
        {"marketing name", {{ATTR_NAME_MARKETING_NAME, "ZK HB-9208"}}, "HBA:ZK HB-9208"},
        {"nothing", {}, "HBA::Fallthru:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new adapter for each case keeps the attributes of one row from reaching the next. It
        // has no parent, so nothing but its attributes is set up by the case.
        Schema::HostBusAdapter adapter("address");
        for (const auto& [name, value] : c.attributes) adapter.SetAttribute(name, value);
        EXPECT_EQ(c.id, adapter.GetIdText());
    }
}

// Compares pairs of devices that differ in one chosen respect. Rows that expect true while other
// values differ show what the identity ignores; rows that expect false show what it depends on.
TEST(AdapterDevices, IdentityRules) {
    const std::string path = "SIM\\ctl1";
    struct Case {
        const char* name;
        Core::DevicePtr a, b;
        bool same;
    };
    // The constructor text is the same for each adapter made here, so only the node name can
    // decide the comparison.
    auto hbaWith = [](const char* node) {
        auto hba = MakeAdapterDevice<Schema::HostBusAdapter>(std::string("x"));
        hba->SetAttribute(ATTR_NAME_DEVICE_NODE_NAME, Core::AttributeValue(node));
        return hba;
    };
    // A null number leaves the attribute off altogether, which shortens the id text: AB with 3
    // gives RV:AB,V:3, AB alone gives RV:AB. That is why the pair with one number missing is not
    // the same device.
    auto volume = [](const char* id, const char* number) {
        auto rv = MakeAdapterDevice<Schema::RemoteVolume>();
        rv->SetAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, Core::AttributeValue(id));
        if (number) rv->SetAttribute(ATTR_NAME_VOLUME_NUMBER, Core::AttributeValue(number));
        return rv;
    };
    // Drive maps of a cage and member lists of a group are contents, not identity, so they may
    // differ in a pair that is the same. For expander, SEP and external controller the path and
    // target decide, while the device number may change. The class counts as well: a SEP and an
    // expander on one address stay two devices.
    const Case cases[] = {
        {"cage: same three values, other maps",
         MakeAdapterDevice<Schema::DriveCage>(1, 0, "1I", MapOf({1})),
         MakeAdapterDevice<Schema::DriveCage>(1, 0, "1I", MapOf({2})), true},
        {"cage: other port name", MakeAdapterDevice<Schema::DriveCage>(1, 0, "1I", MapOf({})),
         MakeAdapterDevice<Schema::DriveCage>(1, 0, "2I", MapOf({})), false},
        {"cage: other bay offset", MakeAdapterDevice<Schema::DriveCage>(1, 0, "1I", MapOf({})),
         MakeAdapterDevice<Schema::DriveCage>(1, 8, "1I", MapOf({})), false},
        {"expander: other fields differ",
         MakeAdapterDevice<Schema::Expander>(Address(path, "CISS:1", "1", "S1")),
         MakeAdapterDevice<Schema::Expander>(Address(path, "CISS:1", "7", "S2")), true},
        {"expander: other target",
         MakeAdapterDevice<Schema::Expander>(Address(path, "CISS:1", "1")),
         MakeAdapterDevice<Schema::Expander>(Address(path, "CISS:2", "1")), false},
        {"expander: other controller",
         MakeAdapterDevice<Schema::Expander>(Address(path, "CISS:1", "1")),
         MakeAdapterDevice<Schema::Expander>(Address("SIM\\ctl2", "CISS:1", "1")), false},
        {"SEP: other fields differ",
         MakeAdapterDevice<Schema::SEP>(Address(path, "CISS:9", "9", "A"), false, ""),
         MakeAdapterDevice<Schema::SEP>(Address(path, "CISS:9", "10", "B"), true, "X"), true},
        {"SEP vs expander on one address",
         MakeAdapterDevice<Schema::SEP>(Address(path, "CISS:9", "9"), false, ""),
         MakeAdapterDevice<Schema::Expander>(Address(path, "CISS:9", "9")), false},
        {"external controller: same path and target",
         MakeAdapterDevice<Schema::ExternalArrayController>(Address(path, "CISS:4", "5", "A")),
         MakeAdapterDevice<Schema::ExternalArrayController>(Address(path, "CISS:4", "6", "B")),
         true},
        {"failed controller: same identity",
         MakeAdapterDevice<Schema::FailedArrayController>("123"),
         MakeAdapterDevice<Schema::FailedArrayController>("123"), true},
        {"failed controller: one character apart",
         MakeAdapterDevice<Schema::FailedArrayController>("123"),
         MakeAdapterDevice<Schema::FailedArrayController>("124"), false},
        {"HBA: same node name", hbaWith("NODE"), hbaWith("NODE"), true},
        {"HBA: node names differing in case", hbaWith("NODE"), hbaWith("node"), false},
        {"remote volume: same identifiers", volume("AB", "3"), volume("AB", "3"), true},
        {"remote volume: number missing on one", volume("AB", "3"), volume("AB", nullptr), false},
        {"mirror groups of one number, other members",
         MakeAdapterDevice<Schema::MirrorGroup>(1, Schema::MemberList{1, 2}),
         MakeAdapterDevice<Schema::MirrorGroup>(1, Schema::MemberList{5}), true},
        {"mirror and parity group of one number",
         MakeAdapterDevice<Schema::MirrorGroup>(0, Schema::MemberList{}),
         MakeAdapterDevice<Schema::ParityGroup>(0, Schema::MemberList{}), false},
        {"parity groups of two numbers",
         MakeAdapterDevice<Schema::ParityGroup>(0, Schema::MemberList{}),
         MakeAdapterDevice<Schema::ParityGroup>(1, Schema::MemberList{}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.same, c.a->IsSameDevice(*c.b));
        // The comparison is run in both directions because each class has its own IsSameDevice,
        // and in the mixed pairs the two calls reach different code.
        EXPECT_EQ(c.same, c.b->IsSameDevice(*c.a));
        // A copy is always the same device, with the same attributes.
        Core::DevicePtr copy = c.a->Clone();
        // The clone has to be a separate object; otherwise the two checks after this one would
        // compare the device with itself.
        EXPECT_NE(copy.Get(), c.a.Get());
        EXPECT_TRUE(c.a->IsSameDevice(*copy));
        EXPECT_EQ(c.a->GetAttributes(), copy->GetAttributes());
    }
    // A group without its number attribute is the same as nothing.
    auto stripped = MakeAdapterDevice<Schema::MirrorGroup>(1, Schema::MemberList{});
    // The clone in the next check is taken after this removal, so neither side carries the number.
    // Two missing numbers must not count as equal.
    stripped->RemoveAttribute(ATTR_NAME_MIRROR_GROUP_NUMBER);
    EXPECT_FALSE(stripped->IsSameDevice(*stripped->Clone()));
}

// Checks what each device publishes straight after construction, before any tree or discovery has
// touched it.
TEST(AdapterDevices, ConstructorsPublishTypeAndNumber) {
    // The last argument is the device number, which reappears below as the attribute text 42 and
    // as the integer 42.
    const std::string address = Address("SIM\\ctl1", "CISS:1", "42");
    struct Case {
        const char* name;
        Core::DevicePtr device;
        const char* type;
        const char* number;  // ATTR_NAME_DEVICE_NUMBER, null when not published
    };
    // The HBA is built from the same address text as the expander, yet it is expected to publish
    // no device number.
    const Case cases[] = {
        {"cage", MakeAdapterDevice<Schema::DriveCage>(1, 0, "", MapOf({})),
         ATTR_VALUE_TYPE_DRIVE_CAGE, nullptr},
        {"expander", MakeAdapterDevice<Schema::Expander>(address), ATTR_VALUE_TYPE_EXPANDER, "42"},
        {"HBA", MakeAdapterDevice<Schema::HostBusAdapter>(address), ATTR_VALUE_TYPE_HBA, nullptr},
        {"remote volume", MakeAdapterDevice<Schema::RemoteVolume>(), ATTR_VALUE_TYPE_REMOTE_VOLUME,
         nullptr},
        {"failed controller", MakeAdapterDevice<Schema::FailedArrayController>("1"),
         ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER, nullptr},
        {"external controller", MakeAdapterDevice<Schema::ExternalArrayController>(address),
         ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER, "42"},
        {"SEP", MakeAdapterDevice<Schema::SEP>(address, false, ""), ATTR_VALUE_TYPE_SEP, "42"},
        {"mirror group", MakeAdapterDevice<Schema::MirrorGroup>(0, Schema::MemberList{}),
         ATTR_VALUE_TYPE_MIRROR_GROUP, nullptr},
        {"parity group", MakeAdapterDevice<Schema::ParityGroup>(0, Schema::MemberList{}),
         ATTR_VALUE_TYPE_PARITY_GROUP, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type, c.device->GetAttributeString(ATTR_NAME_TYPE));
        // Tests absence as well as presence: a row with a null number fails if the attribute turns
        // up.
        EXPECT_EQ(c.number != nullptr, c.device->HasAttribute(ATTR_NAME_DEVICE_NUMBER));
        if (c.number) {
            EXPECT_EQ(c.number, c.device->GetAttributeString(ATTR_NAME_DEVICE_NUMBER));
        }
    }
    auto cage = MakeAdapterDevice<Schema::DriveCage>(1, 0, "", MapOf({}));
    EXPECT_TRUE(cage->HasAttribute(ATTR_NAME_PORT)) << "the port is published even when empty";
    // The number is expected from the SEP even when its SAS address flag is set, so the flag
    // changes the id text but not the number.
    EXPECT_EQ(42, Schema::SEP(address, true, "S").GetDeviceNumber());
    EXPECT_EQ(42, Schema::Expander(address).GetDeviceNumber());
    EXPECT_EQ(42, Schema::ExternalArrayController(address).GetDeviceNumber());
}

// Lets the probe of each class visit a device of each class, 11 by 11. Only the 11 matching pairs
// may report REACHED; the other 110 must return the not-reachable status. A new device class is
// covered by adding one row.
TEST(AdapterDevices, EachClassAcceptsOnlyItsOwnVisitor) {
    const std::string address = Address("SIM\\ctl1", "CISS:1", "1");
    struct Kind {
        const char* name;
        Core::DevicePtr device;
        // One probe serves a whole column of the table, so it visits 11 devices in turn.
        Common::shared_ptr<Core::DeviceOperation> probe;
    };
    // Takes ownership of a newly made probe and turns its particular type into the common
    // operation pointer, so that probes of different classes fit into one vector.
    auto probe = [](auto* op) { return Common::shared_ptr<Core::DeviceOperation>(op); };
    const std::vector<Kind> kinds = {
        {"cage", MakeAdapterDevice<Schema::DriveCage>(1, 0, "", MapOf({})),
         probe(new Probe<Schema::VisitorDriveCage, Schema::DriveCage>())},
        {"expander", MakeAdapterDevice<Schema::Expander>(address),
         probe(new Probe<Schema::VisitorExpander, Schema::Expander>())},
        {"HBA", MakeAdapterDevice<Schema::HostBusAdapter>(address),
         probe(new Probe<Schema::VisitorHostBusAdapter, Schema::HostBusAdapter>())},
        {"remote volume", MakeAdapterDevice<Schema::RemoteVolume>(),
         probe(new Probe<Schema::VisitorRemoteVolume, Schema::RemoteVolume>())},
        {"failed controller", MakeAdapterDevice<Schema::FailedArrayController>("1"),
         probe(new Probe<Schema::VisitorFailedArrayController, Schema::FailedArrayController>())},
        {"external controller", MakeAdapterDevice<Schema::ExternalArrayController>(address),
         probe(
             new Probe<Schema::VisitorExternalArrayController, Schema::ExternalArrayController>())},
        {"SEP", MakeAdapterDevice<Schema::SEP>(address, false, ""),
         probe(new Probe<Schema::VisitorSEP, Schema::SEP>())},
        {"mirror group", MakeAdapterDevice<Schema::MirrorGroup>(0, Schema::MemberList{}),
         probe(new Probe<Schema::VisitorMirrorGroup, Schema::MirrorGroup>())},
        {"parity group", MakeAdapterDevice<Schema::ParityGroup>(0, Schema::MemberList{}),
         probe(new Probe<Schema::VisitorParityGroup, Schema::ParityGroup>())},
        {"physical drive",
         MakeAdapterDevice<Schema::PhysicalDrive>(address, 1u, PhysicalDriveType::Data,
                                                  std::uint8_t{0}),
         probe(new Probe<Schema::VisitorPhysicalDrive, Schema::PhysicalDrive>())},
        {"non-Quorvex drive", MakeAdapterDevice<Schema::NonQuorvexPhysicalDrive>(address, address),
         probe(
             new Probe<Schema::VisitorNonQuorvexPhysicalDrive, Schema::NonQuorvexPhysicalDrive>())},
    };
    for (const Kind& device : kinds)
        for (const Kind& visitor : kinds) {
            SCOPED_TRACE(std::string(device.name) + " visited by the visitor of " + visitor.name);
            // The addresses tell whether both loops stand on the same row. This works because both
            // walk the one vector by reference; loop variables held by value would never match.
            EXPECT_EQ(&device == &visitor ? "REACHED" : ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE,
                      visitor.probe->visit(*device.device).GetStatus());
        }
}

// Checks that a capability needs both a known product id and a high enough firmware revision, and
// that zoning and configuration mode are decided separately.
TEST(AdapterDevices, SepCapabilitiesNeedTheFullProductIdAndTheFirmwareRevision) {
    struct Case {
        const char* name;
        const char* product;   // null: not published
        const char* revision;  // null: not published
        bool zoning, configurationMode;
    };
    // Revisions compare as decimal numbers: 3.09 lies below 3.1, and 10 lies above it although it
    // would sort before it as text. Text such as v3 that is not a number gives no capability. The
    // blanks at the end of the product id count, so the trimmed id fails even at revision 5.
    const Case cases[] = {
        {"zoning id at 3.1", "ZK BPZ-8 SEP    ", "3.1", true, false},
        {"zoning id at 3.09", "ZK BPZ-12 SEP   ", "3.09", false, false},
        {"zoning id at 10", "ZK BPZ-24 SEP   ", "10", true, false},
        {"zoning id, unparsable revision", "ZK BPZ-8 SEP    ", "v3", false, false},
        {"zoning id without a revision", "ZK BPZ-8 SEP    ", nullptr, false, false},
        {"zoning id trimmed", "ZK BPZ-8 SEP", "5", false, false},
        {"configuration-mode id at 2", "ZK PTM-16 SEP   ", "2", false, true},
        {"configuration-mode id at 1.99", "ZK ENC-D3 SEP   ", "1.99", false, false},
        {"revision without a product id", nullptr, "9", false, false},
        {"other product", "ZK CAGE 8       ", "9", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Schema::SEP sep(Address("SIM\\ctl1", "CISS:1", "1"), false, "");
        // A null entry leaves the attribute missing, which is a different case from publishing an
        // empty text.
        if (c.product) sep.SetAttribute(ATTR_NAME_PRODUCT_ID, Core::AttributeValue(c.product));
        if (c.revision)
            sep.SetAttribute(ATTR_NAME_FIRMWARE_REVISION, Core::AttributeValue(c.revision));
        EXPECT_EQ(c.zoning, sep.IsZoningSupported());
        EXPECT_EQ(c.configurationMode, sep.IsConfigurationModeSupported());
        // IsConfigurable is expected to follow the configuration mode alone: a SEP that supports
        // only zoning is not configurable.
        EXPECT_EQ(c.configurationMode, sep.IsConfigurable());
    }
    // Codes 5 and 255 lie outside the named ones and fall back to the simple type, the same text
    // as code 0.
    const std::pair<std::uint8_t, const char*> types[] = {
        {0, ATTR_VALUE_SEP_TYPE_SIMPLE},         {1, ATTR_VALUE_SEP_TYPE_DIRECT_SGPIO},
        {2, ATTR_VALUE_SEP_TYPE_SGPIO_OVER_SMP}, {3, ATTR_VALUE_SEP_TYPE_SSP},
        {4, ATTR_VALUE_SEP_TYPE_DIRECT_I2C},     {5, ATTR_VALUE_SEP_TYPE_SIMPLE},
        {255, ATTR_VALUE_SEP_TYPE_SIMPLE},
    };
    // The texts are compared by content, not by pointer. The code is converted to int for the
    // message because a std::uint8_t would be printed as a character.
    for (const auto& [code, text] : types) EXPECT_STREQ(text, SEPTypeText(code)) << int(code);
}

// Checks what happens when a parent receives a device it already has: ReceiveDevice returns false
// and the existing child takes over the new contents. It returns true when the device becomes a
// new child.
TEST(AdapterDevices, RediscoveryMergesIntoTheExistingChild) {
    Tree t;
    // A cage found again takes the new drive map and keeps its place.
    Core::DevicePtr cage = MakeAdapterDevice<Schema::DriveCage>(1, 0, "1I", MapOf({1, 2}));
    t.controller->ReceiveDevice(cage);
    // The second cage has the same three values, so it is merged and not added. Its map replaces
    // the old one and is not combined with it: after {1, 2} and then {2, 5}, bit 5 is set and bit
    // 1 is gone.
    EXPECT_FALSE(t.controller->ReceiveDevice(
        MakeAdapterDevice<Schema::DriveCage>(1, 0, "1I", MapOf({2, 5}))));
    // Refers to the cage received first, so the checks show that the original node was updated in
    // place.
    auto& kept = dynamic_cast<Schema::DriveCage&>(*cage);
    EXPECT_TRUE(kept.GetDriveMap().IsBitSet(5));
    EXPECT_FALSE(kept.GetDriveMap().IsBitSet(1));
    // A different port name makes this another cage, so it is added and the result is true.
    EXPECT_TRUE(
        t.controller->ReceiveDevice(MakeAdapterDevice<Schema::DriveCage>(1, 0, "2I", MapOf({}))));

    // A group found again with other members takes them.
    Core::DevicePtr group = MakeAdapterDevice<Schema::MirrorGroup>(0, Schema::MemberList{1, 2});
    t.controller->ReceiveDevice(group);
    EXPECT_FALSE(t.controller->ReceiveDevice(
        MakeAdapterDevice<Schema::MirrorGroup>(0, Schema::MemberList{7})));
    // The list is replaced as a whole: members 1 and 2 are gone and 7 alone remains.
    EXPECT_EQ((Schema::MemberList{7}), dynamic_cast<Schema::MirrorGroup&>(*group).GetMemberList());
    // Another class's device changes nothing.
    group->UpdateFrom(MakeAdapterDevice<Schema::ParityGroup>(0, Schema::MemberList{9}));
    EXPECT_EQ((Schema::MemberList{7}), dynamic_cast<Schema::MirrorGroup&>(*group).GetMemberList());

    // The same remote volume below two controllers has one id.
    Core::DevicePtr other = schematest::MakeController("2");
    t.root->ReceiveDevice(other);
    // Makes a separate object on each call, since the two controllers each need a volume of their
    // own with the same identifier.
    auto volume = [] {
        auto rv = MakeAdapterDevice<Schema::RemoteVolume>();
        rv->SetAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, Core::AttributeValue("AB"));
        return rv;
    };
    Core::DevicePtr a = volume(), b = volume();
    t.controller->ReceiveDevice(a);
    other->ReceiveDevice(b);
    // The ids agree because a remote volume's text leaves out the parent; a cage below the same
    // two controllers would get two different ids.
    EXPECT_EQ(Tree::Id(a), Tree::Id(b));

    // An HBA found again under the same node name merges its attributes.
    Core::DevicePtr hba = MakeAdapterDevice<Schema::HostBusAdapter>(std::string("a"));
    // The node name has to be in place before the adapter is received, as both its id and its
    // comparison depend on it.
    hba->SetAttribute(ATTR_NAME_DEVICE_NODE_NAME, Core::AttributeValue("NODE"));
    t.root->ReceiveDevice(hba);
    Core::DevicePtr again = MakeAdapterDevice<Schema::HostBusAdapter>(std::string("a"));
    again->SetAttribute(ATTR_NAME_DEVICE_NODE_NAME, Core::AttributeValue("NODE"));
    // Only the second adapter carries the marketing name, so finding it on the first one proves
    // that the attributes were merged.
    again->SetAttribute(ATTR_NAME_MARKETING_NAME, Core::AttributeValue("ZK HB-9208"));
    EXPECT_FALSE(t.root->ReceiveDevice(again));
    EXPECT_EQ("ZK HB-9208", hba->GetAttributeString(ATTR_NAME_MARKETING_NAME));
}

// Sets one child below each kind of adapter and checks what the two searches return.
// FindOwningAdapter accepts an array controller, an HBA or a failed controller;
// FindOwningController accepts the first and the last but not an HBA.
TEST(AdapterDevices, OwningSearchesFallBackInOrder) {
    Tree t;
    Core::DevicePtr enclosure = MakeAdapterDevice<TestForwarder>("SE");
    t.controller->ReceiveDevice(enclosure);
    Core::DevicePtr hbaEnclosure = MakeAdapterDevice<TestForwarder>("SE2");
    t.hba->ReceiveDevice(hbaEnclosure);
    Core::DevicePtr failedChild = MakeAdapterDevice<TestForwarder>("SE3");
    t.failed->ReceiveDevice(failedChild);
    EXPECT_EQ(t.controller.Get(), Schema::FindOwningAdapter(enclosure).Get());
    // The search includes its starting point: a controller is its own owning controller.
    EXPECT_EQ(t.controller.Get(), Schema::FindOwningController(t.controller).Get());
    EXPECT_EQ(t.hba.Get(), Schema::FindOwningAdapter(hbaEnclosure).Get());
    // An HBA above the device does not count as a controller, so the result is null although an
    // owning adapter exists.
    EXPECT_EQ(nullptr, Schema::FindOwningController(hbaEnclosure).Get());
    EXPECT_EQ(t.failed.Get(), Schema::FindOwningAdapter(failedChild).Get());
    EXPECT_EQ(t.failed.Get(), Schema::FindOwningController(failedChild).Get());
    // The root has nothing above it, and a null device is accepted as input; both give a null
    // result.
    EXPECT_EQ(nullptr, Schema::FindOwningAdapter(t.root).Get());
    EXPECT_EQ(nullptr, Schema::FindOwningAdapter(Core::DevicePtr()).Get());
}

// Commands reach the simulated hardware through the classes' own transports, and BMIC commands
// through the forwarding chain to the controller.
class AdapterDevicesSim : public schematest::SchemaSimTest {};

// Sends a BMIC command through devices that have no BMIC transport of their own. Before they enter
// the tree the command must fail; afterwards it must reach the simulated controller by way of the
// parents.
TEST_F(AdapterDevicesSim, BmicCommandsForwardThroughTheParentsToTheController) {
    Core::DevicePtr root = Schema::ModRoot::Create();
    // The limits 32 and 128 come back below as the logical and the physical drive maximum, which
    // shows that the answers are the controller's.
    Core::DevicePtr controller = Controller("ctl1", 32, 128);
    root->ReceiveDevice(controller);
    // A node between controller and device makes the command travel over two hops. It is received
    // by the controller before the loop starts, so the chain is complete as soon as a device is
    // put below it.
    Core::DevicePtr enclosure = MakeAdapterDevice<TestForwarder>("SE");
    controller->ReceiveDevice(enclosure);
    const std::string sepAddress = PhysicalAddress("ctl1", 8, "SEP");
    struct Case {
        const char* name;
        Core::DevicePtr parent, device;
    };
    // The external controller hangs directly below the controller, so its commands pass one hop
    // where the other three devices need two.
    const Case cases[] = {
        {"cage", enclosure, MakeAdapterDevice<Schema::DriveCage>(0, 0, "1I", MapOf({}))},
        {"expander", enclosure,
         MakeAdapterDevice<Schema::Expander>(PhysicalAddress("ctl1", 9, "EXPANDER"))},
        {"SEP", enclosure, MakeAdapterDevice<Schema::SEP>(sepAddress, false, "")},
        {"external controller", controller,
         MakeAdapterDevice<Schema::ExternalArrayController>(
             PhysicalAddress("ctl1", 10, "CONTROLLER"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer is to Core::Device, while the BMIC interface is another base of the same
        // object, so a dynamic cast is needed to get across.
        auto* bmic = dynamic_cast<BMICDevice*>(c.device.Get());
        // A fatal assertion, because the lines after it dereference the pointer.
        ASSERT_NE(nullptr, bmic);
        // Detached: nothing to forward to.
        SenseControllerCommand<IdentifyControllerTrait> lost;
        EXPECT_FALSE(lost.Execute(*bmic));
        // A device without a parent reports zero drives, not an error, so code that sizes
        // something by this limit has to expect zero.
        EXPECT_EQ(0, bmic->GetMaxPhysicalDrives());
        // From here on the same object is used with a parent, so the parent is the only thing that
        // has changed since the failed attempt.
        c.parent->ReceiveDevice(c.device);
        EXPECT_EQ(128, bmic->GetMaxPhysicalDrives());
        EXPECT_EQ(32, bmic->GetMaxLogicalDrives());
        SenseControllerCommand<IdentifyControllerTrait> identify;
        ASSERT_TRUE(identify.Execute(*bmic)) << simtest::LogText(*machine_);
        // Takes the answer's bytes and reads 16 of them at the offset the catalogue gives for
        // sProductID. Finding the controller's product name there shows that real identify data
        // came back, and not merely a success status.
        EXPECT_EQ(
            "ZK RA-840",
            simtest::Text(
                simtest::Bytes(identify.GetBytes(), identify.GetBytes() + 1024),
                StructureCatalogue::FieldOffset("IDENTIFY_CONTROLLER", "sProductID").value(), 16));
    }
}

// Unlike the BMIC commands above, these devices are never put into a tree: the address given to
// the constructor is enough for a SCSI command to arrive.
TEST_F(AdapterDevicesSim, ScsiCommandsGoToTheDevicesOwnAddress) {
    // The SEP of ctl1's cage and the HBA's expander card answer INQUIRY as enclosure services.
    std::uint16_t sepIndex = 0;
    sim::Bytes8 cardSas{};
    // The index and the SAS address are copied out inside the callback, so no reference into the
    // simulated hardware is kept after it returns. Reading them from there also keeps the test in
    // step with the simulated layout.
    machine_->Inspect([&](const sim::Hardware& hw) {
        sepIndex = hw.controllers[0]->enclosures[0].sepIndex;
        cardSas = hw.hbas[0]->expanders[0]->sepSasAddress;
    });
    struct Case {
        const char* name;
        Core::DevicePtr device;
    };
    // The two rows cover both ways of addressing a SEP: by its index below an array controller,
    // and by its SAS address behind an HBA.
    const Case cases[] = {
        {"SEP of a controller",
         MakeAdapterDevice<Schema::SEP>(PhysicalAddress("ctl1", sepIndex, "SEP"), false, "")},
        {"SEP behind an HBA",
         MakeAdapterDevice<Schema::SEP>(HbaDeviceAddress("hba1", cardSas, "SEP"), true,
                                        simtest::HexOf(cardSas.data(), 8))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* scsi = dynamic_cast<SCSIDevice*>(c.device.Get());
        // Stops the test here if the device has no SCSI interface, as the command below
        // dereferences the pointer.
        ASSERT_NE(nullptr, scsi);
        // Cleared first, so that a reply that never arrived would leave type 0 and fail the last
        // check.
        std::uint8_t data[96] = {};
        SCSIIdentify inquiry(data, sizeof data);
        ASSERT_TRUE(inquiry.Execute(*scsi)) << simtest::LogText(*machine_);
        // The low five bits of the first INQUIRY byte hold the device type, and the upper three
        // the qualifier, which the mask removes. Type 0x0D shows that the SEP itself answered and
        // not, for example, a disk, whose type is 0.
        EXPECT_EQ(0x0D, data[0] & 0x1F) << "enclosure services device";
    }
}

}  // namespace
