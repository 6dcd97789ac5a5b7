// The controls an operation page gets from a capability, as the page receives them (JSON): merged
// defaults, password entries, stripe sizes under a RAID level, device ids, removed and hidden
// controls; and the combined RAID and cache-write-policy choice.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LIBKVTCLIENT/src/replies/JSONReplies.h"
#include "VELDMOD/core/src/Capability.h"
#include "browser/src/operations/OperationHandler.h"
#include "tests/support/Golden.h"

namespace {

using Node = Common::shared_ptr<Core::Capability>;

// The two flags choose the text attributes: single gives the cardinality SINGLE and otherwise
// MULTIPLE, open gives the range OPEN and otherwise CLOSED. The action is ABSOLUTE for every class
// built here.
Node Class(const std::string& name, const char* type, bool single, bool open,
           std::vector<std::pair<const char*, const char*>> extra = {}) {
    Node node(
        new Core::CapabilityClass(Core::AttributeValue(name), Core::AttributeValue(type),
                                  Core::AttributeValue(single ? "ATTR_VALUE_CARDINALITY_SINGLE"
                                                              : "ATTR_VALUE_CARDINALITY_MULTIPLE"),
                                  Core::AttributeValue("ATTR_VALUE_ACTION_ABSOLUTE"),
                                  Core::AttributeValue(open ? "ATTR_VALUE_INSTANCE_RANGE_OPEN"
                                                            : "ATTR_VALUE_INSTANCE_RANGE_CLOSED")));
    for (const auto& [key, value] : extra) node->SetAttribute(key, Core::AttributeValue(value));
    return node;
}

Node Instance(const std::string& value, bool isDefault = false) {
    return Node(new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, false));
}

// Hands back the child, not the parent, so a tree is built downward: the node returned for one
// level is the parent passed for the next.
Node Add(Node parent, Node child) {
    parent->ReceiveCapability(child);
    return child;
}

const char kString[] = "ATTR_VALUE_INSTANCE_TYPE_STRING";

// Every kind of control the golden page shows.
Node PageCapability() {
    Node root(new Core::Capability);
    // Two defaults, a and b, stand between values that are not defaults, so the golden page shows
    // how several defaults of one multiple-choice control are merged.
    Node choices = Add(root, Class("ATTR_NAME_SPARE_TYPE", kString, false, false));
    Add(choices, Instance("x"));
    Add(choices, Instance("a", true));
    Add(choices, Instance("y"));
    Add(choices, Instance("b", true));
    // An open class without instances: the page has no values to list and must take an entry.
    Add(root, Class("ATTR_NAME_NEW_PASSWORD", kString, true, true));
    Node raid = Add(root, Class("ATTR_NAME_RAID", kString, true, false));
    Node raid1 = Add(raid, Instance("ATTR_VALUE_RAID_1", true));
    // The stripe sizes hang under the RAID 1 instance, not under the RAID class, so they belong to
    // that level alone.
    Node stripes = Add(raid1, Class("ATTR_NAME_STRIPE_SIZE_KB", kString, true, false));
    Add(stripes, Instance("64", true));
    Add(stripes, Instance("128"));
    Add(root, Class("ATTR_NAME_TARGET_DEVICE", "ATTR_VALUE_INSTANCE_TYPE_DEVICE", true, true));
    // Exactly one instance, which is what HideIfSingleValue looks for in the golden test.
    Node hidden = Add(root, Class("ATTR_NAME_LABEL", kString, true, false));
    Add(hidden, Instance("only"));
    // This class has a single value as well, but the test removes it by name, so the page shows a
    // removed control beside a hidden one.
    Node removed = Add(root, Class("ATTR_NAME_REMOVED", kString, true, false));
    Add(removed, Instance("gone"));
    return root;
}

TEST(OperationControls, GoldenPage) {
    std::string all;
    // Both ids get an equal, freshly built capability, so a difference between their two pages can
    // come only from the operation id.
    for (const char* id :
         {"OPERATION_WRITE_SET_BOOT_CONTROLLER", "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD"}) {
        KVTSAL::SALOperationHandler handler(id);
        KVTSAL::OperationDetailsHandle page(new KVTSAL::OperationDetails(id));
        page->Controls = handler.GetControls(PageCapability());
        // Hiding and removing look a control up by name, so both must follow the assignment of
        // Controls.
        KVTSAL::OperationDetails::HideIfSingleValue(page, "ATTR_NAME_LABEL");
        KVTSAL::OperationDetails::SetControlRemoved("ATTR_NAME_REMOVED", true, page->Controls);
        all += std::string(id) + "\n" + KVTCLIENT_PRIVATE::OperationDetailsToJSON(page).ToString() +
               "\n";
    }
    kvt::test::ExpectGolden("operation_controls.txt", all);
}

TEST(OperationControls, RaidAndCacheWritePolicyCombineInByteOrder) {
    KVTSAL::OperationControl raid;
    raid.Name = "ATTR_NAME_RAID";
    raid.AddOperationAttribute("DEFAULT_VALUE", "R5");
    // Builds one RAID level with its child controls. An empty policy list leaves the policy
    // control out altogether, which is the case of a level that has nothing to combine.
    auto level = [](const std::string& r, std::vector<std::string> policies) {
        KVTSAL::OperationControlList children;
        KVTSAL::OperationControl policy;
        policy.Name = "ATTR_NAME_CACHE_WRITE_POLICY";
        for (const std::string& p : policies) policy.Values.PushBack(p);
        policy.AddOperationAttribute("DEFAULT_VALUE", "WB");
        KVTSAL::OperationControl other;
        other.Name = "ATTR_NAME_SIZE";
        if (!policies.empty()) children.PushBack(policy);
        children.PushBack(other);
        return Common::pair<std::string, KVTSAL::OperationControlList>(r, children);
    };
    // R5 goes in before R1 and R0, so the insertion order differs from the sorted order expected
    // of Values.
    raid.ValuesAndChildren.PushBack(level("R5", {"WT", "WB"}));
    raid.ValuesAndChildren.PushBack(level("R1", {"WT", "WB"}));
    raid.ValuesAndChildren.PushBack(level("R0", {}));
    KVTSAL::CombineRaidAndCacheWritePolicy(raid);

    EXPECT_EQ("STR_RAID_AND_CACHE_WRITE_POLICY", raid.Name);
    // Byte order puts R0 first because R sorts before W, then WB before WT, and within one policy
    // R1 before R5.
    EXPECT_EQ(
        (std::vector<std::string>{"R0", "WB_WITH_R1", "WB_WITH_R5", "WT_WITH_R1", "WT_WITH_R5"}),
        std::vector<std::string>(raid.Values.begin(), raid.Values.end()));
    // The level's default R5 joined with its policy's default WB.
    EXPECT_EQ("WB_WITH_R5", raid.GetDefaultValue());
    std::vector<std::string> entries;
    for (const auto& entry : raid.ValuesAndChildren) {
        // The text holds each child's order and its removed flag, so one comparison covers both.
        std::string text = entry.first + ":";
        for (const KVTSAL::OperationControl& child : entry.second)
            text += child.Name + (child.Removed ? "(removed)" : "") + ",";
        entries.push_back(text);
    }
    // The first policy, WT, takes over the level's own entry and marks the policy control there
    // removed. WB gets a new entry at the end, without that control. So R5, R1, R0 becomes
    // WT_WITH_R5, WT_WITH_R1, R0, followed by WB_WITH_R5 and WB_WITH_R1.
    EXPECT_EQ(
        (std::vector<std::string>{
            "WT_WITH_R5:ATTR_NAME_CACHE_WRITE_POLICY(removed),ATTR_NAME_SIZE,",
            "WT_WITH_R1:ATTR_NAME_CACHE_WRITE_POLICY(removed),ATTR_NAME_SIZE,",
            "R0:ATTR_NAME_SIZE,", "WB_WITH_R5:ATTR_NAME_SIZE,", "WB_WITH_R1:ATTR_NAME_SIZE,"}),
        entries)
        << "a level without a policy keeps its value; the appended entries are not walked again";
}

}  // namespace
