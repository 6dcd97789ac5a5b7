#include "COMMON/src/TextHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "COMMON/src/FieldText.h"

namespace {

TEST(TextHelpersTest, DecimalParsersWrapInTheirWidth) {
    struct Row {
        std::string text;
        unsigned int u32;
        std::uint64_t u64;
        unsigned short u16;
        unsigned char u8;
        int i32;
    };
    const Row rows[] = {
        {"  +42abc", 42, 42, 42, 42, 42},
        {"-1", 4294967295u, 18446744073709551615ull, 65535, 255, -1},
        {"letters", 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0},
        {"300", 300, 300, 300, 44, 300},
        {"70000", 70000, 70000, 4464, 112, 70000},
        {"2147483648", 2147483648u, 2147483648ull, 0, 0, -2147483647 - 1},
        {"4294967297", 1, 4294967297ull, 1, 1, 1},
        {"18446744073709551616", 0, 0, 0, 0, 0},
        {"--5", 0, 0, 0, 0, 0},
        {"- 5", 0, 0, 0, 0, 0},
        {"\t\n-0", 0, 0, 0, 0, 0},
        {"1e3", 1, 1, 1, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("\"" + row.text + "\"");
        unsigned int u32 = 7;
        Common::ParseUInt32(u32, row.text);
        EXPECT_EQ(u32, row.u32);
        std::uint64_t u64 = 7;
        Common::ParseUInt64(u64, row.text);
        EXPECT_EQ(u64, row.u64);
        EXPECT_EQ(Common::ParseUInt64Value(row.text), row.u64);
        unsigned short u16 = 7;
        Common::ParseUInt16(u16, row.text);
        EXPECT_EQ(u16, row.u16);
        EXPECT_EQ(Common::StringToUInt16(row.text), row.u16);
        EXPECT_EQ(Common::ParseUInt16Value(row.text), row.u16);
        EXPECT_EQ(Common::StringToUInt8(row.text), row.u8);
        EXPECT_EQ(Common::ParseUInt8Value(row.text), row.u8);
        EXPECT_EQ(Common::StringToInt(row.text), row.i32);
        EXPECT_EQ(Common::ParseInt64Value(row.text), static_cast<std::int64_t>(row.u64));
    }
}

TEST(TextHelpersTest, NumbersToText) {
    EXPECT_EQ(Common::Int32ToDecimal(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(Common::Int32ToString(-1), "-1");
    EXPECT_EQ(Common::UInt8ToString(255), "255");
    EXPECT_EQ(Common::UInt16ToString(65535), "65535");
    EXPECT_EQ(Common::UInt32ToString(4294967295u), "4294967295");
    EXPECT_EQ(Common::ULongToString(0), "0");
    EXPECT_EQ(Common::UInt64ToString(0), "0");
    EXPECT_EQ(Common::UInt64ToDecimalText(18446744073709551615ull), "18446744073709551615");
    EXPECT_EQ(Common::AddressToDecimal(std::uint64_t{12345}), "12345");
    EXPECT_EQ(Common::DoubleToString(2.5), "2.500000");
    EXPECT_EQ(Common::DoubleToFixedString(1e20), "100000000000000000000.000000");  // not truncated
    EXPECT_EQ(Common::FloatToString(0.25f), "0.250000");
}

TEST(TextHelpersTest, UInt128ToString) {
    struct Row {
        std::uint64_t low;
        std::uint64_t high;
        bool group;
        const char* text;
    };
    const Row rows[] = {
        {0, 0, false, "0"},
        {0, 0, true, "0"},
        {999, 0, true, "999"},
        {1000, 0, true, "1,000"},
        {1234567, 0, true, "1,234,567"},
        {1234567, 0, false, "1234567"},
        {~0ull, ~0ull, false, "340282366920938463463374607431768211455"},
        {~0ull, ~0ull, true, "340,282,366,920,938,463,463,374,607,431,768,211,455"},
        {0, 1, false, "18446744073709551616"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        unsigned char bytes[16];
        for (int i = 0; i < 8; ++i) {
            bytes[i] = static_cast<unsigned char>(row.low >> (8 * i));
            bytes[8 + i] = static_cast<unsigned char>(row.high >> (8 * i));
        }
        EXPECT_EQ(Common::UInt128ToString(bytes, row.group), row.text);
    }
}

TEST(TextHelpersTest, HexParsing) {
    struct Row {
        const char* text;
        unsigned char value;
    };
    const Row rows[] = {{"0x1F", 0x1F}, {"ABC", 0xBC}, {"G1", 0x01}, {"1G", 0},
                        {"", 0},        {"x7", 0x07},  {"0x", 0},    {"ff", 0xFF}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Common::ParseHexUInt8(row.text), row.value);
        EXPECT_EQ(Common::HexStringToUInt8(row.text), row.value);
    }

    unsigned int out = 99;
    EXPECT_EQ(Common::HexStringToUInt32("", out), Common::HexEmpty);
    EXPECT_EQ(Common::HexStringToUInt32("123456789", out), Common::HexTooLong);
    EXPECT_EQ(out, 99u);
    EXPECT_EQ(Common::HexStringToUInt32("12G4", out), Common::HexBadDigit);
    EXPECT_EQ(out, 4u);
    EXPECT_EQ(Common::HexStringToUInt32("DeadBeef", out), Common::HexOk);
    EXPECT_EQ(out, 0xDEADBEEFu);
}

TEST(TextHelpersTest, HexToBytesReportsEveryByteWritten) {
    EXPECT_EQ(Common::HexTextToBytes("4142"), "AB");
    EXPECT_EQ(Common::HexTextToBytes("414"), "A\x04");

    unsigned char buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    unsigned int count = 0;
    Common::HexToBytes("0a1B3", buffer, count);
    EXPECT_EQ(count, 3u);  // the odd trailing digit is a byte too
    EXPECT_EQ(buffer[0], 0x0A);
    EXPECT_EQ(buffer[1], 0x1B);
    EXPECT_EQ(buffer[2], 0x03);
    EXPECT_EQ(buffer[3], 0xEE);
    Common::HexToBytes("", buffer, count);
    EXPECT_EQ(count, 0u);

    EXPECT_EQ(Common::ByteToHex(0xAB), "AB");
    EXPECT_EQ(Common::ByteToHex(0x05), "05");
    EXPECT_EQ(Common::WordToHex(0x1A2B), "1A2B");
    const unsigned char version[] = {'V', '1', '.', '2', '0', ' ', 0};
    EXPECT_EQ(Common::FormatDottedVersion(version, sizeof version), "1.20");
}

TEST(TextHelpersTest, FieldTextStopsAtWidthOrFirstZero) {
    const char serial[] = {'A', 'B', 'C', '1', '2', '3', 0, 'X'};
    EXPECT_EQ(Common::MakeStringFromField(serial, sizeof serial), "ABC123");
    // A full field has no terminator: the width bounds the read.
    const unsigned char port[] = {'1', 'I', '2', 'E'};
    EXPECT_EQ(Common::MakeStringFromField(port, 2), "1I");
    EXPECT_EQ(Common::MakeStringFromField("ZKT     ", 8), "ZKT     ");
    EXPECT_EQ(Common::MakeStringFromField(static_cast<const char*>(nullptr), 8), "");
    EXPECT_EQ(Common::MakeStringFromField(serial, 0), "");
}

TEST(TextHelpersTest, StringCleanUp) {
    EXPECT_EQ(Common::Trim(std::string(" \tabc\0", 6)), "abc");
    EXPECT_EQ(Common::TrimLeft("  a "), "a ");
    EXPECT_EQ(Common::TrimRight("  a \n"), "  a");
    EXPECT_EQ(Common::Trim("   "), "");
    EXPECT_EQ(Common::StripLeadingZeros("007"), "7");
    EXPECT_EQ(Common::StripLeadingZeros("000"), "");
    EXPECT_EQ(Common::StripLeadingZeros("100"), "100");
    EXPECT_EQ(Common::ToUpper("aB1\xE4"), "AB1\xE4");
    EXPECT_EQ(Common::ToLower("aB1"), "ab1");
    EXPECT_EQ(Common::AppendSeparator("x"), "x|");
}

TEST(TextHelpersTest, BoundedCopies) {
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(Common::SafeMemCopy(small, sizeof small, "abcdef", 6, __FILE__, __LINE__),
              Common::CopyRange);
    EXPECT_EQ(std::memcmp(small, "\0\0\0\0", 4), 0);
    EXPECT_EQ(Common::SafeMemCopy(small, sizeof small, nullptr, 2, __FILE__, __LINE__),
              Common::CopyInvalidArgument);
    EXPECT_EQ(Common::SafeMemCopy(nullptr, 4, "ab", 2, __FILE__, __LINE__),
              Common::CopyInvalidArgument);
    EXPECT_EQ(Common::SafeMemCopy(nullptr, 0, nullptr, 0, __FILE__, __LINE__), Common::CopyOk);
    EXPECT_EQ(Common::SafeMemCopy(small, sizeof small, "abcd", 4, __FILE__, __LINE__),
              Common::CopyOk);
    EXPECT_EQ(std::memcmp(small, "abcd", 4), 0);

    char text[4];
    EXPECT_EQ(Common::SafeStrCopy(text, sizeof text, "abc", __FILE__, __LINE__), Common::CopyOk);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(Common::SafeStrCopy(text, sizeof text, "abcd", __FILE__, __LINE__),
              Common::CopyRange);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(Common::SafeStrCopy(text, sizeof text, nullptr, 0, __FILE__, __LINE__),
              Common::CopyInvalidArgument);
    EXPECT_STREQ(text, "");

    Common::SafeStrCopyTruncate(text, sizeof text, "abcdef", 3, __FILE__, __LINE__);
    EXPECT_STREQ(text, "abc");
    Common::SafeStrCat(text, sizeof text, "d", __FILE__, __LINE__);  // full: unchanged
    EXPECT_STREQ(text, "abc");
    Common::SafeStrCopyTruncate(text, sizeof text, "a", 1, __FILE__, __LINE__);
    Common::SafeStrCat(text, sizeof text, "bcdef", __FILE__, __LINE__);
    EXPECT_STREQ(text, "abc");
}

TEST(TextHelpersTest, SmallConversions) {
    struct Row {
        unsigned char in;
        unsigned char out;
    };
    const Row rows[] = {{0, 0}, {1, 0},     {2, 0},     {3, 5},     {4, 5},
                        {5, 5}, {252, 250}, {253, 255}, {254, 255}, {255, 255}};
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.in));
        EXPECT_EQ(Common::NearestMultipleOf5(row.in), row.out);
    }
    const unsigned short field = 0x1234;
    EXPECT_EQ(Common::ReadUInt16(field, sizeof field), 0x1234);
}

TEST(TextHelpersTest, TimerMeasuresOnAMonotonicClock) {
    int start = 0;
    Common::StartTimer(start);
    const float elapsed = Common::ElapsedSeconds(start);
    EXPECT_GE(elapsed, 0.0f);
    EXPECT_LT(elapsed, 60.0f);
}

}  // namespace
