/*
 * Checks how one text parameter of WriteBusRescanType becomes two flags, one for bus scans and one
 * for discovery bus scans. The tests run the operation through a root device, then read the flags
 * back through static calls, the debug log and the operation's capability tree. The flags belong
 * to no single operation object, so they outlast the one that set them, and the fixture resets
 * them around each test. A last test ties the texts held by the settings class to the attribute
 * keys the operation is given.
 */
#include "STORAGEMOD/operations/src/busrescan/WriteBusRescanType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SYSMOD/core/src/routing/BusRescanSettings.h"
#include "StorageTestSupport.h"

namespace {

using Operations::BusRescanSettings;
using Operations::WriteBusRescanType;

class WriteBusRescanTypeTest : public ::testing::Test {
protected:
    // The reset runs at both ends: here so that a test doesn't depend on what ran before it, and
    // in the destructor so that changed flags don't reach later tests in the same process.
    WriteBusRescanTypeTest() { BusRescanSettings::Reset(); }
    ~WriteBusRescanTypeTest() override { BusRescanSettings::Reset(); }

    // Performs the operation on a root with the given parameter (none for a null value).
    Core::OperationReturn Perform(const char* value) {
        // A fresh operation for each call keeps a parameter set by an earlier call from lingering.
        Common::shared_ptr<Core::DeviceOperation> operation(new WriteBusRescanType());
        // Null leaves the attribute off altogether, which the tests expect to be reported as a
        // missing argument; a text that isn't recognised is reported as an invalid one.
        if (value)
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                                    ATTR_NAME_BUS_RESCAN_TYPE, Core::AttributeValue(value));
        return root_->PerformOperation(operation);
    }

    // (value, default, current) of the capability's instances, in order.
    struct Instance {
        std::string value;
        bool isDefault, isCurrent;
        // Comparing whole vectors with this equality also checks the number and the order of the
        // instances.
        bool operator==(const Instance&) const = default;
    };
    std::vector<Instance> Instances() {
        // This operation object is not the one that made the change, so the current mark has to
        // come from the shared settings.
        WriteBusRescanType operation;
        auto capability = operation.GetCapability(root_);
        std::vector<Instance> instances;
        auto type = capability->FindCapability(ATTR_NAME_BUS_RESCAN_TYPE);
        // Returning an empty list makes the caller's comparison fail with a readable message
        // instead of dereferencing null.
        if (!type) return instances;
        EXPECT_EQ(ATTR_VALUE_INSTANCE_TYPE_STRING,
                  type->GetAttributeString(ATTR_NAME_INSTANCE_TYPE));
        EXPECT_EQ(ATTR_VALUE_CARDINALITY_SINGLE, type->GetAttributeString(ATTR_NAME_CARDINALITY));
        EXPECT_EQ(ATTR_VALUE_ACTION_ABSOLUTE, type->GetAttributeString(ATTR_NAME_ACTION));
        EXPECT_EQ(ATTR_VALUE_INSTANCE_RANGE_CLOSED,
                  type->GetAttributeString(ATTR_NAME_INSTANCE_RANGE));
        // Default and current are read from the presence of an attribute; its value is not looked
        // at.
        for (auto it = type->ChildrenBegin(); it != type->ChildrenEnd(); ++it)
            instances.push_back(Instance{(*it)->GetAttributeString(ATTR_NAME_BUS_RESCAN_TYPE),
                                         (*it)->HasAttribute(ATTR_NAME_DEFAULT_VALUE),
                                         (*it)->HasAttribute(ATTR_NAME_CURRENT_VALUE)});
        return instances;
    }

    Common::shared_ptr<Core::Device> root_ = Schema::ModRoot::Create();
};

TEST_F(WriteBusRescanTypeTest, EachValueSetsBothFlagsLogsThemAndShowsAsCurrent) {
    struct Row {
        const char* value;
        bool busScans, discoveryScans;
        const char* line;
        std::vector<bool> current;  // of ALL_DISABLED, ALL_ENABLED, DISCOVERY_DISABLED
    };
    // The rows run from both flags off, to bus scans on, to both on. Each step flips exactly one
    // flag, so a value that had no effect would show up against the state left by the row before.
    const Row rows[] = {
        {ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED,
         false,
         false,
         "Rescan flags updated. AllowBusScans: Disabled, AllowDiscoveryBusScans: Disabled",
         {true, false, false}},
        {ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED,
         true,
         false,
         "Rescan flags updated. AllowBusScans: Enabled, AllowDiscoveryBusScans: Disabled",
         {false, false, true}},
        {ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED,
         true,
         true,
         "Rescan flags updated. AllowBusScans: Enabled, AllowDiscoveryBusScans: Enabled",
         {false, true, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // The capture starts before the operation runs and is renewed for each row, so a line
        // logged for an earlier row can't satisfy this one.
        storagetest::LogCapture log(Common::DebugLog::CategoryGeneral);
        EXPECT_TRUE(Perform(row.value).IsSuccess());
        EXPECT_EQ(row.busScans, WriteBusRescanType::AllowBusScans());
        EXPECT_EQ(row.discoveryScans, WriteBusRescanType::AllowDiscoveryBusScans());
        const std::vector<std::string> lines = log.Lines();
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), row.line));
        // The default mark stays on ALL_ENABLED whatever is set, while the current mark moves. For
        // DISCOVERY_DISABLED the row's list is false, false, true, so just the third instance is
        // current.
        EXPECT_EQ((std::vector<Instance>{
                      {ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED, false, row.current[0]},
                      {ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED, true, row.current[1]},
                      {ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED, false, row.current[2]}}),
                  Instances());
    }
}

TEST_F(WriteBusRescanTypeTest, MissingOrUnknownValuesKeepTheFlags) {
    // This start state has one flag on and one off, so a bad value that fell back to all enabled
    // or all disabled would be noticed. The assertion ends the test if the state can't be set,
    // since the later checks rely on it.
    ASSERT_TRUE(Perform(ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED).IsSuccess());
    {
        storagetest::LogCapture log(Common::DebugLog::CategoryGeneral);
        const Core::OperationReturn missing = Perform(nullptr);
        EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_MISSING, missing.GetStatus());
        EXPECT_EQ(ATTR_NAME_BUS_RESCAN_TYPE, missing.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
        // Without a parameter the operation must not report an update at all, unlike the invalid
        // values below.
        for (const std::string& line : log.Lines())
            EXPECT_EQ(std::string::npos, line.find("Rescan flags")) << line;
    }
    // One text is in lower case and one ends in a space, so the test holds that values are neither
    // case-folded nor trimmed to make them fit.
    for (const char* value : {"attr_value_bus_rescan_type_all_enabled", "",
                              "ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED "}) {
        SCOPED_TRACE(value);
        storagetest::LogCapture log(Common::DebugLog::CategoryGeneral);
        const Core::OperationReturn invalid = Perform(value);
        EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, invalid.GetStatus());
        EXPECT_EQ(ATTR_NAME_BUS_RESCAN_TYPE, invalid.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
        EXPECT_TRUE(WriteBusRescanType::AllowBusScans());
        EXPECT_FALSE(WriteBusRescanType::AllowDiscoveryBusScans());
        const std::vector<std::string> lines = log.Lines();
        // For an invalid value the log line is still expected, and it shows the flags unchanged
        // from the start state.
        EXPECT_NE(
            lines.end(),
            std::find(
                lines.begin(), lines.end(),
                "Rescan flags updated. AllowBusScans: Enabled, AllowDiscoveryBusScans: Disabled"));
    }
}

// The comparison is by characters, not by pointer, so the two sets of constants may be separate
// literals but must not drift apart.
TEST_F(WriteBusRescanTypeTest, TheValueKeysAreTheSettingsTexts) {
    EXPECT_STREQ(BusRescanSettings::kAllEnabled, ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED);
    EXPECT_STREQ(BusRescanSettings::kDiscoveryDisabled,
                 ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED);
    EXPECT_STREQ(BusRescanSettings::kAllDisabled, ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED);
}

}  // namespace
