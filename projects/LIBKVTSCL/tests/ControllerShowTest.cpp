// Controllers, failed controllers and unmanaged adapters shown on small built trees: a full
// listing against its golden file, then the lines the listing computes (PCI address, PCIe link,
// I2C address, port counts, cache ratio before override, cache sizes, batteries, temperatures,
// encryption states, managed-SED lockout, controller mode and its reboot notice, boot volumes,
// SPDM support, the boot controller line), what HBA mode leaves out, the notes at the head, the
// one-line entry, and the failed-controller and adapter printers.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/core/ConsoleState.h"
#include "LIBKVTSCL/src/show/ControllerShow.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"
#include "LIBKVTSCL/tests/support/ShowTrees.h"
#include "tests/support/Golden.h"

namespace {

using kvt_test::ExpectLines;
using kvt_test::Has;

using Attributes = std::vector<std::pair<std::string, std::string>>;
using kvt_test::NewPlainNode;

// A node that offers the operations named, and no others.
class OfferingController : public kvt_test::PlainNode {
public:
    // Operation names this node says it offers. FullController fills the list through the typed
    // pointer it keeps. Left empty, the node offers no operation at all, which is how most of the
    // tests below use it.
    std::vector<std::string> offered;
    // Answers from the list alone, by exact and case-sensitive comparison, so a misspelled name in
    // a test reads as an operation that is not offered.
    bool HasOperation(const std::string& name) override {
        return std::find(offered.begin(), offered.end(), name) != offered.end();
    }
    // Copying through this class's own copy constructor carries the offered list and the
    // HasOperation override along. A copy made as a PlainNode would lose both, and a listing that
    // works on a clone would see other operations than the test set.
    Common::shared_ptr<Core::Device> Clone() override {
        return Common::shared_ptr<Core::Device>(new OfferingController(*this));
    }
};

// The attributes shared by the controllers that FullController builds. OneLineEntry depends on the
// exact name, slot and serial number here, because it counts their padding. There is no status,
// mode, cache or encryption attribute, so a test that expects such a line has to add what the line
// is made from.
const Attributes kControllerBase = {
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
    {"ATTR_NAME_UNIQUE_ID", "ctl"},
    {"ATTR_NAME_CONTROLLER_NAME", "ctl"},
    {"ATTR_NAME_MARKETING_NAME", "Quorvex RA-501i"},
    {"ATTR_NAME_SLOT", "3"},
    {"ATTR_NAME_CONTROLLER_SERIAL_NUMBER", "ZK7310A0C1"},
};

// Builds a controller from the base attributes plus `more` and hands it to the kept root. A name
// given in `more` takes the place of the base value, as OneLineEntry does with an empty serial
// number. Each call makes a new node with the same unique id "ctl", so callers should hold on to
// the returned pointer instead of looking the controller up by id.
Core::DevicePtr FullController(const Attributes& more = {},
                               const std::vector<std::string>& operations = {}) {
    // The typed pointer is kept because `offered` is a member of this class, not of Core::Device.
    // Ownership goes to `controller` on the next line, so `node` must not be deleted and is good
    // only while that pointer holds the object.
    auto* node = new OfferingController();
    const Core::DevicePtr controller(node);
    for (const auto& [name, value] : kvt_test::JoinAttributes(kControllerBase, more))
        controller->SetAttributeFromString(name, value);
    // This replaces the whole list, so the controller offers just the operations passed in, and
    // with the default argument none.
    node->offered = operations;
    kvt_test::KeptRoot()->ReceiveDevice(controller);
    return controller;
}

// Sets an attribute that holds several values, which SetAttributeFromString, with its single
// string, is not used for here. The values keep the order given. The tests use it for reboot
// reasons and for failed batteries.
void SetValueList(const Core::DevicePtr& device, const char* name,
                  const std::vector<std::string>& values) {
    Core::AttributeList list;
    for (const std::string& value : values) list.PushBack(Core::AttributeValue(value));
    device->SetAttribute(name, Core::AttributeValue(list));
}

// Adds a port below the controller. Its unique id is "port" plus the name, so two ports of one
// controller need different names. The port has no mode of its own: a test passes the current or
// the pending mode in `more`, and it is the mode that decides what the controller's listing makes
// of the port.
Core::DevicePtr ShownPort(const Core::DevicePtr& controller, const std::string& name,
                          const Attributes& more = {}) {
    return NewPlainNode(kvt_test::JoinAttributes({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PORT"},
                                                  {"ATTR_NAME_UNIQUE_ID", "port" + name},
                                                  {"ATTR_NAME_PORT_NAME", name}},
                                                 more),
                        controller);
}

// GoogleTest makes a new fixture object for each test, so the buffer starts out empty there.
// Within one test it is shared by all calls of Listing, which empties it after each use.
class ControllerShow : public ::testing::Test {
protected:
    // The full listing (show with detail), or the one-line entry.
    std::string Listing(const Core::DevicePtr& device, bool detail = true,
                        bool configListing = false) {
        // The operation is built anew for each call with the two options, and its printer writes
        // into out_. Perform takes an operation pointer as well; the show needs none, so a null
        // one is passed.
        CShowOp show(CLIPrinter(&out_, true), {.detail = detail, .configListing = configListing});
        Common::shared_ptr<Core::DeviceOperation> none;
        show.Perform(device, none);
        // The text is copied out before the buffer is cleared. Without the clear, a second listing
        // in the same test would begin with the first one's text, and both the exact comparisons
        // and the checks for absent lines would go wrong.
        const std::string text = out_.GetString();
        out_.Clear();
        return text;
    }
    // The line break put before `start` ties the match to the beginning of a line, so the same
    // words further along a line do not count. The very first line of a text has no break before
    // it and is not looked at; the starts passed in belong to indented lines that come after a
    // heading.
    static void ExpectNoLineStarting(const std::string& text, const std::string& start) {
        EXPECT_EQ(text.find("\n" + start), std::string::npos) << start << "\n" << text;
    }

    Common::OutputStreamToBuffer out_;
};

// A controller with something in nearly every stretch, in full, line by line.
TEST_F(ControllerShow, FullListingInOrder) {
    // The values fit together so that computed lines can be told apart in the golden file: 1048576
    // KB of read cache and 3145728 KB of write cache are 1 GB and 3 GB, a 25/75 split of the
    // 4194304 KB total, and 7322 seconds are 2 hours, 2 minutes and 2 seconds. The primary boot
    // volume carries the identifier of the logical drive added below. Changing one of these values
    // means changing the golden file too.
    const Core::DevicePtr controller = FullController(
        {{"ATTR_NAME_CONTROLLER_MODE", "ATTR_VALUE_CONTROLLER_MODE_MIXED"},
         {"ATTR_NAME_HBA_MIXED_MODE_SUPPORTED", "ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE"},
         {"ATTR_NAME_BUS_TYPE", "ATTR_VALUE_BUS_TYPE_PCI"},
         {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
         {"ATTR_NAME_IS_KPW_SUPPORTED", "ATTR_VALUE_IS_KPW_SUPPORTED_TRUE"},
         {"ATTR_NAME_HARDWARE_REVISION", "B"},
         {"ATTR_NAME_FIRMWARE_VERSION", "5.00"},
         {"ATTR_NAME_FIRMWARE_BUILD", "12"},
         {"ATTR_NAME_QUELLAN_OPTION_ROM_FW_REVISION", "1.04"},
         {"ATTR_NAME_CONTROLLER_OFA_SUPPORTED", "ATTR_VALUE_CONTROLLER_OFA_SUPPORTED_TRUE"},
         {"ATTR_NAME_CONTROLLER_OFA_ENABLED", "ATTR_VALUE_CONTROLLER_OFA_ENABLED_TRUE"},
         {"ATTR_NAME_OFA_STATUS", "ATTR_VALUE_OFA_STATUS_NOT_RUNNING"},
         {"ATTR_NAME_LOGICAL_DRIVE_COUNT", "2"},
         {"ATTR_NAME_REBUILD_PRIORITY", "ATTR_VALUE_REBUILD_PRIORITY_HIGH"},
         {"ATTR_NAME_SURFACE_ANALYSIS_MODE_AGGRESSIVE",
          "ATTR_VALUE_SURFACE_ANALYSIS_MODE_AGGRESSIVE_FALSE"},
         {"ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED", "35"},
         {"ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED",
          "ATTR_VALUE_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED_TRUE"},
         {"ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_LAST_PASS_TIME_SECONDS", "7322"},
         {"ATTR_NAME_QUEUE_DEPTH", "32"},
         {"ATTR_NAME_POST_PROMPT_TIMEOUT", "5"},
         {"ATTR_NAME_CACHE_BOARD_PRESENT", "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE"},
         {"ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_OK"},
         {"ATTR_NAME_CACHED_DATA_LOGICAL_DRIVE_COUNT", "2"},
         {"ATTR_NAME_CACHE_RATIO", "ATTR_VALUE_CACHE_RATIO_25_75"},
         {"ATTR_NAME_CACHE_SIZE_READ_KB", "1048576"},
         {"ATTR_NAME_CACHE_SIZE_WRITE_KB", "3145728"},
         {"ATTR_NAME_CONTROLLER_MEMORY_SIZE_KB", "4194304"},
         {"ATTR_NAME_BATTERY_PACK_COUNT", "1"},
         {"ATTR_NAME_BATTERY_STATUS", "ATTR_VALUE_BATTERY_STATUS_OK"},
         {"ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED",
          "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_SUPPORTED_TRUE"},
         {"ATTR_NAME_CONTROLLER_TEMPERATURE", "45"},
         {"ATTR_NAME_PORTS", "2"},
         {"ATTR_NAME_PORTS_INTERNAL", "2"},
         {"ATTR_NAME_PORTS_EXTERNAL", "0"},
         {"ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET",
          "ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE"},
         {"ATTR_NAME_ENCRYPTION_ENABLED", "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE"},
         {"ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE", "ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_FALSE"},
         {"ATTR_NAME_ENCRYPTION_SUPPORTED", "ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE"},
         {"ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED",
          "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE"},
         {"ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT",
          "ATTR_VALUE_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT_TRUE"},
         {"ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET", "ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_SET_TRUE"},
         {"ATTR_NAME_DRIVER_NAME", "quorpqi"},
         {"ATTR_NAME_DRIVER_VERSION", "2.1.4"},
         {"ATTR_NAME_PCI_BUS", "3"},
         {"ATTR_NAME_PCI_DEVICE", "0"},
         {"ATTR_NAME_PCI_FUNCTION", "0"},
         {"ATTR_NAME_PCIE_GEN", "ATTR_VALUE_PCIE_GEN_GEN3"},
         {"ATTR_NAME_PCIE_WIDTH", "8"},
         {"ATTR_NAME_POWER_MODE_CONFIGURED", "ATTR_VALUE_POWER_MODE_PERFORMANT"},
         {"ATTR_NAME_POWER_MODE_OPERATIONAL", "ATTR_VALUE_POWER_MODE_LOW"},
         {"ATTR_NAME_BMIC_SENSOR_SUPPORTED", "ATTR_VALUE_BMIC_SENSOR_SUPPORTED_TRUE"},
         {"ATTR_NAME_BOOT_VOLUME_SUPPORTED", "ATTR_VALUE_BOOT_VOLUME_SUPPORTED_TRUE"},
         {"ATTR_NAME_BOOT_VOLUME_PRIMARY", "600508B1001C5B2D5C3A0A1D1E2F3A4B"},
         {"ATTR_NAME_BOOT_VOLUME_SECONDARY", "00000000000000000000000000000000"},
         {"ATTR_NAME_MPS_MRRS_SUPPORTED", "ATTR_VALUE_MPS_MRRS_SUPPORTED_TRUE"},
         {"ATTR_NAME_PCIE_MAX_PAYLOAD_SIZE", "2"},
         {"ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE", "0"},
         {"ATTR_NAME_PCIE_MRRS_OVERRIDE_SIZE", "4"},
         {"ATTR_NAME_CONTROLLER_SUPPORTS_NAND_FIELD",
          "ATTR_VALUE_CONTROLLER_SUPPORTS_NAND_FIELD_TRUE"},
         {"ATTR_NAME_NAND_TYPE", "SLC"}},
        {"OPERATION_WRITE_SET_PORT_MODE", "OPERATION_READ_SPDM_CONTROLLER_INFO"});
    // The list mixes an entry saying that no reboot is required with two real reasons, so the
    // golden file settles how each kind is shown when they come together.
    SetValueList(controller, "ATTR_NAME_CONTROLLER_REBOOT_STATUS",
                 {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_NOT_REQUIRED",
                  "ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_FW_UPDATE",
                  "ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_MRRS_CHANGED"});
    // One port node is added although the attributes count two ports. The number of ports is
    // printed from the attributes, not from the children, as the port rows of
    // PciAddressLinkAndPorts show, where no port node exists.
    ShownPort(controller, "1I", {{"ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_MIXED"}});
    // The identifier equals ATTR_NAME_BOOT_VOLUME_PRIMARY above; this match is what lets the boot
    // volume line name a drive. Drive numbers are stored from 0 and shown from 1, so this one
    // appears as logicaldrive 1.
    NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                  {"ATTR_NAME_UNIQUE_ID", "ld1"},
                  {"ATTR_NAME_DRIVE_NUMBER", "0"},
                  {"ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", "600508B1001C5B2D5C3A0A1D1E2F3A4B"}},
                 controller);
    NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SENSOR"},
                  {"ATTR_NAME_UNIQUE_ID", "sensor0"},
                  {"ATTR_NAME_SENSOR_ID", "0"},
                  {"ATTR_NAME_SENSOR_LOCATION", "Inlet"},
                  {"ATTR_NAME_SENSOR_CURRENT_VALUE", "31"},
                  {"ATTR_NAME_SENSOR_MAX_VALUE_SINCE_POWER_ON", "38"}},
                 controller);
    // The whole text is compared, so any change to wording, order, indentation or blank lines in
    // the controller listing shows up here, even where the tests below look only for single lines.
    kvt::test::ExpectGolden("show/controller-detail.txt", Listing(controller));
}

// The PCI address, the negotiated link, the I2C address and the port counts, by their values.
TEST_F(ControllerShow, PciAddressLinkAndPorts) {
    // Attributes added to the base controller, and the complete line they must produce, with its
    // indentation of three spaces.
    struct Row {
        Attributes attributes;
        std::string line;
    };
    // Address parts are stored in decimal and shown in hexadecimal: domain 171 becomes 00ab in
    // four lowercase digits, bus 11 becomes 0B in uppercase, function 10 becomes a. Function 17 is
    // 11 in hexadecimal and only its last digit is shown, hence .1. The label names the domain
    // only when there is one. Link speed is a rate per lane times the width: 985 x 8 = 7880 and
    // 1969 x 16 = 31504. A width of 0 or an unknown generation gives Unknown instead of a number.
    // When one side has no ports, the wording changes to "only".
    const Row rows[] = {
        {{{"ATTR_NAME_PCI_BUS", "11"},
          {"ATTR_NAME_PCI_DEVICE", "0"},
          {"ATTR_NAME_PCI_FUNCTION", "10"},
          {"ATTR_NAME_PCI_DOMAIN", "171"}},
         "   PCI Address (Domain:Bus:Device.Function): 00ab:0B:00.a"},
        {{{"ATTR_NAME_PCI_BUS", "59"},
          {"ATTR_NAME_PCI_DEVICE", "31"},
          {"ATTR_NAME_PCI_FUNCTION", "17"}},
         "   PCI Address (Bus:Device.Function): 3B:1F.1"},
        {{{"ATTR_NAME_PCIE_GEN", "ATTR_VALUE_PCIE_GEN_GEN3"}, {"ATTR_NAME_PCIE_WIDTH", "8"}},
         "   Negotiated PCIe Data Rate: PCIe 3.0 x8 (7880 MB/s)"},
        {{{"ATTR_NAME_PCIE_GEN", "ATTR_VALUE_PCIE_GEN_GEN4"}, {"ATTR_NAME_PCIE_WIDTH", "16"}},
         "   Negotiated PCIe Data Rate: PCIe 4.0 x16 (31504 MB/s)"},
        {{{"ATTR_NAME_PCIE_GEN", "ATTR_VALUE_PCIE_GEN_GEN3"}, {"ATTR_NAME_PCIE_WIDTH", "0"}},
         "   Negotiated PCIe Data Rate: PCIe 3.0 x0 (Unknown MB/s)"},
        {{{"ATTR_NAME_PCIE_GEN", "ATTR_VALUE_PCIE_GEN_GEN1"}, {"ATTR_NAME_PCIE_WIDTH", "1"}},
         "   Negotiated PCIe Data Rate: PCIe 1.0 x1 (250 MB/s)"},
        {{{"ATTR_NAME_PCIE_GEN", "ATTR_VALUE_PCIE_GEN_UNKNOWN"}, {"ATTR_NAME_PCIE_WIDTH", "8"}},
         "   Negotiated PCIe Data Rate: PCIe Unknown x8 (Unknown MB/s)"},
        {{{"ATTR_NAME_CONTROLLER_I2C_ADDRESS", "222"}}, "   I2C Address: 0xDE"},
        {{{"ATTR_NAME_PORTS", "6"},
          {"ATTR_NAME_PORTS_INTERNAL", "4"},
          {"ATTR_NAME_PORTS_EXTERNAL", "2"}},
         "   Number of Ports: 6 (4 Internal / 2 External )"},
        {{{"ATTR_NAME_PORTS", "2"},
          {"ATTR_NAME_PORTS_INTERNAL", "0"},
          {"ATTR_NAME_PORTS_EXTERNAL", "2"}},
         "   Number of Ports: 2 External only"},
        {{{"ATTR_NAME_PORTS", "8"},
          {"ATTR_NAME_PORTS_INTERNAL", "8"},
          {"ATTR_NAME_PORTS_EXTERNAL", "0"}},
         "   Number of Ports: 8 Internal only"},
        {{{"ATTR_NAME_PORTS", "4"}}, "   Number of Ports: 4"},
    };
    // Each row gets a controller of its own, so attributes of one row, such as the PCI domain,
    // cannot leak into the next. The trace names the row that failed.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_TRUE(Has(Listing(FullController(row.attributes)), row.line));
    }
    // Bus and device without a function give no address line.
    ExpectNoLineStarting(
        Listing(FullController({{"ATTR_NAME_PCI_BUS", "3"}, {"ATTR_NAME_PCI_DEVICE", "0"}})),
        "   PCI Address");
}

// The cache ratio before an override, the cache sizes, backup power and temperatures.
TEST_F(ControllerShow, CacheRatioSizesAndBackupPower) {
    // What the ratio line needs besides the override value: a cache that is working, at least one
    // logical drive with cached data, and the flag saying that the ratio is overridden. The loop
    // then varies the override value alone.
    const Attributes cached = {
        {"ATTR_NAME_LOGICAL_DRIVE_COUNT", "1"},
        {"ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_OK"},
        {"ATTR_NAME_CACHED_DATA_LOGICAL_DRIVE_COUNT", "1"},
        {"ATTR_NAME_CACHE_READ_WRITE_OVERRIDDEN", "ATTR_VALUE_CACHE_READ_WRITE_OVERRIDDEN_TRUE"}};
    // The override comes in two forms. A named value holds read and then write, so 75_25 is 75%
    // read and 25% write. A bare number is the write share, and the read share is the rest: 40
    // gives 100 - 40 = 60% read. A name that ends after its prefix holds no numbers and must give
    // no line, which the null pointer marks.
    const std::pair<const char*, const char*> overrides[] = {
        {"ATTR_VALUE_CACHE_RATIO_OVERRIDDEN_75_25",
         "   Cache Ratio (before override): 75% Read / 25% Write"},
        {"40", "   Cache Ratio (before override): 60% Read / 40% Write"},
        {"ATTR_VALUE_CACHE_RATIO_OVERRIDDEN_", nullptr},
    };
    for (const auto& [value, line] : overrides) {
        SCOPED_TRACE(value);
        const std::string text = Listing(FullController(
            kvt_test::JoinAttributes(cached, {{"ATTR_NAME_CACHE_RATIO_OVERRIDDEN", value}})));
        if (line != nullptr)
            EXPECT_TRUE(Has(text, line)) << text;
        else
            ExpectNoLineStarting(text, "   Cache Ratio (before override)");
    }
    // Without cached logical drives, no ratio and no sizes.
    const std::string uncached =
        Listing(FullController({{"ATTR_NAME_LOGICAL_DRIVE_COUNT", "1"},
                                {"ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_OK"},
                                {"ATTR_NAME_CACHED_DATA_LOGICAL_DRIVE_COUNT", "0"},
                                {"ATTR_NAME_CACHE_SIZE_READ_KB", "1048576"}}));
    // A read cache size was set on this controller, so the line is missing because the count of
    // cached logical drives is 0, not because there was nothing to print.
    ExpectNoLineStarting(uncached, "   Read Cache Size");

    // One controller covers several translations: 4194304 KB is shown as 4.0, in GB, and a battery
    // that is not fully charged is reported as Recharging. A controller temperature of 45 is set
    // on purpose together with the firmware family, so that the check further down proves the
    // family suppresses the line; the capacitor temperature is still shown.
    const Core::DevicePtr controller = FullController(
        {{"ATTR_NAME_CONTROLLER_MEMORY_SIZE_KB", "4194304"},
         {"ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED"},
         {"ATTR_NAME_CACHE_STATE_DISABLE_CODE", "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BATTERY_LOW"},
         {"ATTR_NAME_BRAVIK_INSTALLED", "ATTR_VALUE_BRAVIK_INSTALLED_TRUE"},
         {"ATTR_NAME_BATTERY_PACK_COUNT", "2"},
         {"ATTR_NAME_BATTERY_STATUS", "ATTR_VALUE_BATTERY_STATUS_NOT_FULLY_CHARGED"},
         {"ATTR_NAME_SUPERCAP_TEMPERATURE", "30"},
         {"ATTR_NAME_CONTROLLER_TEMPERATURE", "45"},
         {"ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY", "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIRTOK"}});
    // Battery positions are stored from 0 and shown from 1, one line for each entry: 0 and 2 come
    // out as Battery 1 and Battery 3.
    SetValueList(controller, "ATTR_NAME_BATTERY_FAILED_LIST", {"0", "2"});
    const std::string text = Listing(controller);
    ExpectLines(text,
                {"   Total Cache Size: 4.0", "   Cache Backup Power Source: Capacitors",
                 "   Battery/Capacitor Count: 2", "   Battery/Capacitor Status: Recharging",
                 "   Failed Battery Location: Battery 1", "   Failed Battery Location: Battery 3",
                 "   Capacitor Temperature  (C): 30"});
    // Only the opening of the reason is checked, from the start of its line. The words that follow
    // it can change without failing this test.
    EXPECT_NE(text.find("\n   Cache Disable Reason: Temporary disable condition. "),
              std::string::npos)
        << text;
    // No controller temperature for that firmware family.
    ExpectNoLineStarting(text, "   Controller Temperature");

    // No batteries: the count alone.
    const std::string none = Listing(FullController({{"ATTR_NAME_BATTERY_PACK_COUNT", "0"}}));
    // A count of 0 differs from a missing count: the count line is still printed, but the lines
    // that describe the backup power are left out.
    EXPECT_TRUE(Has(none, "   Battery/Capacitor Count: 0")) << none;
    ExpectNoLineStarting(none, "   Cache Backup Power Source");
}

// HBA mode (the controller's own, or a port about to be HBA) leaves out the cache settings, the
// HBA port lines, the spare activation mode and the whole encryption stretch.
TEST_F(ControllerShow, HbaModeLeavesOutRaidSettings) {
    // Holds the input for every line named in raidOnly, so that the RAID listing prints all of
    // them. The same set is then used with HBA mode, which makes the mode the only difference
    // between the listings.
    const Attributes settings = {
        {"ATTR_NAME_DRIVE_WRITE_CACHE", "ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED"},
        {"ATTR_NAME_NO_BATTERY_WRITE_CACHE", "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_DISABLED"},
        {"ATTR_NAME_SSD_CACHING_RAID5_WRITEBACK_ENABLED",
         "ATTR_VALUE_SSD_CACHING_RAID5_WRITEBACK_ENABLED_FALSE"},
        {"ATTR_NAME_SSD_CACHING_VERSION", "2"},
        {"ATTR_NAME_HBA_PORT", "ATTR_VALUE_HBA_PORT_TRUE"},
        {"ATTR_NAME_NCQ_SUPPORTED", "ATTR_VALUE_NCQ_SUPPORTED_TRUE"},
        {"ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED",
         "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_SUPPORTED_TRUE"},
        {"ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE", "ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_FALSE"},
        {"ATTR_NAME_BUS_TYPE", "ATTR_VALUE_BUS_TYPE_PCI"},
        {"ATTR_NAME_POST_PROMPT_TIMEOUT", "5"},
    };
    // The beginnings of the lines, without their values, since presence or absence is what counts.
    // A line that HBA mode should also leave out belongs here, together with the attribute in
    // `settings` that makes it appear.
    const std::vector<std::string> raidOnly = {
        "   Drive Write Cache: ",        "   No-Battery Write Cache: ",
        "   SSD Caching RAID5 ",         "   SSD Caching Version: ",
        "   Host Bus Adapter Port: ",    "   SATA NCQ Supported: ",
        "   Spare Activation Mode: ",    "   Encryption: ",
        "   Express Local Encryption: ", "   Post Prompt Timeout: ",
    };
    // The counter-check for the two HBA cases: it proves that each line does appear when HBA mode
    // is not in play. Without it, a misspelled attribute name would make the checks for absence
    // pass for the wrong reason. No controller mode is set here, which counts as not being in HBA
    // mode.
    const std::string raid = Listing(FullController(settings));
    for (const std::string& start : raidOnly)
        EXPECT_NE(raid.find("\n" + start), std::string::npos) << start << "\n" << raid;
    EXPECT_TRUE(Has(raid, "   Post Prompt Timeout: 5 secs")) << raid;

    const std::string hba = Listing(FullController(kvt_test::JoinAttributes(
        settings, {{"ATTR_NAME_CONTROLLER_MODE", "ATTR_VALUE_CONTROLLER_MODE_HBA"}})));
    for (const std::string& start : raidOnly) ExpectNoLineStarting(hba, start);

    // The controller itself stays in mixed mode and only the port's pending mode says HBA. The
    // port has to be added before Listing runs, because the listing finds the pending change by
    // looking at the controller's ports.
    const Core::DevicePtr mixed = FullController(kvt_test::JoinAttributes(
        settings, {{"ATTR_NAME_CONTROLLER_MODE", "ATTR_VALUE_CONTROLLER_MODE_MIXED"}}));
    ShownPort(mixed, "1I", {{"ATTR_NAME_PENDING_PORT_MODE", "ATTR_VALUE_PENDING_PORT_MODE_HBA"}});
    const std::string pending = Listing(mixed);
    for (const std::string& start : raidOnly) ExpectNoLineStarting(pending, start);
}

// Encryption states: never set, remote key manager unreachable, the controller password with key
// manager authentication, and the managed-SED lockout timer.
TEST_F(ControllerShow, EncryptionAndManagedSedStates) {
    // The one button mode attribute, set to false, is enough to bring up the encryption lines.
    // With no officer password state, encryption counts as Not Set and the login status is left
    // out. Both lines are searched for as one string, which also fixes that they follow each other
    // directly.
    const std::string unset = Listing(FullController(
        {{"ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE", "ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_FALSE"}}));
    EXPECT_NE(unset.find("\n   Encryption: Not Set\n   Express Local Encryption: "),
              std::string::npos)
        << unset;
    ExpectNoLineStarting(unset, "   Encryption Login Status");

    // The three key statuses differ on purpose: a connection error, a key obtained, and not
    // applicable. Just the first may lead to a notice that the status cannot be obtained. In the
    // same way one reason for disabled logical drives is true and the other false, so the listing
    // has to pick the right one.
    const Attributes enabled = {
        {"ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET",
         "ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE"},
        {"ATTR_NAME_ENCRYPTION_ENABLED", "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE"},
        {"ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE", "ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_FALSE"},
        {"ATTR_NAME_ENCRYPTION_SUPPORTED", "ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE"},
        {"ATTR_NAME_ENCRYPTION_KEK_MODE", "ATTR_VALUE_ENCRYPTION_KEK_MODE_REMOTE"},
        {"ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK",
         "ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_CONNECTION_ERROR"},
        {"ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_RESET",
         "ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_OBTAINED"},
        {"ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_CONTROLLER_KEY",
         "ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_NOT_APPLICABLE"},
        {"ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_IKEK_MISMATCH",
         "ATTR_VALUE_ENCRYPTION_LDRIVES_DISABLED_IKEK_MISMATCH_TRUE"},
        {"ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_BAD_BOOT_PASSWORD",
         "ATTR_VALUE_ENCRYPTION_LDRIVES_DISABLED_BAD_BOOT_PASSWORD_FALSE"},
    };
    const std::string remote = Listing(FullController(enabled));
    // Without the controller password's state its line stays empty.
    EXPECT_NE(remote.find("\n\n   Encryption Initial Master Key Status: "), std::string::npos)
        << remote;
    // No login attribute was set, so a missing login state is shown as Not Logged In. The reason
    // line comes from the key mismatch flag.
    ExpectLines(remote, {"   Encryption: Enabled", "   Encryption Login Status: Not Logged In",
                         "   Encrypted Logical Drives Disabled: Reason: Master key mismatch at "
                         "boot time."});
    // The search string begins with two line breaks and ends with one, so the notice must stand
    // after an empty line and form a complete line of its own.
    EXPECT_NE(remote.find("\n\n   Encryption Initial Master Key Status cannot be obtained. Please "
                          "verify the network connectivity to the Remote Key Manager is setup "
                          "correctly.\n"),
              std::string::npos)
        << remote;
    // These three searches are not tied to the start of a line, so the words may appear nowhere in
    // the listing. They cover the key that was obtained, the one that does not apply, and the boot
    // password flag that is false.
    EXPECT_EQ(remote.find("Reset Status cannot"), std::string::npos) << remote;
    EXPECT_EQ(remote.find("Controller Key Status cannot"), std::string::npos) << remote;
    EXPECT_EQ(remote.find("did not match"), std::string::npos) << remote;

    // Adds the three attributes that `enabled` lacks: not standalone, a persistent local key
    // cache, and a boot password that is set. Together they turn the line left empty above into
    // one that says the password is set and that the key manager authenticates. The listing calls
    // the boot password the controller password.
    const std::string authenticated = Listing(FullController(kvt_test::JoinAttributes(
        enabled, {{"ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED",
                   "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE"},
                  {"ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT",
                   "ATTR_VALUE_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT_TRUE"},
                  {"ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET",
                   "ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_SET_TRUE"}})));
    EXPECT_TRUE(Has(authenticated,
                    "   Encryption Controller Password: Set - Using Key Manager Authentication"))
        << authenticated;

    // The timer is in seconds and is split into units: 3661 = 3600 + 60 + 1, shown as 1 hr 1 min 1
    // sec. The attempts and the wait are details below the SED line and are indented further, so
    // the spaces in the expected lines matter.
    const std::string sed = Listing(FullController(
        {{"ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED",
          "ATTR_VALUE_CONTROLLER_MANAGED_SED_ENABLED_TRUE"},
         {"ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_ENABLED",
          "ATTR_VALUE_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_ENABLED_TRUE"},
         {"ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_UNLOCK_ATTEMPTS_LEFT", "2"},
         {"ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_LOCKOUT_TIMER", "3661"}}));
    ExpectLines(sed, {"   SED Encryption: On", "         Number of Unlock Attempts Remaining: 2",
                      "         Wait Time Until Next Unlock Attempt: 1 hr 1 min 1 sec"});
}

// The controller mode line and whether a mode change needs a reboot.
TEST_F(ControllerShow, ControllerModeAndItsReboot) {
    // The loop below passes this operation to FullController for its controllers. The listing just
    // after this is built without it, and there the mode reads "RAID Mode" where the loop expects
    // "RAID", with no reboot line.
    const char* kPortMode = "OPERATION_WRITE_SET_PORT_MODE";
    const std::string dravel = Listing(
        FullController({{"ATTR_NAME_ADAPTER_TYPE", "ATTR_VALUE_ADAPTER_TYPE_DRAVEL"},
                        {"ATTR_NAME_CONTROLLER_MODE", "ATTR_VALUE_CONTROLLER_MODE_QUORVEX"}}));
    EXPECT_TRUE(Has(dravel, "   Controller Mode: RAID Mode")) << dravel;
    ExpectNoLineStarting(dravel, "   Controller Mode Reboot");

    // A null pointer means that the attribute is not set, or for portPending that no port is added
    // at all. Either way the listing sees nothing pending from that side.
    struct Row {
        const char* pending;
        const char* portPending;
        const char* line;
    };
    // The current mode is QUORVEX in every row. A pending mode equal to it needs no reboot and a
    // different one does. In the last row the controller has no pending mode, and the port's
    // pending HBA mode alone makes the reboot required.
    const Row rows[] = {
        {"ATTR_VALUE_PENDING_CONTROLLER_MODE_QUORVEX", nullptr,
         "   Controller Mode Reboot: Not Required"},
        {"ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA", nullptr, "   Controller Mode Reboot: Required"},
        {nullptr, "ATTR_VALUE_PENDING_PORT_MODE_HBA", "   Controller Mode Reboot: Required"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Attributes attributes = {
            {"ATTR_NAME_CONTROLLER_MODE", "ATTR_VALUE_CONTROLLER_MODE_QUORVEX"}};
        if (row.pending != nullptr)
            attributes.push_back({"ATTR_NAME_PENDING_CONTROLLER_MODE", row.pending});
        const Core::DevicePtr controller = FullController(attributes, {kPortMode});
        // The port is added after the controller exists, as its parent, and before the listing
        // reads it.
        if (row.portPending != nullptr)
            ShownPort(controller, "1I", {{"ATTR_NAME_PENDING_PORT_MODE", row.portPending}});
        const std::string text = Listing(controller);
        EXPECT_TRUE(Has(text, "   Controller Mode: RAID")) << text;
        EXPECT_TRUE(Has(text, row.line)) << text;
    }
}

// Boot volumes by what their identifier names, the SPDM lines, the boot controller line.
TEST_F(ControllerShow, BootVolumesSpdmAndBootController) {
    // Used for the drive's identifier, the primary boot volume and the expected line, so that the
    // three cannot drift apart. The rows below keep a pointer into this string, so it must outlive
    // them and stay unchanged.
    const std::string id = "600508B1001C5B2D5C3A0A1D1E2F3A4B";
    const Core::DevicePtr controller = FullController(
        {{"ATTR_NAME_BOOT_VOLUME_SUPPORTED", "ATTR_VALUE_BOOT_VOLUME_SUPPORTED_TRUE"},
         {"ATTR_NAME_IS_BOOT_CONTROLLER", "ATTR_VALUE_IS_BOOT_CONTROLLER_TRUE"}});
    NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                  {"ATTR_NAME_UNIQUE_ID", "ld1"},
                  {"ATTR_NAME_DRIVE_NUMBER", "0"},
                  {"ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", id}},
                 controller);
    // The second kind of boot volume: a physical drive, matched by its long unique id. Port, box
    // and bay make up the location 1I:1:2 in the expected line.
    NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                  {"ATTR_NAME_UNIQUE_ID", "pd"},
                  {"ATTR_NAME_PORT", "1I"},
                  {"ATTR_NAME_BOX", "1"},
                  {"ATTR_NAME_BAY", "2"},
                  {"ATTR_NAME_DRIVE_UNIQUE_ID_LONG", "5000C500A1B2C3D4"}},
                 controller);
    struct Row {
        const char* primary;
        std::string line;
    };
    // One row for each outcome: an identifier of zeros means None, one that matches a logical
    // drive names it by number (stored 0, shown 1), one that matches a physical drive names its
    // location, and one that matches neither is shown as Unknown with the identifier kept in
    // parentheses.
    const Row rows[] = {
        {"00000000000000000000000000000000", "   Primary Boot Volume: None"},
        {id.c_str(), "   Primary Boot Volume: logicaldrive 1 (" + id + ")"},
        {"5000C500A1B2C3D4", "   Primary Boot Volume: physicaldrive 1I:1:2 (5000C500A1B2C3D4)"},
        {"1234", "   Primary Boot Volume: Unknown (1234)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // The same controller is used for every row, because the drives hang below it; each round
        // overwrites the value before. After the loop the last one, 1234, is still set for the
        // listings that follow.
        controller->SetAttributeFromString("ATTR_NAME_BOOT_VOLUME_PRIMARY", row.primary);
        const std::string text = Listing(controller);
        EXPECT_TRUE(Has(text, row.line)) << text;
        // No secondary attribute, no secondary line.
        ExpectNoLineStarting(text, "   Secondary Boot Volume");
    }

    // This controller was built without any operations, and all five SPDM lines say no. They are
    // searched for as one block, which fixes their order and the aligned colons as well.
    const std::string text = Listing(controller);
    EXPECT_NE(text.find("\n   SPDM Supports Get Slot Certificate Chain: no\n"
                        "   SPDM Supports Get Controller Info       : no\n"
                        "   SPDM Supports Get Slot Info             : no\n"
                        "   SPDM Supports Set Import Certificate    : no\n"
                        "   SPDM Supports Set Invalidate Slot       : no\n"),
              std::string::npos)
        << text;
    // The controller is marked as the boot controller above, yet online the line does not appear.
    // The same controller listed in offline mode must show it, so the mode makes the difference
    // and not the attribute.
    ExpectNoLineStarting(text, "   Boot Controller: ");
    // A global flag shared by everything in this process. It is put back right after the listing,
    // before the result is checked, so that the other tests keep running in online mode.
    KVTSCL_PRIVATE::g_cliOfflineMode = true;
    const std::string offline = Listing(controller);
    KVTSCL_PRIVATE::g_cliOfflineMode = false;
    EXPECT_NE(offline.find("\n   Boot Controller: "), std::string::npos) << offline;
    // The full listing ends with one empty line.
    EXPECT_EQ(text.substr(text.size() - 3), "e\n\n");
}

// The notes at the head of a listing: online firmware activation pending, NVRAM checksum
// failure, reboot reasons, media errors on two logical drives, drives exposed to the OS.
TEST_F(ControllerShow, NotesAtTheHead) {
    // Several attributes work only in combination. The status is OK, but the failed NVRAM checksum
    // turns the status line into "Check the NVRAM status". The cold reboot flag decides the
    // heading over the reasons added below. Enabled encryption matters for the warning at the end,
    // which also needs a drive exposed to the operating system.
    const Core::DevicePtr controller = FullController(
        {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
         {"ATTR_NAME_NVRAM_CHECKSUM_STATUS", "ATTR_VALUE_NVRAM_CHECKSUM_STATUS_FAILED"},
         {"ATTR_NAME_CONTROLLER_OFA_SUPPORTED", "ATTR_VALUE_CONTROLLER_OFA_SUPPORTED_TRUE"},
         {"ATTR_NAME_CONTROLLER_OFA_ENABLED", "ATTR_VALUE_CONTROLLER_OFA_ENABLED_TRUE"},
         {"ATTR_NAME_OFA_STATUS", "ATTR_VALUE_OFA_STATUS_INITIATE_PENDING"},
         {"ATTR_NAME_OFA_DELAY_TIME_REMAINING", "5"},
         {"ATTR_NAME_CONTROLLER_COLD_REBOOT_REQUIRED",
          "ATTR_VALUE_CONTROLLER_COLD_REBOOT_REQUIRED_TRUE"},
         {"ATTR_NAME_ENCRYPTION_ENABLED", "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE"},
         {"ATTR_NAME_HBA_MIXED_MODE_SUPPORTED", "ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE"}});
    // Two reasons, so that the heading is followed by one indented line for each.
    SetValueList(controller, "ATTR_NAME_CONTROLLER_REBOOT_STATUS",
                 {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_FW_UPDATE",
                  "ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_PORT_MODE_CHANGE"});
    // Drives 0 and 2 have an uncorrected error and drive 1 has none. Shown from 1, the affected
    // drives are 1 and 3. The gap in the middle proves that the listing picks drives by their
    // error and does not just count them.
    for (const char* number : {"0", "1", "2"})
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                      {"ATTR_NAME_UNIQUE_ID", std::string("ld") + number},
                      {"ATTR_NAME_DRIVE_NUMBER", number},
                      {"ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR",
                       std::string(number) == "1"
                           ? "ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_NONE"
                           : "ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_CURRENT_PASS"}},
                     controller);
    // A port in HBA mode without a drive does not count; the mixed one with a drive does.
    ShownPort(controller, "1I", {{"ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_HBA"}});
    const Core::DevicePtr mixed =
        ShownPort(controller, "2I", {{"ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_MIXED"}});
    // The exposed drive is reached through the port's association, not as its child, so adding it
    // below the port would not be the same. The node needs no more than an id for this.
    kvt_test::Associate(mixed, "ASSOCIATION_PORT_DEVICE",
                        {NewPlainNode({{"ATTR_NAME_UNIQUE_ID", "exposed"}})});
    const std::string text = Listing(controller);
    ExpectLines(text, {
                          "Online Firmware Activation is running or pending on this controller. "
                          "Most operations are not available during this time.",
                          "Cold Boot Required Reasons: ",
                          "   FW Update",
                          "   Port mode change",
                          "   Controller Status: Check the NVRAM status",
                          "   NVRAM Status: Bootstrap NVRAM image failed checksum test and could "
                          "not be restored. This error may or may not be recoverable. A firmware "
                          "update might be able to correct the error.",
                          "   Online Firmware Activation Status: Initiate pending (5 minute(s) "
                          "remaining)",
                      });
    // The two line breaks after "1, 3" end the search string, so a further drive in the list would
    // make this fail.
    EXPECT_NE(text.find("logical drives are affected: 1, 3\n\n"), std::string::npos) << text;
    // Only the opening of the warning is fixed. It appears because encryption is on and the mixed
    // port 2I has a drive; the empty HBA port 1I does not add to it.
    EXPECT_NE(text.find("Encryption is enabled on this controller. Data stored on physical drives"),
              std::string::npos)
        << text;
}

// The one-line entry: the name padded to 40, the serial number padded to 18 with its label; in a
// configuration listing the notes first.
TEST_F(ControllerShow, OneLineEntry) {
    // The name with its slot is 25 characters, so 15 spaces bring it to 40. The label "sn: " and
    // the ten characters of the serial number make 14, so four spaces bring that part to 18 before
    // the closing parenthesis.
    const std::string line = Listing(FullController(), false);
    EXPECT_EQ(line, std::string("Quorvex RA-501i in slot 3") + std::string(15, ' ') +
                        "  (sn: ZK7310A0C1    )\n");
    // The empty serial number replaces the base one and removes the whole part in parentheses,
    // while the name keeps its padding. The pending activation is set so that the two listings
    // below can differ: the plain entry says nothing about it.
    const Core::DevicePtr noted =
        FullController({{"ATTR_NAME_CONTROLLER_SERIAL_NUMBER", ""},
                        {"ATTR_NAME_OFA_STATUS", "ATTR_VALUE_OFA_STATUS_INITIATE_PENDING"},
                        {"ATTR_NAME_IO_BAY", "4"}});
    EXPECT_EQ(Listing(noted, false), std::string("Quorvex RA-501i in slot 3") +
                                         std::string(15, ' ') + "\n      IO Bay: 4\n");
    // The same node with just the configuration option changed. The note follows the padded name
    // on the same line, without a break between them, and the IO bay comes after two empty lines.
    EXPECT_EQ(Listing(noted, false, true),
              std::string("Quorvex RA-501i in slot 3") + std::string(15, ' ') +
                  "Online Firmware Activation is running or pending on this controller. Most "
                  "operations are not available during this time.\n\n\n      IO Bay: 4\n");
}

// A failed controller's heading with its reason, in full its driver and PCI address; an
// adapter's name line.
TEST_F(ControllerShow, FailedControllersAndAdapters) {
    // The type selects the printer for failed controllers. There is no name here, which the last
    // row and the full listing below make use of.
    const Attributes failed = {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER"},
                               {"ATTR_NAME_UNIQUE_ID", "failed"}};
    struct Row {
        Attributes attributes;
        std::string heading;
    };
    // The lockup code is stored in decimal and shown in hexadecimal: 6699 = 1A2Bh. Code 0 leaves
    // just the general wording. The slot is dropped when it is missing or exactly "UNKNOWN"; the
    // lowercase "unknown" is printed like any other slot. A status of OK adds no reason, and
    // without a marketing name nothing is printed, whatever the status.
    const Row rows[] = {
        {{{"ATTR_NAME_MARKETING_NAME", "Quorvex RA-840"},
          {"ATTR_NAME_SLOT", "2"},
          {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_LOCKED_UP"},
          {"ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE", "6699"}},
         "Quorvex RA-840 in Slot 2 (Controller lockup error code: 1A2Bh)\n"},
        {{{"ATTR_NAME_MARKETING_NAME", "Quorvex RA-840"},
          {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_LOCKED_UP"},
          {"ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE", "0"}},
         "Quorvex RA-840 (Controller lockup error)\n"},
        {{{"ATTR_NAME_MARKETING_NAME", "Quorvex RA-840"},
          {"ATTR_NAME_SLOT", "UNKNOWN"},
          {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OFFLINE"}},
         "Quorvex RA-840 (Error: Offline)\n"},
        {{{"ATTR_NAME_MARKETING_NAME", "Quorvex RA-840"},
          {"ATTR_NAME_SLOT", "unknown"},
          {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}},
         "Quorvex RA-840 in Slot unknown\n"},
        {{{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OFFLINE"}}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.heading);
        // The entire output is compared, so the heading must be the only thing a short listing
        // prints.
        EXPECT_EQ(Listing(NewPlainNode(kvt_test::JoinAttributes(failed, row.attributes)), false),
                  row.heading);
    }
    // No marketing name is given, so there is no heading and the full listing consists of the two
    // detail lines alone, although the status is locked up. Domain 26 is shown as 001a and bus 59
    // as 3B, the same form as for a working controller.
    const Core::DevicePtr locked = NewPlainNode(
        kvt_test::JoinAttributes(failed, {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_LOCKED_UP"},
                                          {"ATTR_NAME_DRIVER_NAME", "quorpqi"},
                                          {"ATTR_NAME_PCI_DOMAIN", "26"},
                                          {"ATTR_NAME_PCI_BUS", "59"},
                                          {"ATTR_NAME_PCI_DEVICE", "0"},
                                          {"ATTR_NAME_PCI_FUNCTION", "0"}}));
    EXPECT_EQ(Listing(locked),
              "   Driver Name: quorpqi\n"
              "   PCI Address (Domain:Bus:Device.Function): 001a:3B:00.0\n");

    // The type for unmanaged adapters selects the third printer, which prints a single line.
    const Attributes adapter = {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_HBA"},
                                {"ATTR_NAME_UNIQUE_ID", "hba"},
                                {"ATTR_NAME_MARKETING_NAME", "Quorvex HB-9208"}};
    EXPECT_EQ(Listing(NewPlainNode(adapter), false),
              "Unmanaged Host Bus Adapter: Quorvex HB-9208\n");
    // The NVMe adapter type wins over the marketing name, which is still set here but does not
    // appear.
    EXPECT_EQ(Listing(NewPlainNode(kvt_test::JoinAttributes(
                          adapter, {{"ATTR_NAME_ADAPTER_TYPE", "ATTR_VALUE_ADAPTER_TYPE_NVME"}})),
                      false),
              "Unmanaged Host Bus Adapter: Standard NVM Express Controller\n");
    // With neither a marketing name nor an adapter type there is nothing to call the adapter, and
    // the output is empty: not even the "Unmanaged Host Bus Adapter" label is printed.
    EXPECT_EQ(Listing(NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_HBA"}}), false), "");
}

}  // namespace
