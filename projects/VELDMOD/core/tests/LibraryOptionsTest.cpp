/*
 * Checks that both option flags start off and that the version, tagged version and build date
 * texts match exact values.
 */
#include "VELDMOD/core/src/LibraryOptions.h"

#include <gtest/gtest.h>

TEST(LibraryOptions, FlagsAreOffUntilInitialised) {
    EXPECT_FALSE(Core::IsXmlDumpEnabled());
    EXPECT_FALSE(Core::IsResultLoggingEnabled());
}

TEST(LibraryOptions, VersionText) {
    EXPECT_EQ("6.65.9.0", Core::GetLibraryVersionText());
    EXPECT_EQ("6.65.9.0-1c74e8560", Core::GetLibraryVersionWithTag());
    EXPECT_STREQ("2026-05-26", Core::GetBuildDate());
}
