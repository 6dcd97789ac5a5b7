// The controller's details page and tree entry on attribute fixture trees. Each test runs in a
// fresh process: the status pass registers the devices below with the process's device manager.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "ViewNodes.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/ViewKeys.h"

namespace {

using namespace viewtest;
using servicestest::InFreshProcess;
using viewtest::Attributes;
using viewtest::Node;

// Every controller here is named "C", and the attribute list is the one thing that varies. The
// default argument gives a bare controller, which the tests use to see what the page shows when
// nothing is known.
Core::DevicePtr MakeController(Attributes attributes = {}) {
    return MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C", attributes);
}

// Cuts the first ten characters, the length of "ATTR_NAME_", and wraps the rest, so
// "ATTR_NAME_HBA_MIXED_MODE_SUPPORTED" becomes "ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE". The
// prefix itself is not checked: another prefix of the same length is cut just the same, and a name
// shorter than ten characters makes substr throw std::out_of_range.
std::string YesValue(const std::string& name) {
    return "ATTR_VALUE_" + name.substr(10) + "_TRUE";
}

// Pins the entry section three ways: the full table of a well described controller, the fallbacks
// of a bare one, and the choice of vendor table. Names with markup characters and a bar are used
// so that a missing escape shows up as a difference.
TEST(ControllerEntry, RowsNamesAndEscapedTexts) {
    InFreshProcess([] {
        const Core::DevicePtr controller =
            MakeController({{ATTR_NAME_CONTROLLER_NAME, "RA <840>"},
                            {ATTR_NAME_MARKETING_NAME, "Smart|Array"},
                            {ATTR_NAME_SLOT, "3"},
                            {ATTR_NAME_CONTROLLER_MODE, "ATTR_VALUE_CONTROLLER_MODE_RAID"},
                            {ATTR_NAME_BOOT_VOLUME_PRIMARY, "600508B1"},
                            {ATTR_NAME_ADAPTER_TYPE, "ATTR_VALUE_ADAPTER_TYPE_X"},
                            {ATTR_NAME_CONTROLLER_VENDOR_ID, " ZL  "},
                            {ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE}});
        const KVTSAL::DetailsPage page = KVTSAL::BuildControllerDetails(controller, 0);
        // The check on the size comes first because page[0] is read next. ASSERT returns from the
        // lambda, so a wrong count stops here instead of indexing into an empty page.
        ASSERT_EQ(1u, page.Size());
        EXPECT_EQ("L0", page[0].first);
        // The bar separates the arguments of a text template, as in
        // "STR_CONTROLLER_NAME_SLOT|...|3", so a bar inside a name has to arrive as "&#x7C;" or it
        // would read as one more argument. Enabled encryption has no row of its own and shows
        // through ICON_OVERLAY_STATE.
        const KVTSAL::DetailsRows expected{
            {"BOOT_VOLUME_PRIMARY", "600508B1"},
            {"NAME", "RA &lt;840&gt;"},
            {"MARKETING_NAME", "Smart&#x7C;Array"},
            {"LOCATION", "STR_CONTROLLER_LOCATION_SLOT|3"},
            {"LABEL", "STR_CONTROLLER_NAME_SLOT|RA &lt;840&gt;|3"},
            {"MARKETING_LABEL", "STR_CONTROLLER_NAME_SLOT|Smart&#x7C;Array|3"},
            {"VENDOR", "h"},
            {"CONTROLLER_MODE", "ATTR_VALUE_CONTROLLER_MODE_RAID"},
            {"HBA_MODE_ONLY", "No"},
            {"ICON_OVERLAY_STATUS", "ICON_OVERLAY_STATUS_OK"},
            {"ICON_OVERLAY_STATE", "ICON_OVERLAY_STATE_ENCRYPTION"},
            {"ICON", "ICON_STANDUP_ARRAY_CONTROLLER"},
            {"DEVICE_TYPE", "TypeQuorvexController"},
            {"ADAPTER_TYPE", "ATTR_VALUE_ADAPTER_TYPE_X"},
        };
        // The whole table is compared, so a row added to the entry or dropped from it fails here
        // too and the expected list has to be changed with it.
        EXPECT_EQ(expected, page[0].second);

        // Nothing known: the generic names, unknown location, the OEM table.
        const KVTSAL::DetailsPage bare = KVTSAL::BuildControllerDetails(MakeController(), 2);
        // Detail level 2 still gives the entry section alone, the same as level 0 above. The
        // further sections begin at level 3 in these tests.
        ASSERT_EQ(1u, bare.Size());
        EXPECT_EQ("ATTR_VALUE_CONTROLLER_NAME_GENERIC", PageRow(bare, "L0", "NAME"));
        EXPECT_EQ("ATTR_VALUE_CONTROLLER_NAME_GENERIC", PageRow(bare, "L0", "MARKETING_NAME"));
        EXPECT_EQ("STR_CONTROLLER_LOCATION_UNKNOWN", PageRow(bare, "L0", "LOCATION"));
        EXPECT_EQ("", PageRow(bare, "L0", "LABEL"));
        EXPECT_EQ("<none>", PageRow(bare, "L0", "ICON_OVERLAY_STATE"));

        // The vendor id is matched exactly, padding and case included: " ZL  " with its blanks
        // selects "h", whereas "zl" and "ZLX" fall through to "m", as does an empty id. Trimming
        // or folding the case of the id before the match would change these results.
        const std::pair<const char*, const char*> vendors[] = {
            {" ZL  ", "h"}, {"Vantor", "h"}, {"zl", "m"}, {"ZLX", "m"}, {"", "m"}};
        for (const auto& [id, table] : vendors) {
            const Core::DevicePtr device = MakeController({{ATTR_NAME_CONTROLLER_VENDOR_ID, id}});
            // The id is printed in quotes on failure because leading and trailing blanks are part
            // of what is tested.
            EXPECT_EQ(table, PageRow(KVTSAL::BuildControllerDetails(device, 0), "L0", "VENDOR"))
                << '"' << id << '"';
        }
    });
}

// The icon depends on two independent choices, the node type (failed or not) and the slot, where
// "0" means embedded and "3" stands for an ordinary slot. The four cases cover every combination,
// so swapping either test in the builder breaks at least two of them.
TEST(ControllerEntry, IconByFailureAndEmbeddedSlot) {
    InFreshProcess([] {
        struct Case {
            const char* type;
            const char* slot;
            const char* icon;
        };
        const Case cases[] = {
            {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "0", "ICON_EMBEDDED_ARRAY_CONTROLLER"},
            {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "3", "ICON_STANDUP_ARRAY_CONTROLLER"},
            {ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER, "0", "ICON_EMBEDDED_FAILED_ARRAY_CONTROLLER"},
            {ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER, "3", "ICON_STANDUP_FAILED_ARRAY_CONTROLLER"},
        };
        for (const Case& c : cases) {
            // The node is made directly instead of through MakeController, which fixes the type to
            // a working controller.
            const Core::DevicePtr device =
                MakeNode(c.type, "C", {{ATTR_NAME_SLOT, c.slot}, {ATTR_NAME_CONTROLLER_NAME, "N"}});
            EXPECT_EQ(c.icon, PageRow(KVTSAL::BuildControllerDetails(device, 0), "L0", "ICON"))
                << c.type << " slot " << c.slot;
        }
    });
}

// The status overlay of the controller is taken from its own state and from the nodes below it,
// and the most severe finding decides, not the most frequent one.
TEST(ControllerEntry, OverlayCountsTheWholeSubtree) {
    InFreshProcess([] {
        struct Case {
            const char* what;
            int warnings;  // predictive failures of drives below
            bool fatal;    // a controller state of fatal severity
            bool info;     // an expanding logical drive
            const char* overlay;
        };
        // The last case carries one fatal state, three warnings and one information at once and
        // must still give FATAL. Counting which severity occurs most often would give WARN there.
        const Case cases[] = {
            {"nothing", 0, false, false, "ICON_OVERLAY_STATUS_OK"},
            {"information only", 0, false, true, "ICON_OVERLAY_STATUS_INFO"},
            {"one warning below", 1, false, false, "ICON_OVERLAY_STATUS_WARN"},
            {"one fatal, three warnings", 3, true, true, "ICON_OVERLAY_STATUS_FATAL"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // A new tree for each case keeps the warnings and states of one case from adding to
            // the next.
            const Core::DevicePtr controller = MakeController();
            if (c.fatal)
                controller->SetAttribute(
                    ATTR_NAME_CONTROLLER_STATE,
                    Core::AttributeValue(ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_ZMR_MODE));
            // The array is there in each case, also when it stays empty. It puts the expanding
            // logical drive two levels below the controller, so a builder that looked only at
            // direct children would miss the information case.
            const Core::DevicePtr array = AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "A");
            if (c.info)
                AddNode(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L",
                        {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_EXPANDING}});
            // The index goes into the name, giving "P0", "P1" and "P2" for three warnings, so that
            // the drives have distinct names under one controller.
            for (int i = 0; i < c.warnings; ++i)
                AddNode(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "P" + std::to_string(i),
                        {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_PREDICTIVE_FAILURE}});
            EXPECT_EQ(c.overlay, PageRow(KVTSAL::BuildControllerDetails(controller, 0), "L0",
                                         "ICON_OVERLAY_STATUS"));
        }
    });
}

// Backplanes have a section of their own that does not follow the detail level: it appears at -1,
// 0 and 3 as soon as the tree holds a backplane. The tree grows step by step, so the order of the
// AddNode calls and page builds matters.
TEST(ControllerEntry, BackplanesAtEveryLevelUnderTheirSeps) {
    InFreshProcess([] {
        const Core::DevicePtr controller = MakeController();
        // Baseline before any backplane exists: level 0 gives the entry alone and level -1 gives
        // nothing at all, which makes -1 the way to see the backplane section by itself.
        EXPECT_EQ((std::vector<std::string>{"L0"}),
                  PageSectionNames(KVTSAL::BuildControllerDetails(controller, 0)));
        EXPECT_TRUE(KVTSAL::BuildControllerDetails(controller, -1).Empty());

        // A backplane below no SEP makes the section appear without a row.
        const Core::DevicePtr loose = AddNode(controller, ATTR_VALUE_TYPE_UBM_BACKPLANE, "B0");
        const KVTSAL::DetailsPage alone = KVTSAL::BuildControllerDetails(controller, 0);
        // Comparing the full list of names also proves that alone[1] exists before the next line
        // reads it.
        ASSERT_EQ((std::vector<std::string>{"L0", "STR_UBM_BACKPLANES"}), PageSectionNames(alone));
        EXPECT_TRUE(alone[1].second.Empty());

        // The SEP sits inside an enclosure, not directly under the controller, so the search for
        // SEPs has to go down the tree. The loose backplane B0 stays in place and must not turn up
        // among the rows that follow.
        const Core::DevicePtr enclosure =
            AddNode(controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "E");
        const Core::DevicePtr sep =
            AddNode(enclosure, ATTR_VALUE_TYPE_SEP, "S", {{ATTR_NAME_VENDOR_ID, "ZK "}});
        AddNode(controller, ATTR_VALUE_TYPE_SEP, "S2");  // no backplane: no heading
        AddNode(sep, ATTR_VALUE_TYPE_UBM_BACKPLANE, "B1", {{ATTR_NAME_UBM_INSTANCE, "1"}});
        AddNode(sep, ATTR_VALUE_TYPE_UBM_BACKPLANE, "B2", {{ATTR_NAME_UBM_INSTANCE, "<2>"}});
        // At level -1 the entry section is left out, so the backplane section is now the first and
        // only one and can be read as below[0].
        const KVTSAL::DetailsPage below = KVTSAL::BuildControllerDetails(controller, -1);
        ASSERT_EQ((std::vector<std::string>{"STR_UBM_BACKPLANES"}), PageSectionNames(below));
        // The vendor id "ZK " loses its trailing blank, and the four heading arguments that follow
        // it come out as single blanks, so the template keeps its number of arguments. Each
        // backplane row then names the instance, escaped, and the node: "<2>" on B2 gives
        // "&lt;2&gt;|B2".
        const KVTSAL::DetailsRows expected{
            {"STR_SEP_ENCLOSURE|ZK| | | | ", ""},
            {"STR_UBM_BACKPLANE_LABEL|1|B1", ""},
            {"STR_UBM_BACKPLANE_LABEL|&lt;2&gt;|B2", ""},
        };
        EXPECT_EQ(expected, below[0].second);
        const KVTSAL::DetailsPage detailed = KVTSAL::BuildControllerDetails(controller, 3);
        // With the level 3 sections present the backplanes come last, after all of them, and their
        // rows are the same as at level -1.
        EXPECT_EQ("STR_UBM_BACKPLANES", detailed[detailed.Size() - 1].first);
        EXPECT_EQ(expected, detailed[detailed.Size() - 1].second);
    });
}

// Covers the rows of the hardware section that are computed rather than copied: the PCI address,
// the data rate, the firmware version under its two keys, and the port summary.
TEST(ControllerHardware, PciAddressDataRateFirmwareAndPorts) {
    InFreshProcess([] {
        struct PciCase {
            Attributes attributes;
            // The key is part of the case because an address with a domain is shown under a
            // different key from one without.
            const char* key;
            const char* value;
        };
        // The attributes are decimal texts and the address is hexadecimal with fixed widths: bus
        // 11 gives "0b", bus 175 gives "af", device 31 gives "1f" and domain 43981 gives "abcd".
        // Function 18 is 0x12 and prints as "2", so just its low bits are shown. A domain of "0"
        // still counts as present and gives "0000:", and an address without the device number is
        // not shown at all.
        const PciCase pci[] = {
            {{{ATTR_NAME_PCI_BUS, "11"},
              {ATTR_NAME_PCI_DEVICE, "0"},
              {ATTR_NAME_PCI_FUNCTION, "0"}},
             "STR_PCI_ADDRESS",
             "0b:00.0"},
            {{{ATTR_NAME_PCI_BUS, "11"},
              {ATTR_NAME_PCI_DEVICE, "0"},
              {ATTR_NAME_PCI_FUNCTION, "0"},
              {ATTR_NAME_PCI_DOMAIN, "0"}},
             "STR_PCI_ADDRESS_WITH_DOMAIN",
             "0000:0b:00.0"},
            {{{ATTR_NAME_PCI_BUS, "175"},
              {ATTR_NAME_PCI_DEVICE, "31"},
              {ATTR_NAME_PCI_FUNCTION, "18"},
              {ATTR_NAME_PCI_DOMAIN, "43981"}},
             "STR_PCI_ADDRESS_WITH_DOMAIN",
             "abcd:af:1f.2"},
            {{{ATTR_NAME_PCI_BUS, "11"}, {ATTR_NAME_PCI_FUNCTION, "0"}},
             "STR_PCI_ADDRESS",
             "<none>"},
        };
        for (const PciCase& c : pci) {
            // Level 3 is the level at which the hardware section is built; the lower levels used
            // above do not contain it.
            const KVTSAL::DetailsPage page =
                KVTSAL::BuildControllerDetails(MakeController(c.attributes), 3);
            EXPECT_EQ(c.value, PageRow(page, "STR_CONTROLLER_HARDWARE_INFO", c.key)) << c.value;
        }

        struct RateCase {
            const char* generation;
            const char* width;
            const char* value;
        };
        // The last argument is a rate per lane times the width: generation 3 has 985 per lane, so
        // 8 lanes give 7880, and generation 4 has 1969, so 16 lanes give 31504. A width of zero,
        // or a generation without a known rate such as GEN5 here, drops the row instead of showing
        // a rate of zero.
        const RateCase rates[] = {
            {ATTR_VALUE_PCIE_GEN_GEN3, "8", "STR_PCIE_DATA_RATE_EXPANDED|3|8|7880"},
            {ATTR_VALUE_PCIE_GEN_GEN4, "16", "STR_PCIE_DATA_RATE_EXPANDED|4|16|31504"},
            {ATTR_VALUE_PCIE_GEN_GEN1, "x4", "<none>"},  // no number: width 0
            {ATTR_VALUE_PCIE_GEN_GEN2, "0", "<none>"},
            {"ATTR_VALUE_PCIE_GEN_GEN5", "8", "<none>"},
        };
        for (const RateCase& c : rates) {
            const Core::DevicePtr device = MakeController(
                {{ATTR_NAME_PCIE_GEN, c.generation}, {ATTR_NAME_PCIE_WIDTH, c.width}});
            EXPECT_EQ(c.value,
                      PageRow(KVTSAL::BuildControllerDetails(device, 3),
                              "STR_CONTROLLER_HARDWARE_INFO", "STR_NEGOTIATED_PCIE_DATA_RATE"))
                << c.generation << " x" << c.width;
        }

        // The build number is joined to the version with a dash even when it is "0", giving
        // "1.98-0". Both names are set and differ, so the test shows that the marketing name wins
        // in the controller name row.
        const Core::DevicePtr plain = MakeController({{ATTR_NAME_FIRMWARE_VERSION, "1.98"},
                                                      {ATTR_NAME_FIRMWARE_BUILD, "0"},
                                                      {ATTR_NAME_CONTROLLER_NAME, "RA"},
                                                      {ATTR_NAME_MARKETING_NAME, "Smart <RA>"}});
        const KVTSAL::DetailsPage plainPage = KVTSAL::BuildControllerDetails(plain, 3);
        EXPECT_EQ("1.98-0",
                  PageRow(plainPage, "STR_CONTROLLER_HARDWARE_INFO", ATTR_NAME_FIRMWARE_VERSION));
        EXPECT_EQ("Smart &lt;RA&gt;",
                  PageRow(plainPage, "STR_CONTROLLER_HARDWARE_INFO", ATTR_NAME_CONTROLLER_NAME));
        // For this firmware family the version moves to the RAID stack key, and the ordinary
        // firmware version row must then be gone, or the same version would be listed twice. With
        // no build attribute there is no dash and nothing after it.
        const Core::DevicePtr quellan =
            MakeController({{ATTR_NAME_FIRMWARE_VERSION, "1.98<b>"},
                            {ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                             ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN}});
        const KVTSAL::DetailsPage quellanPage = KVTSAL::BuildControllerDetails(quellan, 3);
        EXPECT_EQ("1.98&lt;b&gt;",
                  PageRow(quellanPage, "STR_CONTROLLER_HARDWARE_INFO", "STR_RAID_STACK_VERSION"));
        EXPECT_EQ("<none>",
                  PageRow(quellanPage, "STR_CONTROLLER_HARDWARE_INFO", ATTR_NAME_FIRMWARE_VERSION));

        struct PortCase {
            const char* internal;
            const char* external;
            const char* value;
        };
        // The first template argument is the total from ATTR_NAME_PORTS, not a sum: 2 internal and
        // 0 external ports still show 3. The case with both counts at zero pins the order of the
        // tests, since no internal ports selects the external template before the missing external
        // ports are looked at.
        const PortCase ports[] = {
            {"2", "1", "STR_PORT_INFO_TEMPLATE|3|2|1"},
            {"2", "0", "STR_PORT_INFO_TEMPLATE_INTERNAL_ONLY|3"},
            {"0", "0", "STR_PORT_INFO_TEMPLATE_EXTERNAL_ONLY|3"},
        };
        for (const PortCase& c : ports) {
            const Core::DevicePtr device = MakeController({{ATTR_NAME_PORTS_INTERNAL, c.internal},
                                                           {ATTR_NAME_PORTS_EXTERNAL, c.external},
                                                           {ATTR_NAME_PORTS, "3"}});
            EXPECT_EQ(c.value, PageRow(KVTSAL::BuildControllerDetails(device, 3),
                                       "STR_CONTROLLER_HARDWARE_INFO", ATTR_NAME_PORTS));
        }
    });
}

// Checks which sections appear at level 3 and in which order, by name only. The rows inside them
// are left to the other tests.
TEST(ControllerSections, ModesDecideBootAdvancedAndConfiguration) {
    InFreshProcess([] {
        const char* const sanitize = ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED;
        struct Case {
            const char* what;
            // Held as std::string pairs because some values, such as those from YesValue, are
            // built at run time and the case has to own them until the loop reads them.
            std::vector<std::pair<std::string, std::string>> attributes;
            std::vector<std::string> sections;
        };
        const std::string hba = ATTR_VALUE_CONTROLLER_MODE_HBA;
        const std::string mixed = YesValue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED);
        // The RAID cases set no controller mode, so a missing mode counts as RAID. Without mixed
        // mode, HBA drops the advanced and configuration sections, and drops the settings section
        // even with two logical drives. The sanitize attribute brings the settings back by its
        // mere presence, as its value "X" shows, and mixed mode adds the boot priority section
        // instead.
        const Case cases[] = {
            {"RAID mode, no logical drive",
             {},
             {"L0", "STR_CONTROLLER_HARDWARE_INFO",
              "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS",
              "STR_CONTROLLER_CONFIGURATION", "STR_CONTROLLER_PORT", "STR_CONTROLLER_STATUS"}},
            {"RAID mode with logical drives",
             {{ATTR_NAME_LOGICAL_DRIVE_COUNT, "2"}},
             {"L0", "STR_CONTROLLER_HARDWARE_INFO", "STR_LABEL_CONTROLLER_SETTINGS",
              "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS",
              "STR_CONTROLLER_CONFIGURATION", "STR_CONTROLLER_PORT", "STR_CONTROLLER_STATUS"}},
            {"HBA mode without mixed mode",
             {{ATTR_NAME_CONTROLLER_MODE, hba}, {ATTR_NAME_LOGICAL_DRIVE_COUNT, "2"}},
             {"L0", "STR_CONTROLLER_HARDWARE_INFO", "STR_CONTROLLER_PORT",
              "STR_CONTROLLER_STATUS"}},
            {"HBA mode without mixed mode, sanitize",
             {{ATTR_NAME_CONTROLLER_MODE, hba}, {sanitize, "X"}},
             {"L0", "STR_CONTROLLER_HARDWARE_INFO", "STR_LABEL_CONTROLLER_SETTINGS",
              "STR_CONTROLLER_PORT", "STR_CONTROLLER_STATUS"}},
            {"HBA mode with mixed mode",
             {{ATTR_NAME_CONTROLLER_MODE, hba}, {ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, mixed}},
             {"L0", "STR_CONTROLLER_HARDWARE_INFO", "STR_CONTROLLER_BOOT_PRIORITY",
              "STR_CONTROLLER_PORT", "STR_CONTROLLER_STATUS"}},
            {"encryption, power, temperatures",
             {{ATTR_NAME_ENCRYPTION_SUPPORTED, YesValue(ATTR_NAME_ENCRYPTION_SUPPORTED)},
              {ATTR_NAME_POWER_MODE_SUPPORTED, ATTR_VALUE_POWER_MODE_SUPPORTED_TRUE},
              {ATTR_NAME_CONTROLLER_TEMPERATURE, "41"}},
             {"L0", "STR_CONTROLLER_HARDWARE_INFO", "STR_LABEL_CONTROLLER_POWER_SETTINGS",
              "STR_ENCRYPTION_SETTINGS", "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS",
              "STR_CONTROLLER_CONFIGURATION", "STR_CONTROLLER_PORT", "STR_CONTROLLER_STATUS",
              "STR_TEMPERATURE_SENSORS"}},
        };
        for (const Case& c : cases) {
            // Each case starts from a bare controller, so an attribute left over from an earlier
            // case cannot bring in a section.
            const Core::DevicePtr controller = MakeController();
            for (const auto& [name, value] : c.attributes)
                controller->SetAttribute(name, Core::AttributeValue(value));
            // The names are compared as ordered vectors, so a section in the wrong place fails
            // just like a missing one.
            EXPECT_EQ(c.sections, PageSectionNames(KVTSAL::BuildControllerDetails(controller, 3)))
                << c.what;
        }
    });
}

// The manufacturing data is not an attribute of the controller but the result of a read operation.
// The test goes from no operation to a failing one to a working one, and then changes the format,
// which selects the rows to show.
TEST(ControllerSections, ManufacturingDataOnlyAfterASuccessfulRead) {
    InFreshProcess([] {
        const Core::DevicePtr controller =
            MakeController({{ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT,
                             ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_DEFAULT}});
        // Puts an operation with a fixed result on the controller. The returned pointer is kept
        // for its run counter, and after a second call the pages use the newer operation, as the
        // "5001" rows and the counts below show.
        const auto offer = [&](Attributes values, bool succeed) {
            return OfferFixedResult(controller, OPERATION_READ_ARRAY_CONTROLLER_MANUFACTURING_DATA,
                                    values, succeed);
        };
        // The format attribute alone is not enough: with no read operation on offer the section is
        // absent, not empty.
        EXPECT_EQ(nullptr, PageRows(KVTSAL::BuildControllerDetails(controller, 3),
                                    "STR_LABEL_CONTROLLER_MANUFACTURING_DATA"));

        FixedResultOperation* failing = offer({{ATTR_NAME_MANUFACTURING_WWID, "50"}}, false);
        EXPECT_EQ(nullptr, PageRows(KVTSAL::BuildControllerDetails(controller, 3),
                                    "STR_LABEL_CONTROLLER_MANUFACTURING_DATA"));
        // The count proves that the operation was really run and its values were thrown away
        // because it failed, and not that the builder skipped it.
        EXPECT_EQ(1, failing->runs);

        FixedResultOperation* read = offer({{ATTR_NAME_MANUFACTURING_PART_NUMBER, "P<1>"},
                                            {ATTR_NAME_MANUFACTURING_WWID, "5001"},
                                            {ATTR_NAME_MANUFACTURING_1_MODEL, "M"}},
                                           true);
        // Level 2 must not start the read at all, so a page that shows just the entry does not pay
        // for it. The counter stays at 0 until the level 3 page below.
        EXPECT_EQ(1u, KVTSAL::BuildControllerDetails(controller, 2).Size());  // the entry only
        EXPECT_EQ(0, read->runs);
        const KVTSAL::DetailsPage page = KVTSAL::BuildControllerDetails(controller, 3);
        ASSERT_EQ("STR_LABEL_CONTROLLER_MANUFACTURING_DATA", page[2].first);
        // The rows come in the builder's own order: the WWID is first here although the part
        // number was offered first. The model was offered too, but it belongs to the OEM1 format
        // and is left out under the default one.
        const KVTSAL::DetailsRows rows{{ATTR_NAME_MANUFACTURING_WWID, "5001"},
                                       {ATTR_NAME_MANUFACTURING_PART_NUMBER, "P&lt;1&gt;"}};
        EXPECT_EQ(rows, page[2].second);

        // The same record is now shown through the other format, so just the model remains.
        // Setting the attribute also changes the tree, which costs a second run of the read.
        controller->SetAttribute(
            ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT,
            Core::AttributeValue(ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_OEM1));
        const KVTSAL::DetailsRows oem{{ATTR_NAME_MANUFACTURING_1_MODEL, "M"}};
        EXPECT_EQ(oem, *PageRows(KVTSAL::BuildControllerDetails(controller, 3),
                                 "STR_LABEL_CONTROLLER_MANUFACTURING_DATA"));
        // Any other format: the section, empty.
        controller->RemoveAttribute(ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT);
        // The page is kept in a variable because the rows are looked at through a pointer in later
        // statements. Calling PageRows on a temporary is fine just within a single expression, as
        // above.
        const KVTSAL::DetailsPage unknownFormat = KVTSAL::BuildControllerDetails(controller, 3);
        const KVTSAL::DetailsRows* none =
            PageRows(unknownFormat, "STR_LABEL_CONTROLLER_MANUFACTURING_DATA");
        ASSERT_NE(nullptr, none);
        EXPECT_TRUE(none->Empty());
        // One run for each of the three level 3 pages since the working operation was offered:
        // default format, OEM1 and no format. Both changes of the attribute came between two
        // builds, so none of these pages could reuse the earlier result.
        EXPECT_EQ(3, read->runs);
    });
}

// The record is the board's own: pages built while nothing changes read it once; a change of the
// tree, or a failed read, reads it again.
TEST(ControllerSections, ManufacturingDataIsReadOncePerTreeState) {
    InFreshProcess([] {
        const Core::DevicePtr controller =
            MakeController({{ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT,
                             ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_DEFAULT}});
        // A failed read must not be remembered: two pages built over an unchanged tree run it
        // twice, so a board that answers later is still picked up.
        FixedResultOperation* failing =
            OfferFixedResult(controller, OPERATION_READ_ARRAY_CONTROLLER_MANUFACTURING_DATA,
                             {{ATTR_NAME_MANUFACTURING_WWID, "50"}}, false);
        // The pages themselves are dropped, because what counts here is how often the operation
        // ran.
        KVTSAL::BuildControllerDetails(controller, 3);
        KVTSAL::BuildControllerDetails(controller, 3);
        EXPECT_EQ(2, failing->runs);
        FixedResultOperation* read =
            OfferFixedResult(controller, OPERATION_READ_ARRAY_CONTROLLER_MANUFACTURING_DATA,
                             {{ATTR_NAME_MANUFACTURING_WWID, "5001"}}, true);
        // The first of these two builds reads the record and the second reuses it, which the count
        // of 1 below confirms. The second page is kept to show that the remembered rows are
        // complete and not just present.
        KVTSAL::BuildControllerDetails(controller, 3);
        const KVTSAL::DetailsPage again = KVTSAL::BuildControllerDetails(controller, 3);
        const KVTSAL::DetailsRows* rows =
            PageRows(again, "STR_LABEL_CONTROLLER_MANUFACTURING_DATA");
        ASSERT_NE(nullptr, rows);
        EXPECT_EQ((KVTSAL::DetailsRows{{ATTR_NAME_MANUFACTURING_WWID, "5001"}}), *rows);
        EXPECT_EQ(1, read->runs);
        // The temperature has nothing to do with the manufacturing record. Any such change of the
        // tree is enough to discard the remembered result, so the next page runs the read again.
        controller->SetAttribute(ATTR_NAME_CONTROLLER_TEMPERATURE, Core::AttributeValue("41"));
        KVTSAL::BuildControllerDetails(controller, 3);
        EXPECT_EQ(2, read->runs);
    });
}

// The power section gathers its rows from several attributes, and the pending reboot can be told
// in two ways: from the list of reboot reasons, if the controller supports them, or from a plain
// warning attribute.
TEST(ControllerSections, PowerWarningsAndPendingReboot) {
    InFreshProcess([] {
        // The status is a list with two reasons, the general one and the one that names the
        // performance mode. It is set separately after the controller is made, since the other
        // attributes are plain texts.
        Core::AttributeList reboot;
        reboot.PushBack(
            Core::AttributeValue(ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE));
        reboot.PushBack(Core::AttributeValue(
            ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_PERFORMANCE));
        const Core::DevicePtr controller = MakeController(
            {{ATTR_NAME_POWER_MODE_SUPPORTED, ATTR_VALUE_POWER_MODE_SUPPORTED_TRUE},
             {ATTR_NAME_POWER_MODE_CONFIGURED, "ATTR_VALUE_POWER_MODE_BALANCED"},
             {ATTR_NAME_POWER_MODE_OPERATIONAL, "ATTR_VALUE_POWER_MODE_BALANCED"},
             {ATTR_NAME_POWER_MODE_WARNING_CHANGED_DRIVE,
              ATTR_VALUE_POWER_MODE_WARNING_CHANGED_DRIVE_TRUE},
             {ATTR_NAME_CONTROLLER_SUPPORTS_REBOOT_REASONS,
              YesValue(ATTR_NAME_CONTROLLER_SUPPORTS_REBOOT_REASONS)},
             {ATTR_NAME_CONTROLLER_COLD_REBOOT_REQUIRED,
              YesValue(ATTR_NAME_CONTROLLER_COLD_REBOOT_REQUIRED)},
             {ATTR_NAME_SURVIVAL_MODE_SUPPORTED, ATTR_VALUE_SURVIVAL_MODE_SUPPORTED_TRUE}});
        controller->SetAttribute(ATTR_NAME_CONTROLLER_REBOOT_STATUS, Core::AttributeValue(reboot));
        // The operational mode equals the configured one and gets no row, and survival mode is
        // supported but has no enabled attribute, so it gets none either. In the reboot text the
        // cold reboot flag supplies STR_BOOT_TYPE_COLD, and the more specific reason is used, with
        // a "2" appended to its key.
        const KVTSAL::DetailsRows expected{
            {ATTR_NAME_POWER_MODE_CONFIGURED, "ATTR_VALUE_POWER_MODE_BALANCED"},
            {ATTR_NAME_POWER_MODE_WARNING_CHANGED_DRIVE, "STR_POWER_MODE_WARNING_CHANGED_DRIVE"},
            {ATTR_NAME_POWER_MODE_WARNING_REBOOT,
             "STR_BOOT_POWER_MODE_REBOOT_TEMPLATE|STR_BOOT_TYPE_COLD|"
             "ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_PERFORMANCE2"},
        };
        EXPECT_EQ(expected, *PageRows(KVTSAL::BuildControllerDetails(controller, 3),
                                      "STR_LABEL_CONTROLLER_POWER_SETTINGS"));

        // No reboot reasons: the warning attribute as it stands, unless it says none is needed.
        const Core::DevicePtr plain = MakeController(
            {{ATTR_NAME_SURVIVAL_MODE_SUPPORTED, ATTR_VALUE_SURVIVAL_MODE_SUPPORTED_TRUE},
             {ATTR_NAME_SURVIVAL_MODE_ENABLED, "ATTR_VALUE_SURVIVAL_MODE_ENABLED_TRUE"},
             {ATTR_NAME_POWER_MODE_WARNING_REBOOT,
              "ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED"}});
        // Survival mode support alone is enough to open the section. The reboot warning is already
        // set on this controller but stays out, because power mode support is still missing.
        const KVTSAL::DetailsRows survival{
            {ATTR_NAME_SURVIVAL_MODE_ENABLED, "ATTR_VALUE_SURVIVAL_MODE_ENABLED_TRUE"}};
        EXPECT_EQ(survival, *PageRows(KVTSAL::BuildControllerDetails(plain, 3),
                                      "STR_LABEL_CONTROLLER_POWER_SETTINGS"));
        // Same controller, one attribute more: with power mode supported the warning that was held
        // back now appears, with its value unchanged.
        plain->SetAttribute(ATTR_NAME_POWER_MODE_SUPPORTED,
                            Core::AttributeValue(ATTR_VALUE_POWER_MODE_SUPPORTED_TRUE));
        EXPECT_EQ(
            "ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED",
            PageRow(KVTSAL::BuildControllerDetails(plain, 3), "STR_LABEL_CONTROLLER_POWER_SETTINGS",
                    ATTR_NAME_POWER_MODE_WARNING_REBOOT));
    });
}

// Builds one controller with a cache board, a sensor, three ports, an enclosure and a tape drive,
// then checks each table of a single page. The temperature check at the start has to run before
// these are added.
TEST(ControllerSections, PortsSensorsEnclosuresAndTapes) {
    InFreshProcess([] {
        // The controller temperature is set to show that it does not open the section for this
        // family, while an ordinary controller with a temperature does get one in the test of the
        // modes above. A battery count of "0" counts as no battery.
        const Core::DevicePtr controller = MakeController(
            {{ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN},
             {ATTR_NAME_CONTROLLER_TEMPERATURE, "50"},
             {ATTR_NAME_BATTERY_PACK_COUNT, "0"}});
        // A Quellan controller without cache board, battery or sensors: no temperature section.
        EXPECT_EQ(nullptr, PageRows(KVTSAL::BuildControllerDetails(controller, 3),
                                    "STR_TEMPERATURE_SENSORS"));

        controller->SetAttribute(ATTR_NAME_BMIC_SENSOR_SUPPORTED,
                                 Core::AttributeValue(YesValue(ATTR_NAME_BMIC_SENSOR_SUPPORTED)));
        controller->SetAttribute(ATTR_NAME_CACHE_BOARD_PRESENT,
                                 Core::AttributeValue(ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE));
        controller->SetAttribute(ATTR_NAME_CACHE_MODULE_TEMPERATURE, Core::AttributeValue("38"));
        AddNode(controller, ATTR_VALUE_TYPE_SENSOR, "T1",
                {{ATTR_NAME_SENSOR_ID, "0"}, {ATTR_NAME_SENSOR_CURRENT_VALUE, "45"}});
        // The current and the next protocol have different prefixes but the same ending, "UBM", so
        // nothing will change at the next reboot and the port gets no next-reboot row.
        AddNode(controller, ATTR_VALUE_TYPE_PORT, "P1",
                {{ATTR_NAME_PORT_NAME, "1I"},
                 {ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL, "ATTR_VALUE_BP_CURRENT_UBM"},
                 {ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL, "ATTR_VALUE_BP_NEXT_REBOOT_UBM"}});
        // The current protocol "short" is shorter than its prefix. It is still shown as it stands
        // but counts as none in the comparison, so the next protocol, SGPIO, differs from it and
        // gets a row. The boot connector flag switches the heading to its boot form.
        AddNode(controller, ATTR_VALUE_TYPE_PORT, "P2",
                {{ATTR_NAME_PORT_NAME, "2<E>"},
                 {ATTR_NAME_PORT_IS_BOOT_CONNECTOR, "ATTR_VALUE_PORT_IS_BOOT_CONNECTOR_TRUE"},
                 {ATTR_NAME_PORT_LOCATION, "ATTR_VALUE_PORT_LOCATION_EXTERNAL"},
                 {ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL, "short"},
                 {ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL, "ATTR_VALUE_BP_NEXT_REBOOT_SGPIO"}});
        // A next-reboot protocol shorter than its prefix reads as none, as the current one.
        AddNode(controller, ATTR_VALUE_TYPE_PORT, "P3",
                {{ATTR_NAME_PORT_NAME, "3"}, {ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL, "x"}});
        AddNode(controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "E",
                {{ATTR_NAME_MARKETING_NAME, "Shelf|12"}});
        AddNode(controller, ATTR_VALUE_TYPE_TAPE_DRIVE, "T");

        const KVTSAL::DetailsPage page = KVTSAL::BuildControllerDetails(controller, 3);
        // The controller's own 50 degrees are missing from the table even now that the section
        // exists. The cache module value goes through the Celsius template, while the sensor value
        // is shown bare under a heading with the sensor id.
        const KVTSAL::DetailsRows temperatures{
            {ATTR_NAME_CACHE_MODULE_TEMPERATURE, "STR_DEGREE_CELSIUS|38"},
            {"STR_SENSOR_ID|0", ""},
            {ATTR_NAME_SENSOR_CURRENT_VALUE, "45"},
        };
        ASSERT_NE(nullptr, PageRows(page, "STR_TEMPERATURE_SENSORS"));
        EXPECT_EQ(temperatures, *PageRows(page, "STR_TEMPERATURE_SENSORS"));
        // The headings are rows with an empty value, and the rows after one belong to that port.
        // Port "3" has a heading and nothing else: it has no current protocol, and its next one
        // reads as none.
        const KVTSAL::DetailsRows ports{
            {"STR_PORT_NAME|1I", ""},
            {ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL, "ATTR_VALUE_BP_CURRENT_UBM"},
            {"STR_PORT_NAME_BOOT|2&lt;E&gt;", ""},
            {ATTR_NAME_PORT_LOCATION, "ATTR_VALUE_PORT_LOCATION_EXTERNAL"},
            {ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL, "short"},
            {ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL, "ATTR_VALUE_BP_NEXT_REBOOT_SGPIO"},
            {"STR_PORT_NAME|3", ""},
        };
        EXPECT_EQ(ports, *PageRows(page, "STR_CONTROLLER_PORT"));
        // The bar within the marketing name is escaped and the one before the node name is not, so
        // "Shelf|12" on node E still splits into exactly two parts.
        const KVTSAL::DetailsRows enclosures{{"Shelf&#x7C;12|E", ""}};
        EXPECT_EQ(enclosures, *PageRows(page, "STR_STORAGE_ENCLOSURES"));
        const KVTSAL::DetailsRows tapes{{"STR_TAPE_DRIVE|T", ""}};
        EXPECT_EQ(tapes, *PageRows(page, "STR_TAPE_DEVICES"));
        const std::vector<std::string> tail{"STR_CONTROLLER_STATUS", "STR_TEMPERATURE_SENSORS",
                                            "STR_STORAGE_ENCLOSURES", "STR_TAPE_DEVICES"};
        const std::vector<std::string> names = PageSectionNames(page);
        // Just the last four names are compared, so the sections before the status can change
        // without touching this test. The tables looked up above already prove that the page has
        // at least four sections.
        EXPECT_EQ(tail, std::vector<std::string>(names.end() - 4, names.end()));
    });
}

TEST(ControllerSections, BootControllerRowOnlyOfflineAndState) {
    InFreshProcess([] {
        const Core::DevicePtr controller =
            MakeController({{ATTR_NAME_IS_BOOT_CONTROLLER, "ATTR_VALUE_IS_BOOT_CONTROLLER_TRUE"},
                            {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
                            {ATTR_NAME_CONTROLLER_STATE, "ATTR_VALUE_CONTROLLER_STATE_X"}});
        // Builds a new page on every call, so each check sees the attributes and the offline flag
        // as they are at that moment.
        const auto row = [&](const char* section, const char* key) {
            return PageRow(KVTSAL::BuildControllerDetails(controller, 3), section, key);
        };
        EXPECT_EQ("<none>", row("STR_CONTROLLER_CONFIGURATION", ATTR_NAME_IS_BOOT_CONTROLLER));
        // While the status is OK, the state row shows the status value and not the controller
        // state, although a state is set.
        EXPECT_EQ(ATTR_VALUE_STATUS_OK, row("STR_CONTROLLER_STATUS", ATTR_NAME_CONTROLLER_STATE));
        // The flag is global to the process and is not set back, so it also holds for the last
        // check. Running the test in a process of its own keeps it from reaching other tests.
        KVTSAL_PRIVATE::Globals().offline = true;
        EXPECT_EQ("ATTR_VALUE_IS_BOOT_CONTROLLER_TRUE",
                  row("STR_CONTROLLER_CONFIGURATION", ATTR_NAME_IS_BOOT_CONTROLLER));
        // Once the status is no longer OK, the row changes over to the controller state itself,
        // which tells more than the bare status.
        controller->SetAttribute(ATTR_NAME_STATUS, Core::AttributeValue(ATTR_VALUE_STATUS_NOT_OK));
        EXPECT_EQ("ATTR_VALUE_CONTROLLER_STATE_X",
                  row("STR_CONTROLLER_STATUS", ATTR_NAME_CONTROLLER_STATE));
    });
}

}  // namespace
