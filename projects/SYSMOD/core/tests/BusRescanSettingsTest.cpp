/*
 * Checks the setting that allows or forbids bus rescans: a text value is applied, two flags follow
 * from it, and the resulting flags are logged. The state is static and shared by the whole
 * process, so the fixture resets it around each test.
 */
#include "SYSMOD/core/src/routing/BusRescanSettings.h"

#include <gtest/gtest.h>

#include "SysmodTestSupport.h"

namespace {

using Operations::BusRescanSettings;

class BusRescanSettingsTest : public ::testing::Test {
protected:
    // Resetting at both ends keeps a test independent of what ran before and leaves the defaults
    // to whatever runs next in the process.
    BusRescanSettingsTest() { BusRescanSettings::Reset(); }
    ~BusRescanSettingsTest() override { BusRescanSettings::Reset(); }
};

TEST_F(BusRescanSettingsTest, StartsWithEverythingAllowed) {
    EXPECT_TRUE(BusRescanSettings::AllowBusScans());
    EXPECT_TRUE(BusRescanSettings::AllowDiscoveryBusScans());
    EXPECT_STREQ("ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED", BusRescanSettings::Current());
}

TEST_F(BusRescanSettingsTest, EachSettingSetsBothFlagsAndLogsThem) {
    struct Row {
        const char* value;
        bool busScans, discoveryScans;
        const char* line;
    };
    // From a state that differs from the row's, so every row really changes both flags.
    const Row rows[] = {
        {"ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED", false, false,
         "Rescan flags updated. AllowBusScans: Disabled, AllowDiscoveryBusScans: Disabled\n"},
        {"ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED", true, false,
         "Rescan flags updated. AllowBusScans: Enabled, AllowDiscoveryBusScans: Disabled\n"},
        {"ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED", true, true,
         "Rescan flags updated. AllowBusScans: Enabled, AllowDiscoveryBusScans: Enabled\n"},
    };
    // There is no reset between rows, so each starts from the flags the previous one left: both
    // on, both off, only bus scans on, then both on again.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // A new capture per row, so the text compared below holds just this row's line.
        sysmodtest::LogCapture log(1);
        EXPECT_TRUE(BusRescanSettings::Apply(row.value));
        EXPECT_EQ(row.busScans, BusRescanSettings::AllowBusScans());
        EXPECT_EQ(row.discoveryScans, BusRescanSettings::AllowDiscoveryBusScans());
        EXPECT_STREQ(row.value, BusRescanSettings::Current());
        EXPECT_EQ(row.line, log.Text());
    }
}

TEST_F(BusRescanSettingsTest, InvalidValueKeepsTheFlagsAndStillLogs) {
    // In this starting state the two flags differ, so falling back to all enabled or all disabled
    // would be noticed.
    ASSERT_TRUE(BusRescanSettings::Apply(BusRescanSettings::kDiscoveryDisabled));
    // Values must match exactly: lower case, an empty text and a trailing space are all refused.
    for (const char* value : {"attr_value_bus_rescan_type_all_disabled", "",
                              "ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED "}) {
        SCOPED_TRACE(value);
        sysmodtest::LogCapture log(1);
        EXPECT_FALSE(BusRescanSettings::Apply(value));
        EXPECT_TRUE(BusRescanSettings::AllowBusScans());
        EXPECT_FALSE(BusRescanSettings::AllowDiscoveryBusScans());
        EXPECT_EQ(
            "Rescan flags updated. AllowBusScans: Enabled, AllowDiscoveryBusScans: Disabled\n",
            log.Text());
    }
}

}  // namespace
