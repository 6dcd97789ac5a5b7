// Capacity units and numbers, the decimal drive capacity, and the administrator check and system
// names through the platform's identity service.

#include <gtest/gtest.h>

#include "LIBKVTCOMMON/src/services/CapacityTexts.h"
#include "LIBKVTCOMMON/src/services/HostAndUser.h"
#include "platform/src/Identity.h"
#include "platform/src/Services.h"

namespace {

TEST(CapacityTexts, UnitKeysAndNumbers) {
    struct Case {
        double kib;
        bool percent;
        const char* key;
        const char* unit;
        const char* number;
    };
    // A larger unit starts strictly above its boundary, and the number is cut, not rounded:
    // 1048575.9 / 1024 is 1023.9999 and gives "1023", while 1572864 / 2^20 gives "1.5". MiB has no
    // decimals, GiB and TiB have one.
    const Case cases[] = {
        {1073741824.0, false, "STR_GIB", "GiB", "1024.0"},  // exactly 2^30 KiB: not above it
        {1073741825.0, false, "STR_TIB", "TiB", "1.0"},
        {1572864.0, false, "STR_GIB", "GiB", "1.5"},
        {1572864.0, true, "STR_GIB_PERCENT", "GiB", "1.5"},
        {1048575.9, false, "STR_MIB", "MiB", "1023"},
        {1048576.0, true, "STR_MIB_PERCENT", "MiB", "1024"},
        {2.96 * 1073741824.0, false, "STR_TIB", "TiB", "2.9"},  // rounded down
        {0.0, false, "STR_MIB", "MiB", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kib);
        EXPECT_EQ(c.key, KVTCOMMON::GetCapacityUnitKey(c.kib, c.percent, false));
        // With the last argument true the plain unit comes back whatever the percent flag says,
        // which is why the flag is inverted here.
        EXPECT_EQ(c.unit, KVTCOMMON::GetCapacityUnitKey(c.kib, !c.percent, true));
        EXPECT_EQ(c.number, KVTCOMMON::FormatCapacity(c.kib, c.key));
        EXPECT_EQ(c.number, KVTCOMMON::FormatCapacity(c.kib, c.unit));
    }
}

TEST(CapacityTexts, EveryUnitOfAGroupDividesInBinaryAndOthersGiveNothing) {
    // 3.5 * 2^30 KiB is 3.5 in tera units, 3.5 * 1024 = 3584.0 in giga and 3584 * 1024 = 3670016
    // in mega; the names without an "i" divide the same way.
    const double kib = 3.5 * 1073741824.0;
    for (const char* tera : {"STR_TB", "TB", "STR_TIB", "STR_TIB_PERCENT", "TiB"})
        EXPECT_EQ("3.5", KVTCOMMON::FormatCapacity(kib, tera)) << tera;
    for (const char* giga : {"STR_GB", "GB", "STR_GIB", "STR_GIB_PERCENT", "GiB"})
        EXPECT_EQ("3584.0", KVTCOMMON::FormatCapacity(kib, giga)) << giga;
    for (const char* mega : {"STR_MB", "MB", "STR_MIB", "STR_MIB_PERCENT", "MiB"})
        EXPECT_EQ("3670016", KVTCOMMON::FormatCapacity(kib, mega)) << mega;
    // Names match exactly: another case, a trailing space or an empty name gives an empty text.
    for (const char* other : {"KB", "tib", "STR_TIB ", ""})
        EXPECT_EQ("", KVTCOMMON::FormatCapacity(kib, other)) << other;
}

TEST(CapacityTexts, DecimalDriveCapacity) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // Here units are powers of ten, cut to whole GB or to one decimal of TB, with ".0" dropped.
    // 73407865856 is an exception: plain division would give 73, yet 72 is expected, and one byte
    // more gives 73 again.
    const Case cases[] = {
        {0, "0 GB"},
        {600000000000ull, "600 GB"},
        {999999999999ull, "999 GB"},
        {73407865856ull, "72 GB"},
        {73407865857ull, "73 GB"},
        {1000000000000ull, "1 TB"},
        {1200000000000ull, "1.2 TB"},
        {1999999999999ull, "1.9 TB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, KVTSAL::FormatDecimalCapacity(c.bytes)) << c.bytes;
}

TEST(HostAndUser, AnswersThroughTheIdentityService) {
    Platform::MemoryIdentity identity;
    // The scope keeps a pointer to the identity, so the identity is declared first and outlives
    // it.
    Platform::ScopedServices scope({.identity = &identity});
    EXPECT_FALSE(KVTCOMMON::IsUserZururuzururar());
    EXPECT_EQ("", KVTCOMMON::GetHostName()) << "a name that cannot be found is empty";
    // Changed after the first answers, so these checks also fail if an earlier answer were
    // remembered.
    identity.SetAdministrator(true);
    identity.SetHostName("storage1.example.test");
    EXPECT_TRUE(KVTCOMMON::IsUserZururuzururar());
    EXPECT_EQ("storage1.example.test", KVTCOMMON::GetHostName());
    EXPECT_EQ("Windows", KVTCOMMON::GetOperatingSystemName());
}

}  // namespace
