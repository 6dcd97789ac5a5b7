// The logical-drive page's own controls: which parameters get none, the non-parity forms of the
// initialisation methods, and each stripe size with its full-stripe size on the array's data
// drives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OperationTestDevices.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "browser/src/handlers/HandlerSubclasses.h"

namespace {

using CapHandle = Common::shared_ptr<Core::Capability>;

struct LdChoice {
    std::string value;
    std::vector<CapHandle> nested;
};

// A parameter named name with one value per choice (the value carried under the parameter's name).
CapHandle LdParameter(const std::string& name, const std::vector<LdChoice>& choices) {
    CapHandle parameter(new Core::Capability);
    parameter->SetAttribute(ATTR_NAME_ATTRIBUTE_NAME, Core::AttributeValue(name));
    for (const LdChoice& choice : choices) {
        CapHandle value(new Core::Capability);
        value->SetAttribute(name, Core::AttributeValue(choice.value));
        for (const CapHandle& child : choice.nested) value->ReceiveCapability(child);
        parameter->ReceiveCapability(value);
    }
    return parameter;
}

// An array whose data-drive association holds drives devices.
Core::DevicePtr ArrayOfDataDrives(int drives) {
    Core::DevicePtr array(new optest::Node("A", ATTR_VALUE_TYPE_ARRAY));
    Common::shared_ptr<Core::DeviceAssociation> data(
        new Core::DeviceAssociation(ASSOCIATION_DATA_DRIVE));
    for (int i = 0; i < drives; ++i)
        data->ReceiveDevice(Core::DevicePtr(
            new optest::Node("D" + std::to_string(i), ATTR_VALUE_TYPE_PHYSICAL_DRIVE)));
    array->AddAssociation(data);
    return array;
}

std::vector<std::string> ValuesOf(const KVTSAL::OperationControl& control) {
    return std::vector<std::string>(control.Values.begin(), control.Values.end());
}

TEST(CreateLogicalDrivePage, StripeSizesCarryTheFullStripeOfTheLevel) {
    struct Case {
        const char* level;
        const char* groups;  // empty: no group parameter
        int drives;
        std::vector<std::string> stripes;
        std::string fullStripes;
    };
    const std::vector<Case> cases = {
        {"ATTR_VALUE_RAID_5", "", 4, {"16", "256"}, "48|768"},
        {"ATTR_VALUE_RAID_50", "2", 8, {"128"}, "384"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        std::vector<LdChoice> stripes;
        for (const std::string& s : c.stripes) stripes.push_back({s, {}});
        const CapHandle stripe = LdParameter("ATTR_NAME_STRIPE_SIZE_KB", stripes);
        const CapHandle below =
            *c.groups ? LdParameter("ATTR_NAME_PARITY_GROUP_COUNT", {{c.groups, {stripe}}})
                      : stripe;
        CapHandle root(new Core::Capability);
        root->ReceiveCapability(LdParameter("ATTR_NAME_RAID", {{c.level, {below}}}));

        KVTSAL::SALCreateLogicalDriveHandler handler("OPERATION_WRITE_CREATE_LOGICAL_DRIVE");
        handler.Device = ArrayOfDataDrives(c.drives);
        const KVTSAL::OperationControlList controls = handler.GetControls(root);
        KVTSAL::OperationControlList copy = controls;
        const KVTSAL::OperationControl* found =
            KVTSAL::FindOperationControl("ATTR_NAME_STRIPE_SIZE_KB", copy, true);
        ASSERT_NE(nullptr, found);
        // The strip is the value the operation takes; the full stripe is shown beside it.
        EXPECT_EQ(c.stripes, ValuesOf(*found));
        EXPECT_EQ(c.fullStripes, found->GetOperationAttribute("FULL_STRIPE_SIZES"));
        EXPECT_EQ("SelectTable", found->GetOperationAttribute("CONTROL_TYPE"));
    }
}

TEST(CreateLogicalDrivePage, ParityInitialisationAndHiddenParameters) {
    const auto method = [] {
        return LdParameter("ATTR_NAME_PARITY_INITIALIZATION_METHOD",
                           {{"ATTR_VALUE_PARITY_INITIALIZATION_METHOD_DEFAULT", {}},
                            {"ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID", {}}});
    };
    CapHandle root(new Core::Capability);
    root->ReceiveCapability(LdParameter("ATTR_NAME_STRIPE_SIZE", {{"64", {}}}));
    root->ReceiveCapability(LdParameter(
        "ATTR_NAME_RAID", {{"ATTR_VALUE_RAID_1", {method()}}, {"ATTR_VALUE_RAID_6", {method()}}}));
    root->ReceiveCapability(LdParameter("ATTR_NAME_LOGICAL_DRIVE_NAME", {{"x", {}}}));
    root->ReceiveCapability(LdParameter("ATTR_NAME_VOLUME_SIZE_KB", {{"100", {}}}));

    KVTSAL::SALCreateLogicalDriveHandler handler("OPERATION_WRITE_CREATE_LOGICAL_DRIVE");
    handler.Device = ArrayOfDataDrives(2);
    KVTSAL::OperationControlList controls = handler.GetControls(root);
    ASSERT_EQ(2u, controls.Size());
    EXPECT_EQ("ATTR_NAME_RAID", controls[0].Name);
    EXPECT_EQ("ATTR_NAME_VOLUME_SIZE_KB", controls[1].Name);
    EXPECT_FALSE(KVTSAL::ContainsOperationControl("ATTR_NAME_STRIPE_SIZE", controls, true));
    EXPECT_FALSE(KVTSAL::ContainsOperationControl("ATTR_NAME_LOGICAL_DRIVE_NAME", controls, true));

    const KVTSAL::OperationControlList mirror = controls[0].GetChildControls("ATTR_VALUE_RAID_1");
    const KVTSAL::OperationControlList parity = controls[0].GetChildControls("ATTR_VALUE_RAID_6");
    ASSERT_EQ(1u, mirror.Size());
    ASSERT_EQ(1u, parity.Size());
    EXPECT_EQ(
        (std::vector<std::string>{"ATTR_VALUE_PARITY_INITIALIZATION_METHOD_DEFAULT_NON_PARITY",
                                  "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID_NON_PARITY"}),
        ValuesOf(mirror[0]));
    EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_PARITY_INITIALIZATION_METHOD_DEFAULT",
                                        "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID"}),
              ValuesOf(parity[0]));
}

// A capability node carrying the given attributes, holding the given children.
CapHandle CapNode(const std::vector<std::pair<std::string, std::string>>& attributes,
                  const std::vector<CapHandle>& children = {}) {
    CapHandle node(new Core::Capability);
    for (const auto& [name, value] : attributes)
        node->SetAttribute(name, Core::AttributeValue(value));
    for (const CapHandle& child : children) node->ReceiveCapability(child);
    return node;
}

CapHandle DriveValue(const std::string& id) {
    return CapNode({{ATTR_NAME_UNIQUE_ID, id}});
}

// The create-array page's one selector: the drives of every group, the default group's interface,
// and the selection bounds of the first group that has any (only those it has).
TEST(CreateArrayPage, OneSelectorOverEveryDriveGroup) {
    const CapHandle groups =
        CapNode({{ATTR_NAME_ATTRIBUTE_NAME, "ATTR_NAME_ARRAY_DRIVE"}},
                {CapNode({{"ATTR_NAME_DEFAULT_VALUE", "ATTR_VALUE_DEFAULT_VALUE_TRUE"},
                          {ATTR_NAME_INTERFACE, "ATTR_VALUE_INTERFACE_SAS"}},
                         {CapNode({{ATTR_NAME_ATTRIBUTE_NAME, ATTR_NAME_UNIQUE_ID}},
                                  {DriveValue("d1"), DriveValue("d2")})}),
                 CapNode({}, {CapNode({{ATTR_NAME_ATTRIBUTE_NAME, ATTR_NAME_UNIQUE_ID},
                                       {"ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM", "8"}},
                                      {DriveValue("d3")})}),
                 CapNode({}, {CapNode({{ATTR_NAME_ATTRIBUTE_NAME, ATTR_NAME_UNIQUE_ID},
                                       {"ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM", "4"},
                                       {"ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM", "2"}},
                                      {DriveValue("d4")})})});
    const CapHandle root = CapNode({}, {groups});

    KVTSAL::SALCreateArrayOperationHandler boot("OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY");
    const KVTSAL::OperationControlList controls = boot.GetControls(root);
    ASSERT_EQ(1u, controls.Size());
    const KVTSAL::OperationControl& selector = controls[0];
    EXPECT_EQ("STR_MSG_SEL_PDRIVES_FOR_ARRAY", selector.Name);
    EXPECT_EQ("STR_MSG_SEL_PDRIVES_FOR_ARRAY_BOOT", selector.Label);
    EXPECT_EQ("DriveSelector", selector.GetOperationAttribute("CONTROL_TYPE"));
    EXPECT_EQ("Multiple", selector.GetOperationAttribute("CARDINALITY"));
    EXPECT_EQ((std::vector<std::string>{"d1", "d2", "d3", "d4"}), ValuesOf(selector));
    EXPECT_EQ("ATTR_VALUE_INTERFACE_SAS", selector.GetDefaultValue());
    EXPECT_EQ("8", selector.GetOperationAttribute("MAXIMUM_SELECTION"));
    EXPECT_EQ("", selector.GetOperationAttribute("MINIMUM_SELECTION"));

    KVTSAL::SALCreateArrayOperationHandler raid0("OPERATION_WRITE_CREATE_ARRAY_AND_RAID0");
    const KVTSAL::OperationControlList raid0Controls = raid0.GetControls(root);
    ASSERT_EQ(1u, raid0Controls.Size());
    EXPECT_EQ("STR_MSG_SEL_PDRIVES_FOR_ARRAY_AND_RAID0", raid0Controls[0].Name);
    EXPECT_EQ("ATTR_NAME_INTERFACE", raid0Controls[0].Filter.NAME) << "grouped by interface";
    EXPECT_TRUE(raid0.GetControls(CapNode({})).Empty()) << "no parameter, no control";
}

}  // namespace
