/*
 * Checks the capability tree and the way an operation fills in its missing arguments from it.
 * Small helpers build class and instance nodes, which the tests join into trees through
 * CapabilitySubscriber::AddCapability or ReceiveCapability. Some tests inspect the tree directly:
 * renaming, replacement, lookups and text. Others hand it to a CapableOperation, call
 * ApplyCapabilityDefaults with a null device, then compare the return code and the ordered
 * argument list. Arguments a case supplies must be set before that call, since they decide which
 * nested classes receive defaults.
 */
#include "VELDMOD/core/src/Capability.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "tests/support/Golden.h"

namespace {

using Common::shared_ptr;
using Core::AttributeValue;
using Core::Capability;
using Core::CapabilityClass;
using Core::CapabilityInstance;
using Core::CapabilitySubscriber;
using Core::DeviceOperation;

// Builds a detached class node with five attributes, of which tests vary just the name and the
// action. The action decides how defaults are applied, and absolute is assumed unless a test
// passes another.
shared_ptr<Capability> Class(const char* name, const char* action = ATTR_VALUE_ACTION_ABSOLUTE) {
    return shared_ptr<Capability>(
        new CapabilityClass(AttributeValue(name), AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
                            AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE), AttributeValue(action),
                            AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
}

// Builds a detached instance whose value sits under ATTR_NAME_CAPABILITY_INSTANCE until a class
// receives it. The two flags are easy to swap at a call: default comes first, current second.
shared_ptr<Capability> Instance(const char* value, bool isDefault = false, bool isCurrent = false) {
    return shared_ptr<Capability>(
        new CapabilityInstance(AttributeValue(value), isDefault, isCurrent));
}

// An operation whose capability is a prepared tree.
class CapableOperation : public DeviceOperation {
public:
    explicit CapableOperation(shared_ptr<Capability> tree)
        : DeviceOperation(7), tree_(std::move(tree)) {}
    const char* GetName() const override { return "OPERATION_TEST_CAPABLE"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    // The device is ignored, which is why the tests can pass a null pointer. Each call hands out
    // the same shared tree, so nodes a test still holds are the ones the operation walks.
    shared_ptr<Capability> GetCapability(shared_ptr<Core::Device>) override { return tree_; }

private:
    shared_ptr<Capability> tree_;
};

using Entry = std::pair<DeviceOperation::EnAction, std::pair<std::string, std::string>>;

// Flattens the arguments into action tag, name and value text, keeping their stored order.
// Comparing whole vectors therefore checks order and tags as well as values. In the expectations
// below, 8 marks a value defaulted from an absolute class, while a relative class yields 1 for its
// default instance and 4 for the others.
std::vector<Entry> Entries(const DeviceOperation& operation) {
    std::vector<Entry> entries;
    for (auto it = operation.AttributesBegin(); it != operation.AttributesEnd(); ++it)
        entries.push_back({it->first, {it->second.first, it->second.second.ToString()}});
    return entries;
}

TEST(Capability, NodesCarryTheirKindAndConstructorAttributes) {
    EXPECT_EQ(ATTR_NAME_CAPABILITY, Capability().GetKind());
    shared_ptr<Capability> parameter = Class("ATTR_NAME_BUS_RESCAN_TYPE");
    EXPECT_EQ(ATTR_NAME_CAPABILITY_CLASS, parameter->GetKind());
    EXPECT_EQ("ATTR_NAME_BUS_RESCAN_TYPE", parameter->GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME));
    EXPECT_EQ(ATTR_VALUE_ACTION_ABSOLUTE, parameter->GetAttributeString(ATTR_NAME_ACTION));
    // One attribute for each constructor argument: name, type, cardinality, action and range.
    EXPECT_EQ(5u, parameter->AttributeCount());

    shared_ptr<Capability> both = Instance("V", true, true);
    EXPECT_EQ(ATTR_NAME_CAPABILITY_INSTANCE, both->GetKind());
    EXPECT_EQ("V", both->GetAttributeString(ATTR_NAME_CAPABILITY_INSTANCE));
    EXPECT_TRUE(both->IsAttributeTrue(ATTR_NAME_CURRENT_VALUE));
    EXPECT_TRUE(both->IsAttributeTrue(ATTR_NAME_DEFAULT_VALUE));
    // Flags that are false leave no attribute behind, so a plain instance holds its value alone.
    EXPECT_EQ(1u, Instance("V")->AttributeCount());
}

TEST(Capability, InstanceAddedToClassTakesTheArgumentNameAndReplacesSameValue) {
    shared_ptr<Capability> parameter = Class("ATTR_NAME_RAID");
    shared_ptr<Capability> first = Instance("ATTR_VALUE_RAID_5");
    shared_ptr<Capability> other = Instance("ATTR_VALUE_RAID_0");
    shared_ptr<Capability> later = Instance("ATTR_VALUE_RAID_5", true);
    CapabilitySubscriber::AddCapability(parameter, first);
    CapabilitySubscriber::AddCapability(parameter, other);
    // Joining the class moved the value from the generic instance attribute to one named after the
    // class. Code that reads an attached instance must therefore ask for the class's name.
    EXPECT_FALSE(first->HasAttribute(ATTR_NAME_CAPABILITY_INSTANCE));
    EXPECT_EQ("ATTR_VALUE_RAID_5", first->GetAttributeString("ATTR_NAME_RAID"));

    // Replacement goes by value, not by node: later also holds RAID_5, so first drops out. The
    // children go from {first, other} to {other, later}, which shows that the newcomer is appended
    // and does not take the old slot.
    CapabilitySubscriber::AddCapability(*parameter, later);
    ASSERT_EQ(2u, parameter->ChildCount());
    EXPECT_EQ(other.Get(), parameter->ChildrenBegin()->Get());
    EXPECT_EQ(later.Get(), std::next(parameter->ChildrenBegin())->Get())
        << "the later one, at the end";

    // Only a class renames: a plain node and an instance append the child unchanged.
    Capability plain;
    shared_ptr<Capability> loose = Instance("X");
    plain.ReceiveCapability(loose);
    // The class no longer holds first, but the local pointer keeps the node alive, so it can still
    // serve as a parent here.
    first->ReceiveCapability(Instance("Y"));
    EXPECT_EQ("X", loose->GetAttributeString(ATTR_NAME_CAPABILITY_INSTANCE));
    EXPECT_EQ(1u, plain.ChildCount());
    EXPECT_EQ(1u, first->ChildCount());

    // This is a new node with the same value as loose. It matches no child by identity, so the
    // count stays at 1.
    plain.RemoveCapability(Instance("X"));
    EXPECT_EQ(1u, plain.ChildCount()) << "removal compares identity";
    plain.RemoveCapability(loose);
    EXPECT_EQ(0u, plain.ChildCount());
}

// A class of many instances with values received again, and children removed between them, holds
// each value's last instance, in the order the last instances came.
TEST(Capability, ManyInstancesKeepEachValuesLastInArrivalOrder) {
    // The expected list is a plain model of the class: pairs of value and node, updated by the
    // same rules. The received list keeps every node alive, so a replaced node's address cannot be
    // reused by a later one and make the pointer comparisons pass by accident.
    shared_ptr<Capability> parameter = Class("ATTR_NAME_UNIQUE_ID");
    std::vector<std::pair<std::string, const Capability*>> expected;
    std::vector<shared_ptr<Capability>> received;
    for (int i = 0; i < 600; ++i) {
        // Runs at i = 49, 99 and so on to 599, before the new instance is added. Up to i = 299 the
        // chosen node is still a child. From i = 349 on it has already been replaced (node 116
        // gave way at i = 327), so those removals must leave the children as they are.
        if (i % 50 == 49) {
            // A removal makes the class find its children again at the next one received.
            const shared_ptr<Capability> gone = received[static_cast<std::size_t>(i / 3)];
            parameter->RemoveCapability(gone);
            std::erase_if(expected, [&](const auto& kept) { return kept.second == gone.Get(); });
        }
        // 7 and 211 share no factor, so a value returns exactly 211 steps later: i = 0 and i = 211
        // both give PD:0. With 600 steps each value comes at least twice, and the run ends with
        // 211 children, the nodes of i = 389 to 599.
        const std::string value = "PD:" + std::to_string(i * 7 % 211);
        received.push_back(Instance(value.c_str()));
        CapabilitySubscriber::AddCapability(parameter, received.back());
        // Erasing the old pair before appending the new one mirrors the class, where a repeated
        // value moves to the end.
        std::erase_if(expected, [&](const auto& kept) { return kept.first == value; });
        expected.emplace_back(value, received.back().Get());
    }
    ASSERT_EQ(expected.size(), parameter->ChildCount());
    auto child = parameter->ChildrenBegin();
    for (const auto& [value, node] : expected) {
        SCOPED_TRACE(value);
        EXPECT_EQ(node, child->Get());
        // The value is read under the class's name because the instances were renamed when added.
        EXPECT_EQ(value, (*child)->GetAttributeString("ATTR_NAME_UNIQUE_ID"));
        ++child;
    }
}

TEST(Capability, Lookups) {
    Capability root;
    shared_ptr<Capability> early = Class("ATTR_NAME_MODE");
    shared_ptr<Capability> late = Class("ATTR_NAME_MODE");
    root.ReceiveCapability(early);
    root.ReceiveCapability(Class("ATTR_NAME_OTHER"));
    root.ReceiveCapability(late);
    // Instances go only to the second of the two equally named classes, so the FindInstance check
    // below succeeds only if the lookup settles on the last match.
    CapabilitySubscriber::AddCapability(late, Instance("ATTR_VALUE_MODE_A"));
    shared_ptr<Capability> b = Instance("ATTR_VALUE_MODE_B", true);
    CapabilitySubscriber::AddCapability(late, b);

    EXPECT_EQ(late.Get(), root.FindCapability("ATTR_NAME_MODE").Get()) << "the last of two";
    EXPECT_FALSE(root.FindCapability("ATTR_NAME_ABSENT"));
    EXPECT_EQ(b.Get(), root.FindInstance("ATTR_NAME_MODE", "ATTR_VALUE_MODE_B").Get());
    EXPECT_FALSE(root.FindInstance("ATTR_NAME_MODE", "ATTR_VALUE_MODE_C"));
    EXPECT_FALSE(root.FindInstance("ATTR_NAME_ABSENT", "ATTR_VALUE_MODE_B"));

    EXPECT_TRUE(late->HasInstance(ATTR_VALUE_DEFAULT_VALUE_TRUE))
        << "any attribute of a child counts";
    EXPECT_FALSE(late->HasInstance("ATTR_VALUE_MODE_C"));
    EXPECT_EQ("ATTR_VALUE_MODE_B", late->GetDefaultValueText("ATTR_NAME_MODE"));
    EXPECT_EQ("", early->GetDefaultValueText("ATTR_NAME_MODE"));

    // Value equality: a numeric instance is not found by its text.
    shared_ptr<Capability> numeric(
        new CapabilityInstance(AttributeValue(std::uint64_t{64}), false, false));
    Capability holder;
    holder.ReceiveCapability(numeric);
    EXPECT_FALSE(holder.HasInstance("64"));
}

TEST(ApplyCapabilityDefaults, BaseCapabilitySetsNothing) {
    CapableOperation operation(shared_ptr<Capability>(new Capability()));
    EXPECT_EQ(0, operation.ApplyCapabilityDefaults(shared_ptr<Core::Device>()));
    EXPECT_EQ(0u, operation.ArgumentCount());
}

TEST(ApplyCapabilityDefaults, AbsoluteDefaultGivesOneAbsoluteEntry) {
    shared_ptr<Capability> root(new Capability());
    shared_ptr<Capability> parameter = Class("ATTR_NAME_RAID");
    // The class may join the root before its own instances arrive, because the root shares the
    // node and sees later additions.
    CapabilitySubscriber::AddCapability(root, parameter);
    CapabilitySubscriber::AddCapability(parameter, Instance("ATTR_VALUE_RAID_0"));
    CapabilitySubscriber::AddCapability(parameter, Instance("ATTR_VALUE_RAID_5", true));

    CapableOperation operation(root);
    EXPECT_EQ(0, operation.ApplyCapabilityDefaults(shared_ptr<Core::Device>()));
    EXPECT_EQ((std::vector<Entry>{{8, {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}}}),
              Entries(operation));
}

// A relative class reports each of its instances, not just the default, so three instances give
// three entries under one name. An absolute class gives a single entry.
TEST(ApplyCapabilityDefaults, RelativeClassGivesOnAndOffEntriesInInstanceOrder) {
    shared_ptr<Capability> root(new Capability());
    shared_ptr<Capability> parameter = Class("ATTR_NAME_DRIVES", ATTR_VALUE_ACTION_RELATIVE);
    CapabilitySubscriber::AddCapability(root, parameter);
    CapabilitySubscriber::AddCapability(parameter, Instance("1I:1:1"));
    CapabilitySubscriber::AddCapability(parameter, Instance("1I:1:2", true));
    CapabilitySubscriber::AddCapability(parameter, Instance("1I:1:3"));

    CapableOperation operation(root);
    EXPECT_EQ(0, operation.ApplyCapabilityDefaults(shared_ptr<Core::Device>()));
    EXPECT_EQ((std::vector<Entry>{{4, {"ATTR_NAME_DRIVES", "1I:1:1"}},
                                  {1, {"ATTR_NAME_DRIVES", "1I:1:2"}},
                                  {4, {"ATTR_NAME_DRIVES", "1I:1:3"}}}),
              Entries(operation));
}

// RAID class (absolute, default RAID 5) with a stripe class below RAID 5 (absolute, default 256)
// and a class without action whose default instance carries a further class.
shared_ptr<Capability> NestedTree() {
    // Callers rely on this shape: TextTree reaches the RAID class as the root's first child and
    // the stripe class as the first child of RAID 5. Putting a node ahead of either would make it
    // edit the wrong one.
    shared_ptr<Capability> root(new Capability());
    shared_ptr<Capability> raid = Class("ATTR_NAME_RAID");
    CapabilitySubscriber::AddCapability(root, raid);
    CapabilitySubscriber::AddCapability(raid, Instance("ATTR_VALUE_RAID_0"));
    shared_ptr<Capability> raid5 = Instance("ATTR_VALUE_RAID_5", true);
    CapabilitySubscriber::AddCapability(raid, raid5);
    shared_ptr<Capability> stripe = Class("ATTR_NAME_STRIPE_SIZE");
    // The stripe class hangs below the RAID 5 instance, not below the RAID class, so it counts
    // only when RAID 5 is given or defaulted. With RAID_0 given, no stripe entry appears.
    CapabilitySubscriber::AddCapability(raid5, stripe);
    CapabilitySubscriber::AddCapability(stripe, Instance("128"));
    CapabilitySubscriber::AddCapability(stripe, Instance("256", true));
    return root;
}

TEST(ApplyCapabilityDefaults, GivenAndDefaultedValuesReachNestedClasses) {
    // One case: the arguments set beforehand, the expected return code and the full argument list
    // afterwards. Given entries come first in that list and defaults are appended. In the last
    // case STRIPE_SIZE 999 is given, RAID is then defaulted to RAID_5, and the descent finds 999
    // outside {128, 256}, so the result is 2 although a default was added.
    struct Row {
        const char* label;
        std::vector<Entry> given;
        std::int32_t result;
        std::vector<Entry> after;
    };
    const Row rows[] = {
        {"nothing given: defaults all the way down",
         {},
         0,
         {{8, {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}}, {8, {"ATTR_NAME_STRIPE_SIZE", "256"}}}},
        {"given value is an instance: its classes get defaults",
         {{8, {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}}},
         0,
         {{8, {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}}, {8, {"ATTR_NAME_STRIPE_SIZE", "256"}}}},
        {"given value without sub-classes",
         {{8, {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"}}},
         0,
         {{8, {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"}}}},
        {"value outside the instances: 2 and no defaults below",
         {{8, {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_6"}}},
         2,
         {{8, {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_6"}}}},
        {"any tag counts as given",
         {{1, {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}}},
         0,
         {{1, {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}}, {8, {"ATTR_NAME_STRIPE_SIZE", "256"}}}},
        {"a nested value outside its instances",
         {{8, {"ATTR_NAME_STRIPE_SIZE", "999"}}},
         2,
         {{8, {"ATTR_NAME_STRIPE_SIZE", "999"}}, {8, {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Each row gets its own tree and operation, so arguments from one case cannot count as
        // given in the next.
        CapableOperation operation(NestedTree());
        for (const Entry& entry : row.given)
            operation.SetAttribute(entry.first, entry.second.first,
                                   AttributeValue(entry.second.second));
        EXPECT_EQ(row.result, operation.ApplyCapabilityDefaults(shared_ptr<Core::Device>()));
        EXPECT_EQ(row.after, Entries(operation));
    }
}

TEST(ApplyCapabilityDefaults, MissingAbsoluteDefaultGivesOneAndTwoWins) {
    shared_ptr<Capability> root(new Capability());
    shared_ptr<Capability> noDefault = Class("ATTR_NAME_NAME");
    CapabilitySubscriber::AddCapability(root, noDefault);
    CapabilitySubscriber::AddCapability(noDefault, Instance("A"));
    shared_ptr<Capability> checked = Class("ATTR_NAME_MODE");
    CapabilitySubscriber::AddCapability(root, checked);
    CapabilitySubscriber::AddCapability(checked, Instance("ON"));

    CapableOperation missing(root);
    // Both classes lack a default and nothing is given, so the code is 1 and no argument is made
    // up for either.
    EXPECT_EQ(1, missing.ApplyCapabilityDefaults(shared_ptr<Core::Device>()));
    EXPECT_EQ(0u, missing.ArgumentCount());

    CapableOperation invalid(root);
    // ATTR_NAME_NAME still lacks a default, which alone would give 1, while OFF is not among the
    // instances of ATTR_NAME_MODE, which gives 2. The call must report 2.
    invalid.SetAttribute(8, "ATTR_NAME_MODE", AttributeValue("OFF"));
    EXPECT_EQ(2, invalid.ApplyCapabilityDefaults(shared_ptr<Core::Device>()))
        << "1 never replaces 2";
}

// The outer class adds no entry of its own, not even for its default CHOSEN. That default still
// opens the way to the inner absolute class, whose X becomes the sole argument.
TEST(ApplyCapabilityDefaults, ClassWithoutActionOnlyDescendsIntoDefaults) {
    shared_ptr<Capability> root(new Capability());
    shared_ptr<Capability> outer = Class("ATTR_NAME_OUTER", ATTR_VALUE_ACTION_NONE);
    CapabilitySubscriber::AddCapability(root, outer);
    CapabilitySubscriber::AddCapability(outer, Instance("PLAIN"));
    shared_ptr<Capability> chosen = Instance("CHOSEN", true);
    CapabilitySubscriber::AddCapability(outer, chosen);
    shared_ptr<Capability> inner = Class("ATTR_NAME_INNER");
    CapabilitySubscriber::AddCapability(chosen, inner);
    CapabilitySubscriber::AddCapability(inner, Instance("X", true));

    CapableOperation operation(root);
    EXPECT_EQ(0, operation.ApplyCapabilityDefaults(shared_ptr<Core::Device>()));
    EXPECT_EQ((std::vector<Entry>{{8, {"ATTR_NAME_INNER", "X"}}}), Entries(operation));
}

TEST(CapabilityText, LinesOfClassAndDefaultInstanceAtDepthZero) {
    Capability root;
    shared_ptr<Capability> parameter = Class("ATTR_NAME_RAID");
    root.ReceiveCapability(parameter);
    EXPECT_EQ("Class: ATTR_NAME_RAID \n", root.ToText(0));

    CapabilitySubscriber::AddCapability(parameter, Instance("ATTR_VALUE_RAID_5", true));
    // The text covers a node's children and leaves out the node itself: the class line appeared
    // when the root was converted, and converting the class yields its instance line alone.
    EXPECT_EQ("Instance:\t ATTR_VALUE_RAID_5 (default)\n", parameter->ToText(0));
}

// Extends the nested tree with shapes the golden text should cover: a current but not default
// instance, a class with both limits and a cardinality maximum, plain nodes carrying only loose
// attributes, and a class with a maximum but no minimum. Any change here, even in the order of
// additions, can alter the expected golden text.
shared_ptr<Capability> TextTree() {
    shared_ptr<Capability> root = NestedTree();
    // The first star yields the child's shared pointer and the second the node. The reference
    // stays valid because the tree owns the node for as long as root lives.
    Capability& raid = **root->ChildrenBegin();
    CapabilitySubscriber::AddCapability(raid, Instance("ATTR_VALUE_RAID_6", false, true));
    shared_ptr<Capability> raid5 = raid.FindInstanceByValue("ATTR_VALUE_RAID_5");
    Capability& stripe = **raid5->ChildrenBegin();
    stripe.SetAttribute(ATTR_NAME_MINIMUM_VALUE, AttributeValue("16"));
    stripe.SetAttribute(ATTR_NAME_MAXIMUM_VALUE, AttributeValue("1024"));
    stripe.SetAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM, AttributeValue("4"));

    shared_ptr<Capability> note(new Capability());
    note->SetAttribute("ATTR_NAME_NOTE", AttributeValue("free text"));
    note->SetAttribute("ATTR_NAME_ZONE", AttributeValue("z"));
    CapabilitySubscriber::AddCapability(root, note);
    shared_ptr<Capability> bare(new Capability());
    bare->SetAttribute(ATTR_NAME_DEFAULT_VALUE, AttributeValue(ATTR_VALUE_DEFAULT_VALUE_TRUE));
    CapabilitySubscriber::AddCapability(root, bare);
    shared_ptr<Capability> onlyMaximum = Class("ATTR_NAME_COUNT");
    onlyMaximum->SetAttribute(ATTR_NAME_MAXIMUM_VALUE, AttributeValue("8"));
    CapabilitySubscriber::AddCapability(root, onlyMaximum);
    return root;
}

TEST(CapabilityText, TreeTextMatchesGolden) {
    shared_ptr<Capability> root = TextTree();
    // Both conversions share one golden text, with a label ahead of each, so a mismatch shows
    // which starting step it belongs to.
    const std::string text = "step 0:\n" + root->ToText(0) + "step 3:\n" + root->ToText(3);
    kvt::test::ExpectGolden("capability_tree.txt", text);
    EXPECT_EQ(root->ToText(3), root->ToText(3)) << "no state survives a conversion";
}

}  // namespace
