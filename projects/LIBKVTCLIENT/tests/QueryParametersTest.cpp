// The query of a command request: positional parameters, the result member, decoding.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LIBKVTCLIENT/src/processhtmtags/QueryParameters.h"

namespace {

using namespace KVTCLIENT_PRIVATE;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Turns the parameters into standard pairs, which can be compared with a literal list in one
// expectation.
Pairs PairsOf(const CommandParameters& parameters) {
    Pairs pairs;
    for (const CommandParameter& p : parameters) pairs.emplace_back(p.name, p.value);
    return pairs;
}

TEST(ParseCommandParameters, WellFormedQueries) {
    struct Case {
        const char* query;
        Pairs parameters;
        const char* member;
    };
    // A null member marks a query that must be refused. Position 0 may be skipped once, as PN1=a
    // first leaves an empty pair there, but a jump further ahead fails. An empty item or HTTP_Host
    // ends the reading, so the PN9 after it is not seen as a gap.
    const Case cases[] = {
        {"PN0=a&PV0=b&PN1=c", {{"a", "b"}, {"c", ""}}, "RequestResult"},
        {"PN1=a&PV1=b", {{"", ""}, {"a", "b"}}, "RequestResult"},
        {"PV0=v&PN0=n", {{"n", "v"}}, "RequestResult"},
        {"PROP=Result&PN0=x", {{"x", ""}}, "Result"},
        {"PN0=a&&PN1=ignored", {{"a", ""}}, "RequestResult"},
        {"PN0=a&", {{"a", ""}}, "RequestResult"},
        {"PN0=a&HTTP_Host=x&PN9=later", {{"a", ""}}, "RequestResult"},
        {"", {}, "RequestResult"},
        {"PN0=&PV0=", {}, "RequestResult"},  // an empty last position is not appended
        {"PN0=a%26b&PV0=%2526+%3D", {{"a&b", "%26 ="}}, "RequestResult"},
        {"PN0=%2520%41%0A", {{"%20%41%0A", ""}}, "RequestResult"},  // only the table decodes
        {"PN0=k=v", {{"k=v", ""}}, "RequestResult"},
        {"PN4294967295=x", {}, nullptr},  // a gap: position 0 is pending
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        CommandParameters parameters;
        std::string member = "stale";
        // Old content in both outputs shows that a successful parse replaces it: the list starts
        // empty, and the member falls back to RequestResult when the query has no PROP.
        parameters.PushBack({"stale", "stale"});
        const bool ok = ParseCommandParameters(c.query, parameters, member);
        if (c.member == nullptr) {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(PairsOf(parameters), c.parameters);
        EXPECT_EQ(member, c.member);
    }
}

TEST(ParseCommandParameters, MalformedQueries) {
    // The refusals cover a gap or a step back in positions, a repeated item, an index with a
    // leading zero, sign or space, no index, an unknown or lower-case name, and an item without an
    // equals sign. 4294967296 is one more than 32 bits hold.
    for (const char* query : {"PN0=a&PN2=b", "PN0=a&PN0=b", "PN00=a", "PN-1=a", "PN+1=a", "PN 1=a",
                              "PN=a", "PN4294967296=a", "_=1", "PN0=a&_=1", "PROP=a&PROP=b", "=x",
                              "PN0", "pn0=a", "PX0=a", "PV0=a&PV0=b", "PN1=a&PN0=b"}) {
        SCOPED_TRACE(query);
        CommandParameters parameters;
        std::string member;
        EXPECT_FALSE(ParseCommandParameters(query, parameters, member));
    }
}

TEST(ParseCommandParameters, RepeatAllowedOnlyOverAnEmptyValue) {
    CommandParameters parameters;
    std::string member;
    // The first PN0 leaves the name empty, so the second one fills it instead of counting as a
    // repeat; PN0=a&PN0=b is refused.
    ASSERT_TRUE(ParseCommandParameters("PN0=&PN0=b", parameters, member));
    EXPECT_EQ(PairsOf(parameters), (Pairs{{"b", ""}}));
}

TEST(DecodeQueryItem, TableOrderAndCase) {
    EXPECT_EQ(DecodeQueryItem("a+b%20c%21%22%23%24%26%27%28%29%2A%2B%2C%2D%2E%2F"),
              "a b c!\"#$&'()*+,-./");
    EXPECT_EQ(DecodeQueryItem("%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%5F%60%7B%7C%7D%7E%09"),
              ":;<=>?@[\\]^_`{|}~\t");
    // Lower-case hex, line breaks and bytes beyond ASCII are not in the table and stay as they
    // were written.
    EXPECT_EQ(DecodeQueryItem("%2a%0D%0A%C3%A9"), "%2a%0D%0A%C3%A9");
    // The percent sign that %25 yields does not start another escape, so %2526 stops at %26.
    EXPECT_EQ(DecodeQueryItem("%2526"), "%26");
    EXPECT_EQ(DecodeQueryItem("%252B+"), "%2B ");
}

// The decoding in one pass answers what the table's entries, each replacing all its occurrences
// in turn, answer: checked against that reading on texts dense in escapes and their pieces.
TEST(DecodeQueryItem, OnePassIsTheTableAppliedInOrder) {
    // The order matters at both ends. The plus entry comes first, so a plus decoded from %2B is
    // not turned into a space; %25 comes last, so its percent sign cannot complete an escape for
    // another entry.
    const char* const table[][2] = {
        {"+", " "},    {"%20", " "}, {"%21", "!"}, {"%22", "\""}, {"%23", "#"}, {"%24", "$"},
        {"%26", "&"},  {"%27", "'"}, {"%28", "("}, {"%29", ")"},  {"%2A", "*"}, {"%2B", "+"},
        {"%2C", ","},  {"%2D", "-"}, {"%2E", "."}, {"%2F", "/"},  {"%3A", ":"}, {"%3B", ";"},
        {"%3C", "<"},  {"%3D", "="}, {"%3E", ">"}, {"%3F", "?"},  {"%40", "@"}, {"%5B", "["},
        {"%5C", "\\"}, {"%5D", "]"}, {"%5E", "^"}, {"%5F", "_"},  {"%60", "`"}, {"%7B", "{"},
        {"%7C", "|"},  {"%7D", "}"}, {"%7E", "~"}, {"%09", "\t"}, {"%25", "%"},
    };
    const auto inTurn = [&](std::string text) {
        for (const auto& [encoded, decoded] : table) {
            const std::string pattern(encoded);
            for (std::size_t at = 0; (at = text.find(pattern, at)) != std::string::npos;) {
                text.replace(at, pattern.size(), decoded);
                // Steps past the replacement so that it is not matched again: %2525 becomes %25,
                // not a lone percent sign.
                at += std::string(decoded).size();
            }
        }
        return text;
    };
    // Percent signs and the digit 2 are repeated to make escapes frequent, while a, b and x give
    // near misses.
    const std::string alphabet = "%%%+2250AaBbCDEF79x";
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        // Lengths run from 0 to 12, so the empty text is included.
        for (std::size_t length = n % 13; length > 0; --length) {
            seed = seed * 1103515245u + 12345u;
            // Takes the upper bits because the low bits of such a generator repeat after a short
            // period.
            text += alphabet[(seed >> 16) % alphabet.size()];
        }
        ASSERT_EQ(DecodeQueryItem(text), inTurn(text)) << text;
    }
}

TEST(ParseQueryItem, NamesAndIndexes) {
    std::string name, value;
    std::uint32_t index = 7;
    ASSERT_TRUE(ParseQueryItem("PROP=x", name, value, index));
    EXPECT_EQ(name, "PROP");
    ASSERT_TRUE(ParseQueryItem("PV12=", name, value, index));
    EXPECT_EQ(name, "PV");
    EXPECT_EQ(value, "");
    EXPECT_EQ(index, 12u);
    // The largest 32-bit index is valid for a single item, though a whole query starting with it
    // is refused as a gap. The value begins after the first equals sign and keeps the second.
    ASSERT_TRUE(ParseQueryItem("PN4294967295=a=b", name, value, index));
    EXPECT_EQ(index, 4294967295u);
    EXPECT_EQ(value, "a=b");
    // PROP must be the whole name, not just its beginning.
    EXPECT_FALSE(ParseQueryItem("PROPX=1", name, value, index));
}

}  // namespace
