/*
 * Checks the text helpers on small literal inputs: hex decoding into a caller's buffer, exact-text
 * search in a string list, and joining attribute values with a separator. Each test builds its own
 * data, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include "COMMON/inc/Containers.h"
#include "COMMON/src/AttributeValue.h"
#include "COMMON/src/TextHelpers.h"
#include "SYSMOD/core/src/text/TextUtilities.h"

namespace {

TEST(TextUtilities, HexStringToBytesIsBounded) {
    // The 0xEE fill shows which bytes a call leaves alone: "0A1B2" has two whole pairs, so
    // bytes[2] must keep it.
    std::uint8_t bytes[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    HexStringToBytes("0A1B2", bytes, 8);  // odd last digit ignored
    EXPECT_EQ(0x0A, bytes[0]);
    EXPECT_EQ(0x1B, bytes[1]);
    EXPECT_EQ(0xEE, bytes[2]);

    // Ten pairs meet eight bytes: the eighth, 08, lands in bytes[7], and 09 and 10 are dropped.
    HexStringToBytes("01020304050607080910", bytes, 8);  // never beyond n
    EXPECT_EQ(0x08, bytes[7]);
    std::uint8_t two[2] = {};
    HexStringToBytes("A0B0C0", two, 2);
    EXPECT_EQ(0xB0, two[1]);
    HexStringToBytes("FF", nullptr, 8);  // null output: nothing happens
}

// Each pair reads as the two-character text would through Common::ParseHexUInt8: digits from
// the right up to the first non-digit, a leading 'x' skipped.
TEST(TextUtilities, HexPairsReadAsTwoCharacterTexts) {
    for (const char* pair : {"00", "7f", "A9", "x5", "X0", "5x", "G5", "5G", "zz", "xx", " 1"}) {
        SCOPED_TRACE(pair);
        // No listed pair reads as 0xEE, so a byte left unwritten fails the comparison.
        std::uint8_t byte = 0xEE;
        HexStringToBytes(pair, &byte, 1);
        EXPECT_EQ(Common::ParseHexUInt8(pair), byte);
    }
}

TEST(TextUtilities, FindStringInList) {
    Common::list<std::string> empty;
    EXPECT_TRUE(FindStringInList(empty.begin(), empty.end(), "a") == empty.end());
    Common::list<std::string> names{"alpha", "Beta", "beta"};
    auto it = FindStringInList(names.begin(), names.end(), "beta");
    // ASSERT ends the test here, before the end iterator could be dereferenced below.
    ASSERT_TRUE(it != names.end());
    EXPECT_EQ("beta", *it);
    EXPECT_NE(names.begin(), it);  // "Beta" differs in case
    EXPECT_TRUE(FindStringInList(names.begin(), names.end(), "gamma") == names.end());
}

TEST(TextUtilities, JoinAttributeValues) {
    Common::list<Core::AttributeValue> values;
    EXPECT_EQ("", JoinAttributeValues(values));
    values.PushBack(Core::AttributeValue("OK"));
    // A single value takes no separator.
    EXPECT_EQ("OK", JoinAttributeValues(values, ", "));
    values.PushBack(Core::AttributeValue("DEGRADED"));
    values.PushBack(Core::AttributeValue(std::uint64_t{7}));
    // The default separator is one space, and the number joins as decimal text.
    EXPECT_EQ("OK DEGRADED 7", JoinAttributeValues(values));
    EXPECT_EQ("OK|DEGRADED|7", JoinAttributeValues(values, "|"));
}

}  // namespace
