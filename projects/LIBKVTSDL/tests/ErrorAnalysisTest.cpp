// The error analysis over small attribute trees: the failed controller's composed lockup text,
// the assembly (severity order, duplicates, pre-order over the tree), the rules whose logic goes
// beyond a table lookup, and the report's "Errors" section.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/src/Streams.h"
#include "LIBKVTSDL/src/ReportTree.h"
#include "LIBKVTSDL/src/ReportWriters.h"
#include "LIBKVTSDL/src/errors/ErrorAnalysis.h"
#include "LIBKVTSDL/src/errors/ErrorRules.h"
#include "LIBKVTSDL/src/errors/ErrorsSection.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceComposite.h"

namespace {

using Findings = std::vector<std::pair<std::string, std::string>>;  // (message, severity)
using ErrorAttributes = std::initializer_list<std::pair<const char*, const char*>>;

// A device of any type with any attributes; offers only the operations named for it.
class ErrorTestDevice : public Core::DeviceComposite {
public:
    // Checks the error analysis on small device trees built in memory. ErrorDevice makes a root
    // and ErrorChild hangs further devices below it, each described only by attribute names and
    // values. The tree then goes through AnalyzeDeviceErrors for one device,
    // CollectErrorReportDevices for a whole tree, or AddErrorMessages for the report nodes.
    // Results are mostly compared as complete lists, so an extra finding fails a test just as a
    // missing one does. The last test follows messages on into the HTML text.
    explicit ErrorTestDevice(ErrorAttributes attributes) {
        for (const auto& [name, value] : attributes)
            SetAttribute(name, Core::AttributeValue(value));
    }
    std::string GetIdText() override { return GetAttributeString(ATTR_NAME_UNIQUE_ID); }
    // Devices are compared by address, so two with equal attributes still count as different.
    bool IsSameDevice(Core::Device& other) override { return &other == this; }
    Common::shared_ptr<Core::Device> Clone() override { return Core::DevicePtr(); }
    // Returns a default result without calling the visitor, so these devices add nothing to code
    // that works through visitors.
    Core::OperationReturn accept(Core::VisitorDevice&) override { return Core::OperationReturn(); }
    // No test here adds a name to the set, so the answer is false for every operation.
    bool HasOperation(const std::string& name) override { return offered.count(name) != 0; }
    // A top device answers the handle it was made under, as a tree's root does.
    Common::shared_ptr<Core::Device> GetSelf() override {
        // With a parent the base class finds the handle. A root has no parent to ask and locks its
        // own weak handle instead, which gives null once the last owner is gone.
        if (HasParent()) return Core::DeviceComposite::GetSelf();
        return Common::shared_ptr<Core::Device>(self.lock());
    }
    std::set<std::string> offered;
    // Weak on purpose of ownership: a strong handle stored here would make the device own itself
    // and never be freed.
    std::weak_ptr<Core::Device> self;
};

// The order matters: the handle takes ownership first, and the weak handle is then made from it.
// Making another handle from the raw pointer would give the device two independent owners.
Core::DevicePtr ErrorDevice(ErrorAttributes attributes) {
    auto* device = new ErrorTestDevice(attributes);
    const Core::DevicePtr handle(device);
    device->self = handle.Std();
    return handle;
}

// Attaches the new device and returns it, so it can become a parent in turn or be analysed by
// itself. Callers may ignore the result, since the parent keeps the child alive.
Core::DevicePtr ErrorChild(const Core::DevicePtr& parent, ErrorAttributes attributes) {
    const Core::DevicePtr child = ErrorDevice(attributes);
    parent->ReceiveDevice(child);
    return child;
}

// The result map is keyed by message, so each message appears once and the findings come out in
// byte order of their text. Expected lists have to be written in that order, with capitals before
// small letters.
Findings Analyze(const Core::DevicePtr& device) {
    Common::map<std::string, std::string> result;
    KVTSDL::AnalyzeDeviceErrors(device, result);
    Findings found;
    for (const auto& [message, severity] : result) found.emplace_back(message, severity);
    return found;
}

// The tail of a lockup message when the lockup code attribute is present. It is compared exactly,
// including the leading colon and the two blanks between sentences.
constexpr char kRemedy[] =
    ": Restart the server and run a diagnostic report.  Install the latest version of controller "
    "firmware.  If the condition persists, the controller may need to be replaced or require "
    "service.";

// A failed controller gives exactly one Critical finding for any status. When the status is not a
// known one or is missing, the finding is still there, with an empty message.
TEST(ErrorAnalysis, FailedControllerAlwaysHasOneCriticalFinding) {
    struct Case {
        const char* label;
        // An initializer_list does not own its pairs. Written in place in the case array, they
        // live as long as the array does.
        ErrorAttributes attributes;
        std::string message;
    };
    // The code is stored as decimal text and shown in hexadecimal: 4660 is 1234h. Leading blanks
    // and a plus sign are accepted. A code of 0, or one without digits, is left out of the message
    // but the remedy stays; without the attribute the remedy goes too.
    const Case cases[] = {
        {"lockup with a code",
         {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_LOCKED_UP"},
          {"ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE", "4660"}},
         std::string("Controller lockup error (code: 1234h)") + kRemedy},
        {"code text with blanks and a sign",
         {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_LOCKED_UP"},
          {"ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE", "  +4660"}},
         std::string("Controller lockup error (code: 1234h)") + kRemedy},
        {"code 0",
         {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_LOCKED_UP"},
          {"ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE", "0"}},
         std::string("Controller lockup error") + kRemedy},
        {"code without digits",
         {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_LOCKED_UP"},
          {"ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE", "none"}},
         std::string("Controller lockup error") + kRemedy},
        {"no code attribute",
         {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_LOCKED_UP"}},
         "Controller lockup error"},
        {"offline",
         {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OFFLINE"}},
         "Controller offline error.  The controller is currently offline. Please restart the "
         "system."},
        {"unlisted status", {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}}, ""},
        {"no status", {}, ""},
    };
    for (const Case& c : cases) {
        // Adds the label to a failure message, as all cases share the same check.
        SCOPED_TRACE(c.label);
        const Core::DevicePtr failed = ErrorDevice(c.attributes);
        // The type is the same for all cases, so it is set here and not repeated in each list.
        failed->SetAttribute(ATTR_NAME_TYPE,
                             Core::AttributeValue("ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER"));
        EXPECT_EQ((Findings{{c.message, "Critical"}}), Analyze(failed));
    }
}

// One message added with different severities ends up with a single one, and Critical gives way to
// both Warning and Info.
TEST(ErrorAnalysis, ALaterSeverityWinsAndDuplicatesMerge) {
    KVTSDL_PRIVATE::ErrorFindings findings;
    using KVTSDL_PRIVATE::ErrorSeverity;
    // Critical is added last for "b" and for "a" and still loses, so the outcome follows the
    // severity and not the order of the calls.
    findings.Add(ErrorSeverity::Info, "b");
    findings.Add(ErrorSeverity::Critical, "b");
    findings.Add(ErrorSeverity::Warning, "a");
    findings.Add(ErrorSeverity::Critical, "a");
    // The same message with the same severity twice gives one entry. It also stays apart from "b",
    // as case counts, and sorts before "a".
    findings.Add(ErrorSeverity::Warning, "B");
    findings.Add(ErrorSeverity::Warning, "B");
    Common::map<std::string, std::string> result;
    findings.StoreInto(result);
    Findings stored;
    for (const auto& [message, severity] : result) stored.emplace_back(message, severity);
    EXPECT_EQ((Findings{{"B", "Warning"}, {"a", "Warning"}, {"b", "Info"}}), stored);
}

// Checks the whole walk: a device comes before its children, and a subtree is finished before the
// next sibling starts.
TEST(ErrorAnalysis, EntriesFollowTheTreeInPreOrderEachDeviceSortedByText) {
    // A (a failed controller) with children B (an enclosure, with the drive D below it) and C.
    const Core::DevicePtr a =
        ErrorDevice({{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER"},
                     {ATTR_NAME_UNIQUE_ID, "A"},
                     {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_POWEROFF"}});
    // Two findings on one device show the order within it: "One or more fans" comes before "The
    // enclosure".
    const Core::DevicePtr b = ErrorChild(
        a, {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"},
            {ATTR_NAME_UNIQUE_ID, "B"},
            {"ATTR_NAME_FAN_STATUS", "ATTR_VALUE_FAN_STATUS_FAILURE"},
            {"ATTR_NAME_TEMPERATURE_STATUS", "ATTR_VALUE_TEMPERATURE_STATUS_WARNING_CONDITION"}});
    ErrorChild(b, {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                   {ATTR_NAME_UNIQUE_ID, "D"},
                   {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE"},
                   {"ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING",
                    "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT"}});
    // A device type without rules adds nothing, but what is below it is still visited.
    const Core::DevicePtr cage = ErrorChild(a, {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_DRIVE_CAGE"}});
    // The cage has no findings of its own, so C can only appear if the walk goes through it. It
    // comes after D because the subtree of B is finished first.
    ErrorChild(cage, {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                      {ATTR_NAME_UNIQUE_ID, "C"},
                      {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_INTERIM_RECOVERY"}});

    Common::vector<KVTSDL::ErrorReportDevice> entries;
    KVTSDL::CollectErrorReportDevices(a, entries);
    std::vector<std::string> lines;
    // Each line holds the device id, the severity as a number and the first 30 characters of the
    // message, enough to tell the findings apart without repeating the long texts.
    for (const KVTSDL::ErrorReportDevice& e : entries)
        lines.push_back(e.deviceId + " " + std::to_string(e.severity) + " " +
                        e.message.substr(0, 30));
    EXPECT_EQ((std::vector<std::string>{
                  "A 0 Controller poweroff error.  Th",
                  "B 0 One or more fans have failed.",
                  "B 1 The enclosure is reporting a h",
                  "D 1 Physical drive status: Predict",
                  "D 2 SSD has less than 2% usage rem",
                  "C 1 Logical drive status: The curr",
              }),
              lines);
}

// Covers controller findings that depend on several attributes, on a list value or on the drives
// further down the tree.
TEST(ErrorAnalysis, ControllerRulesBeyondTableLookups) {
    using Rows = std::vector<std::pair<const char*, const char*>>;
    // Uses vectors for the attributes, since some rows are copied and extended below, which an
    // initializer_list does not allow.
    struct Case {
        const char* label;
        Rows controller;
        std::vector<Rows> logicalDrives;
        Findings expected;
    };
    const char* const kNotEnabled =
        "The cache for this controller is not enabled for any eligible logical drive.";
    // The base for the cache cases. The count of 2 matches the two drives attached in those cases
    // that list any.
    const Rows notConfigured = {
        {"ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED"},
        {"ATTR_NAME_DATA_LOGICAL_DRIVE_COUNT", "2"}};
    const Rows bypass = {
        {"ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA"},
        {"ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR", "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS"}};
    const Rows cached = {{"ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA"},
                         {"ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR",
                          "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE"}};
    // The controller is in RAID mode now and goes to HBA mode after the next boot. The cache
    // warning has to stay, because the current mode decides.
    Rows raidModeHbaNext = notConfigured;
    raidModeHbaNext.push_back({"ATTR_NAME_CONTROLLER_MODE", "ATTR_VALUE_CONTROLLER_MODE_QUORVEX"});
    raidModeHbaNext.push_back({"ATTR_NAME_HBA_MODE_ENABLED", "ATTR_VALUE_HBA_MODE_ENABLED_TRUE"});
    // Differs from the base only in the mode. HBA mode alone silences the cache warning, even with
    // two cached drives.
    Rows hbaMode = notConfigured;
    hbaMode.push_back({"ATTR_NAME_CONTROLLER_MODE", "ATTR_VALUE_CONTROLLER_MODE_HBA"});
    // The cache warning disappears when both drives bypass the cache, when there are no physical
    // drives, or in HBA mode. Missing attributes do not silence it, as the case with only the
    // cache status shows. Elsewhere an empty expected list means that a second attribute
    // suppresses the finding, such as a controller status of OK or a delay time that is set.
    const Case cases[] = {
        {"not configured, both drives bypass the cache", notConfigured, {bypass, bypass}, {}},
        {"not configured, one drive does not",
         notConfigured,
         {bypass, cached},
         {{kNotEnabled, "Warning"}}},
        {"no drives attached",
         {{"ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED"},
          {"ATTR_NAME_PHYSICAL_DRIVE_COUNT", "0"}},
         {},
         {}},
        {"nothing known but the status",
         {{"ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED"}},
         {},
         {{kNotEnabled, "Warning"}}},
        {"RAID mode with HBA mode next is not HBA mode",
         raidModeHbaNext,
         {bypass, cached},
         {{kNotEnabled, "Warning"},
          {"The controller is in RAID Mode. Rebooting will enable HBA Mode.", "Warning"}}},
        {"HBA mode", hbaMode, {cached, cached}, {}},
        {"cold reboot for a firmware update",
         {{"ATTR_NAME_CONTROLLER_COLD_REBOOT_REQUIRED",
           "ATTR_VALUE_CONTROLLER_COLD_REBOOT_REQUIRED_TRUE"}},
         {},
         {{"Cold Boot Required for FW Update", "Warning"}}},
        {"activation at 40 percent",
         {{"ATTR_NAME_CONTROLLER_OFA_SUPPORTED", "ATTR_VALUE_CONTROLLER_OFA_SUPPORTED_TRUE"},
          {"ATTR_NAME_OFA_STATUS", "ATTR_VALUE_OFA_STATUS_RUNNING"},
          {"ATTR_NAME_OFA_STATUS_PERCENT_COMPLETE", "40"}},
         {},
         {{"Online Firmware Activation Progress: 40%", "Info"},
          {"Online Firmware Activation is in progress. Most of the operations are not available "
           "during this time.",
           "Info"}}},
        {"activation delaying",
         {{"ATTR_NAME_CONTROLLER_OFA_SUPPORTED", "ATTR_VALUE_CONTROLLER_OFA_SUPPORTED_TRUE"},
          {"ATTR_NAME_OFA_STATUS", "ATTR_VALUE_OFA_STATUS_INITIATE_DELAYING"},
          {"ATTR_NAME_OFA_DELAY_TIME_SET", "ATTR_VALUE_OFA_DELAY_TIME_SET_TRUE"}},
         {},
         {}},
        {"NVRAM without a board id is a warning",
         {{"ATTR_NAME_NVRAM_CHECKSUM_STATUS", "ATTR_VALUE_NVRAM_CHECKSUM_STATUS_NO_BOARD_ID"}},
         {},
         {{"NVRAM Error: Board ID could not be read (Read-Only Table failed checksum test). "
           "Unrecoverable error.",
           "Warning"}}},
        {"cache problem, low batteries",
         {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_OK"},
          {"ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM"},
          {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_LOW_BATTERIES"}},
         {},
         {{"Caching: The cache is disabled because the backup power source(s) are low.",
           "Warning"}}},
        {"a controller state while the status is OK",
         {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
          {"ATTR_NAME_CONTROLLER_STATE",
           "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_COMMUNICATION_ERROR"}},
         {},
         {}},
        {"dirty-cache flush failure keeps its double blank",
         {{"ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS",
           "ATTR_VALUE_CONTROLLER_DISABLED_DIRTY_CACHE_FLUSH_FAILURE_ON_POWERUP"}},
         {},
         {{"The array controller  is in an abnormal volume state as flushing of the dirty cache "
           "failed on power-up. As a result, configuration changes are limited. Corrective "
           "Actions:<p>Check all cabling and replace if necessary.<p>Insure the drives are seated "
           "correctly in the drive bays.<p>Reboot the system and see if the problem is "
           "resolved.<p>If none of these actions resolve the issue, perform a complete "
           "power-cycle of the system.",
           "Warning"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Core::DevicePtr controller =
            ErrorDevice({{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"}});
        for (const auto& [name, value] : c.controller)
            controller->SetAttribute(name, Core::AttributeValue(value));
        // The reboot status is a list, which the text pairs of a case cannot hold, so it is added
        // here. The case is found by the start of its label, so renaming the label would drop the
        // list. The firmware reason is second, which means the rule has to look past the first
        // entry.
        if (std::string(c.label).starts_with("cold reboot")) {
            Core::AttributeList reasons;
            reasons.PushBack(
                Core::AttributeValue("ATTR_VALUE_CONTROLLER_REBOOT_STATUS_NOT_REQUIRED"));
            reasons.PushBack(
                Core::AttributeValue("ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_FW_UPDATE"));
            controller->SetAttribute("ATTR_NAME_CONTROLLER_REBOOT_STATUS",
                                     Core::AttributeValue(reasons));
        }
        // The logical drives hang below an array and not directly below the controller, so the
        // cache rule has to search deeper than the direct children. The array is there even for
        // cases without drives.
        const Core::DevicePtr array =
            ErrorChild(controller, {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_ARRAY"}});
        for (const Rows& rows : c.logicalDrives) {
            const Core::DevicePtr drive =
                ErrorChild(array, {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_LOGICAL_DRIVE"}});
            for (const auto& [name, value] : rows)
                drive->SetAttribute(name, Core::AttributeValue(value));
        }
        // Runs after the tree is complete, because the cache rule reads the drives as well.
        EXPECT_EQ(c.expected, Analyze(controller));
    }
}

// Covers findings of drives, logical drives and arrays where one attribute changes or silences
// what another would report.
TEST(ErrorAnalysis, DriveAndLogicalDriveRulesBeyondTableLookups) {
    // Shared by two expected findings of the same case: one with the "Logical drive status: "
    // prefix and one without.
    const char* const kStripe =
        "This logical drive has a high physical drive count as well as a high strip size value "
        "such that a controller lock up could occur. It is recommended that the stripe size be "
        "migrated to a lower value.";
    struct Case {
        const char* label;
        ErrorAttributes attributes;
        Findings expected;
    };
    // Several cases set two attributes and expect one finding. The 56-day and 2 percent flags join
    // into one text, worn out replaces the other wear flag, and queued parity initialisation hides
    // the background parity. The drive model keeps its "<b>" here, as escaping is left to the HTML
    // writer.
    const Case cases[] = {
        {"56 days and 2 percent",
         {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
          {"ATTR_NAME_EXINFO_HAS_56DAY_WARNING", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE"},
          {"ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING",
           "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT"}},
         {{"SSD has less than 2% of usage remaining before wearout. It has less than an estimated "
           "56 days before it reaches the maximum usage limit and should be replaced as soon as "
           "possible.",
           "Info"}}},
        {"worn out overrides the other wear flags",
         {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE"},
          {"ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT",
           "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE"},
          {"ATTR_NAME_EXINFO_HAS_56DAY_WARNING", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE"}},
         {{"SSD has reached the maximum rated usage limit for writes (wearout) and should be "
           "replaced immediately.",
           "Warning"}}},
        {"erase without an erase status",
         {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
          {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"}},
         {{"Drive Offline due to Erase Operation: The physical drive is offline from having an "
           "erase in progress.",
           "Warning"}}},
        {"firmware update without a minimum revision",
         {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
          {"ATTR_NAME_DRIVE_REQUIRES_FW_UPDATE", "ATTR_VALUE_DRIVE_REQUIRES_FW_UPDATE_TRUE"},
          {"ATTR_NAME_DRIVE_MODEL", "ZK<b>1"}},
         {{"Firmware update recommended. Drive model: ZK<b>1", "Warning"}}},
        {"authentication behind another maker's controller",
         {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
          {"ATTR_NAME_DRIVE_AUTHENTICATION_STATUS", "ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL"}},
         {}},
        {"stripe lock-up",
         {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
          {"ATTR_NAME_STATE", "ATTR_VALUE_STATE_POTENTIAL_STRIPE_SIZE_LOCK_UP"}},
         {{std::string("Logical drive status: ") + kStripe, "Warning"}, {kStripe, "Warning"}}},
        {"queued parity initialisation wins over background parity",
         {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
          {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_QUEUED"},
          {"ATTR_NAME_PARITY_INITIALIZATION_STATUS",
           "ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS"}},
         {{"Logical drive status: Queued for offline parity/data initialization. The logical drive "
           "will not be available to the operating system until the initialization process "
           "completes. Most operations on the logical drive will not be available while the "
           "initialization is queued or in progress.",
           "Warning"}}},
        {"logical drive erasing with an erase status",
         {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
          {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"},
          {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_ERASING"}},
         {{"Drive Offline due to Erase Operation: The logical drive is offline from having an "
           "erase in progress.",
           "Warning"}}},
        {"hidden caching logical drive",
         {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
          {"ATTR_NAME_IS_VOLUME_HIDDEN", "ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE"},
          {"ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE"}},
         {}},
        {"split-mirror backup array skips the alignment rule",
         {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_ARRAY"},
          {"ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP"},
          {"ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES",
           "ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE"}},
         {{"Array status: This is a split mirror backup array. Some operations on this array are "
           "not allowed.",
           "Info"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case sits below a controller with the vendor "Other", which is what silences the
        // authentication finding. Only the child is analysed, so findings of the controller itself
        // do not mix in.
        const Core::DevicePtr controller =
            ErrorDevice({{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                         {"ATTR_NAME_CONTROLLER_NAME", "ZK"},
                         {"ATTR_NAME_CONTROLLER_VENDOR_ID", "Other"}});
        EXPECT_EQ(c.expected, Analyze(ErrorChild(controller, c.attributes)));
    }

    // The maker's own controller does check the drive's authentication.
    const Core::DevicePtr own = ErrorDevice({{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                                             {"ATTR_NAME_CONTROLLER_NAME", "ZK"},
                                             {"ATTR_NAME_CONTROLLER_VENDOR_ID", "ZL"}});
    const Core::DevicePtr drive = ErrorChild(
        own,
        {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
         {"ATTR_NAME_DRIVE_AUTHENTICATION_STATUS", "ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL"}});
    // ASSERT stops the test here if the count is wrong; the next line reads element 0 and would
    // run past an empty list.
    ASSERT_EQ(1u, Analyze(drive).size());
    // A position of 0 means that the message starts with this text. What follows it is not
    // compared.
    EXPECT_EQ(0u, Analyze(drive)[0].first.find("Drive authentication failed. The device failed at "
                                               "least one test"));
}

// Each finding becomes one "Message" node below the given parent, with the controller's findings
// before those of its drive.
TEST(ErrorsSection, OneMessageNodePerFindingControllerFirst) {
    const Core::DevicePtr controller =
        ErrorDevice({{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                     {ATTR_NAME_UNIQUE_ID, "ctl"},
                     {"ATTR_NAME_FLASH_MEMORY_DETACHED", "ATTR_VALUE_FLASH_MEMORY_DETACHED_TRUE"},
                     {"ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED"}});
    // Removing the unique id makes sure the drive has none when its node is built. The handle
    // returned by ErrorChild is temporary, but the controller keeps the drive.
    ErrorChild(controller, {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                            {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"}})
        ->RemoveAttribute(ATTR_NAME_UNIQUE_ID);
    const KVTSDL_PRIVATE::PropertyHandle errors(new KVTSDL_PRIVATE::PropertyComposite("Errors"));
    // Walks the tree from the controller and adds the nodes to the given parent.
    KVTSDL_PRIVATE::AddErrorMessages(controller, errors);

    std::vector<std::string> nodes;
    // The controller's Warning comes before its Critical finding, so the nodes are ordered by
    // message text and not by severity.
    for (auto it = errors->ChildrenBegin(); it != errors->ChildrenEnd(); ++it) {
        std::string line = (*it)->GetName();
        // Values are cut to 24 characters, which is why the expected messages end in the middle of
        // a word.
        for (const auto& [key, value] : (*it)->Attributes())
            line += " " + key + "=" + value.substr(0, 24);
        nodes.push_back(line);
        // Each node must also point back to the parent it was added to.
        EXPECT_EQ(errors.Get(), (*it)->Parent());
    }
    // The drive has no unique id: its node has no "id".
    EXPECT_EQ((std::vector<std::string>{
                  "Message id=ctl marketingName=Fennix Controller message=Cache Module flash memor "
                  "severity=Warning",
                  "Message id=ctl marketingName=Fennix Controller message=The cache is permanently "
                  "severity=Critical",
                  "Message marketingName=Physical Drive (0 GB )  message=The physical drive has f "
                  "severity=Critical",
              }),
              nodes);
}

// Messages can carry text read from a device, so markup in them must not reach the page as markup.
// The "<p>" marks that the message texts use for paragraphs are the exception and stay.
TEST(ErrorsSection, HtmlEscapesValuesButKeepsTheParagraphMarks) {
    const KVTSDL_PRIVATE::PropertyHandle root(new KVTSDL_PRIVATE::PropertyComposite("ZORReport"));
    const KVTSDL_PRIVATE::PropertyHandle device(new KVTSDL_PRIVATE::PropertyComposite("Device"));
    device->SetAttribute("id", "d1");
    device->SetAttribute("marketingName", "Drive");
    // The section is built by hand as report, device and errors, so the writer can be tested
    // without running the analysis.
    root->AdoptChild(device);
    const KVTSDL_PRIVATE::PropertyHandle errors(new KVTSDL_PRIVATE::PropertyComposite("Errors"));
    device->AdoptChild(errors);
    const Core::DevicePtr drive = ErrorDevice({{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"}});
    // Stands for a drive model that contains a tag.
    KVTSDL_PRIVATE::MakeErrorMessageNode(
        drive, errors, "Firmware update recommended. Drive model: <img src=x>", "Warning");
    // Has a paragraph mark inside the message, as the dirty-cache text of the controller rules
    // does.
    KVTSDL_PRIVATE::MakeErrorMessageNode(drive, errors, "Corrective Actions:<p>Check", "Warning");
    Common::OutputStreamToBuffer out;
    KVTSDL_PRIVATE::WriteHTMLReport(out, *root);
    const std::string html = out.GetString();
    // The tag must be gone in its raw form and, by the next check, present in its escaped form;
    // the first check alone would also pass if the message were dropped. The page is printed on
    // failure.
    EXPECT_EQ(std::string::npos, html.find("<img")) << html;
    EXPECT_NE(std::string::npos, html.find("Drive model: &lt;img src=x&gt;")) << html;
    EXPECT_NE(std::string::npos, html.find("Corrective Actions:<p>Check")) << html;
}

}  // namespace
