// The per-type listings of the device tree (controllers, adapters, arrays, logical drives,
// partitions, unassigned drives, ports, tapes, solid-state drives, NVMe slots) and the tree
// entries of adapters, ports and NVMe slots, on a fixture machine of plain devices hung below the
// device manager's root.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BrowserTestSupport.h"
#include "OperationTestDevices.h"
#include "ViewNodes.h"
#include "browser/src/SALConstants.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/DeviceOrdering.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "browser/src/views/ViewKeys.h"

namespace {

using browsertest::BrowserTest;
using optest::AddMenuNode;
using optest::IdOf;
using servicestest::InFreshProcess;
using Attrs = std::map<std::string, std::string>;

// Copies the listing into a standard vector for comparison with IdsOf. The call is more than a
// query: with nothing selected, listing the solid-state drives leaves the last adapter as the
// manager's master device, so the order of List calls in a test can matter.
std::vector<std::string> List(const char* type) {
    const Common::vector<std::string> ids = KVTSAL::EnumerateDevices(type);
    return std::vector<std::string>(ids.begin(), ids.end());
}

// Keeps the order of its arguments, so each expectation states the listing's order as well as its
// content.
std::vector<std::string> IdsOf(std::initializer_list<Core::DevicePtr> devices) {
    std::vector<std::string> ids;
    for (const Core::DevicePtr& device : devices) ids.push_back(IdOf(device));
    return ids;
}

// The loops below run over this table, so a type missing here is not covered by the checks that
// listed ids can be selected or that a listing stays empty.
const char* const kAllTypes[] = {KVTSAL::kTypeQuorvexController,
                                 KVTSAL::kTypeHostBusAdapter,
                                 KVTSAL::kTypeLogicalArray,
                                 KVTSAL::kTypeUnassignedDrive,
                                 KVTSAL::kTypeLogicalDrive,
                                 KVTSAL::kTypeLogicalDrivePartition,
                                 KVTSAL::kTypePort,
                                 KVTSAL::kTypeTapeDrive,
                                 KVTSAL::kTypeSolidStateDevice,
                                 KVTSAL::kTypeNvmeSlotDevice};

// Controllers in slots 10, 2, 1 and none (search order) and a failed one in slot 3; an NVMe host
// bus adapter; SSDs and HDDs behind both; a tape; a cage in an enclosure; two NVMe slots.
class FixtureMachine : public BrowserTest {
protected:
    // Empties the simulated tree's controllers and adapters before Build starts the browser, so
    // the listings show the devices that Build hangs below the root. The clearing has to follow
    // the base class's SetUp and come before Start.
    void SetUp() override {
        BrowserTest::SetUp();
        browsertest::Tree().controllers.clear();
        browsertest::Tree().hostBusAdapters.clear();
    }

    // The order of creation is part of the fixture, because some listings follow it and others
    // sort. Devices are therefore added out of sorted order on purpose-made keys: a listing that
    // forgot to sort would give a different result. Each test calls this inside its own process
    // body, before it uses a member.
    void Build() {
        Start();
        const Core::DevicePtr root = Manager().GetRootDevice();
        ASSERT_TRUE(root);
        const auto controller = [&](const std::string& key, const char* slot) {
            Attrs attributes;
            // A null slot leaves the attribute out, which is the case of the controller without a
            // slot.
            if (slot) attributes[ATTR_NAME_SLOT] = slot;
            return AddMenuNode(root, key, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, attributes);
        };
        c10_ = controller("AC:10", "10");
        arrayB_ = AddMenuNode(c10_, "AR:B", ATTR_VALUE_TYPE_ARRAY);
        ldB_ = AddMenuNode(arrayB_, "LD:B", ATTR_VALUE_TYPE_LOGICAL_DRIVE);
        c2_ = controller("AC:2", "2");
        c1_ = controller("AC:1", "1");
        // The mode is marked as changed and a pending mode is present. Both are needed for the
        // header row that shows the current and the pending mode together.
        port1I_ = AddMenuNode(c1_, "PT:1I", ATTR_VALUE_TYPE_PORT,
                              {{ATTR_NAME_PORT_NAME, "1I"},
                               {ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA},
                               {ATTR_NAME_PORT_MODE_CHANGED, ATTR_VALUE_PORT_MODE_CHANGED_TRUE},
                               {ATTR_NAME_PENDING_PORT_MODE, ATTR_VALUE_PORT_MODE_MIXED}});
        port2I_ = AddMenuNode(c1_, "PT:2I", ATTR_VALUE_TYPE_PORT, {{ATTR_NAME_PORT_NAME, "2I"}});
        const auto drive = [](const Core::DevicePtr& parent, const std::string& key,
                              const char* interfaceType, const char* port, const char* box,
                              const char* bay) {
            return AddMenuNode(parent, key, ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                               {{ATTR_NAME_INTERFACE, interfaceType},
                                {ATTR_NAME_PORT, port},
                                {ATTR_NAME_BOX, box},
                                {ATTR_NAME_BAY, bay}});
        };
        // The drive on 2I is created before the one on 1I, so the expected order 1I, 2I comes from
        // sorting. The SAS drive after them sits on the same port and box but has no SSD
        // interface, which keeps it out of the solid-state listing.
        ssd2I_ = drive(c1_, "PD:2I", ATTR_VALUE_INTERFACE_SAS_SSD, "2I", "1", "1");
        ssd1I_ = drive(c1_, "PD:1I", ATTR_VALUE_INTERFACE_NVME_SSD_4K, "1I", "1", "3");
        hdd_ = drive(c1_, "PD:HDD", ATTR_VALUE_INTERFACE_SAS, "1I", "1", "2");
        arrayA_ = AddMenuNode(c1_, "AR:A", ATTR_VALUE_TYPE_ARRAY);
        ldA_ = AddMenuNode(arrayA_, "LD:A", ATTR_VALUE_TYPE_LOGICAL_DRIVE);
        partition_ = AddMenuNode(ldA_, "DE:1", ATTR_VALUE_TYPE_DISK_EXTENT);
        // The tape hangs below the array and not directly below the controller, so the listing of
        // tapes has to look deeper than the controller's own children.
        tape_ = AddMenuNode(arrayA_, "TP:1", ATTR_VALUE_TYPE_TAPE_DRIVE);
        enclosure_ = AddMenuNode(c1_, "SE:1", ATTR_VALUE_TYPE_STORAGE_ENCLOSURE);
        cage_ = AddMenuNode(enclosure_, "CG:1", ATTR_VALUE_TYPE_DRIVE_CAGE);
        // This drive is two steps further down, in a cage of an enclosure. Its port 1E has no port
        // device in the fixture, which makes its port id unknown.
        ssd1E_ = drive(cage_, "PD:1E", ATTR_VALUE_INTERFACE_SATA_SSD, "1E", "2", "1");
        none_ = controller("AC:N", nullptr);
        failed_ = AddMenuNode(root, "FC:3", ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER,
                              {{ATTR_NAME_SLOT, "3"}});
        // The array and logical drive below the failed controller are expected in none of the
        // listings, while the failed controller itself is listed among the controllers.
        const Core::DevicePtr failedArray = AddMenuNode(failed_, "AR:F", ATTR_VALUE_TYPE_ARRAY);
        AddMenuNode(failedArray, "LD:F", ATTR_VALUE_TYPE_LOGICAL_DRIVE);
        hba_ = AddMenuNode(root, "HBA:1", ATTR_VALUE_TYPE_HBA,
                           {{ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_NVME}});
        const auto nvme = [&](const std::string& key, const char* interfaceType,
                              const char* serial) {
            return AddMenuNode(
                hba_, key, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE,
                {{ATTR_NAME_INTERFACE, interfaceType}, {ATTR_NAME_SERIAL_NUMBER, serial}});
        };
        // Serial numbers are added as S2, S0, S1. The listing gives S1 before S2 and drops S0,
        // whose interface is a hard disk's.
        nvmeS2_ = nvme("NV:2", ATTR_VALUE_INTERFACE_NVME_SSD, "S2");
        nvme("NV:0", ATTR_VALUE_INTERFACE_NVME_HDD, "S0");
        nvmeS1_ = nvme("NV:1", ATTR_VALUE_INTERFACE_NVME_SSD, "S1");
        // Slot b is added before slot a and listed after it, so slots do not come out in the order
        // of insertion.
        slotB_ = AddMenuNode(root, "NS:b", ATTR_VALUE_TYPE_NVME_SLOT, {{ATTR_NAME_NVME_SLOT, "7"}});
        slotA_ = AddMenuNode(root, "NS:a", ATTR_VALUE_TYPE_NVME_SLOT);
    }

    // These are null until Build has run. The devices that no expectation names, such as the array
    // below the failed controller, have no member.
    Core::DevicePtr c10_, arrayB_, ldB_, c2_, c1_, port1I_, port2I_, ssd2I_, ssd1I_, hdd_, arrayA_,
        ldA_, partition_, tape_, enclosure_, cage_, ssd1E_, none_, failed_, hba_, nvmeS2_, nvmeS1_,
        slotB_, slotA_;
};

TEST_F(FixtureMachine, NothingSelectedListsTheWholeMachineInItsOrders) {
    InFreshProcess([this] {
        Build();
        // Text order puts "1", "10", "2" in that sequence. The failed controller of slot 3 comes
        // last, after the one without a slot.
        EXPECT_EQ(IdsOf({c1_, c10_, c2_, none_, failed_}), List(KVTSAL::kTypeQuorvexController))
            << "slots as texts; the controller without a slot keeps its place";
        EXPECT_EQ(IdsOf({hba_}), List(KVTSAL::kTypeHostBusAdapter));
        // The two listings differ in how they walk the controllers. Arrays go by slot, so A of
        // slot 1 precedes B of slot 10; logical drives go by creation, so the drive of slot 10
        // comes first.
        EXPECT_EQ(IdsOf({arrayA_, arrayB_}), List(KVTSAL::kTypeLogicalArray))
            << "controllers by slot, failed ones left out";
        EXPECT_EQ(IdsOf({ldB_, ldA_}), List(KVTSAL::kTypeLogicalDrive)) << "controllers by search";
        EXPECT_EQ(IdsOf({port1I_, port2I_}), List(KVTSAL::kTypePort));
        EXPECT_EQ(IdsOf({tape_}), List(KVTSAL::kTypeTapeDrive));
        EXPECT_EQ(IdsOf({slotA_, slotB_}), List(KVTSAL::kTypeNvmeSlotDevice));
        EXPECT_TRUE(List(KVTSAL::kTypeUnassignedDrive).empty());
        // The fixture does have a partition, but partitions are listed for a selected logical
        // drive, and nothing is selected here.
        EXPECT_TRUE(List(KVTSAL::kTypeLogicalDrivePartition).empty());

        // The drive on 1E follows the one on 2I, which a plain text comparison of the port names
        // would not give.
        EXPECT_EQ(IdsOf({ssd1I_, ssd2I_, ssd1E_, nvmeS1_, nvmeS2_}),
                  List(KVTSAL::kTypeSolidStateDevice))
            << "controller SSDs by port, box and bay before adapter SSDs by serial number";
        // The listings above work through the controllers and adapters by themselves and must
        // leave the user's selection empty, although the master device stays on the last one
        // visited.
        EXPECT_EQ(0u, KVTSAL_PRIVATE::Globals().SelectedDeviceIds.Size());
        EXPECT_EQ(hba_.Get(), Manager().GetMasterDevice().Get()) << "the last selection's master";

        for (const char* type : kAllTypes)
            for (const std::string& id : List(type)) {
                SCOPED_TRACE(id);
                EXPECT_TRUE(Manager().FindDevice(id));
                EXPECT_TRUE(Manager().SelectDevice(id));
            }
    });
}

TEST_F(FixtureMachine, OneSelectedDeviceListsWhatBelongsToIt) {
    InFreshProcess([this] {
        Build();
        // The result is dropped; the call is made for its effect on the device manager before an
        // id of this type is selected. The first test checks that listed ids can be found and
        // selected.
        List(KVTSAL::kTypeQuorvexController);
        ASSERT_TRUE(Manager().SelectDevice(IdOf(c1_)));
        // After the selection's reenumeration, which rebuilds the associations.
        viewtest::Associate(c1_, ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE, {hdd_});
        EXPECT_EQ(IdsOf({c1_}), List(KVTSAL::kTypeQuorvexController));
        EXPECT_EQ(IdsOf({arrayA_}), List(KVTSAL::kTypeLogicalArray));
        EXPECT_EQ(IdsOf({hdd_}), List(KVTSAL::kTypeUnassignedDrive));
        EXPECT_EQ(IdsOf({ssd1I_, ssd2I_, ssd1E_}), List(KVTSAL::kTypeSolidStateDevice));
        EXPECT_TRUE(List(KVTSAL::kTypeHostBusAdapter).empty());
        // Slots belong to the machine and not to a controller, so a selected controller does not
        // narrow this list as it does the adapters above.
        EXPECT_EQ(IdsOf({slotA_, slotB_}), List(KVTSAL::kTypeNvmeSlotDevice));
        EXPECT_EQ("STR_UNKNOWN", KVTSAL::GetDrivePortId(ssd1E_));
        EXPECT_EQ(IdOf(port2I_), KVTSAL::GetDrivePortId(ssd2I_)) << "by port name below master";

        List(KVTSAL::kTypeLogicalArray);
        ASSERT_TRUE(Manager().SelectDevice(IdOf(arrayA_)));
        // For a device below a controller, the controller listing gives the controller it belongs
        // to. The enclosure further down gets the same answer.
        EXPECT_EQ(IdsOf({c1_}), List(KVTSAL::kTypeQuorvexController));
        EXPECT_EQ(IdsOf({arrayA_}), List(KVTSAL::kTypeLogicalArray));
        EXPECT_EQ(IdsOf({ldA_}), List(KVTSAL::kTypeLogicalDrive));
        EXPECT_EQ(IdsOf({tape_}), List(KVTSAL::kTypeTapeDrive));
        // The solid-state drives hang below the controller and its cage, not below this array, so
        // they are not listed; the same holds for the ports.
        EXPECT_TRUE(List(KVTSAL::kTypeSolidStateDevice).empty());
        EXPECT_TRUE(List(KVTSAL::kTypePort).empty());

        ASSERT_TRUE(Manager().SelectDevice(IdOf(enclosure_)));
        EXPECT_EQ(IdsOf({c1_}), List(KVTSAL::kTypeQuorvexController));

        List(KVTSAL::kTypeLogicalDrive);
        ASSERT_TRUE(Manager().SelectDevice(IdOf(ldA_)));
        // Partitions come from the children of the selected logical drive, which is why the drive
        // is selected first.
        EXPECT_EQ(IdsOf({partition_}), List(KVTSAL::kTypeLogicalDrivePartition));

        List(KVTSAL::kTypeHostBusAdapter);
        ASSERT_TRUE(Manager().SelectDevice(IdOf(hba_)));
        EXPECT_EQ(IdsOf({nvmeS1_, nvmeS2_}), List(KVTSAL::kTypeSolidStateDevice));
        // A selected adapter is not listed under its own type, whereas a selected controller or
        // array is.
        EXPECT_TRUE(List(KVTSAL::kTypeHostBusAdapter).empty());

        ASSERT_TRUE(Manager().SelectDevice(IdOf(c2_)));
        EXPECT_TRUE(List(KVTSAL::kTypeUnassignedDrive).empty()) << "no unassigned association";
    });
}

TEST_F(FixtureMachine, SeveralSelectedOrAnIdOfNothingListNothing) {
    InFreshProcess([this] {
        Build();
        List(KVTSAL::kTypeQuorvexController);
        ASSERT_TRUE(Manager().SelectDevice(IdOf(c1_)));
        // Two selected devices leave no single one to list for, so each type comes back empty,
        // NVMe slots included. The assertion after it makes sure that both ids really were taken
        // as the selection.
        ASSERT_TRUE(Manager().SelectDevices({IdOf(ssd1I_), IdOf(ssd2I_)}));
        ASSERT_EQ(2u, KVTSAL_PRIVATE::Globals().SelectedDeviceIds.Size());
        for (const char* type : kAllTypes) EXPECT_TRUE(List(type).empty()) << type;

        // A selection the device manager cannot resolve, and an array without a parent.
        Common::vector<std::string>& selected = KVTSAL_PRIVATE::Globals().SelectedDeviceIds;
        // The global list is written directly, which puts in an id that no device has. The
        // listings must cope with it and return nothing.
        selected.Clear();
        selected.PushBack("no such id");
        for (const char* type : kAllTypes) {
            // NVMe slots are left out of this check because their listing does not depend on which
            // device is selected, as the test before shows.
            if (std::string(type) != KVTSAL::kTypeNvmeSlotDevice) {
                EXPECT_TRUE(List(type).empty()) << type;
            }
        }
        // Without a parent there is no controller to report, so that listing is empty. The array
        // listing needs no parent and still returns the array itself.
        const Core::DevicePtr orphan =
            AddMenuNode(Core::DevicePtr(), "AR:O", ATTR_VALUE_TYPE_ARRAY);
        selected.Clear();
        selected.PushBack(IdOf(orphan));
        EXPECT_TRUE(List(KVTSAL::kTypeQuorvexController).empty());
        EXPECT_EQ(std::vector<std::string>{IdOf(orphan)}, List(KVTSAL::kTypeLogicalArray));
    });
}

TEST_F(FixtureMachine, AdapterPortAndSlotEntries) {
    InFreshProcess([this] {
        Build();
        using Rows = KVTSAL::DetailsRows;
        // Without a marketing name the NAME row falls back to the type's text key. The label comes
        // from the adapter type and stays the same once a name is set.
        const KVTSAL::DetailsPage adapter = KVTSAL::BuildNVMeControllerDetails(hba_, 0);
        ASSERT_EQ(1u, adapter.Size());
        EXPECT_EQ((Rows{{"NAME", "ATTR_VALUE_TYPE_HBA"},
                        {"LABEL", "Standard NVM Express Controller"},
                        {"ICON", "ICON_STANDUP_NONQV_ARRAY_CONTROLLER"},
                        {"DEVICE_TYPE", "TypeHostBusAdapter"}}),
                  adapter[0].second);
        // Setting the name changes two rows: NAME shows it with its angle brackets escaped, and
        // ICON switches from the stand-up controller to the NVMe one.
        hba_->SetAttribute(ATTR_NAME_MARKETING_NAME, Core::AttributeValue("Fast <NVMe>"));
        const KVTSAL::DetailsPage named = KVTSAL::BuildNVMeControllerDetails(hba_, 5);
        EXPECT_EQ((Rows{{"NAME", "Fast &lt;NVMe&gt;"},
                        {"LABEL", "Standard NVM Express Controller"},
                        {"ICON", "ICON_NVME_CONTROLLER"},
                        {"DEVICE_TYPE", "TypeHostBusAdapter"}}),
                  named[0].second);
        EXPECT_TRUE(KVTSAL::BuildNVMeControllerDetails(hba_, -1).Empty());

        // Level 2 gives the header alone. Its mode row combines the short texts of both modes,
        // while the details section at level 3 lists the full values in rows of their own.
        const KVTSAL::DetailsPage port = KVTSAL::BuildPortDetails(port1I_, 2);
        ASSERT_EQ(1u, port.Size());
        EXPECT_EQ((Rows{{"LABEL", "STR_PORT_NAME|1I"},
                        {"ICON", "ICON_PORT"},
                        {"DEVICE_TYPE", "TypePort"},
                        {ATTR_NAME_PORT_MODE,
                         "STR_PORT_MODE_CURRENT_PENDING|ATTR_VALUE_PORT_MODE_HBA_SHORT|"
                         "ATTR_VALUE_PORT_MODE_MIXED_SHORT"}}),
                  port[0].second);
        const KVTSAL::DetailsPage portDetails = KVTSAL::BuildPortDetails(port1I_, 3);
        ASSERT_EQ(2u, portDetails.Size());
        EXPECT_EQ("STR_PORT_DETAILS", portDetails[1].first);
        EXPECT_EQ((Rows{{ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA},
                        {ATTR_NAME_PENDING_PORT_MODE, ATTR_VALUE_PORT_MODE_MIXED},
                        {ATTR_NAME_PORT_MODE_CHANGED, ATTR_VALUE_PORT_MODE_CHANGED_TRUE}}),
                  portDetails[1].second);

        const KVTSAL::DetailsPage slot = KVTSAL::BuildNVMeSlotDetails(slotB_, 1);
        ASSERT_EQ(1u, slot.Size());
        // The label is the device's id, not its slot number; the number 7 first appears in the
        // details section of level 3.
        EXPECT_EQ((Rows{{"LABEL", IdOf(slotB_)},
                        {"ICON", "ICON_NVME_SLOT"},
                        {"DEVICE_TYPE", "TypeNvmeSlotDevice"}}),
                  slot[0].second);
        const KVTSAL::DetailsPage slotDetails = KVTSAL::BuildNVMeSlotDetails(slotB_, 3);
        ASSERT_EQ(2u, slotDetails.Size());
        EXPECT_EQ("STR_NVME_SLOT_DETAILS", slotDetails[1].first);
        EXPECT_EQ((Rows{{ATTR_NAME_NVME_SLOT, "7"}}), slotDetails[1].second);
    });
}

// A port's header and details rows by its attributes, the master's boot-connector support and the
// operations it offers.
TEST_F(FixtureMachine, PortDetailsRows) {
    InFreshProcess([this] {
        Build();
        List(KVTSAL::kTypeQuorvexController);
        // The selected controller is the master, whose attributes decide whether the boot
        // connector row is shown. It has no such attribute yet.
        ASSERT_TRUE(Manager().SelectDevice(IdOf(c1_)));
        const Core::DevicePtr port = AddMenuNode(
            c1_, "PT:3I", ATTR_VALUE_TYPE_PORT,
            {{ATTR_NAME_PORT_NAME, "3I"},
             {ATTR_NAME_PORT_IS_BOOT_CONNECTOR, "ATTR_VALUE_PORT_IS_BOOT_CONNECTOR_TRUE"},
             {ATTR_NAME_PORT_LOCATION, "ATTR_VALUE_PORT_LOCATION_INTERNAL"},
             {ATTR_NAME_PORT_CONNECTION_NUMBER, "2"},
             {ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA},
             {ATTR_NAME_PORT_MODE_CHANGED, ATTR_VALUE_PORT_MODE_CHANGED_TRUE},
             {ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT, "ATTR_VALUE_RATE_12G"},
             {ATTR_NAME_PORT_PHY_COUNT, "4"},
             {ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL,
              ATTR_VALUE_BP_CURRENT_DISCOVERY_PROTOCOL_DIRECT_ATTACH},
             {ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL,
              ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_DIRECT_ATTACH},
             {ATTR_NAME_CURRENT_TARGET_COUNT, "ATTR_VALUE_CURRENT_TARGET_COUNT_4"},
             {ATTR_NAME_PENDING_TARGET_COUNT, "ATTR_VALUE_PENDING_TARGET_COUNT_4"}});
        // Reduces a section to its keys in order, since these checks are about which rows appear
        // and where, not about their values.
        const auto rowKeys = [](const KVTSAL::DetailsPage& page, std::size_t section) {
            std::vector<std::string> keys;
            for (const auto& row : page[section].second) keys.push_back(row.first);
            return keys;
        };
        const KVTSAL::DetailsPage page = KVTSAL::BuildPortDetails(port, 3);
        ASSERT_EQ(2u, page.Size());
        // The header marks the boot port from the port's own attribute, even while the details
        // section leaves the boot row out for lack of support on the controller.
        EXPECT_EQ("STR_PORT_NAME_BOOT|3I", page[0].second[0].second);
        EXPECT_EQ(ATTR_VALUE_PORT_MODE_HBA + std::string("_SHORT"), page[0].second[4].second)
            << "a change without a pending mode keeps the simple value";
        // The current and pending target counts are different text keys that both end in 4, and
        // still count as equal. The comparison is therefore about the value they stand for, and
        // the pending row is left out.
        EXPECT_EQ((std::vector<std::string>{
                      ATTR_NAME_PORT_LOCATION, ATTR_NAME_PORT_CONNECTION_NUMBER,
                      ATTR_NAME_PORT_MODE, ATTR_NAME_PORT_MODE_CHANGED, ATTR_NAME_PORT_PHY_COUNT,
                      ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL, ATTR_NAME_CURRENT_TARGET_COUNT}),
                  rowKeys(page, 1))
            << "no PHY limit without the operation, no boot row without support, equal next "
               "protocol and count left out";

        // Three changes bring rows in: support on the controller adds the boot row, the removed
        // current protocol leaves the next one nothing to equal, and a pending count of 8 against
        // 4 is now worth showing.
        c1_->SetAttribute(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED,
                          Core::AttributeValue("ATTR_VALUE_BOOT_CONNECTOR_SUPPORTED_TRUE"));
        port->RemoveAttribute(ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL);
        port->SetAttribute(ATTR_NAME_PENDING_TARGET_COUNT,
                           Core::AttributeValue("ATTR_VALUE_PENDING_TARGET_COUNT_8"));
        // The pending count takes the place of the current one: with 8 pending, the row for the
        // current 4 is gone.
        EXPECT_EQ((std::vector<std::string>{
                      ATTR_NAME_PORT_LOCATION, ATTR_NAME_PORT_CONNECTION_NUMBER,
                      ATTR_NAME_PORT_MODE, ATTR_NAME_PORT_MODE_CHANGED,
                      ATTR_NAME_PORT_IS_BOOT_CONNECTOR, ATTR_NAME_PORT_PHY_COUNT,
                      ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL, ATTR_NAME_PENDING_TARGET_COUNT}),
                  rowKeys(KVTSAL::BuildPortDetails(port, 3), 1));
    });
}

// On the simulated two-controller machine: the slot's details reenumerate the tree at level 3.
TEST_F(BrowserTest, NVMeSlotDetailsReenumerateOnlyAtLevelThree) {
    InFreshProcess([this] {
        Start();
        const Core::DevicePtr slot =
            AddMenuNode(Manager().GetRootDevice(), "NS:1", ATTR_VALUE_TYPE_NVME_SLOT);
        // The number of commands sent so far tells whether the tree was read again. The pages
        // themselves are dropped, and the last check asks for an increase, not for an exact
        // number, so it does not depend on how many commands a reenumeration takes.
        const std::size_t before = Commands();
        KVTSAL::BuildNVMeSlotDetails(slot, 2);
        EXPECT_EQ(before, Commands());
        KVTSAL::BuildNVMeSlotDetails(slot, 3);
        EXPECT_LT(before, Commands());
    });
}

}  // namespace
