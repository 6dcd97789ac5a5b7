#include "STORAGEMOD/schema/src/common/LibraryConstants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(LibraryConstants, CacheDisableCodesStopAtTheEndMarker) {
    struct Case {
        std::uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {0, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_WRONG_BOARD"},
        {10, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_KPW_ENABLER_MISSING"},
        {33, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_CABLE_TO_BACKUP_SOURCE_ERROR"},
        {11, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED"},
        {15, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED"},
        {16, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED"},
        {34, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED"},
        {35, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED"},
        {65535, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED"},
        {0xFFFFFFFFu, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.text, CacheStateDisableCodeText(c.code)) << c.code;
    EXPECT_STREQ("SENTINAL_DO_NOT_REMOVE", CacheStateDisableCodes[34]);
}

TEST(LibraryConstants, PendingPortModesAboveTwoAreUnknown) {
    EXPECT_STREQ("ATTR_VALUE_PENDING_PORT_MODE_QUORVEX", PendingPortModeName(0));
    EXPECT_STREQ("ATTR_VALUE_PENDING_PORT_MODE_MIXED", PendingPortModeName(2));
    for (std::uint32_t code : {3u, 4u, 255u, 0xFFFFFFFFu})
        EXPECT_STREQ("ATTR_VALUE_PENDING_PORT_MODE_UNKNOWN", PendingPortModeName(code));
}

TEST(LibraryConstants, SanitizeModelListEndsWithAnEntryThatMatchesNothing) {
    EXPECT_STREQ("", SanitizeAllowedDriveModels[kSanitizeAllowedDriveModelCount - 1]);
    for (std::size_t i = 0; i + 1 < kSanitizeAllowedDriveModelCount; ++i) {
        EXPECT_EQ(11u, std::strlen(SanitizeAllowedDriveModels[i]));
        EXPECT_TRUE(IsSanitizeAllowedDriveModel(SanitizeAllowedDriveModels[i]));
    }
    EXPECT_FALSE(IsSanitizeAllowedDriveModel(""));
    EXPECT_FALSE(IsSanitizeAllowedDriveModel(std::string(SanitizeAllowedDriveModels[0]) + " "));
    EXPECT_STREQ("ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_REPLACE_NO_ACTIVATE",
                 NVMeFirmwareCommitActions[0]);
    EXPECT_STREQ("ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_REPLACE_ACTIVATE",
                 NVMeFirmwareCommitActions[5]);
}

}  // namespace
