// Status messages on attribute fixture trees: the frame (order, ids, children, the ":EM" and ":CC"
// nodes), the rule tables of controllers, failed controllers, arrays, logical drives, drives,
// enclosures, tapes and the encryption manager, and the escaping of device and user texts.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BrowserTestSupport.h"
#include "COMMON/src/AttributeValue.h"
#include "LIBKVTCOMMON/src/services/ControllerLock.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "ViewNodes.h"
#include "browser/src/DeviceManager.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DeviceDetails.h"
#include "browser/src/views/StatusMessageKeys.h"
#include "browser/src/views/StatusMessageRules.h"
#include "browser/src/views/StatusMessages.h"
#include "sim/tests/SimCommandFixture.h"
#include "tests/support/Golden.h"

namespace {

using namespace viewtest;
// Declared here so a unity batch that also brings in another fixture's Node still picks these.
using servicestest::InFreshProcess;
using viewtest::Attributes;
using viewtest::Node;
using Lines = std::vector<std::string>;

// The "yes" value of a yes/no attribute name (ATTR_NAME_X gives ATTR_VALUE_X_TRUE).
std::string True(const std::string& name) {
    // substr(10) drops the ten characters of "ATTR_NAME_", so "ATTR_NAME_ENCRYPTION_SUPPORTED"
    // becomes "ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE". The prefix itself is not checked: another
    // ten-character start would be cut just the same, and a name shorter than ten characters makes
    // substr throw std::out_of_range.
    return "ATTR_VALUE_" + name.substr(10) + "_TRUE";
}
std::string False(const std::string& name) {
    // Same derivation as True, with the other ending. It fits attributes whose values follow the
    // _TRUE/_FALSE pattern; the tests write out the value constant for the rest.
    return "ATTR_VALUE_" + name.substr(10) + "_FALSE";
}

// Turns a severity number into the word that opens a Summary line. The position in kNames is the
// severity value, so the names have to stay in ascending order of severity, 0 to 3.
const char* SeverityName(std::int32_t severity) {
    static const char* const kNames[] = {"INFO", "WARN", "FAIL", "FATAL"};
    // The range is tested before the array is indexed, so an unexpected severity shows up as "?"
    // in a failed comparison instead of reading outside kNames.
    return severity >= 0 && severity < 4 ? kNames[severity] : "?";
}

// "SEVERITY code text", and " @id" with ids.
Lines Summary(const KVTSAL_PRIVATE::StatusMessageSet& set, bool ids = false) {
    // The lines keep the order in which the set holds its messages, and duplicates stay. Comparing
    // two Lines therefore checks order and repetition as well as content, which several tests rely
    // on.
    Lines lines;
    // A message without text still gives a line, ending in the space after its code, as in "FATAL
    // 851 ". Expected values have to carry that trailing space.
    for (const KVTSAL_PRIVATE::_StatusMessage& m : set.Messages())
        lines.push_back(std::string(SeverityName(m.severity)) + " " + std::to_string(m.code) + " " +
                        m.messageText + (ids ? " @" + m.deviceId : ""));
    return lines;
}

// Builds into a new set on each call, so results of earlier calls cannot leak in. An empty id
// stands for the device's own id; passing another id, such as one ending in ":EM" or ":CC",
// selects a node of the same device. Children are left out unless asked for.
Lines Messages(const Core::DevicePtr& device, const std::string& id = "", bool children = false) {
    KVTSAL_PRIVATE::StatusMessageSet set;
    KVTSAL::BuildStatusMessages(id.empty() ? Id(device) : id, device, set, children);
    return Summary(set);
}

// A node that offers the named operations and keeps refusal records with a reason.
class RuleNode : public Node {
public:
    // offered and refusals start empty, so a new RuleNode neither offers an operation nor refuses
    // one until the test fills them.
    RuleNode(const std::string& type, const std::string& name, Attributes attributes)
        : Node(type, name, attributes) {}
    // The lookup happens at call time, so a test can add to offered after building messages once
    // and see the next build react to it.
    bool HasOperation(const std::string& name) override { return offered.count(name) != 0; }
    // Reads the same map as GetUnavailableOperation, so the two answers agree: a record is
    // returned exactly for the names reported here.
    bool HasUnavailableOperation(const std::string& name) override {
        return refusals.count(name) != 0;
    }
    // Gives an empty pointer for a name without a refusal. Otherwise a new record is made per
    // call, holding just the reason attribute, so a caller that changes its record does not alter
    // refusals.
    Common::shared_ptr<Core::AttributeSource> GetUnavailableOperation(
        const std::string& name) override {
        const auto found = refusals.find(name);
        if (found == refusals.end()) return {};
        Common::shared_ptr<Core::AttributeSource> record(new Core::AttributeSource);
        record->SetAttributeFromString(ATTR_NAME_UNAVAILABLE_REASON, found->second);
        return record;
    }
    // Names of the operations HasOperation confirms. A name may be in offered and in refusals at
    // once; the first cache drive case below uses that to see which one the rules heed.
    std::set<std::string> offered;
    // Operation name to the reason text that GetUnavailableOperation puts into the record.
    std::map<std::string, std::string> refusals;
};

// Hands back the node twice: handle owns it, and the raw pointer gives access to offered and
// refusals, which a DevicePtr does not expose. The raw pointer is good only as long as handle, or
// a copy of it, keeps the node alive, so the caller has to declare handle first and leave it in
// place.
RuleNode* MakeRuleNode(Core::DevicePtr& handle, const std::string& type, const std::string& name,
                       Attributes attributes = {}) {
    auto* node = new RuleNode(type, name, attributes);
    handle = Core::DevicePtr(node);
    return node;
}

// One row of a rule table: the attributes put on an otherwise bare device and the exact Summary
// lines they must give. An empty expected list is a real check, namely that the combination stays
// silent.
struct Case {
    // Used as the trace text, so a failed comparison names its row.
    const char* what;
    std::vector<std::pair<std::string, std::string>> attributes;
    Lines expected;
};

// Every row gets a newly made device, so attributes of one row cannot influence the next. The
// build runs without children, which limits a table to rules that need nothing but the device
// itself; rules that look at parents, children or the selected device have tests of their own.
void RunCases(const char* type, const std::vector<Case>& cases, const std::string& suffix = "") {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Core::DevicePtr device = MakeNode(type, "D");
        for (const auto& [name, value] : c.attributes)
            device->SetAttribute(name, Core::AttributeValue(value));
        // The id is the literal "D" plus the suffix, so ":EM" gives "D:EM" and runs the table
        // against the encryption node. EXPECT rather than ASSERT lets the remaining rows run after
        // a failure.
        EXPECT_EQ(c.expected, Messages(device, "D" + suffix));
    }
}

// Stores the values as a single list attribute. PushBack keeps their order, which matters because
// the reboot message lists its reasons in list order.
void SetList(const Core::DevicePtr& device, const char* name,
             std::initializer_list<const char*> values) {
    Core::AttributeList list;
    for (const char* value : values) list.PushBack(Core::AttributeValue(value));
    device->SetAttribute(name, Core::AttributeValue(list));
}

// ---- frame ----

class StatusFrame : public browsertest::BrowserTest {};

TEST_F(StatusFrame, OwnMessagesThenEncryptionNodeThenChildrenDepthFirst) {
    // The checks further down need a device manager that does not know these devices yet. Devices
    // registered by another test in the same process could spoil them, hence the body runs through
    // InFreshProcess.
    InFreshProcess([this] {
        const Core::DevicePtr root = MakeNode(ATTR_VALUE_TYPE_MOD_ROOT, "R");
        // One attribute for each place a controller message can come from: the battery for its own
        // list, the controller lock for the ":EM" node and the cache override for the ":CC" node.
        // ENCRYPTION_SUPPORTED is what lets the ":EM" messages into the build with children.
        const Core::DevicePtr controller = AddNode(
            root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C",
            {{ATTR_NAME_BATTERY_STATUS, ATTR_VALUE_BATTERY_STATUS_NOT_FULLY_CHARGED},
             {ATTR_NAME_ENCRYPTION_SUPPORTED, True(ATTR_NAME_ENCRYPTION_SUPPORTED)},
             {ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED, ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_TRUE},
             {ATTR_NAME_CACHE_READ_WRITE_OVERRIDDEN, ATTR_VALUE_CACHE_READ_WRITE_OVERRIDDEN_TRUE}});
        // The rest of the tree gives one message per typed node, so a node that is skipped or
        // visited twice changes the totals: array 298, logical drive 778, enclosure 331, failed
        // drive 274 and tape 344.
        const Core::DevicePtr array =
            AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "A",
                    {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE}});
        const Core::DevicePtr logical = AddNode(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L",
                                                {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RECOVERING}});
        const Core::DevicePtr enclosure =
            AddNode(controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "E",
                    {{ATTR_NAME_FAN_STATUS, ATTR_VALUE_FAN_STATUS_DEGRADED}});
        const Core::DevicePtr failed = AddNode(enclosure, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "P",
                                               {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED}});
        // An untyped node has no rules of its own; its children still count.
        const Core::DevicePtr untyped = AddNode(controller, "", "U");
        // AddNode was handed an empty type; removing the attribute makes the type absent rather
        // than empty. The tape below must still be reached and registered through this node.
        untyped->RemoveAttribute(ATTR_NAME_TYPE);
        const Core::DevicePtr tape = AddNode(untyped, ATTR_VALUE_TYPE_TAPE_DRIVE, "T",
                                             {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK_ZRNT_MODE}});

        // Without children: the controller's own messages only, nothing registered.
        EXPECT_EQ((Lines{"WARN 772 STR_MSG_BATTERY_RECHARGING"}), Messages(controller));
        // Registration is a side effect of building with children. The build just made had none,
        // so the device manager must not know these ids yet.
        for (const Core::DevicePtr& child : {array, logical, enclosure, failed, untyped, tape})
            EXPECT_FALSE(Manager().FindDevice(Id(child)));

        // From here on the build includes children. It fills the set and also registers the
        // devices below the controller.
        KVTSAL_PRIVATE::StatusMessageSet set;
        KVTSAL::BuildStatusMessages(Id(controller), controller, set, true);
        std::string listing;
        // The ids are part of the listing, so the golden file fixes which device or node each
        // message belongs to, along with the order. Swapping two messages or attributing one to
        // the wrong device both show as differences.
        for (const std::string& line : Summary(set, true)) listing += line + "\n";
        kvt::test::ExpectGolden("status_messages_frame.txt", listing);
        // Registered now, the untyped node included: having no rules does not keep a device out of
        // the device manager.
        for (const Core::DevicePtr& child : {array, logical, enclosure, failed, untyped, tape})
            EXPECT_EQ(child, Manager().FindDevice(Id(child)));
        // The seven messages add up as one INFO (tape 344), four WARN (battery 772, encryption
        // lock 914, logical drive 778, enclosure fan 331) and two FAIL (array 298, drive 274). The
        // cache override, INFO 976, is not among them, since it is given only under the ":CC" id.
        EXPECT_EQ(1u, set.Count(KVTSAL::STATUS_INFO));
        EXPECT_EQ(4u, set.Count(KVTSAL::STATUS_WARN));
        EXPECT_EQ(2u, set.Count(KVTSAL::STATUS_FAIL));
        // No fatal message is present, so FAIL is the highest of the seven.
        EXPECT_EQ(KVTSAL::STATUS_FAIL, set.HighestSeverity());

        // The cache node gives its one message whatever else the controller carries; the
        // encryption node only its own, under the id given.
        EXPECT_EQ((Lines{"INFO 976 STR_MSG_CACHE_READ_WRITE_OVERRIDDEN"}),
                  Messages(controller, Id(controller) + ":CC", true));
        KVTSAL_PRIVATE::StatusMessageSet node;
        // Children are asked for, yet a single message is expected: a build under the ":EM" id
        // does not go down the tree, and the message carries the node's id instead of the
        // controller's.
        KVTSAL::BuildStatusMessages(Id(controller) + ":EM", controller, node, true);
        EXPECT_EQ(
            (Lines{"WARN 914 STR_MSG_ENCRYPTION_CONTROLLER_LOCKED @" + Id(controller) + ":EM"}),
            Summary(node, true));

        // Neither encryption nor managed SED supported: no encryption node messages.
        controller->SetAttribute(ATTR_NAME_ENCRYPTION_SUPPORTED,
                                 Core::AttributeValue(False(ATTR_NAME_ENCRYPTION_SUPPORTED)));
        KVTSAL_PRIVATE::StatusMessageSet plain;
        KVTSAL::BuildStatusMessages(Id(controller), controller, plain, true);
        // The lock attribute is still set, so the missing message is due to the support flag
        // alone: 7 messages become 6, the 914 being the one that goes.
        EXPECT_EQ(set.Messages().Size() - 1, plain.Messages().Size());
        // Either support flag is enough. With encryption still unsupported, managed SED support
        // brings the node's message back and the total returns to 7.
        controller->SetAttribute(
            ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED,
            Core::AttributeValue(True(ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED)));
        KVTSAL_PRIVATE::StatusMessageSet managed;
        KVTSAL::BuildStatusMessages(Id(controller), controller, managed, true);
        EXPECT_EQ(set.Messages().Size(), managed.Messages().Size());
    });
}

// A page builds its subtree's messages twice (the entry's overlay, the status section): inside a
// scope the second build is the first one's, but only for the same id, device and depth.
TEST_F(StatusFrame, AScopeBuildsEachSubtreeOnceAndTellsThemApart) {
    // The reference results are taken before a scope exists, so they come from plain builds.
    // Results inside the scope are then compared with them.
    InFreshProcess([this] {
        const Core::DevicePtr controller = MakeNode(
            ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C",
            {{ATTR_NAME_CACHE_READ_WRITE_OVERRIDDEN, ATTR_VALUE_CACHE_READ_WRITE_OVERRIDDEN_TRUE}});
        const Core::DevicePtr enclosure =
            AddNode(controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "E",
                    {{ATTR_NAME_FAN_STATUS, ATTR_VALUE_FAN_STATUS_FAILURE}});
        const Core::DevicePtr drive =
            AddNode(enclosure, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "P",
                    {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_PREDICTIVE_FAILURE}});
        // Two messages: the enclosure's fan failure (332) and the drive's predictive failure
        // (341). The controller's cache override is absent here and appears in cacheNode instead.
        const Lines whole = Messages(controller, "", true);
        // Same id and device as whole but without children. It is empty, so a scope that ignored
        // the depth would wrongly return the two messages of whole.
        const Lines ownOnly = Messages(controller);
        const Lines enclosureAndDrive = Messages(enclosure, "", true);
        // Same device and depth as whole, but another id. It catches a scope that tells builds
        // apart by device only.
        const Lines cacheNode = Messages(controller, Id(controller) + ":CC", true);
        ASSERT_EQ(2u, whole.size());
        {
            // Kept results live as long as this object, and the inner braces end it before the
            // tree is changed. The first build of whole fills the scope and the second is answered
            // from it; the three after that differ from whole in depth, device or id and must not
            // be given its result.
            const KVTSAL::StatusMessageScope scope;
            EXPECT_EQ(whole, Messages(controller, "", true));
            EXPECT_EQ(whole, Messages(controller, "", true)) << "the kept set, whole";
            EXPECT_EQ(ownOnly, Messages(controller));
            EXPECT_EQ(enclosureAndDrive, Messages(enclosure, "", true));
            EXPECT_EQ(cacheNode, Messages(controller, Id(controller) + ":CC", true));
        }
        // The change has to come after the scope has ended. Inside it, a repeated build would be
        // the kept one and still report the drive's old status.
        drive->SetAttribute(ATTR_NAME_STATUS, Core::AttributeValue(ATTR_VALUE_STATUS_OK));
        // The drive's 341 is gone and the fan's 332 remains, so 2 messages become 1.
        EXPECT_EQ(1u, Messages(controller, "", true).size()) << "built afresh after the scope";
    });
}

// A build with children registers every device below with the device manager; the same build
// again skips that only while nothing changed. After each change below, the entries must be
// those a first registration on the tree as it is now makes.
TEST_F(StatusFrame, ABuildRegistersItsSubtreeAgainAfterAnyChange) {
    // Registration is checked through the device manager's table and not through messages: a
    // skipped registration leaves the messages right and the table wrong.
    InFreshProcess([this] {
        // This is the manager that the build itself updates, so the test can disturb its entries
        // directly.
        KVTSAL_PRIVATE::_SALDeviceManager& manager = KVTSAL_PRIVATE::Globals().deviceManager;
        const Core::DevicePtr root = MakeNode(ATTR_VALUE_TYPE_MOD_ROOT, "R");
        const Core::DevicePtr controller = AddNode(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C");
        const Core::DevicePtr array = AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "A");
        const Core::DevicePtr first = AddNode(array, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "P1");
        // Checks the two devices that exist from the start. The drive added later is unknown to
        // this lambda and is checked separately at the end.
        const auto expectRegistered = [&](const char* when) {
            SCOPED_TRACE(when);
            for (const Core::DevicePtr& device : {array, first}) {
                // Compares raw pointers, so the entry must be this very device and not another one
                // with equal attributes.
                EXPECT_EQ(device.Get(), manager.FindDevice(Id(device)).Get()) << Id(device);
                // Besides the device, an entry records its master. For devices below the
                // controller that is the controller's id, not the id of the direct parent: the
                // drive sits under the array.
                EXPECT_EQ(Id(controller), manager.GetRegisteredMasterId(Id(device)));
            }
        };
        // A build of the cache node walks no children: it registers none.
        Messages(controller, Id(controller) + ":CC", true);
        // The ":CC" build must also not count as the controller's first build. If it did, the next
        // build would skip registration and leave the drive unknown.
        EXPECT_FALSE(manager.FindDevice(Id(first)));
        Messages(controller, "", true);
        expectRegistered("first build after a build of another id");
        // With tree and table untouched this build may skip registration; the entries have to be
        // the same either way.
        Messages(controller, "", true);
        expectRegistered("unchanged");

        // The table changed: an id now names another device.
        manager.AddDevice(Id(first), array);
        // The drive's id now leads to the array. The tree is unchanged, so a build that watched
        // only the tree would skip registration and leave the wrong entry, and the pointer check
        // on the drive would fail.
        Messages(controller, "", true);
        expectRegistered("after an entry changed");

        // The tree changed: a new drive.
        const Core::DevicePtr second = AddNode(array, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "P2");
        // This time the table is untouched and the tree has grown. A build that watched only the
        // table would leave the new drive unregistered.
        Messages(controller, "", true);
        expectRegistered("after a drive joined");
        EXPECT_EQ(second.Get(), manager.FindDevice(Id(second)).Get());
        EXPECT_EQ(Id(controller), manager.GetRegisteredMasterId(Id(second)));
    });
}

TEST_F(StatusFrame, DetailsPageStatusSectionShowsTheMessages) {
    InFreshProcess([this] {
        const Core::DevicePtr controller = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C");
        const Core::DevicePtr enclosure =
            AddNode(controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "E",
                    {{ATTR_NAME_FAN_STATUS, ATTR_VALUE_FAN_STATUS_FAILURE}});
        const Core::DevicePtr drive =
            AddNode(enclosure, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "P",
                    {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_PREDICTIVE_FAILURE}});
        // GetDeviceDetails takes an id and no device, so the enclosure has to be registered first.
        // The drive needs no registration by the test.
        Manager().AddDevice(Id(enclosure), enclosure);
        // Level 2 takes in the devices below the enclosure; the second call uses level 1 and
        // leaves them out.
        const KVTSAL::DetailsPage page = KVTSAL::GetDeviceDetails(Id(enclosure), 2, false);
        // Must stop the test on failure: the next line computes Size() - 1, which has no valid
        // result for an empty page.
        ASSERT_FALSE(page.Empty());
        // The status section is expected as the last one on the page.
        const KVTSAL::DetailsSection& status = page[page.Size() - 1];
        ASSERT_EQ("STATUS", status.first);
        std::map<std::string, std::string> rows;
        // Rows become a map so that they can be checked by name whatever their order. Reading an
        // absent row with [] gives an empty string, so a missing row fails its comparison instead
        // of crashing. If a name came twice, the later row would win.
        for (const auto& row : status.second) rows[row.first] = row.second;
        // The total counts across severities: one failure on the enclosure and one warning on the
        // drive make 2.
        EXPECT_EQ("2", rows["STATUS_COUNT_TOTAL"]);
        EXPECT_EQ("1", rows["STATUS_COUNT_FAIL"]);
        EXPECT_EQ("332", rows["STATUS_CODES_FAIL"]);
        // A message row joins the text, the word LABEL and the id of the device the message
        // belongs to, separated by "|". In the warning row the id is the drive's, although the
        // page is the enclosure's.
        EXPECT_EQ("STR_MSG_FAN_FAILURE|LABEL|" + Id(enclosure), rows["STATUS_MESSAGES_FAIL"]);
        EXPECT_EQ("341", rows["STATUS_CODES_WARN"]);
        EXPECT_EQ("STR_MSG_PREDICITIVE_FAILURE|LABEL|" + Id(drive), rows["STATUS_MESSAGES_WARN"]);
        // Level 1: the enclosure's own messages only.
        const KVTSAL::DetailsPage own = KVTSAL::GetDeviceDetails(Id(enclosure), 1, false);
        ASSERT_FALSE(own.Empty());
        // Reads the section's first row by position, so this check depends on the row order.
        // Without the drive's warning just the fan failure is left, giving 1.
        EXPECT_EQ("1", own[own.Size() - 1].second[0].second);
    });
}

TEST(StatusFrameTexts, PrefixAttributeTextAndShortIds) {
    // An arbitrary attribute value; its text is known, so the result can be written down as prefix
    // plus text.
    const Core::AttributeValue reason(ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_FW_UPDATE);
    EXPECT_EQ(std::string("|") + ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_FW_UPDATE,
              KVTSAL::PrefixAttributeText("|", reason));
    // An empty prefix leaves the text as it is, with no separator added in front.
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_FW_UPDATE,
              KVTSAL::PrefixAttributeText("", reason));

    // An id too short for a suffix names the device itself.
    const Core::DevicePtr controller =
        MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C", {{ATTR_NAME_PHYSICAL_DRIVE_COUNT, "0"}});
    // "EM" has the letters of the encryption suffix but is no suffixed id. The expected 267 is a
    // controller rule and not one of the encryption node's, so the id was taken as the device's
    // own.
    EXPECT_EQ((Lines{"WARN 267 STR_ERR_NO_DRIVES"}), Messages(controller, "EM"));
    KVTSAL_PRIVATE::StatusMessageSet set;
    // A null device adds nothing and must not be dereferenced, even with children requested.
    KVTSAL::BuildStatusMessages("x", Core::DevicePtr(), set, true);
    EXPECT_TRUE(set.Messages().Empty());
}

// ---- controllers ----

TEST(ControllerStatus, RuleTable) {
    // Needed both as a name and as input to True. When this flag is set, a pending reboot is
    // reported once, as 973 with a list of reasons, and the separate reboot warnings (849 and 972)
    // give way to it. Two rows below differ in just this flag to show both forms.
    const std::string supportsReasons = ATTR_NAME_CONTROLLER_SUPPORTS_REBOOT_REASONS;
    // Several rows pin how rules depend on each other. A detected cache error counts only together
    // with the cache problem state: both give 351 and 857, the error alone gives nothing. A dirty
    // cache module replaces those with 305. The firmware activation rules need the feature to be
    // both supported and enabled. Arguments follow the text after "|", and a missing delay leaves
    // an empty argument, so that row ends in a bare "|".
    const std::vector<Case> cases = {
        {"nothing published", {}, {}},
        {"cache problem with an error detected gives both fatal messages",
         {{ATTR_NAME_CONTROLLER_STATE, ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM},
          {ATTR_NAME_CACHE_STATE, ATTR_VALUE_CACHE_STATE_ERROR_DETECTED_RUN_ZOR}},
         {"FATAL 351 STR_MSG_CONTROLLER_CACHE_STATUS_PROBLEM",
          "FATAL 857 STR_MSG_CACHE_ERROR_DETECTED_RUN_ZOR"}},
        {"a dirty cache module gives only its failure",
         {{ATTR_NAME_CONTROLLER_STATE, ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM},
          {ATTR_NAME_CACHE_STATE, ATTR_VALUE_CACHE_STATE_DISABLED_DIRTY_QUELLAN_CACHE}},
         {"FAIL 305 STR_MSG_CACHE_DISABLED_DIRTY_QUELLAN_CACHE"}},
        {"an error detected without a cache problem",
         {{ATTR_NAME_CACHE_STATE, ATTR_VALUE_CACHE_STATE_ERROR_DETECTED_RUN_ZOR}},
         {}},
        {"cache disabled until a surface run",
         {{ATTR_NAME_CACHE_STATE, ATTR_VALUE_CACHE_STATE_DISABLED_RUN_ZOR}},
         {"WARN 324 STR_MSG_CACHE_DISABLED_RUN_ZOR"}},
        {"cache failure cleared, a reboot re-enables it",
         {{ATTR_NAME_CACHE_STATE, ATTR_VALUE_CACHE_STATE_DISABLED_RUN_ZOR},
          {ATTR_NAME_CACHE_STATE_DISABLE_CODE,
           ATTR_VALUE_CACHE_STATE_DISABLE_CODE_FAILURE_CLEARED_REQUIRES_REBOOT}},
         {"WARN 323 STR_MSG_CACHE_FAILURE_CLEARED_REQUIRES_REBOOT"}},
        {"cache module supported but missing, no drives, NVRAM backup, battery failed",
         {{ATTR_NAME_QUELLAN_CACHE_SUPPORTED, ATTR_VALUE_QUELLAN_CACHE_SUPPORTED_TRUE},
          {ATTR_NAME_QUELLAN_CACHE_INSTALLED, ATTR_VALUE_QUELLAN_CACHE_INSTALLED_FALSE},
          {ATTR_NAME_PHYSICAL_DRIVE_COUNT, "0"},
          {ATTR_NAME_NVRAM_CHECKSUM_STATUS, ATTR_VALUE_NVRAM_CHECKSUM_STATUS_USING_BACKUP},
          {ATTR_NAME_BATTERY_STATUS, ATTR_VALUE_BATTERY_STATUS_FAILED}},
         {"WARN 306 STR_MSG_CACHE_SUPPORTED_NOT_INSTALLED", "WARN 267 STR_ERR_NO_DRIVES",
          "WARN 251 STR_MSG_NVRAM_CHECKSUM_STATUS_USING_BACKUP",
          "WARN 263 STR_MSG_BATTERY_FAILED"}},
        {"SSD caching in use",
         {{ATTR_NAME_CACHE_ARRAY_COUNT, "2"}},
         {"INFO 813 STR_MSG_CONTROLLER_ENABLED_FOR_LUMBREL"}},
        {"no SSD cache arrays", {{ATTR_NAME_CACHE_ARRAY_COUNT, "0"}}, {}},
        {"firmware activation progress while not running",
         {{ATTR_NAME_CONTROLLER_OFA_SUPPORTED, True(ATTR_NAME_CONTROLLER_OFA_SUPPORTED)},
          {ATTR_NAME_CONTROLLER_OFA_ENABLED, True(ATTR_NAME_CONTROLLER_OFA_ENABLED)},
          {ATTR_NAME_OFA_STATUS, ATTR_VALUE_OFA_STATUS_NOT_RUNNING},
          {ATTR_NAME_OFA_STATUS_PERCENT_COMPLETE, "40"}},
         {"INFO 969 STR_MSG_OFA_STATUS_PERCENT_COMPLETE|40"}},
        {"firmware activation delaying",
         {{ATTR_NAME_CONTROLLER_OFA_SUPPORTED, True(ATTR_NAME_CONTROLLER_OFA_SUPPORTED)},
          {ATTR_NAME_CONTROLLER_OFA_ENABLED, True(ATTR_NAME_CONTROLLER_OFA_ENABLED)},
          {ATTR_NAME_OFA_STATUS, ATTR_VALUE_OFA_STATUS_INITIATE_DELAYING},
          {ATTR_NAME_OFA_DELAY_TIME_REMAINING, "120"}},
         {std::string("INFO 969 ") + ATTR_VALUE_OFA_STATUS_INITIATE_DELAYING + "|120"}},
        {"firmware activation pending without a delay text",
         {{ATTR_NAME_CONTROLLER_OFA_SUPPORTED, True(ATTR_NAME_CONTROLLER_OFA_SUPPORTED)},
          {ATTR_NAME_CONTROLLER_OFA_ENABLED, True(ATTR_NAME_CONTROLLER_OFA_ENABLED)},
          {ATTR_NAME_OFA_STATUS, ATTR_VALUE_OFA_STATUS_INITIATE_PENDING}},
         {std::string("INFO 969 ") + ATTR_VALUE_OFA_STATUS_INITIATE_PENDING + "|"}},
        {"firmware activation's last attempt failed",
         {{ATTR_NAME_CONTROLLER_OFA_SUPPORTED, True(ATTR_NAME_CONTROLLER_OFA_SUPPORTED)},
          {ATTR_NAME_CONTROLLER_OFA_ENABLED, True(ATTR_NAME_CONTROLLER_OFA_ENABLED)},
          {ATTR_NAME_OFA_STATUS, ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_FAILED}},
         {std::string("INFO 970 ") + ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_FAILED}},
        {"firmware activation in another state",
         {{ATTR_NAME_CONTROLLER_OFA_SUPPORTED, True(ATTR_NAME_CONTROLLER_OFA_SUPPORTED)},
          {ATTR_NAME_CONTROLLER_OFA_ENABLED, True(ATTR_NAME_CONTROLLER_OFA_ENABLED)},
          {ATTR_NAME_OFA_STATUS, "ATTR_VALUE_OFA_STATUS_OTHER"}},
         {"INFO 969 STR_MSG_OFA_OPERATIONS_UNAVAILABLE|ATTR_VALUE_OFA_STATUS_OTHER"}},
        {"firmware activation not enabled",
         {{ATTR_NAME_CONTROLLER_OFA_SUPPORTED, True(ATTR_NAME_CONTROLLER_OFA_SUPPORTED)},
          {ATTR_NAME_OFA_STATUS, ATTR_VALUE_OFA_STATUS_INITIATE_PENDING}},
         {}},
        {"controller state, redundancy and disabled configuration tables",
         {{ATTR_NAME_CONTROLLER_STATE, ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_CONTROLLER_MODE},
          {ATTR_NAME_REDUNDANCY_STATE, ATTR_VALUE_REDUNDANCY_STATE_FAIL_ICL_NOT_ESTABLISHED},
          {ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS,
           ATTR_VALUE_CONTROLLER_DISABLED_DIRTY_CACHE_FLUSH_FAILURE_ON_POWERUP}},
         {"FATAL 285 STR_MSG_CONTROLLER_UNSUPPORTED_CONTROLLER_MODE",
          "WARN 293 STR_MSG_REDUNDANCY_FAIL_ICL_NOT_ESTABLISHED",
          "FAIL 978 STR_MSG_CONTROLLER_DISABLED_CONFIG_DIRTY_CACHE_FLUSH_FAILURE_ON_POWERUP"}},
        {"power mode reboot without reboot reasons",
         {{ATTR_NAME_POWER_MODE_WARNING_REBOOT,
           ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_PERFORMANCE},
          {ATTR_NAME_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL,
           True(ATTR_NAME_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL)}},
         {"INFO 849 STR_WARNING_POWER_MODE_REBOOT_COLD_REQUIRED_PERFORMANCE",
          "WARN 972 STR_MSG_BACKPLANE_DISCOVERY_PROTOCOL_CHANGED"}},
        {"with reboot reasons the single reboot causes stay silent",
         {{supportsReasons, True(supportsReasons)},
          {ATTR_NAME_POWER_MODE_WARNING_REBOOT,
           ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_PERFORMANCE},
          {ATTR_NAME_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL,
           True(ATTR_NAME_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL)}},
         {"WARN 973 STR_BOOT_TYPE_STATUS_WARM_TEMPLATE_VARIABLE_LIST|VARIABLE_LENGTH_LIST"}},
        {"HBA mode disable on a RAID-capable adapter",
         {{ATTR_NAME_DRAVEL_MODE_SUPPORTED, ATTR_VALUE_DRAVEL_MODE_SUPPORTED_TRUE},
          {ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_DRAVEL},
          {ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA},
          {ATTR_NAME_HBA_MODE_ENABLED, ATTR_VALUE_HBA_MODE_ENABLED_FALSE}},
         {"WARN 838 STR_WARNING_HBA_MODE_DISABLE_RAID"}},
        {"HBA mode disable on another adapter",
         {{ATTR_NAME_DRAVEL_MODE_SUPPORTED, ATTR_VALUE_DRAVEL_MODE_SUPPORTED_TRUE},
          {ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA},
          {ATTR_NAME_HBA_MODE_ENABLED, ATTR_VALUE_HBA_MODE_ENABLED_FALSE}},
         {"WARN 838 STR_WARNING_HBA_MODE_DISABLE"}},
        {"HBA mode enable from RAID mode",
         {{ATTR_NAME_DRAVEL_MODE_SUPPORTED, ATTR_VALUE_DRAVEL_MODE_SUPPORTED_TRUE},
          {ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_QUORVEX},
          {ATTR_NAME_HBA_MODE_ENABLED, ATTR_VALUE_HBA_MODE_ENABLED_TRUE}},
         {"WARN 837 STR_WARNING_HBA_MODE_ENABLE"}},
        {"HBA mode on a controller without the mixed modes",
         {{ATTR_NAME_HBA_MODE_ENABLED, ATTR_VALUE_HBA_MODE_ENABLED_TRUE}},
         {"INFO 834 STR_WARNING_CONTROLLER_MODE_HBA"}},
        {"sanitize lock changed, port mode conflict and change",
         {{ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED, "x"},
          {ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_SUPPORTED,
           True(ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_SUPPORTED)},
          {ATTR_NAME_SANITIZE_LOCK_CHANGED, True(ATTR_NAME_SANITIZE_LOCK_CHANGED)},
          {ATTR_NAME_PORT_MODE_CONFLICT_USER_INPUT_REQUIRED,
           True(ATTR_NAME_PORT_MODE_CONFLICT_USER_INPUT_REQUIRED)},
          {ATTR_NAME_PORT_MODE_CHANGED_WITHOUT_USER_INPUT,
           True(ATTR_NAME_PORT_MODE_CHANGED_WITHOUT_USER_INPUT)}},
         {"INFO 865 STR_MSG_PORT_MODE_CHANGED", "FAIL 866 STR_MSG_PORT_MODE_CONFLICT",
          "WARN 864 STR_MSG_SANITIZE_LOCK_CHANGE_REBOOT"}},
    };
    // Expected lines follow the order in which the rules report, not that of the codes or
    // attributes. The sanitize row sets the lock change before the port attributes, yet expects
    // 865, 866, 864. Adding a rule in the middle can therefore change rows that look unrelated.
    RunCases(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, cases);
}

TEST(ControllerStatus, RebootReasonsListInOrder) {
    const Core::DevicePtr controller =
        MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C",
                 {{ATTR_NAME_CONTROLLER_SUPPORTS_REBOOT_REASONS,
                   True(ATTR_NAME_CONTROLLER_SUPPORTS_REBOOT_REASONS)},
                  {ATTR_NAME_CONTROLLER_COLD_REBOOT_REQUIRED,
                   True(ATTR_NAME_CONTROLLER_COLD_REBOOT_REQUIRED)}});
    // A list attribute cannot be written in the node's attribute table, so it is set separately.
    SetList(controller, ATTR_NAME_CONTROLLER_REBOOT_STATUS,
            {ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_FW_UPDATE});
    // The text is a template name, a marker for a list of variable length and then the reasons,
    // all joined by "|". The cold reboot flag selects the COLD template.
    EXPECT_EQ((Lines{"WARN 973 "
                     "STR_BOOT_TYPE_STATUS_COLD_TEMPLATE_VARIABLE_LIST|VARIABLE_LENGTH_LIST|"
                     "ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_FW_UPDATE"}),
              Messages(controller));

    // Without the flag the message falls back to the WARM template; the reasons themselves play no
    // part in that choice here.
    controller->RemoveAttribute(ATTR_NAME_CONTROLLER_COLD_REBOOT_REQUIRED);
    // Two reasons, given in an order the message must repeat: port mode change first, then cache
    // flush.
    SetList(controller, ATTR_NAME_CONTROLLER_REBOOT_STATUS,
            {ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_PORT_MODE_CHANGE,
             ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_FLUSH_CACHE});
    EXPECT_EQ((Lines{"WARN 973 "
                     "STR_BOOT_TYPE_STATUS_WARM_TEMPLATE_VARIABLE_LIST|VARIABLE_LENGTH_LIST|"
                     "ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_PORT_MODE_CHANGE|"
                     "ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_FLUSH_CACHE"}),
              Messages(controller));

    // This explicit reason silences the message. An absent list does not: in the rule table,
    // reboot reasons without a list still give the WARM message, with no reasons after the marker.
    SetList(controller, ATTR_NAME_CONTROLLER_REBOOT_STATUS,
            {ATTR_VALUE_CONTROLLER_REBOOT_STATUS_NOT_REQUIRED});
    EXPECT_EQ(Lines{}, Messages(controller));
}

TEST(ControllerStatus, CacheNotConfiguredCountsTheDrivesThatWouldUseIt) {
    // A controller whose cache is not configured, in the mode where that is worth a warning. A
    // null dataCount leaves the count attribute out, which is a different case from a count of
    // "0".
    const auto controller = [](const char* dataCount) {
        const Core::DevicePtr c =
            MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C",
                     {{ATTR_NAME_CACHE_STATUS, ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED},
                      {ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_QUORVEX}});
        if (dataCount)
            c->SetAttribute(ATTR_NAME_DATA_LOGICAL_DRIVE_COUNT, Core::AttributeValue(dataCount));
        return c;
    };
    // The accelerator value is what decides whether a data drive counts as a user of the cache.
    // Drives are added below an array, so the rule has to look deeper than the controller's direct
    // children.
    const auto drive = [](const Core::DevicePtr& array, const char* name, const char* accelerator) {
        AddNode(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE, name,
                {{ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA},
                 {ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR, accelerator}});
    };
    const Lines warning{"WARN 347 STR_MSG_CACHE_NOT_CONFIGURED"};

    // The controller publishes two data drives and both bypass the cache, so 2 minus 2 leaves none
    // that would use it and the warning is dropped.
    const Core::DevicePtr bypassing = controller("2");
    const Core::DevicePtr a = AddNode(bypassing, ATTR_VALUE_TYPE_ARRAY, "A");
    drive(a, "L1", ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS);
    drive(a, "L2", ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS);
    EXPECT_EQ(Lines{}, Messages(bypassing));

    // One of the two drives bypasses the cache, leaving one that would use it, which is enough for
    // the warning.
    const Core::DevicePtr mixed = controller("2");
    const Core::DevicePtr b = AddNode(mixed, ATTR_VALUE_TYPE_ARRAY, "B");
    drive(b, "L1", ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS);
    drive(b, "L2", "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_ENABLED");
    EXPECT_EQ(warning, Messages(mixed));

    // A count of 0 is silent, while an unknown count warns: absence of the attribute is not taken
    // as zero.
    EXPECT_EQ(Lines{}, Messages(controller("0")));      // nothing would use the cache
    EXPECT_EQ(warning, Messages(controller(nullptr)));  // count unknown
    // The data count stays at 2, so the silence comes from the mode and not from a lack of drives.
    const Core::DevicePtr hba = controller("2");
    hba->SetAttribute(ATTR_NAME_CONTROLLER_MODE,
                      Core::AttributeValue(ATTR_VALUE_CONTROLLER_MODE_HBA));
    EXPECT_EQ(Lines{}, Messages(hba));
    // With no controller mode published, the HBA mode flag decides instead. It suppresses 347 and
    // brings its own message, 834, so exactly one line is expected.
    const Core::DevicePtr noMode = controller("2");
    noMode->RemoveAttribute(ATTR_NAME_CONTROLLER_MODE);
    noMode->SetAttribute(ATTR_NAME_HBA_MODE_ENABLED,
                         Core::AttributeValue(ATTR_VALUE_HBA_MODE_ENABLED_TRUE));
    EXPECT_EQ((Lines{"INFO 834 STR_WARNING_CONTROLLER_MODE_HBA"}), Messages(noMode));
    // Without physical drives the controller reports 267, and the cache warning is left out
    // although the data count still says 2.
    const Core::DevicePtr noDrives = controller("2");
    noDrives->SetAttribute(ATTR_NAME_PHYSICAL_DRIVE_COUNT, Core::AttributeValue("0"));
    EXPECT_EQ((Lines{"WARN 267 STR_ERR_NO_DRIVES"}), Messages(noDrives));
}

TEST(ControllerStatus, MixedPortModesOverThePortsBelow) {
    // Builds a controller with two ports, of which the second varies. Encryption is enabled and
    // one data drive is counted in every variant, so differences in the result come from the port,
    // the change flag or the reboot reasons.
    const auto controller = [](const char* bitmap, const char* mode, bool changed, bool reasons) {
        const Core::DevicePtr c = MakeNode(
            ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C",
            {{ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, True(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED)},
             {ATTR_NAME_DATA_LOGICAL_DRIVE_COUNT, "1"},
             {ATTR_NAME_ENCRYPTION_ENABLED, True(ATTR_NAME_ENCRYPTION_ENABLED)}});
        if (reasons)
            c->SetAttribute(
                ATTR_NAME_CONTROLLER_SUPPORTS_REBOOT_REASONS,
                Core::AttributeValue(True(ATTR_NAME_CONTROLLER_SUPPORTS_REBOOT_REASONS)));
        // The first port is the same throughout and publishes no mode, so whatever is reported
        // stems from the second. The rules must therefore look at the ports beyond the first.
        AddNode(c, ATTR_VALUE_TYPE_PORT, "P1", {{ATTR_NAME_PORT_MODE_SUPPORT_BITMAP, "1"}});
        const Core::DevicePtr port =
            AddNode(c, ATTR_VALUE_TYPE_PORT, "P2",
                    {{ATTR_NAME_PORT_MODE_SUPPORT_BITMAP, bitmap}, {ATTR_NAME_PORT_MODE, mode}});
        // Set only on request: when changed is false the attribute is absent and not false.
        if (changed)
            port->SetAttribute(ATTR_NAME_PORT_MODE_CHANGED,
                               Core::AttributeValue(ATTR_VALUE_PORT_MODE_CHANGED_TRUE));
        return c;
    };
    // This call and the next differ only in the second port's bitmap, "3" against "1"; with "1"
    // the controller has nothing to report.
    EXPECT_EQ((Lines{"INFO 965 STR_HBA_MODE_UNAVAILABLE"}),
              Messages(controller("3", "ATTR_VALUE_PORT_MODE_RAID", false, false)));
    EXPECT_EQ(Lines{}, Messages(controller("1", "ATTR_VALUE_PORT_MODE_RAID", false, false)));
    // HBA mode on one port is enough for 964, because encryption is enabled and that port's drives
    // are exposed. The mode change adds 962 in front. In the last check, with reboot reasons
    // supported, 973 takes the place of 962, while 964 stays because it is not about a reboot.
    EXPECT_EQ((Lines{"WARN 962 STR_CONTROLLER_PORT_MODE_CHANGED",
                     "INFO 964 STR_MSG_PORT_DRIVE_EXPOSED_ARE_NOT_ENCRYPTED"}),
              Messages(controller("1", ATTR_VALUE_PORT_MODE_HBA, true, false)));
    // A pending reboot shows through the reboot reasons instead.
    EXPECT_EQ(
        (Lines{"WARN 973 STR_BOOT_TYPE_STATUS_WARM_TEMPLATE_VARIABLE_LIST|VARIABLE_LENGTH_LIST",
               "INFO 964 STR_MSG_PORT_DRIVE_EXPOSED_ARE_NOT_ENCRYPTED"}),
        Messages(controller("1", ATTR_VALUE_PORT_MODE_MIXED, true, true)));
}

TEST(ControllerStatus, CacheBackupFailureWhenRecoveryIsOffered) {
    Core::DevicePtr handle;
    // The first build, before the operation is offered, must be silent. The same node is then used
    // again, so the offer is the sole difference between the two results.
    RuleNode* controller = MakeRuleNode(handle, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C");
    EXPECT_EQ(Lines{}, Messages(handle));
    controller->offered.insert(OPERATION_WRITE_RECOVER_CACHE_MODULE);
    EXPECT_EQ((Lines{"WARN 968 STR_MSG_CACHE_BACKUP_FAILURE"}), Messages(handle));
}

TEST_F(StatusFrame, ControllerLockedByAnotherProcess) {
    InFreshProcess([this] {
        // Two controllers, so that the one that is selected and the one that is looked at can
        // differ.
        const Core::DevicePtr controller = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C");
        const Core::DevicePtr other = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "O");
        // No master device: there is no lock to ask about.
        EXPECT_EQ(Lines{}, Messages(controller));
        // SelectDevice goes by id, so the controller has to be registered before it can be
        // selected as the master device.
        Manager().AddDevice(Id(controller), controller);
        ASSERT_TRUE(Manager().SelectDevice(Id(controller)));
        // A master device exists now but its lock is free, so there is still no message. This
        // separates having a master from having a locked one.
        EXPECT_EQ(Lines{}, Messages(other));
        // The lock is taken under the name derived from the master controller, the same name the
        // status rule has to ask about. The result stays in a variable through both checks below
        // so that the lock is still held when they run.
        const auto held = namedLock_.TryAcquire(KVTCOMMON::ControllerLockName(*controller));
        ASSERT_TRUE(held);
        // The master device's lock decides, whichever controller is shown.
        EXPECT_EQ((Lines{"INFO 853 STR_MSG_CONTROLLER_IS_LOCKED"}), Messages(other));
        EXPECT_EQ((Lines{"INFO 853 STR_MSG_CONTROLLER_IS_LOCKED"}), Messages(controller));
    });
}

TEST(FailedControllerStatus, OneFatalMessageByStatus) {
    // A failed controller gives one fatal message whatever its status. The lockup code is
    // published in decimal and shown in hexadecimal with an "h": 4660 is 4096 + 512 + 48 + 4,
    // hence 1234h. Code 0 is treated like a missing code. A status outside the list, or none,
    // still gives 851 but with an empty text, which is why those two expected lines end in a
    // space.
    const std::vector<Case> cases = {
        {"locked up with a code",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_LOCKED_UP},
          {ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE, "4660"}},
         {"FATAL 851 STR_CONTROLLER_LOCKUP_ERROR_WITH_CODE|1234h"}},
        {"locked up with code 0",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_LOCKED_UP},
          {ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE, "0"}},
         {"FATAL 851 STR_CONTROLLER_LOCKUP_ERROR_WITHOUT_CODE"}},
        {"locked up without a code",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_LOCKED_UP}},
         {"FATAL 851 STR_CONTROLLER_LOCKUP_ERROR_WITHOUT_CODE"}},
        {"driver conflict",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SYS_PQI_DRIVER_CONFLICT}},
         {"FATAL 858 STR_CONTROLLER_DRIVER_MISMATCH_ERROR"}},
        {"powered off",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_POWEROFF}},
         {"FATAL 861 STR_CONTROLLER_POWEROFF"}},
        {"unknown",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_UNKNOWN}},
         {"FATAL 862 STR_CONTROLLER_UNKNOWN_ERROR_STATUS"}},
        {"an unlisted status", {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}}, {"FATAL 851 "}},
        {"no status", {}, {"FATAL 851 "}},
    };
    RunCases(ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER, cases);
}

// ---- arrays and logical drives ----

TEST(LogicalDriveStatus, RuleTable) {
    // Rows often show one rule holding back another. With rapid parity queued, the parity status
    // is not reported as well. Expanding gives 777, but 944 while a rekey runs, followed by the
    // rekey and encode messages. Hidden gives 806, but not while the drive is being erased.
    const std::vector<Case> cases = {
        {"rapid parity queued, offline kind, parity status not looked at",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RPI_QUEUED},
          {ATTR_NAME_ALL_RAID_RPI_SUPPORTED, True(ATTR_NAME_ALL_RAID_RPI_SUPPORTED)},
          {ATTR_NAME_PARITY_INITIALIZATION_STATUS,
           ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS}},
         {"WARN 810 STR_MSG_LD_PARITY_RPI_QUEUED_OFFLINE"}},
        {"rapid parity running",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RPI_IN_PROGRESS}},
         {"WARN 807 STR_MSG_LD_PARITY_RPI"}},
        {"parity not started",
         {{ATTR_NAME_PARITY_INITIALIZATION_STATUS,
           ATTR_VALUE_PARITY_INITIALIZATION_STATUS_NOT_STARTED}},
         {"INFO 786 STR_MSG_PARITY_INITIALIZATION_NOT_COMPLETE"}},
        {"expanding while a rekey runs",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_EXPANDING},
          {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING,
           ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING_TRUE},
          {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING,
           ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING_TRUE}},
         {"INFO 944 STR_MSG_ENCRYPTED_LDRIVE_REKEY_RUNNING",
          "INFO 930 STR_MSG_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING",
          "INFO 932 STR_MSG_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING"}},
        {"expanding",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_EXPANDING}},
         {"INFO 777 STR_MSG_LDRIVE_EXPANDING"}},
        {"erasing and hidden",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS},
          {ATTR_NAME_IS_VOLUME_HIDDEN, ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE}},
         {"FAIL 326 STR_MSG_LDRIVE_ERASING"}},
        {"hidden",
         {{ATTR_NAME_IS_VOLUME_HIDDEN, ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE}},
         {"INFO 806 STR_MSG_LDRIVE_IS_HIDDEN_FROM_OS"}},
        {"erase completed",
         {{ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_COMPLETED}},
         {"INFO 326 STR_MSG_PDRIVE_ERASING"}},
        {"recovering, surface errors, not aligned",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RECOVERING},
          {ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR,
           ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_CURRENT_PASS},
          {ATTR_NAME_ALIGNED, ATTR_VALUE_ALIGNED_FALSE}},
         {"WARN 778 STR_MSG_LDRIVE_RECOVERING", "WARN 966 STR_WARNING_LD_URE",
          "WARN 854 STR_LDRIVE_IS_NOT_ALIGNED"}},
        {"volume encryption states, volatile keys, orphan backup",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_WITHOUT_KEY},
          {ATTR_NAME_LOGICAL_DRIVE_TYPE,
           ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN},
          {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS,
           ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_RESTORE_IN_PROGRESS},
          {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION, ATTR_VALUE_DRIVE_ENCRYPTION_OFF}},
         {"INFO 961 STR_MSG_ENCRYPTED_VOLUME_WITHOUT_KEY",
          "WARN 829 STR_MSG_BACKUP_LDRIVE_HAS_MISSING_PRIMARY_LD",
          "INFO 956 STR_MSG_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_RESTORE_IN_PROGRESS",
          "INFO 933 STR_MSG_DRIVE_ENCRYPTION_OFF"}},
        {"cached by a degraded SSD cache, logical unit cache limited, stripe too large",
         {{ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR, ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE},
          {ATTR_NAME_CACHE_WRITE_POLICY_STATUS,
           ATTR_VALUE_CACHE_WRITE_POLICY_STATUS_CACHE_LUN_DEGRADED},
          {ATTR_NAME_LU_CACHE_STATE, ATTR_VALUE_LU_CACHE_STATE_LIMITED},
          {ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM,
           ATTR_VALUE_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM_TRUE}},
         {"WARN 948 STR_MSG_CACHE_WRITE_POLICY_STATUS_CACHE_LUN_DEGRADED",
          "WARN 814 STR_MSG_LU_CACHE_STATE_LIMITED",
          "INFO 963 STR_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM"}},
    };
    // Code 326 occurs in the table with two meanings, FAIL while erasing and INFO once the erase
    // is completed, each with its own text. A code alone does not identify a message, so comparing
    // whole lines matters.
    RunCases(ATTR_VALUE_TYPE_LOGICAL_DRIVE, cases);
}

TEST(LogicalDriveStatus, CacheDriveTellsWhyItCannotBeDeleted) {
    // Needs its own table because the rules ask the device for operations and refusal records,
    // which RunCases cannot supply.
    struct RefusalCase {
        const char* what;
        // Whether the delete operation is offered, independently of whether a refusal is recorded.
        bool deletable;
        const char* reason;  // nullptr: no refusal record
        Lines expected;
    };
    // The first row has both the offer and a refusal, and expects silence: the reason is looked at
    // only when deletion is not offered. A reason other than the two named ones falls back to 811,
    // while a missing record gives nothing.
    const RefusalCase cases[] = {
        {"deletable", true, ATTR_VALUE_UNAVAILABLE_REASON_CACHE_IS_WRITEBACK, {}},
        {"write-back cache",
         false,
         ATTR_VALUE_UNAVAILABLE_REASON_CACHE_IS_WRITEBACK,
         {"INFO 946 STR_LDRIVE_CACHE_IS_WRITEBACK"}},
        {"unsupported caching",
         false,
         ATTR_VALUE_UNAVAILABLE_REASON_HAS_UNSUPPORTED_SSD_CACHING,
         {"INFO 959 STR_LDRIVE_HAS_UNSUPPORTED_SSD_CACHING"}},
        {"another reason",
         false,
         "ATTR_VALUE_UNAVAILABLE_REASON_OTHER",
         {"INFO 811 STR_MSG_LUMBREL_NOT_LAST"}},
        {"no record of the refusal", false, nullptr, {}},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        Core::DevicePtr handle;
        // A new node per row, since offered and refusals would otherwise carry over. The hidden
        // flag is set because on a drive that is not a cache drive it would add 806.
        RuleNode* drive =
            MakeRuleNode(handle, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L",
                         {{ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE},
                          {ATTR_NAME_IS_VOLUME_HIDDEN, ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE}});
        if (c.deletable) drive->offered.insert(OPERATION_WRITE_DELETE_LOGICAL_DRIVE);
        // The null check is needed: assigning a null char pointer to a std::string is undefined
        // behaviour. It also keeps the row without a reason free of a record.
        if (c.reason) drive->refusals[OPERATION_WRITE_DELETE_LOGICAL_DRIVE] = c.reason;
        EXPECT_EQ(c.expected, Messages(handle));  // and no hidden-drive message: a cache drive
    }

    Core::DevicePtr primary;
    // The other side of the same refusal: this is the cached drive and not the cache, recognised
    // by its caching association, and it has a message of its own, 812.
    RuleNode* lun =
        MakeRuleNode(primary, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "P",
                     {{ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN}});
    lun->refusals[OPERATION_WRITE_DELETE_LOGICAL_DRIVE] =
        ATTR_VALUE_UNAVAILABLE_REASON_NOT_LAST_CACHE_LOGICAL_DRIVE_IN_CACHE_ARRAY;
    EXPECT_EQ((Lines{"INFO 812 STR_MSG_CACHED_LDRIVE_NOT_LAST"}), Messages(primary));
}

TEST(ArrayStatus, RuleTable) {
    // The last row expects the plain primary text. Without a logical drive below there is no
    // signature to look for a partner with, so the text that names a backup cannot be used.
    const std::vector<Case> cases = {
        {"failed drive",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE}},
         {"FAIL 298 STR_MSG_ARRAY_HAS_FAILED_PHYSICAL_DRIVE"}},
        {"orphaned backup with unaligned drives",
         {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN},
          {ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES,
           ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE}},
         {"WARN 805 STR_MSG_ARRAY_IS_SPLIT_MIRROR_BACKUP_ORPHAN",
          "WARN 855 STR_MSG_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES"}},
        {"a split-mirror primary without children has no partner",
         {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY}},
         {"INFO 804 STR_MSG_ARRAY_IS_SPLIT_MIRROR_PRIMARY"}},
    };
    RunCases(ATTR_VALUE_TYPE_ARRAY, cases);

    // This rule combines an attribute of the array with one of the controller above it, so it
    // needs a small tree rather than a table row.
    const Core::DevicePtr root = MakeNode(ATTR_VALUE_TYPE_MOD_ROOT, "R");
    const Core::DevicePtr controller = AddNode(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C",
                                               {{ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED,
                                                 True(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED)}});
    const Core::DevicePtr mixed =
        AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "A",
                {{ATTR_NAME_ARRAY_MANAGED_SED_TYPE, ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_MIXED}});
    // Code 978 is also used, as FAIL, for a controller's disabled configuration in the controller
    // table. Severity and text tell the two apart.
    EXPECT_EQ((Lines{"WARN 978 STR_MSG_ARRAY_MANAGED_SED_HAS_MIXED_DRIVES"}), Messages(mixed));
}

TEST_F(StatusFrame, SplitMirrorArraysNameTheirPartnerEscaped) {
    InFreshProcess([this] {
        const Core::DevicePtr controller = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C");
        // The label holds the characters that matter in the output: angle brackets, which are
        // markup, and "|", which separates a message's arguments.
        const Core::DevicePtr primary =
            AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "A",
                    {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY},
                     {ATTR_NAME_ARRAY_LABEL, "A<b>|x"}});
        // The partner is found through signatures that point at each other: this drive is S1 and
        // names S2, the backup's drive is S2 and names S1. The signatures sit on the logical
        // drives while the messages belong to the arrays.
        AddNode(primary, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L1",
                {{ATTR_NAME_SIGNATURE, "S1"}, {ATTR_NAME_SIGNATURE_OTHER, "S2"}});
        const Core::DevicePtr backup =
            AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "B",
                    {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP},
                     {ATTR_NAME_ARRAY_LABEL, "B"}});
        AddNode(backup, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L2",
                {{ATTR_NAME_SIGNATURE, "S2"}, {ATTR_NAME_SIGNATURE_OTHER, "S1"}});
        // The partner is looked for below the master device: none selected, none found.
        EXPECT_EQ((Lines{"INFO 804 STR_MSG_ARRAY_IS_SPLIT_MIRROR_PRIMARY"}), Messages(primary));

        // Selecting the controller makes it the master device, which turns the search for the
        // partner on. Nothing in the tree itself changes between the checks before and after.
        Manager().AddDevice(Id(controller), controller);
        ASSERT_TRUE(Manager().SelectDevice(Id(controller)));
        // The primary names the backup's label, which needs no escaping. The backup names the
        // primary's label "A<b>|x" as "A&lt;b&gt;&#x7C;x"; an unescaped "|" would make a receiver
        // see two arguments.
        EXPECT_EQ((Lines{"INFO 804 STR_MSG_ARRAY_IS_SPLIT_MIRROR_PRIMARY_WITH_BACKUP|B"}),
                  Messages(primary));
        // A crafted label cannot add markup or an argument.
        EXPECT_EQ((Lines{"INFO 804 STR_MSG_ARRAY_IS_SPLIT_MIRROR_BACKUP_WITH_PRIMARY|"
                         "A&lt;b&gt;&#x7C;x"}),
                  Messages(backup));
    });
}

// ---- drives, enclosures, tapes ----

TEST(PhysicalDriveStatus, RuleTable) {
    const std::string exposed = ATTR_NAME_DRIVE_EXPOSED_TO_OS;
    // Some rows differ in one attribute to show what it decides. Erasing is INFO on an unassigned
    // drive and WARN on a data drive. An overwrite pattern turns 327 into 354. A lockout reason
    // changes only the text of 274. A drive unsupported for RAID gives 348 when the operating
    // system sees it and 360 when not.
    const std::vector<Case> cases = {
        {"nothing published", {}, {}},
        {"erasing an unassigned drive",
         {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED},
          {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS}},
         {"INFO 327 STR_MSG_PDRIVE_ERASING"}},
        {"erasing a data drive",
         {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA},
          {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_QUEUED_FOR_ERASE}},
         {"WARN 327 STR_MSG_PDRIVE_ERASING"}},
        {"erasing with the erase completed says it twice",
         {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED},
          {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS},
          {ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_COMPLETED}},
         {"INFO 327 STR_MSG_PDRIVE_ERASING", "INFO 327 STR_MSG_PDRIVE_ERASING"}},
        {"sanitizing by overwrite",
         {{ATTR_NAME_ERASE_PATTERN, ATTR_VALUE_ERASE_PATTERN_OVERWRITE},
          {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS}},
         {"INFO 354 STR_MSG_PDRIVE_SANITIZING"}},
        {"failed by SED lockout",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED},
          {ATTR_NAME_LAST_FAILURE_REASON, ATTR_VALUE_LAST_FAILURE_REASON_PD_SED_LOCKOUT}},
         {"FAIL 274 STR_MSG_PDRIVE_FAILED_SED_LOCKOUT"}},
        {"failed",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED}},
         {"FAIL 274 STR_MSG_PDRIVE_FAILED"}},
        {"predictive failure, wear, path failure",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_PREDICTIVE_FAILURE},
          {ATTR_NAME_MULTI_DOMAIN_STATUS, ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE},
          {ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING,
           ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT}},
         {"WARN 341 STR_MSG_PREDICITIVE_FAILURE", "WARN 799 STR_PDRIVE_MULTIDOMAIN_PATH_FAILURE",
          "INFO 279 STR_MSG_PDRIVE_2PERCENT_LIFE_REMAINING"}},
        {"firmware update names the model, escaped",
         {{ATTR_NAME_DRIVE_REQUIRES_FW_UPDATE, ATTR_VALUE_DRIVE_REQUIRES_FW_UPDATE_TRUE},
          {ATTR_NAME_DRIVE_MODEL, "ZK <b>|x"}},
         {"WARN 284 STR_MSG_DRIVE_REQUIRES_FIRMWARE_UPDATE|ZK &lt;b&gt;&#x7C;x"}},
        {"firmware update without a model",
         {{ATTR_NAME_DRIVE_REQUIRES_FW_UPDATE, ATTR_VALUE_DRIVE_REQUIRES_FW_UPDATE_TRUE}},
         {"WARN 284 STR_MSG_DRIVE_REQUIRES_FIRMWARE_UPDATE_NO_MODEL"}},
        {"unsupported for RAID, seen by the operating system",
         {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID},
          {exposed, True(exposed)}},
         {"WARN 348 STR_MSG_UNSUPPORTED_FOR_RAID"}},
        {"unsupported for RAID, not seen",
         {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID}},
         {"WARN 360 STR_MSG_UNSUPPORTED_FOR_RAID_NOT_EXPOSED_TO_OS"}},
        {"unsupported drive, bad key, sanitize lock error, SED qualification",
         {{ATTR_NAME_DRIVE_UNSUPPORTED_REASON, "x"},
          {ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_HAS_BAD_KEY,
           ATTR_VALUE_ENCRYPTION_ENABLED_DRIVE_HAS_BAD_KEY_TRUE},
          {ATTR_NAME_SANITIZE_LOCK_FREEZE_ERROR, ATTR_VALUE_SANITIZE_LOCK_FREEZE_ERROR_TRUE},
          {ATTR_NAME_DRIVE_SED_QUAL, ATTR_VALUE_DRIVE_SED_QUAL_FAILED_RANGE_LENGTH_SET}},
         {"WARN 348 STR_MSG_UNSUPPORTED_DRIVE",
          "FAIL 936 STR_MSG_ENCRYPTION_ENABLED_DRIVE_HAS_BAD_KEY",
          "WARN 966 STR_MSG_SANITIZE_LOCK_FREEZE_ERROR",
          "INFO 703 STR_MSG_PD_SED_QUAL_RANGE_LENGTH_SET"}},
    };
    // These devices have no parent and no master device is selected, so rules that depend on the
    // controller or its port cannot show here; the next two tests cover such rules.
    RunCases(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, cases);
}

TEST(PhysicalDriveStatus, CarrierAuthenticationOnlyBehindTheMakersControllers) {
    // The two runs build the same tree apart from the controller's vendor, so the vendor alone
    // explains the different results.
    for (const char* vendor : {"ZL", "OTHER"}) {
        SCOPED_TRACE(vendor);
        const Core::DevicePtr root = MakeNode(ATTR_VALUE_TYPE_MOD_ROOT, "R");
        const Core::DevicePtr controller =
            AddNode(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C",
                    {{ATTR_NAME_CONTROLLER_NAME, "RA"}, {ATTR_NAME_CONTROLLER_VENDOR_ID, vendor}});
        // The failed authentication is an attribute of the drive, but whether it is reported
        // depends on the controller above it.
        const Core::DevicePtr drive = AddNode(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "P",
                                              {{ATTR_NAME_CARRIER_AUTHENTICATION_STATUS,
                                                ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_FAIL}});
        // Converting to std::string compares the characters; comparing vendor with the literal
        // directly would compare addresses.
        const Lines expected = std::string(vendor) == "ZL"
                                   ? Lines{"WARN 281 STR_MSG_DRIVE_AUTHENTICATION_FAILED"}
                                   : Lines{};
        EXPECT_EQ(expected, Messages(drive));
    }
}

TEST_F(StatusFrame, DrivesOnAnHbaModePortAreNotUsedForRaid) {
    InFreshProcess([this] {
        // The steps build on each other: first no selection, then a port in HBA mode, then a port
        // in another mode, and finally the controller itself in HBA mode.
        const Core::DevicePtr controller = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C");
        // Before any selection nothing is known of the drive's port: used for RAID.
        const Core::DevicePtr early =
            AddNode(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "D0",
                    {{ATTR_NAME_PORT, "1I"},
                     {ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID}});
        EXPECT_EQ((Lines{"WARN 360 STR_MSG_UNSUPPORTED_FOR_RAID_NOT_EXPOSED_TO_OS"}),
                  Messages(early));
        // The port's name, "1I", equals the PORT attribute of the drives, which is how a drive is
        // matched to its port. The drives are not children of the port.
        const Core::DevicePtr port =
            AddNode(controller, ATTR_VALUE_TYPE_PORT, "P1",
                    {{ATTR_NAME_PORT_NAME, "1I"}, {ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA}});
        // Makes two drives that differ only in whether the operating system sees them. The names
        // differ too, so both can hang below the same controller.
        const auto drive = [&](bool exposed) {
            const Core::DevicePtr d =
                AddNode(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, exposed ? "D1" : "D2",
                        {{ATTR_NAME_PORT, "1I"},
                         {ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID}});
            if (exposed)
                d->SetAttribute(ATTR_NAME_DRIVE_EXPOSED_TO_OS,
                                Core::AttributeValue(True(ATTR_NAME_DRIVE_EXPOSED_TO_OS)));
            return d;
        };
        const Core::DevicePtr seen = drive(true);
        const Core::DevicePtr unseen = drive(false);
        // The controller has to be known before it can be selected. The port is registered by the
        // test itself, because the builds here run without children and so register nothing.
        Manager().AddDevice(Id(controller), controller);
        ASSERT_TRUE(Manager().SelectDevice(Id(controller)));
        Manager().AddDevice(Id(port), port);
        // On an HBA mode port this drive gives no message at all; an exposed drive of the same
        // type without such a port gets 348 in the rule table.
        EXPECT_EQ(Lines{}, Messages(seen));
        // The code stays 360 and the text changes, so for a hidden drive the port's mode is
        // visible only in the text.
        EXPECT_EQ((Lines{"WARN 360 STR_MSG_HBA_MODE_NOT_EXPROSED_TO_OS_DRIVE"}), Messages(unseen));

        // A master device in HBA mode decides for every drive.
        port->SetAttribute(ATTR_NAME_PORT_MODE, Core::AttributeValue("ATTR_VALUE_PORT_MODE_RAID"));
        EXPECT_EQ((Lines{"WARN 360 STR_MSG_UNSUPPORTED_FOR_RAID_NOT_EXPOSED_TO_OS"}),
                  Messages(unseen));
        // The port is still in the other mode, yet the HBA text returns: the controller's mode is
        // enough by itself.
        controller->SetAttribute(ATTR_NAME_CONTROLLER_MODE,
                                 Core::AttributeValue(ATTR_VALUE_CONTROLLER_MODE_HBA));
        EXPECT_EQ((Lines{"WARN 360 STR_MSG_HBA_MODE_NOT_EXPROSED_TO_OS_DRIVE"}), Messages(unseen));
    });
}

TEST(OtherDeviceStatus, NonRaidDrivesEnclosuresAndTapes) {
    // The failure rule is shared with the RAID drives, with the same code and text (274). The
    // second row shows a rule that is not: a drive being erased gives 327 in the RAID table and
    // nothing here.
    RunCases(ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE,
             {{"failed, wear log full, short of spare space",
               {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED},
                {ATTR_NAME_EXINFO_LOG_FULL, ATTR_VALUE_EXINFO_LOG_FULL_TRUE},
                {ATTR_NAME_WARNING_AVAILABLE_SPARE_SPACE_BELOW_THRESHOLD,
                 ATTR_VALUE_WARNING_AVAILABLE_SPARE_SPACE_BELOW_THRESHOLD_TRUE}},
               {"FAIL 274 STR_MSG_PDRIVE_FAILED", "WARN 280 STR_MSG_ORVEX_WEAR_GAUGE_LOG_FULL",
                "WARN 355 STR_MSG_WARNING_AVAILABLE_SPARE_SPACE_BELOW_THRESHOLD_TRUE"}},
              {"no erase rules behind a non-RAID path",
               {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS}},
               {}}});
    // The fan and the power supplies are judged separately, so one enclosure can give two
    // messages. A degraded fan is a warning, 331, and a failed one a failure with a code of its
    // own, 332.
    RunCases(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE,
             {{"degraded fan and power supplies",
               {{ATTR_NAME_FAN_STATUS, ATTR_VALUE_FAN_STATUS_DEGRADED},
                {ATTR_NAME_POWER_SUPPLY_STATUS, ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED}},
               {"WARN 331 STR_MSG_FAN_DEGRADED",
                "WARN 850 STR_WARN_STORAGE_ENCLOSURE_PS_REDUNDANT_DEGRADED"}},
              {"failed fan",
               {{ATTR_NAME_FAN_STATUS, ATTR_VALUE_FAN_STATUS_FAILURE}},
               {"FAIL 332 STR_MSG_FAN_FAILURE"}}});
    // The text comes from the constant the rules header provides, so this row follows a change of
    // that text, whereas the golden listings would show it as a difference.
    RunCases(ATTR_VALUE_TYPE_TAPE_DRIVE,
             {{"boot-recovery mode",
               {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK_ZRNT_MODE}},
               {std::string("INFO 344 ") + KVTSAL_PRIVATE::kTapeDriveBootRecoveryMessage}},
              {"working", {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}}, {}}});
}

// ---- encryption manager ----

TEST(EncryptionManagerStatus, RuleTable) {
    // Tells a deliberate disabling from encryption that was never set up: encryption being off is
    // reported, as 960, only when this password is set.
    const std::string officer = ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET;
    // The same message may come twice, once per locked flag, and is not merged. Missing boot
    // passwords matter only when encrypted data drives exist: a count of 0 silences 912, a count
    // of 2 lets it through.
    const std::vector<Case> cases = {
        {"disabled after set-up",
         {{officer, True(officer)},
          {ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_FALSE}},
         {"WARN 960 STR_MSG_ENCRYPTION_DISABLED"}},
        {"disabled, never set up",
         {{ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_FALSE}},
         {}},
        {"both controller-locked flags give the lock twice",
         {{ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED, ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_TRUE},
          {ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD,
           ATTR_VALUE_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD_TRUE}},
         {"WARN 914 STR_MSG_ENCRYPTION_CONTROLLER_LOCKED",
          "WARN 914 STR_MSG_ENCRYPTION_CONTROLLER_LOCKED"}},
        {"locked volumes without boot password, no encrypted data drives",
         {{ATTR_NAME_ENCRYPTED_DATA_LOGICAL_DRIVE_COUNT, "0"},
          {ATTR_NAME_ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD,
           ATTR_VALUE_ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD_TRUE}},
         {}},
        {"locked volumes without boot password",
         {{ATTR_NAME_ENCRYPTED_DATA_LOGICAL_DRIVE_COUNT, "2"},
          {ATTR_NAME_ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD,
           ATTR_VALUE_ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD_TRUE}},
         {"WARN 912 STR_MSG_ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD_TRUE"}},
        {"self test failed, rekey running, initial key not found, waiting on a master key",
         {{ATTR_NAME_ENCRYPTION_SELFTEST_STATUS, ATTR_VALUE_ENCRYPTION_SELFTEST_STATUS_FAILED},
          {ATTR_NAME_ENCRYPTION_KEY_REKEY_IN_PROGRESS,
           ATTR_VALUE_ENCRYPTION_KEY_REKEY_IN_PROGRESS_TRUE},
          {ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_CONTROLLER_KEY,
           ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_NOT_FOUND},
          {ATTR_NAME_CONTROLLER_MANAGED_SED_KMS_ACTION,
           ATTR_VALUE_CONTROLLER_MANAGED_SED_KMS_ACTION_WAITING_ON_MASTER_KEY_POST}},
         {"FAIL 903 STR_MSG_ENCRYPTION_SELFTEST_STATUS_FAILED",
          "INFO 907 STR_MSG_ENCRYPTION_KEY_REKEY_IN_PROGRESS",
          "FAIL 901 STR_MSG_ENCRYPTION_INITIAL_STATUS_NOT_FOUND",
          "INFO 977 STR_MSG_MANAGED_SED_KMS_ACTION_WAITING_ON_MASTER_KEY_POST"}},
        {"controller rules stay out of the node",
         {{ATTR_NAME_BATTERY_STATUS, ATTR_VALUE_BATTERY_STATUS_FAILED}},
         {}},
    };
    // The suffix addresses the ":EM" node directly. No row publishes a support flag, yet messages
    // come: that flag decides whether the node joins the controller's own build, not what the node
    // reports when asked by id. The battery row is silent here, although the same attribute gives
    // 263 under the controller's id.
    RunCases(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, cases, ":EM");
}

// ---- a whole simulated machine ----

class StatusOnMachine : public simtest::SimCommandTest {};

// The status test machine, discovered and read by the storage library, ctl1 with a recovering
// mirror.
TEST_F(StatusOnMachine, WholeSystemCheck) {
    // Here the attributes come from discovery instead of being set by the test, so the rules are
    // checked against the values the storage library really publishes.
    InFreshProcess([this] {
        std::string config = browsertest::StatusMachineText();
        ASSERT_FALSE(config.empty());
        // The closing brace is part of the searched text, so the match has to be the end of the
        // mirror's entry. That leaves room to add the status before the brace.
        const std::string mirror = R"("name": "mirror"})";
        const std::size_t at = config.find(mirror);
        // If the text of the machine changes and the entry is no longer found, the test must stop
        // here: replace with a position of npos would throw std::out_of_range.
        ASSERT_NE(std::string::npos, at);
        // Adds a status to the mirror so that the listing holds a logical drive message as well.
        // The configuration has to be changed before it is loaded.
        config.replace(at, mirror.size(), R"("name": "mirror", "status": "recovering"})");
        LoadConfig(config);
        // Operations are registered before the tree is discovered, and the simulated machine is
        // loaded before both, so that discovery finds the machine and the means to read it.
        STORAGEMOD::RegisterOperations();
        const Core::DevicePtr root = Schema::ModRoot::Create();
        Core::Device::ReenumeratePredicate everything;
        // Fills the tree below the root. Until this has run the root has no devices, and a build
        // would have little to report.
        root->Reenumerate(everything);

        KVTSAL_PRIVATE::StatusMessageSet set;
        KVTSAL::BuildStatusMessages(Id(root), root, set, true);
        // The enclosure's fan and power supplies, the recovering mirror; the failed drive (2E:1:3)
        // joins the list once the physical drive reads publish its status.
        std::string listing;
        // Ids are included, so the golden file also fixes the ids that discovery gives the
        // devices. A change in the machine text, in discovery or in the rules can each make this
        // comparison fail.
        for (const std::string& line : Summary(set, true)) listing += line + "\n";
        kvt::test::ExpectGolden("status_messages_machine.txt", listing);
    });
}

}  // namespace
