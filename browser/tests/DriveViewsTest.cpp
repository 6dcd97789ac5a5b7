// The assigned, configured and physical-device views of one selected controller, and the checks,
// summary and combined operations of a selection of several unassigned drives, on fixture
// devices hung below the started browser layer's root. Each body runs in a fresh process.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BrowserTestSupport.h"
#include "OperationTestDevices.h"
#include "SortListText.h"
#include "browser/src/SALConstants.h"
#include "browser/src/operations/OfferedOperations.h"
#include "browser/src/operations/OperationCommands.h"
#include "browser/src/operations/OperationHandler.h"
#include "browser/src/operations/PerTypeOperations.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/DeviceSortLists.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "browser/src/views/DisplayNames.h"
#include "browser/src/views/SelectionChecks.h"
#include "browser/src/views/SortListBuilders.h"
#include "browser/src/views/ViewKeys.h"

namespace {

using browsertest::BrowserTest;
using optest::AddMenuNode;
using optest::CapabilityHandle;
using optest::IdOf;
using servicestest::InFreshProcess;
using Attrs = std::map<std::string, std::string>;

// Copies the library's own vector into a std::vector so that gtest can compare it with ViewIdsOf
// and print both on a mismatch. Order and duplicates survive the copy, so each comparison also
// checks the order of the rows. Some callers drop the result and want only the enumeration itself.
std::vector<std::string> ListViewIds(const char* type) {
    const Common::vector<std::string> ids = KVTSAL::EnumerateDevices(type);
    return std::vector<std::string>(ids.begin(), ids.end());
}

// Keeps the given order and repeats, so an expected list may name one device twice, as the
// assigned view does for the shared spare.
std::vector<std::string> ViewIdsOf(std::initializer_list<Core::DevicePtr> devices) {
    std::vector<std::string> ids;
    for (const Core::DevicePtr& device : devices) ids.push_back(IdOf(device));
    return ids;
}

// Links one way only: the device gets a new association that holds the partners, and the partners
// get nothing. A relation that must be readable from both ends needs a second call with the roles
// swapped, as SelectController does for arrays and their drives.
void LinkDevices(const Core::DevicePtr& device, const char* name,
                 std::initializer_list<Core::DevicePtr> partners) {
    Common::shared_ptr<Core::DeviceAssociation> association(new Core::DeviceAssociation(name));
    for (const Core::DevicePtr& partner : partners) association->ReceiveDevice(partner);
    device->AddAssociation(association);
}

// ---- views ----

// Controller C: enclosure E (port 1E, box 1) with data drives of arrays 9 and 10 and a spare of
// both, all SAS; a SATA drive on the controller holding the data of caching array 3; ports 1E
// and 2I (unused).
class DriveViews : public BrowserTest {
protected:
    // Creation order is part of the fixture. The expected row numbers follow it: d10_ is made
    // before d9_ and array 10 before array 9, so a view that sorts by bay or by array number gives
    // a visibly different order from one that follows the tree. Adding or moving a node here
    // shifts the numbers in the filter texts below.
    void Build() {
        Start();
        const Core::DevicePtr root = Manager().GetRootDevice();
        // ASSERT_TRUE returns from the enclosing function on failure, so this helper has to return
        // void.
        ASSERT_TRUE(root);
        c_ = AddMenuNode(root, "AC:C", ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
        e_ = AddMenuNode(c_, "SE:E", ATTR_VALUE_TYPE_STORAGE_ENCLOSURE,
                         {{ATTR_NAME_PORT, "1E"}, {ATTR_NAME_BOX, "1"}});
        const auto drive = [](const Core::DevicePtr& parent, const std::string& key,
                              const char* interfaceType, const char* driveType, const char* port,
                              const char* bay) {
            Attrs attributes = {{ATTR_NAME_INTERFACE, interfaceType},
                                {ATTR_NAME_DRIVE_TYPE, driveType},
                                {ATTR_NAME_BOX, "1"},
                                {ATTR_NAME_BAY, bay}};
            // A null port leaves the attribute out altogether instead of setting it to an empty
            // text. The SATA drive relies on this: with no port attribute it lands in the
            // STR_UNKNOWN port group.
            if (port) attributes[ATTR_NAME_PORT] = port;
            return AddMenuNode(parent, key, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, attributes);
        };
        // The bays run against the creation order: d10_ is in bay 2, d9_ in bay 1 and spare_ in
        // bay 3. Sorted by location the three rows 0,1,2 therefore read 1,0,2, which is what the
        // physical-device test expects.
        d10_ = drive(e_, "PD:1", ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_DRIVE_TYPE_DATA, "1E", "2");
        d9_ = drive(e_, "PD:2", ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_DRIVE_TYPE_DATA, "1E", "1");
        spare_ =
            drive(e_, "PD:3", ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_DRIVE_TYPE_SPARE, "1E", "3");
        sata_ =
            drive(c_, "PD:4", ATTR_VALUE_INTERFACE_SATA, ATTR_VALUE_DRIVE_TYPE_DATA, nullptr, "1");
        a10_ = AddMenuNode(c_, "AR:10", ATTR_VALUE_TYPE_ARRAY, {{ATTR_NAME_ARRAY_NUMBER, "10"}});
        ld10_ = AddMenuNode(a10_, "LD:10", ATTR_VALUE_TYPE_LOGICAL_DRIVE);
        a9_ = AddMenuNode(c_, "AR:9", ATTR_VALUE_TYPE_ARRAY, {{ATTR_NAME_ARRAY_NUMBER, "9"}});
        ld9_ = AddMenuNode(a9_, "LD:9", ATTR_VALUE_TYPE_LOGICAL_DRIVE);
        // This array has a cache type but no array number and no logical drive. That sets it apart
        // from arrays 9 and 10, and the configured view is expected to show neither it nor its
        // drive.
        cache_ = AddMenuNode(c_, "AR:3", ATTR_VALUE_TYPE_ARRAY,
                             {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE}});
        port1E_ = AddMenuNode(c_, "PT:1E", ATTR_VALUE_TYPE_PORT, {{ATTR_NAME_PORT_NAME, "1E"}});
        port2I_ = AddMenuNode(c_, "PT:2I", ATTR_VALUE_TYPE_PORT, {{ATTR_NAME_PORT_NAME, "2I"}});
        // The returned ids are not needed. The call enumerates the controllers once the whole tree
        // stands, before a test selects one of them.
        ListViewIds(KVTSAL::kTypeQuorvexController);
    }
    // Selects the controller; the associations come after the selection's reenumeration.
    void SelectController(bool twoArrays = true) {
        ASSERT_TRUE(Manager().SelectDevice(IdOf(c_)));
        LinkDevices(a10_, ASSOCIATION_DATA_DRIVE, {d10_});
        LinkDevices(a10_, ASSOCIATION_SPARE_DRIVE, {spare_});
        if (twoArrays) {
            LinkDevices(a9_, ASSOCIATION_DATA_DRIVE, {d9_});
            LinkDevices(a9_, ASSOCIATION_SPARE_DRIVE, {spare_});
            LinkDevices(d9_, ASSOCIATION_DATA_DRIVE, {a9_});
            // The order of the partners matters: a10_ is the spare's first array, and the assigned
            // view is expected to file both of the spare's rows under it.
            LinkDevices(spare_, ASSOCIATION_SPARE_DRIVE, {a10_, a9_});
            LinkDevices(cache_, ASSOCIATION_DATA_DRIVE, {sata_});
        } else {
            LinkDevices(spare_, ASSOCIATION_SPARE_DRIVE, {a10_});
        }
        LinkDevices(d10_, ASSOCIATION_DATA_DRIVE, {a10_});
        // Set in both variants. With twoArrays false the drive still names its array while the
        // array does not name the drive, and the assigned view is then expected to leave the drive
        // out. So its rows come from the arrays' side of the link.
        LinkDevices(sata_, ASSOCIATION_DATA_DRIVE, {cache_});
    }

    // The number in a name ties the devices together: d10_ and ld10_ belong to a10_, d9_ and ld9_
    // to a9_. The spare serves both arrays, and sata_ belongs to cache_.
    Core::DevicePtr c_, e_, d10_, d9_, spare_, sata_, a10_, ld10_, a9_, ld9_, cache_, port1E_,
        port2I_;
};

TEST_F(DriveViews, AssignedViewListsASharedSpareOncePerArrayUnderItsFirstArray) {
    InFreshProcess([this] {
        Build();
        EXPECT_TRUE(ListViewIds(KVTSAL::kTypeAssignedDrive).empty()) << "no controller selected";
        // Without a selection the sort list still carries its heading, but no filter follows it.
        EXPECT_EQ("Array Type",
                  sortlisttext::FilterText(KVTSAL::GetDeviceSortLists(KVTSAL::kTypeAssignedDrive)));
        SelectController();
        // The rows go array by array in tree order: array 10 gives rows 0 and 1, array 9 rows 2
        // and 3, the caching array row 4. The spare takes rows 1 and 3 because both arrays hold
        // it.
        EXPECT_EQ(ViewIdsOf({d10_, spare_, d9_, spare_, sata_}),
                  ListViewIds(KVTSAL::kTypeAssignedDrive));
        // Array keys by their id bytes: ":10" before ":3" before ":9".
        EXPECT_EQ("Array Type\nSTR_ALL [None (none: None=0,1,2,3,4)] [Array (" + IdOf(a10_) +
                      ": None=0,1,3) (" + IdOf(cache_) + ": None=4) (" + IdOf(a9_) + ": None=2)]",
                  sortlisttext::FilterText(KVTSAL::GetDeviceSortLists(KVTSAL::kTypeAssignedDrive)));
    });
}

TEST_F(DriveViews, AssignedViewOfOneArrayHasNoArrayGroup) {
    InFreshProcess([this] {
        Build();
        // An array without any association must add neither a row nor a group. It is made before
        // the selection so that the selection's enumeration already finds it.
        AddMenuNode(c_, "AR:X", ATTR_VALUE_TYPE_ARRAY);  // no drives
        SelectController(false);
        // Only d10_ and the spare remain, as rows 0 and 1. With a single array in use the grouping
        // by array is expected to vanish, and the ungrouped sort is all that is left.
        EXPECT_EQ("Array Type\nSTR_ALL [None (none: None=0,1)]",
                  sortlisttext::FilterText(KVTSAL::GetDeviceSortLists(KVTSAL::kTypeAssignedDrive)));
    });
}

TEST_F(DriveViews, ConfiguredViewLeavesCachingDataOutAndGroupsByArrayNumber) {
    InFreshProcess([this] {
        Build();
        EXPECT_EQ("STR_SHOW", sortlisttext::FilterText(
                                  KVTSAL::GetDeviceSortLists(KVTSAL::kTypeConfiguredDrive)));
        SelectController();
        // The logical drives take rows 0 and 1, the data drives 2 and 3, the spare 4. Here the
        // shared spare is listed once, unlike in the assigned view, where it has a row for each
        // array.
        EXPECT_EQ(ViewIdsOf({ld10_, ld9_, d10_, d9_, spare_}),
                  ListViewIds(KVTSAL::kTypeConfiguredDrive))
            << "the caching array's data drive is not listed";
        // Sets by the number after the last colon (9 before 10); logical drives first, then data
        // drives, then the spare, each by location.
        const std::string nine = " (" + IdOf(a9_) + ": None=";
        const std::string ten = " (" + IdOf(a10_) + ": None=";
        // The spare, row 4, appears in both array groups: array 9 holds 1,3,4 (ld9_, d9_, spare)
        // and array 10 holds 0,2,4 (ld10_, d10_, spare). The logical view keeps only rows 0 and 1
        // and the physical view only 2, 3 and 4, with the row numbers unchanged by the filter.
        EXPECT_EQ(
            "STR_SHOW\n"
            "STR_ALL [STR_ARRAY" +
                nine + "1,3,4)" + ten +
                "0,2,4)]\n"
                "STR_LOGICAL_VIEW [STR_ARRAY" +
                nine + "1)" + ten +
                "0)]\n"
                "STR_PHYSICAL_VIEW [STR_ARRAY" +
                nine + "3,4)" + ten + "2,4)]",
            sortlisttext::FilterText(KVTSAL::GetDeviceSortLists(KVTSAL::kTypeConfiguredDrive)));
    });
}

TEST_F(DriveViews, PhysicalDeviceViewGroupsByInterfaceHolderAndPort) {
    InFreshProcess([this] {
        Build();
        // The enclosure list does not need a selected controller, whereas the physical-device list
        // stays empty until one is selected.
        EXPECT_EQ(ViewIdsOf({e_}), ListViewIds(KVTSAL::kTypeStorageEnclosure))
            << "nothing selected";
        EXPECT_TRUE(ListViewIds(KVTSAL::kTypePhysicalDevices).empty());
        EXPECT_EQ("STR_SHOW", sortlisttext::FilterText(
                                  KVTSAL::GetDeviceSortLists(KVTSAL::kTypePhysicalDevices)));
        SelectController();
        EXPECT_EQ(ViewIdsOf({d10_, d9_, spare_, sata_}), ListViewIds(KVTSAL::kTypePhysicalDrive));
        // The combined list puts the drives first and the enclosure last, as row 4. That row turns
        // up in none of the groups checked below, which hold drives only.
        EXPECT_EQ(ViewIdsOf({d10_, d9_, spare_, sata_, e_}),
                  ListViewIds(KVTSAL::kTypePhysicalDevices));
        EXPECT_EQ(ViewIdsOf({e_}), ListViewIds(KVTSAL::kTypeStorageEnclosure));

        // The controller's label ("Storage Enclosure") sorts before E's ("...:1E:1"); ports in
        // list order, the SATA drive's missing port last.
        const std::string holders = " [STR_ENCLOSURE (" + IdOf(c_) + ": None=";
        // Builds the port part of the expected text for one interface filter. Port 2I has no
        // drives but its group must still be there, empty, so the set of groups is the same under
        // each filter.
        const auto ports = [&](const std::string& used, const std::string& unknown) {
            return " [STR_PORT (" + IdOf(port1E_) + ": None=" + used + ") (" + IdOf(port2I_) +
                   ": None=) (STR_UNKNOWN: None=" + unknown + ")]";
        };
        // The SAS filter leaves the controller's own group empty and puts 1,0,2 under the
        // enclosure. The SATA filter is the reverse, with row 3 directly on the controller and in
        // the unknown port group. STR_ALL joins the two.
        EXPECT_EQ(
            "STR_SHOW\n"
            "ATTR_VALUE_INTERFACE_SAS" +
                holders + ") (" + IdOf(e_) + ": None=1,0,2)]" + ports("1,0,2", "") +
                "\nATTR_VALUE_INTERFACE_SATA" + holders + "3) (" + IdOf(e_) + ": None=)]" +
                ports("", "3") + "\nSTR_ALL" + holders + "3) (" + IdOf(e_) + ": None=1,0,2)]" +
                ports("1,0,2", "3"),
            sortlisttext::FilterText(KVTSAL::GetDeviceSortLists(KVTSAL::kTypePhysicalDevices)));

        // Two selected drives leave no single controller to list from, so the views must be empty.
        // That includes the enclosure list, which did return E while nothing was selected.
        ASSERT_TRUE(Manager().SelectDevices({IdOf(d10_), IdOf(d9_)}));
        EXPECT_TRUE(ListViewIds(KVTSAL::kTypePhysicalDrive).empty());
        EXPECT_TRUE(ListViewIds(KVTSAL::kTypeStorageEnclosure).empty());
        EXPECT_TRUE(ListViewIds(KVTSAL::kTypeConfiguredDrive).empty());
    });
}

// Below a host bus adapter the tree shows every drive, its hard disks too: the physical-drive
// and physical-device lists of a selected adapter hold its drives, those in its enclosure
// included; the solid-state list only its SSDs.
TEST_F(DriveViews, AHostBusAdapterListsEveryDriveBelowIt) {
    InFreshProcess([this] {
        Start();
        const Core::DevicePtr root = Manager().GetRootDevice();
        ASSERT_TRUE(root);
        const Core::DevicePtr adapter = AddMenuNode(root, "HBA:H", ATTR_VALUE_TYPE_HBA);
        const auto drive = [](const Core::DevicePtr& parent, const std::string& key,
                              const char* interfaceType, const char* serial) {
            return AddMenuNode(
                parent, key, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE,
                {{ATTR_NAME_INTERFACE, interfaceType}, {ATTR_NAME_SERIAL_NUMBER, serial}});
        };
        // The serial numbers run against the tree order: the enclosed SSD has A, the SSD directly
        // on the adapter has C. This tells an order by serial number from an order by position.
        const Core::DevicePtr hdd = drive(adapter, "NQ:1", ATTR_VALUE_INTERFACE_SAS, "B");
        const Core::DevicePtr ssd = drive(adapter, "NQ:2", ATTR_VALUE_INTERFACE_SATA_SSD, "C");
        const Core::DevicePtr enclosure =
            AddMenuNode(adapter, "SE:H", ATTR_VALUE_TYPE_STORAGE_ENCLOSURE);
        const Core::DevicePtr enclosed =
            drive(enclosure, "NQ:3", ATTR_VALUE_INTERFACE_SAS_SSD, "A");
        EXPECT_EQ(ViewIdsOf({adapter}), ListViewIds(KVTSAL::kTypeHostBusAdapter));
        EXPECT_TRUE(ListViewIds(KVTSAL::kTypePhysicalDrive).empty()) << "nothing selected";
        ASSERT_TRUE(Manager().SelectDevice(IdOf(adapter)));
        EXPECT_EQ(ViewIdsOf({hdd, ssd, enclosed}), ListViewIds(KVTSAL::kTypePhysicalDrive));
        EXPECT_EQ(ViewIdsOf({hdd, ssd, enclosed, enclosure}),
                  ListViewIds(KVTSAL::kTypePhysicalDevices));
        // The enclosed drive comes first here although the physical-drive list has it last, which
        // agrees with serial A before C. The SAS hard disk with serial B is absent.
        EXPECT_EQ(ViewIdsOf({enclosed, ssd}), ListViewIds(KVTSAL::kTypeSolidStateDevice));
    });
}

// ---- selections of unassigned drives ----

// A group of the create capability: drives of one interface, at most maximum of them.
struct CreateGroup {
    std::string interfaceText;
    std::vector<std::string> drives;
    // Null means that the capability carries no maximum attribute at all, which is a different
    // case from the text "0".
    const char* maximum;
};

// Shared state between a test and CreateCapability, which reads the list on each call. A test can
// thus change what the controller offers after Build has registered the function and selected the
// controller.
std::vector<CreateGroup>& CreateGroups() {
    static std::vector<CreateGroup> groups;
    return groups;
}

// root -> class ATTR_NAME_INTERFACE -> one instance per group -> class ATTR_NAME_UNIQUE_ID (with
// the group's maximum) -> one instance per drive id.
CapabilityHandle CreateCapability(const std::string&) {
    const auto text = [](const char* value) { return Core::AttributeValue(value); };
    CapabilityHandle root(new Core::Capability);
    CapabilityHandle byInterface(new Core::CapabilityClass(text(ATTR_NAME_INTERFACE), text("TEXT"),
                                                           text("ONE"), text("NONE"), text("")));
    for (const CreateGroup& group : CreateGroups()) {
        CapabilityHandle instance(
            new Core::CapabilityInstance(Core::AttributeValue(group.interfaceText), false, false));
        CapabilityHandle drives(new Core::CapabilityClass(text(ATTR_NAME_UNIQUE_ID), text("TEXT"),
                                                          text("MANY"), text("NONE"), text("")));
        // The limit hangs on the drive class of its own group, not on the interface class above
        // it, so each interface can have a different maximum.
        if (group.maximum)
            drives->SetAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM, text(group.maximum));
        for (const std::string& id : group.drives)
            drives->ReceiveCapability(CapabilityHandle(
                new Core::CapabilityInstance(Core::AttributeValue(id), false, false)));
        instance->ReceiveCapability(drives);
        byInterface->ReceiveCapability(instance);
    }
    root->ReceiveCapability(byInterface);
    return root;
}

// What the stub handler was asked to execute: "<id> <name>=<value>,...".
std::vector<std::string>& StubExecutions() {
    static std::vector<std::string> executed;
    return executed;
}

// Stands in for the real handlers, so a test sees which operation ran and with which values while
// no device work is done. Both methods answer with a page that carries the operation's id as its
// name, but only ExecuteOperation leaves a record.
class StubHandler : public KVTSAL::SALOperationHandler {
public:
    using SALOperationHandler::SALOperationHandler;
    KVTSAL::OperationDetailsHandle GetOperationDetails() override {
        return KVTSAL::OperationDetailsHandle(new KVTSAL::OperationDetails(operationId_));
    }
    KVTSAL::OperationDetailsHandle ExecuteOperation(const KVTSAL::NameValueList& values) override {
        std::string call = operationId_ + " ";
        // A comma follows each pair, the last one included, so an expected record with one value
        // ends in a comma too.
        for (const auto& [name, value] : values) call += name + "=" + value + ",";
        StubExecutions().push_back(call);
        return KVTSAL::OperationDetailsHandle(new KVTSAL::OperationDetails(operationId_));
    }
};

// Controller C offering the create operation (and, with boot, the boot-connector one); six
// unassigned SAS drives p0..p5 of 1000000 KiB and more, p0..p4 offering the blink and the erase.
class DriveSelections : public BrowserTest {
protected:
    // Without boot the controller lacks the boot-connector operation. The create checks and the
    // summary rely on that to get the reason for an operation that is not available.
    void Build(bool boot = false) {
        optest::Declare<OPERATION_WRITE_CREATE_ARRAY>();
        optest::Declare<OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY>();
        optest::Declare<OPERATION_WRITE_DEVICE_BLINK>();
        optest::Declare<OPERATION_WRITE_ERASE_DRIVE>();
        // Both create operations share one builder, so they offer the same groups and differ only
        // in whether the controller offers the operation.
        optest::Capabilities()[OPERATION_WRITE_CREATE_ARRAY] = &CreateCapability;
        optest::Capabilities()[OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY] = &CreateCapability;
        CreateGroups().clear();
        Start();
        std::string offers = std::string(OPERATION_WRITE_CREATE_ARRAY) + ";";
        if (boot) offers += std::string(OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY) + ";";
        c_ = AddMenuNode(Manager().GetRootDevice(), "AC:C", ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                         {{optest::ATTR_NAME_TEST_OFFERS, offers}});
        for (int i = 0; i < 6; ++i) {
            // The sizes grow with the index, from 1000000 KiB for p0 to 6000000 KiB for p5, so the
            // smallest drive of a selection is the one with the lowest index.
            const std::string kib = std::to_string(1000000 * (i + 1));
            Attrs attributes = {{ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS},
                                {ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED},
                                {ATTR_NAME_TOTAL_KB, kib}};
            // p5 offers neither operation, which gives the tests a drive that spoils a selection
            // otherwise fit for blinking.
            if (i < 5)
                attributes[optest::ATTR_NAME_TEST_OFFERS] =
                    std::string(OPERATION_WRITE_DEVICE_BLINK) + ";" + OPERATION_WRITE_ERASE_DRIVE +
                    ";";
            drives_.push_back(AddMenuNode(c_, "p" + std::to_string(i),
                                          ATTR_VALUE_TYPE_PHYSICAL_DRIVE, attributes));
        }
        ListViewIds(KVTSAL::kTypeQuorvexController);
        ASSERT_TRUE(Manager().SelectDevice(IdOf(c_)));
        // Checks the fixture itself: if the offers did not reach the devices, the tests would see
        // refusals for the wrong reason.
        ASSERT_TRUE(c_->HasOperation(OPERATION_WRITE_CREATE_ARRAY));
        ASSERT_TRUE(drives_[0]->HasOperation(OPERATION_WRITE_DEVICE_BLINK));
    }
    // Selects the drives of the indexes (the master stays C).
    void Select(std::vector<int> indexes) {
        Common::vector<std::string>& selected = KVTSAL_PRIVATE::Globals().SelectedDeviceIds;
        selected.Clear();
        for (int i : indexes) selected.PushBack(IdOf(drives_[static_cast<std::size_t>(i)]));
    }
    std::vector<std::string> DriveIds(std::vector<int> indexes) {
        std::vector<std::string> ids;
        for (int i : indexes) ids.push_back(IdOf(drives_[static_cast<std::size_t>(i)]));
        return ids;
    }
    static std::vector<std::string> Names(const Common::vector<KVTSAL::Operation>& operations) {
        std::vector<std::string> names;
        for (const KVTSAL::Operation& operation : operations) names.push_back(operation.Name);
        return names;
    }

    Core::DevicePtr c_;
    std::vector<Core::DevicePtr> drives_;
};

TEST_F(DriveSelections, CreateCheckReasons) {
    InFreshProcess([this] {
        Build();
        struct Case {
            const char* what;
            std::vector<CreateGroup> groups;
            std::vector<int> selected;
            std::map<int, std::string> bootConnectors;
            bool answer;
            std::int32_t reason;  // -1: left alone
        };
        const std::vector<std::string> all = DriveIds({0, 1, 2, 3, 4, 5});
        // Two selected drives in different groups are incompatible even though each is offered. A
        // drive in no group cannot be used, unless the selected drives sit on different boot
        // connectors, which gives the port-type reason instead. The limit is inclusive: with a
        // maximum of 4, four drives pass and five fail.
        const Case cases[] = {
            {"one group", {{"SAS", all, "4"}}, {0, 1}, {}, true, -1},
            {"two groups",
             {{"A", DriveIds({0}), nullptr}, {"B", DriveIds({1}), nullptr}},
             {0, 1},
             {},
             false,
             KVTSAL::kReasonIncompatibleDrives},
            {"a drive not offered",
             {{"A", DriveIds({0}), nullptr}},
             {0, 1},
             {},
             false,
             KVTSAL::kReasonCannotUseDrive},
            {"not offered, one boot connector",
             {{"A", DriveIds({0}), nullptr}},
             {0, 1},
             {{0, "1I"}, {1, "1I"}},
             false,
             KVTSAL::kReasonCannotUseDrive},
            {"not offered, two boot connectors",
             {{"A", DriveIds({0}), nullptr}},
             {0, 1, 2},
             {{0, "1I"}, {2, "2I"}},
             false,
             KVTSAL::kReasonIncompatiblePortTypes},
            {"five over a maximum of 4",
             {{ATTR_VALUE_INTERFACE_SAS, all, "4"}},
             {0, 1, 2, 3, 4},
             {},
             false,
             KVTSAL::kReasonExceedMaxDrives},
            {"four at a maximum of 4",
             {{ATTR_VALUE_INTERFACE_SAS, all, "4"}},
             {0, 1, 2, 3},
             {},
             true,
             -1},
            {"a maximum of 0 never limits",
             {{ATTR_VALUE_INTERFACE_SAS, all, "0"}},
             {0, 1, 2, 3, 4},
             {},
             true,
             -1},
            {"nothing selected",
             {{"SAS", all, nullptr}},
             {},
             {},
             false,
             KVTSAL::kReasonOperationNotAvailable},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            CreateGroups() = c.groups;
            // The drives outlive a case, so each one is set or reset here. Otherwise p1 would keep
            // the "1I" of the fourth case in the fifth, which names connectors for p0 and p2 only.
            for (std::size_t i = 0; i < drives_.size(); ++i) {
                const auto boot = c.bootConnectors.find(static_cast<int>(i));
                if (boot == c.bootConnectors.end())
                    drives_[i]->RemoveAttribute(ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR);
                else
                    drives_[i]->SetAttribute(ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR,
                                             Core::AttributeValue(boot->second));
            }
            Select(c.selected);
            std::string path = "before";
            // -1 is a marker that tells an untouched reason from a written one: a successful check
            // is expected to leave it as it is.
            std::int32_t reason = -1;
            EXPECT_EQ(c.answer, KVTSAL::CanCreateArrayFromSelection(path, &reason,
                                                                    OPERATION_WRITE_CREATE_ARRAY));
            EXPECT_EQ(c.reason, reason);
        }

        CreateGroups() = {{"SAS", all, nullptr}};
        Select({0, 1});
        std::string path;
        std::int32_t reason = -1;
        EXPECT_TRUE(
            KVTSAL::CanCreateArrayFromSelection(path, &reason, OPERATION_WRITE_CREATE_ARRAY));
        // The path leads through the capability tree to the class that holds the drive ids: the
        // root, the interface class, the matching instance SAS, then the unique-id class. It ends
        // in a separator, ready for a drive id.
        EXPECT_EQ("ROOT|ATTR_NAME_INTERFACE|SAS|ATTR_NAME_UNIQUE_ID|", path);
        EXPECT_FALSE(KVTSAL::CanCreateArrayFromSelection(
            path, &reason, OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY));
        EXPECT_EQ(KVTSAL::kReasonOperationNotAvailable, reason) << "the controller lacks it";

        // The selection is now p0, p1 and an unknown id. The two real drives still decide the
        // answer.
        KVTSAL_PRIVATE::Globals().SelectedDeviceIds.PushBack("no such drive");
        reason = -1;
        EXPECT_TRUE(
            KVTSAL::CanCreateArrayFromSelection(path, &reason, OPERATION_WRITE_CREATE_ARRAY))
            << "an id naming no device is skipped";
    });
}

TEST_F(DriveSelections, BlinkAndEraseChecks) {
    InFreshProcess([this] {
        Build();
        std::int32_t reason = -1;
        Select({0});
        EXPECT_TRUE(KVTSAL::CanBlinkSelection(&reason));
        EXPECT_FALSE(KVTSAL::CanEraseSelection(&reason, OPERATION_WRITE_ERASE_DRIVE))
            << "erasing needs two drives";
        EXPECT_EQ(KVTSAL::kReasonOperationNotAvailable, reason);
        Select({0, 1});
        reason = -1;
        EXPECT_TRUE(KVTSAL::CanEraseSelection(&reason, OPERATION_WRITE_ERASE_DRIVE));
        // Both drives do offer the blink, so the refusal comes from the operation not being an
        // erase and not from a missing offer.
        EXPECT_FALSE(KVTSAL::CanEraseSelection(&reason, OPERATION_WRITE_DEVICE_BLINK))
            << "not an erase operation";
        EXPECT_FALSE(KVTSAL::CanEraseSelection(&reason, OPERATION_WRITE_STOP_DRIVE_ERASE));
        // One drive without the offer is enough to refuse the whole selection, though p0 alone
        // passed above.
        Select({0, 5});
        // The marker is set again because an earlier refusal has already stored the same reason.
        // Without this the check below could pass on the old value.
        reason = -1;
        EXPECT_FALSE(KVTSAL::CanBlinkSelection(&reason)) << "p5 offers no blink";
        EXPECT_EQ(KVTSAL::kReasonOperationNotAvailable, reason);
        // An empty selection must be refused explicitly: a plain "every drive offers it" test
        // would hold for no drives at all.
        Select({});
        EXPECT_FALSE(KVTSAL::CanBlinkSelection(&reason));
    });
}

TEST_F(DriveSelections, SummaryShowsTheSizeOrWhyNot) {
    InFreshProcess([this] {
        Build();
        CreateGroups() = {{ATTR_VALUE_INTERFACE_SAS, DriveIds({0, 1, 2, 3, 4, 5}), "4"}};
        using Rows = KVTSAL::DetailsRows;
        // p1 is selected before p0 on purpose. The expected size is the number of drives times the
        // smallest one, 2 * 1000000 KiB, and not the sum of 3000000 KiB or twice the first drive's
        // 2000000 KiB.
        Select({1, 0});
        KVTSAL::DetailsPage page = KVTSAL::BuildUnassignedDrivesDetails();
        ASSERT_EQ(1u, page.Size());
        EXPECT_EQ("STR_LESS_INFO", page[0].first);
        EXPECT_EQ((Rows{{"STR_SELECTED", "2"},
                        {"STR_SIZE", KVTSAL::FormatCapacityText(2ull * 1000000 * 1024)}}),
                  page[0].second);

        // Reason 3 from the plain array, then 2 from the boot-connector array: 2 is shown.
        Select({0, 1, 2, 3, 4});
        page = KVTSAL::BuildUnassignedDrivesDetails();
        ASSERT_EQ(1u, page.Size());
        EXPECT_EQ((Rows{{"STR_SELECTED", "5"},
                        {"STR_INFORMATION", "STR_CANNOT_CREATE_ARRAY_OPERATION_NOT_AVAILABLE"}}),
                  page[0].second);

        // The open operation page decides whether the summary is shown at all: an erase page hides
        // it, a create page does not. The five drives stay selected for both checks, so only the
        // page differs.
        KVTSAL_PRIVATE::Globals().currentOperationPage = KVTSAL::OperationDetailsHandle(
            new KVTSAL::OperationDetails(OPERATION_WRITE_ERASE_DRIVES));
        EXPECT_TRUE(KVTSAL::BuildUnassignedDrivesDetails().Empty()) << "an erase page is open";
        KVTSAL_PRIVATE::Globals().currentOperationPage = KVTSAL::OperationDetailsHandle(
            new KVTSAL::OperationDetails(OPERATION_WRITE_CREATE_ARRAY));
        EXPECT_EQ(1u, KVTSAL::BuildUnassignedDrivesDetails().Size());

        // p0 and p1 can still form an array, so no reason is shown, but without p0's capacity
        // there is no size to work out either. Only the count remains.
        drives_[0]->RemoveAttribute(ATTR_NAME_TOTAL_KB);
        Select({0, 1});
        page = KVTSAL::BuildUnassignedDrivesDetails();
        ASSERT_EQ(1u, page.Size());
        EXPECT_EQ((Rows{{"STR_SELECTED", "2"}}), page[0].second) << "a drive without a size";
    });
}

TEST_F(DriveSelections, CombinedOperationsAndTheirPages) {
    InFreshProcess([this] {
        Build(true);
        CreateGroups() = {{ATTR_VALUE_INTERFACE_SAS, DriveIds({0, 1, 2, 3, 4, 5}), nullptr}};
        Select({0});
        Common::vector<KVTSAL::Operation> one;
        KVTSAL::EnumerateUnassignedDrivesOperations(one);
        // The two create operations come from the controller and the blink from the drive, and the
        // expected order puts the controller's first.
        EXPECT_EQ((std::vector<std::string>{OPERATION_WRITE_CREATE_ARRAY,
                                            OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY,
                                            OPERATION_WRITE_DEVICE_BLINK}),
                  Names(one))
            << "one drive never gets the erase operations";
        Select({0, 1, 2});
        Common::vector<KVTSAL::Operation> three;
        KVTSAL::EnumerateUnassignedDrivesOperations(three);
        // With more than one drive the erase joins at the front. The drives offer
        // OPERATION_WRITE_ERASE_DRIVE, while the combined list names it
        // OPERATION_WRITE_ERASE_DRIVES.
        EXPECT_EQ((std::vector<std::string>{
                      OPERATION_WRITE_ERASE_DRIVES, OPERATION_WRITE_CREATE_ARRAY,
                      OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY, OPERATION_WRITE_DEVICE_BLINK}),
                  Names(three));

        // From here on each handler the browser layer asks for is a stub, so the page requests
        // below can run without a real operation.
        KVTSAL::SALOperationHandler::SetHandlerFactory([](const std::string& id) {
            return KVTSAL::SALOperationHandler::Handle(new StubHandler(id));
        });
        StubExecutions().clear();
        const std::vector<std::string> ids = DriveIds({0, 1, 2});
        // Asking for the create page already executes one step: the selected drive ids are passed
        // on as a single value joined by "|", so the drives need not be chosen again.
        KVTSAL::GetUnassignedDrivesOperationDetails(OPERATION_WRITE_CREATE_ARRAY);
        EXPECT_EQ(std::vector<std::string>{std::string(OPERATION_WRITE_CREATE_ARRAY) +
                                           " STR_MSG_SEL_PDRIVES_FOR_ARRAY=" + ids[0] + "|" +
                                           ids[1] + "|" + ids[2] + ","},
                  StubExecutions());
        // A reference and not a copy, because the same list is read again after the blink request.
        // The create operation acts on the controller, so it holds C's id alone at this point.
        const Common::vector<std::string>& targets = KVTSAL_PRIVATE::Globals().OperationDeviceIds;
        ASSERT_EQ(1u, targets.Size());
        EXPECT_EQ(IdOf(c_), targets[0]);

        const KVTSAL::OperationDetailsHandle blink =
            KVTSAL::GetUnassignedDrivesOperationDetails(OPERATION_WRITE_DEVICE_BLINK);
        EXPECT_EQ(OPERATION_WRITE_DEVICE_BLINK, blink->Name);
        // The blink acts on the drives themselves, so the three selected ids have replaced the
        // controller as targets.
        EXPECT_EQ(ids, std::vector<std::string>(targets.begin(), targets.end()));

        // The create request above left a record, which has to go before the list can show that
        // the refused operation ran nothing.
        StubExecutions().clear();
        const KVTSAL::OperationDetailsHandle refused =
            KVTSAL::GetUnassignedDrivesOperationDetails(OPERATION_WRITE_STOP_DRIVES_ERASE);
        // A refusal still returns a page with the operation's name, so the caller has a handle to
        // read from.
        EXPECT_EQ(OPERATION_WRITE_STOP_DRIVES_ERASE, refused->Name);
        EXPECT_TRUE(StubExecutions().empty()) << "no drive offers the stop";
    });
}

// A controller that offers the blink lists the identification LEDs while any one of its drives
// offers it too, the last as well as the first, and not while none does.
class IdentificationLedOffer : public BrowserTest {};

TEST_F(IdentificationLedOffer, TheControllerListsItWhileOneDriveOffersTheBlink) {
    InFreshProcess([this] {
        optest::Declare<OPERATION_WRITE_DEVICE_BLINK>();
        Start();
        const std::string blink = std::string(OPERATION_WRITE_DEVICE_BLINK) + ";";
        // The controller offers the blink in all three cases, so the drives alone decide. "001"
        // fails if only the first drive is looked at, and "100" fails if a later drive overrides
        // an earlier one.
        const struct {
            const char* drives;  // '1': the drive offers the blink
            bool listed;
        } cases[] = {{"100", true}, {"001", true}, {"000", false}};
        // The controllers of earlier cases stay below the root, so the counter gives each new one
        // its own key: AC:L0, AC:L1, AC:L2.
        int made = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.drives);
            const Core::DevicePtr controller = AddMenuNode(
                Manager().GetRootDevice(), "AC:L" + std::to_string(made++),
                ATTR_VALUE_TYPE_ARRAY_CONTROLLER, {{optest::ATTR_NAME_TEST_OFFERS, blink}});
            // One drive is made for each character, so the length of the text sets the number of
            // drives.
            for (std::size_t i = 0; c.drives[i] != '\0'; ++i) {
                Attrs attributes = {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED}};
                if (c.drives[i] == '1') attributes[optest::ATTR_NAME_TEST_OFFERS] = blink;
                AddMenuNode(controller, "p" + std::to_string(i), ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                            attributes);
            }
            // The tree has just changed, so the controllers are enumerated again before the new
            // one is selected.
            ListViewIds(KVTSAL::kTypeQuorvexController);
            ASSERT_TRUE(Manager().SelectDevice(IdOf(controller)));
            Common::vector<KVTSAL::Operation> operations;
            KVTSAL::EnumerateControllerOperations(operations);
            // Looks for the entry anywhere in the list, so its position and the other operations
            // offered do not matter.
            bool listed = false;
            for (const KVTSAL::Operation& operation : operations)
                listed = listed || operation.Name == OPERATION_WRITE_MANAGE_IDENTIFICATION_LEDS;
            EXPECT_EQ(c.listed, listed);
        }
    });
}

}  // namespace
