/*
 * Checks AttributeSource with its name keys, interned names, shared values and content stamps,
 * then AttributeReadLog and AttributeComposite, through their public calls. Expected results come
 * from tables of cases or from a std::map that receives the same edits as the source. CrowdedNames
 * makes the names for the random tests from fixed seeds, and Names and TextsOf turn a source into
 * containers that can be compared. In the threaded tests each thread writes its own result slots,
 * which are read after the join.
 */
#include "VELDMOD/core/src/AttributeSource.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "VELDMOD/core/src/AttributeComposite.h"
#include "VELDMOD/core/tests/TestDevices.h"

namespace {

using Core::AttributeSource;
using Core::AttributeValue;

// Lists the names in iteration order and keeps repeats, so one comparison with an expected vector
// checks order and uniqueness together.
std::vector<std::string> Names(const AttributeSource& source) {
    std::vector<std::string> names;
    for (auto it = source.AttributesBegin(); it != source.AttributesEnd(); ++it)
        names.push_back(it->first);
    return names;
}

// Five writes leave four entries, because ATTR_NAME_ARRAY_HAS_GAPS is set twice and the later
// value stays. That name is a prefix of the one ending in _X and must sort before it, although it
// is inserted after it.
TEST(AttributeSource, KeepsOneEntryPerNameInByteOrder) {
    AttributeSource source;
    source.SetAttribute("ATTR_NAME_ATTRIBUTE_NAME", AttributeValue("x"));
    source.SetAttribute("ATTR_NAME_ARRAY_HAS_GAPS_X", AttributeValue("longer"));
    source.SetAttribute("ATTR_NAME_ARRAY_HAS_GAPS", AttributeValue("first"));
    source.SetAttribute("ATTR_NAME_Z", AttributeValue("z"));
    source.SetAttribute("ATTR_NAME_ARRAY_HAS_GAPS", AttributeValue("second"));

    EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_ARRAY_HAS_GAPS", "ATTR_NAME_ARRAY_HAS_GAPS_X",
                                        "ATTR_NAME_ATTRIBUTE_NAME", "ATTR_NAME_Z"}),
              Names(source));
    EXPECT_EQ("second", source.GetAttributeString("ATTR_NAME_ARRAY_HAS_GAPS"));
    // Byte-wise, not locale or case folding: '_' (0x5F) sorts after 'Z' and before 'a'.
    source.SetAttribute("ATTR_NAME_a", AttributeValue("a"));
    // 'a' is 0x61 and 'Z' is 0x5A, so the new name goes last. An order that folds case would put
    // it first, before ATTR_NAME_ARRAY_HAS_GAPS.
    EXPECT_EQ("ATTR_NAME_a", Names(source).back());
}

TEST(AttributeSource, LookupsOfAbsentNamesNeverFail) {
    AttributeSource source;
    EXPECT_EQ("", source.GetAttributeString("ATTR_NAME_MISSING"));
    EXPECT_FALSE(source.HasAttribute("ATTR_NAME_MISSING"));
    EXPECT_EQ(0u, source.AttributeCount()) << "a lookup must not add the name";
    EXPECT_TRUE(source.GetAttribute("ATTR_NAME_MISSING").Equals(AttributeValue()));
    // GetAttributeString answers the empty text for an absent name, but an absent name does not
    // equal the empty text. A caller that has to tell the two apart needs HasAttribute or this
    // comparison.
    EXPECT_FALSE(source.AttributeEquals("ATTR_NAME_MISSING", ""));
    // RemoveAttribute answers how many entries it removed, 0 or 1; the random tests compare that
    // with the result of std::map::erase.
    EXPECT_EQ(0, source.RemoveAttribute("ATTR_NAME_MISSING"));

    source.SetAttribute("ATTR_NAME_X", AttributeValue("v"));
    EXPECT_EQ(1, source.RemoveAttribute("ATTR_NAME_X"));
    EXPECT_FALSE(source.HasAttribute("ATTR_NAME_X"));
}

TEST(AttributeSource, TypedAccessorsParseTheTextAndCutItToTheirWidth) {
    struct Case {
        const char* text;  // nullptr: absent
        std::uint16_t u16;
        std::uint32_t u32;
        std::uint64_t u64;
    };
    // The leading number is read after any blanks and then cut to the low bits of the type. 70000
    // - 65536 is 4464; 5000000000 - 4294967296 is 705032704, whose low 16 bits are 61952. "-1"
    // wraps to all ones in each width. A text that does not start with a number gives 0, as an
    // absent name does.
    const Case cases[] = {
        {nullptr, 0, 0, 0},
        {"", 0, 0, 0},
        {"  42 blocks", 42, 42, 42},
        {"70000", 4464, 70000, 70000},
        {"5000000000", 61952, 705032704, 5000000000u},
        {"-1", 0xFFFF, 0xFFFFFFFFu, ~std::uint64_t{0}},
        {"x12", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(absent)");
        AttributeSource source;
        if (c.text) source.SetAttribute("ATTR_NAME_N", AttributeValue(c.text));
        EXPECT_EQ(c.u16, source.GetAttributeAsUInt16("ATTR_NAME_N"));
        EXPECT_EQ(c.u32, source.GetAttributeAsUInt32("ATTR_NAME_N"));
        EXPECT_EQ(c.u64, source.GetAttributeAsUInt64("ATTR_NAME_N"));
    }
}

TEST(AttributeSource, YesNoTests) {
    const std::string name = "ATTR_NAME_ARRAY_HAS_GAPS";
    struct Row {
        const char* label;
        bool present;
        AttributeValue value;
        bool isTrue;
        bool isFalse;
    };
    // The value is judged by what follows a prefix one character longer than the name, as
    // ATTR_VALUE_ is one longer than ATTR_NAME_. This name has 24 characters, so 25 are skipped
    // and the rest must be exactly _TRUE or _FALSE. A value can be neither, so a false
    // IsAttributeTrue does not mean that IsAttributeFalse is true.
    const Row rows[] = {
        {"true text", true, AttributeValue("ATTR_VALUE_ARRAY_HAS_GAPS_TRUE"), true, false},
        {"false text", true, AttributeValue("ATTR_VALUE_ARRAY_HAS_GAPS_FALSE"), false, true},
        {"true text and a blank", true, AttributeValue("ATTR_VALUE_ARRAY_HAS_GAPS_TRUE "), false,
         false},
        {"false text and a blank", true, AttributeValue("ATTR_VALUE_ARRAY_HAS_GAPS_FALSE "), false,
         false},
        {"empty value", true, AttributeValue(), false, false},
        {"shorter than the name", true, AttributeValue("ATTR_VALUE"), false, false},
        {"exactly name length + 1", true, AttributeValue(std::string(name.size() + 1, 'x')), false,
         false},
        // The skipped prefix is not compared.
        {"other prefix, same suffix", true,
         AttributeValue(std::string(name.size() + 1, 'X') + "_TRUE"), true, false},
        {"absent", false, AttributeValue(), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        AttributeSource source;
        if (row.present) source.SetAttribute(name, row.value);
        EXPECT_EQ(row.isTrue, source.IsAttributeTrue(name));
        EXPECT_EQ(row.isFalse, source.IsAttributeFalse(name));
    }
}

TEST(AttributeSource, ListMembershipComparesHeldTypes) {
    AttributeSource source;
    Core::AttributeList list;
    // The list holds a number and a text, so the searches below can tell a comparison of held
    // values from one of printed texts.
    list.PushBack(AttributeValue(std::uint64_t{5}));
    list.PushBack(AttributeValue("ATTR_VALUE_B"));
    source.SetAttribute("ATTR_NAME_LIST", AttributeValue(list));
    source.SetAttribute("ATTR_NAME_TEXT", AttributeValue("5"));

    EXPECT_TRUE(source.AttributeListContains("ATTR_NAME_LIST", "ATTR_VALUE_B"));
    EXPECT_FALSE(source.AttributeListContains("ATTR_NAME_LIST", "5"))
        << "the number 5 is not the text 5";
    EXPECT_FALSE(source.AttributeListContains("ATTR_NAME_TEXT", "5")) << "a text is not a list";
    EXPECT_FALSE(source.AttributeListContains("ATTR_NAME_MISSING", "5"));
}

TEST(AttributeSource, CopiesAreIndependentAndSelfAssignmentKeepsEntries) {
    AttributeSource source;
    source.SetAttribute("ATTR_NAME_A", AttributeValue("a"));
    source.SetAttribute("ATTR_NAME_B", AttributeValue("b"));

    AttributeSource copy(source);
    copy.SetAttribute("ATTR_NAME_A", AttributeValue("changed"));
    EXPECT_EQ("a", source.GetAttributeString("ATTR_NAME_A"));

    // The alias keeps the compiler from seeing, and warning about, a plain self-assignment. An
    // assignment that cleared the target before it read the source would lose both entries here.
    AttributeSource& alias = source;
    source = alias;
    EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_A", "ATTR_NAME_B"}), Names(source));
    EXPECT_EQ("b", source.GetAttributeString("ATTR_NAME_B"));
}

// A stamp stands for the entries as they are: any change gives a number no source had before,
// lookups and copies leave it as it is, and a copy has one of its own.
TEST(AttributeSource, ContentStampChangesWithEveryChangeOfTheEntries) {
    // ATTR_NAME_B holds the number 7, not its text; rows in both tables below depend on that
    // difference.
    const auto filled = [] {
        AttributeSource source;
        source.SetAttribute("ATTR_NAME_A", AttributeValue("a"));
        source.SetAttribute("ATTR_NAME_B", AttributeValue(7u));
        return source;
    };
    struct Case {
        const char* what;
        std::function<void(AttributeSource&)> change;
    };
    // Each row makes one kind of change to a freshly filled source. The text "7" set over the
    // number 7 counts as a change although both print alike, because the held type differs. Being
    // moved from counts too, since the entries leave the source.
    const Case changes[] = {
        {"a new name",
         [](AttributeSource& s) { s.SetAttribute("ATTR_NAME_C", AttributeValue("c")); }},
        {"a new value",
         [](AttributeSource& s) { s.SetAttribute("ATTR_NAME_A", AttributeValue("z")); }},
        {"a text set", [](AttributeSource& s) { s.SetAttributeFromString("ATTR_NAME_B", "8"); }},
        {"a removal", [](AttributeSource& s) { s.RemoveAttribute("ATTR_NAME_A"); }},
        {"clearing", [](AttributeSource& s) { s.ClearAttributes(); }},
        {"an assignment", [](AttributeSource& s) { s = AttributeSource(); }},
        {"a copy of other entries assigned",
         [&](AttributeSource& s) {
             // This source differs from the target in one value, so the assignment must give a new
             // stamp. The table of writes that keep the stamp has the opposite case, an assignment
             // of equal entries.
             AttributeSource other = filled();
             other.SetAttribute("ATTR_NAME_A", AttributeValue("y"));
             s = static_cast<const AttributeSource&>(other);
         }},
        {"the number's text set",
         [](AttributeSource& s) { s.SetAttributeFromString("ATTR_NAME_B", "7"); }},
        {"moved from", [](AttributeSource& s) { AttributeSource taken(std::move(s)); }},
    };
    std::vector<std::uint64_t> seen;
    for (const Case& c : changes) {
        SCOPED_TRACE(c.what);
        AttributeSource source = filled();
        const std::uint64_t before = source.ContentStamp();
        // Reads change nothing.
        EXPECT_EQ("a", source.GetAttributeString("ATTR_NAME_A"));
        // A lookup that misses and a removal that finds nothing change no entry, so they must
        // leave the stamp alone as well.
        EXPECT_FALSE(source.HasAttribute("ATTR_NAME_ABSENT"));
        EXPECT_EQ(0, source.RemoveAttribute("ATTR_NAME_ABSENT"));
        EXPECT_EQ(before, source.ContentStamp());
        c.change(source);
        const std::uint64_t after = source.ContentStamp();
        EXPECT_NE(before, after);
        // Asking for the stamp twice gives one number: reading it does not draw a new one.
        EXPECT_EQ(after, source.ContentStamp());
        seen.push_back(before);
        seen.push_back(after);
    }
    // Nine rows give 18 stamps. Sorting puts equal numbers side by side, so adjacent_find reaching
    // the end proves all of them distinct, across sources as well as within one.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen.end(), std::adjacent_find(seen.begin(), seen.end())) << "a stamp given twice";

    const AttributeSource source = filled();
    const std::uint64_t stamp = source.ContentStamp();
    const AttributeSource copy(source);
    // Two sources with equal entries still carry different stamps. Unequal stamps therefore do not
    // show that the contents differ; SameAttributes answers that question.
    EXPECT_NE(stamp, copy.ContentStamp());
    EXPECT_EQ(stamp, source.ContentStamp());

    // Writing what is held changes no entry: the stamp stays.
    const Case keeps[] = {
        {"the same text",
         [](AttributeSource& s) { s.SetAttribute("ATTR_NAME_A", AttributeValue("a")); }},
        {"the same number",
         [](AttributeSource& s) { s.SetAttribute("ATTR_NAME_B", AttributeValue(7u)); }},
        {"a copy of the same entries assigned",
         [&](AttributeSource& s) { s = static_cast<const AttributeSource&>(filled()); }},
        {"itself assigned", [](AttributeSource& s) { s = static_cast<const AttributeSource&>(s); }},
    };
    for (const Case& c : keeps) {
        SCOPED_TRACE(c.what);
        AttributeSource kept = filled();
        const std::uint64_t before = kept.ContentStamp();
        c.change(kept);
        EXPECT_EQ(before, kept.ContentStamp());
        EXPECT_EQ("a", kept.GetAttributeString("ATTR_NAME_A"));
        EXPECT_EQ(7u, kept.GetAttributeAsUInt32("ATTR_NAME_B"));
    }
}

// A source whose writes put every entry back as it was may take its earlier stamp back; with any
// entry other than it was, it keeps the new one.
TEST(AttributeSource, AnEarlierStampComesBackOnlyWithTheSameEntries) {
    AttributeSource source;
    source.SetAttribute("ATTR_NAME_A", AttributeValue("a"));
    source.SetAttribute("ATTR_NAME_B", AttributeValue(7u));
    const std::uint64_t stamp = source.ContentStamp();
    // A snapshot of the entries goes with the stamp, because RestoreContentStamp needs something
    // to compare the present entries with before it gives the old number back.
    const AttributeSource before(source);
    source.RemoveAttribute("ATTR_NAME_A");
    source.SetAttribute("ATTR_NAME_A", AttributeValue("a"));
    // Removing and setting the same value are two changes, so the stamp is new although the
    // entries are again what they were. Only the explicit restore brings the old number back.
    EXPECT_NE(stamp, source.ContentStamp());
    EXPECT_TRUE(source.RestoreContentStamp(stamp, before));
    EXPECT_EQ(stamp, source.ContentStamp());
    source.SetAttribute("ATTR_NAME_B", AttributeValue(8u));
    const std::uint64_t changed = source.ContentStamp();
    // ATTR_NAME_B is 8 now and 7 in the snapshot, so the restore is refused, and a refused restore
    // must leave the current stamp untouched.
    EXPECT_FALSE(source.RestoreContentStamp(stamp, before));
    EXPECT_EQ(changed, source.ContentStamp());
}

// A read kept from a device holds while a lookup made again would find the same: a change of
// another entry leaves it holding, a change of its own entry (or of its absence) does not.
TEST(AttributeReadLog, AKeptReadHoldsExactlyWhileItsLookupFindsTheSame) {
    testdevices::Shelf device;
    device.SetAttribute("ATTR_NAME_A", AttributeValue("1"));
    std::vector<Core::AttributeReadLog::Read> reads;
    {
        // The log notes the lookups made while it is alive in this block, the miss as well as the
        // hit. The reads are copied out before it ends and are judged without it.
        Core::AttributeReadLog log(nullptr);
        device.FindAttribute("ATTR_NAME_A");
        device.FindAttribute("ATTR_NAME_B");
        ASSERT_TRUE(log.Complete());
        reads = log.Reads();
    }
    ASSERT_EQ(2u, reads.size());
    // Reads stand in the order of the lookups: first ATTR_NAME_A, found, then ATTR_NAME_B, not
    // found. The pairs of flags below keep that order.
    const Core::AttributeReadLog::Read& present = reads[0];
    const Core::AttributeReadLog::Read& absent = reads[1];
    const auto holds = [&] {
        return std::vector<bool>{Core::AttributeReadLog::Holds(present),
                                 Core::AttributeReadLog::Holds(absent)};
    };
    EXPECT_EQ((std::vector<bool>{true, true}), holds());
    device.SetAttribute("ATTR_NAME_C", AttributeValue("other"));
    EXPECT_EQ((std::vector<bool>{true, true}), holds());
    device.SetAttribute("ATTR_NAME_A", AttributeValue("2"));
    EXPECT_EQ((std::vector<bool>{false, true}), holds());
    // Setting the first value again makes the read hold once more. A read is thus judged by the
    // value its lookup finds, not by whether the entry was written in between.
    device.SetAttribute("ATTR_NAME_A", AttributeValue("1"));
    EXPECT_EQ((std::vector<bool>{true, true}), holds());
    device.SetAttribute("ATTR_NAME_B", AttributeValue("now"));
    EXPECT_EQ((std::vector<bool>{true, false}), holds());
    device.RemoveAttribute("ATTR_NAME_B");
    device.RemoveAttribute("ATTR_NAME_A");
    EXPECT_EQ((std::vector<bool>{false, true}), holds());
    const AttributeSource emptied;
    device.SetAttribute("ATTR_NAME_A", AttributeValue("1"));
    // Replacing all entries with none takes ATTR_NAME_A away, which breaks the read that found it,
    // while the read that found nothing still holds.
    device.ReplaceAttributes(emptied);
    EXPECT_EQ((std::vector<bool>{false, true}), holds());
}

// Reads of one entry kept at different times (one device's read before the entry changed, another
// device's after) are answered each for its own value, one right after the other.
TEST(AttributeReadLog, ReadsOfOneEntryKeptBeforeAndAfterItChangedHoldEachForItsOwnValue) {
    testdevices::Shelf device;
    // Each call opens a log of its own, so the result holds just the one read of that call, and
    // reads taken at different times stay apart.
    const auto readOf = [&](const char* name) {
        Core::AttributeReadLog log(nullptr);
        device.FindAttribute(name);
        EXPECT_EQ(1u, log.Reads().size());
        return log.Reads().front();
    };
    device.SetAttribute("ATTR_NAME_A", AttributeValue("1"));
    const Core::AttributeReadLog::Read one = readOf("ATTR_NAME_A");
    const Core::AttributeReadLog::Read absent = readOf("ATTR_NAME_B");
    device.SetAttribute("ATTR_NAME_A", AttributeValue("2"));
    device.SetAttribute("ATTR_NAME_B", AttributeValue("b"));
    const Core::AttributeReadLog::Read two = readOf("ATTR_NAME_A");
    const Core::AttributeReadLog::Read present = readOf("ATTR_NAME_B");
    device.SetAttribute("ATTR_NAME_C", AttributeValue("other"));
    // The newer read of each entry is asked before the older one, and the second round asks all
    // four again. An answer remembered for an entry and handed to another read of the same entry
    // would show as a wrong result.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(Core::AttributeReadLog::Holds(two));
        EXPECT_FALSE(Core::AttributeReadLog::Holds(one));
        EXPECT_TRUE(Core::AttributeReadLog::Holds(present));
        EXPECT_FALSE(Core::AttributeReadLog::Holds(absent));
    }
    // Going back to the first state turns all four answers round: the older reads hold again and
    // the newer ones fail.
    device.RemoveAttribute("ATTR_NAME_B");
    device.SetAttribute("ATTR_NAME_A", AttributeValue("1"));
    EXPECT_TRUE(Core::AttributeReadLog::Holds(one));
    EXPECT_FALSE(Core::AttributeReadLog::Holds(two));
    EXPECT_TRUE(Core::AttributeReadLog::Holds(absent));
    EXPECT_FALSE(Core::AttributeReadLog::Holds(present));
}

TEST(AttributeSource, ReplacingKeepsThePlaceAndRemovingClosesTheGap) {
    AttributeSource source;
    // The names arrive as D, B, A, C, so inserts at the front and in the middle are covered, not
    // just appends.
    for (const char* name : {"ATTR_NAME_D", "ATTR_NAME_B", "ATTR_NAME_A", "ATTR_NAME_C"})
        source.SetAttribute(name, AttributeValue(name));
    // A replacement may change the held type. The text becomes a number while the entry keeps its
    // place and the count stays at four.
    source.SetAttribute("ATTR_NAME_B", AttributeValue(std::uint64_t{2}));
    EXPECT_EQ(
        (std::vector<std::string>{"ATTR_NAME_A", "ATTR_NAME_B", "ATTR_NAME_C", "ATTR_NAME_D"}),
        Names(source));
    EXPECT_TRUE(source.GetAttribute("ATTR_NAME_B").Equals(AttributeValue(std::uint64_t{2})));
    EXPECT_EQ(4u, source.AttributeCount());

    EXPECT_EQ(1, source.RemoveAttribute("ATTR_NAME_A"));
    EXPECT_EQ(1, source.RemoveAttribute("ATTR_NAME_D"));
    // ATTR_NAME_BB would lie between B and C, so the search ends inside the entries rather than at
    // their end, and must still report a miss.
    EXPECT_EQ(0, source.RemoveAttribute("ATTR_NAME_BB"));
    EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_B", "ATTR_NAME_C"}), Names(source));
    EXPECT_EQ("ATTR_NAME_C", source.GetAttributeString("ATTR_NAME_C"));
    // Names that are prefixes of entries, or lie between them, are absent.
    for (const char* absent : {"", "ATTR_NAME_", "ATTR_NAME_BA", "ATTR_NAME_Z"})
        EXPECT_EQ(nullptr, source.FindAttribute(absent)) << absent;

    const Core::AttributeMap map = source.GetAttributes();
    ASSERT_EQ(2u, map.Size());
    EXPECT_EQ("ATTR_NAME_C", map.Find("ATTR_NAME_C")->second.ToString());
    source.ClearAttributes();
    EXPECT_EQ(source.AttributesBegin(), source.AttributesEnd());

    // Inserts before, between and after the entries while the store grows.
    std::vector<std::string> want;
    // The numbers run from 100 to 159, three digits each, so the order of the texts is the order
    // of the numbers and the vector can serve as the expected result.
    for (int i = 0; i < 60; ++i) want.push_back("ATTR_NAME_N" + std::to_string(100 + i));
    for (int i = 0; i < 60; ++i) {
        // The three branches cover all 60 positions once: 59 down to 40, 0 up to 19, and 20 up to
        // 39. The first inserts are 59, 0, 20 and 58, so new names land at the end, at the front
        // and between others in turn.
        const int pick = i % 3 == 0 ? 59 - i / 3 : i % 3 == 1 ? i / 3 : 20 + i / 3;
        source.SetAttribute(want[static_cast<std::size_t>(pick)], AttributeValue(pick));
    }
    EXPECT_EQ(want, Names(source));
    // ATTR_NAME_N137 stands at index 37 and got its index as its value, so a value moved to a
    // neighbour during an insert would show.
    EXPECT_TRUE(source.GetAttribute("ATTR_NAME_N137").Equals(AttributeValue(37)));
}

// Random names crowded around the common prefix: without it, prefixes of it and of each other,
// sharing the keyed bytes past it, bytes above 0x7F (a signed compare would misplace them) and
// 8th bytes on both sides of where the key stops telling them apart.
std::vector<std::string> CrowdedNames(std::mt19937& random, std::size_t count) {
    // The pool mixes ordinary letters with bytes from both ends of the range. 0xF5 is 245, and the
    // bytes just above it are there because the key treats an 8th byte above 245 differently.
    static const std::string kBytes = std::string("AB_Z09a") + "\x01\x7f\x80\xf5\xf6\xf7\xff";
    // These 15 names are in every result, even when count is smaller. The random ones are made
    // from names already in the list, so shared beginnings pile up. A name can occur twice, so
    // users must not take the size for the number of distinct names.
    std::vector<std::string> names = {"",
                                      "A",
                                      "ATTR_",
                                      "ATTR_NAME",
                                      "ATTR_NAMEA",
                                      "ATTR_NAMF_",
                                      "ATTR_NAME_",
                                      "ATTR_NAME_A",
                                      "ATTR_NAME_SANITIZE",
                                      "ATTR_NAME_SANITIZE_ERASE",
                                      "ATTR_NAME_SANITIZ\xf6",
                                      "ATTR_NAME_SANITIZ\xff",
                                      "ATTR_NAME_\xff\xff\xff\xff\xff\xff\xff\xff",
                                      "DEVICE_INFO",
                                      "\xff"};
    // Draws from 0 to n - 1. n must be at least 1, since 0 - 1 wraps to the largest std::size_t;
    // that is why the calls pass size() + 1 or test for an empty name first.
    const auto below = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    while (names.size() < count) {
        std::string name = names[below(names.size())];
        switch (below(4)) {
            case 0:  // longer
                for (std::size_t i = below(4) + 1; i > 0; --i) name += kBytes[below(kBytes.size())];
                break;
            case 1:  // a prefix of it
                // The bound size() + 1 lets the new length be anything from 0 to the full length,
                // so the name can become empty or stay as it is.
                name.resize(below(name.size() + 1));
                break;
            case 2:  // one byte changed
                if (!name.empty()) name[below(name.size())] = kBytes[below(kBytes.size())];
                break;
            default:  // given the prefix
                // A start equal to the length is valid for substr and gives the empty text, so the
                // result can be the bare prefix.
                name = "ATTR_NAME_" + name.substr(below(name.size() + 1));
                break;
        }
        names.push_back(name);
    }
    return names;
}

// The key never contradicts byte-wise order, and names it calls one text are one text.
TEST(AttributeSource, NameKeysAgreeWithByteOrder) {
    std::mt19937 random(52);
    const std::vector<std::string> names = CrowdedNames(random, 400);
    // 400 names give 160000 ordered pairs, and each pair comes up both ways round. It is therefore
    // enough to check one direction of the comparison below. std::string compares bytes as
    // unsigned, which makes it a fit reference.
    for (const std::string& a : names)
        for (const std::string& b : names) {
            const std::uint64_t ka = Core::AttributeNameKey(a);
            const std::uint64_t kb = Core::AttributeNameKey(b);
            ASSERT_EQ(ka, Core::AttributeNameKeyOf(a)) << "the folded key differs for " << a;
            // A smaller key has to mean a smaller text. Equal keys promise nothing about the order
            // by themselves, since names can be tied on the bytes the key holds.
            if (ka < kb) {
                ASSERT_LT(a, b) << "keys order " << a << " before " << b;
            }
            // A low byte from 1 to 8 marks a key that stands for exactly one text, so a lookup may
            // trust equal keys of that kind. With other low bytes, equal keys can belong to
            // different names.
            const std::uint64_t tail = ka & 0xFF;
            if (ka == kb && tail >= 1 && tail <= 8) {
                ASSERT_EQ(a, b) << "one key, two texts";
            }
        }
}

// A name the code spells out is looked up by a key the compiler makes: it must be the key the
// entry was stored under, made at run time from a copy of the text. The names cover each kind of
// key: short and long past the prefix, tied in the keyed bytes, an 8th byte above 245, and no
// prefix (before it and after it).
TEST(AttributeSource, SpelledOutNamesFindWhatCopiesStored) {
    // A constexpr array makes the compiler work out each key, and the build breaks if the function
    // stops being usable in constant expressions. The hex escape \xF7 ends before the Z, because Z
    // is not a hex digit.
    constexpr std::uint64_t folded[] = {
        Core::AttributeNameKeyOf("ATTR_NAME_"),
        Core::AttributeNameKeyOf("ATTR_NAME_BAY"),
        Core::AttributeNameKeyOf("ATTR_NAME_STATUS"),
        Core::AttributeNameKeyOf("ATTR_NAME_DEVICE_NUMBER"),
        Core::AttributeNameKeyOf("ATTR_NAME_DEVICE_NUMBERS"),
        Core::AttributeNameKeyOf("ATTR_NAME_1234567\xF7Z"),
        Core::AttributeNameKeyOf("ATTR_NAM"),
        Core::AttributeNameKeyOf("ZZZ_OTHER"),
    };
    const char* const names[] = {"ATTR_NAME_",
                                 "ATTR_NAME_BAY",
                                 "ATTR_NAME_STATUS",
                                 "ATTR_NAME_DEVICE_NUMBER",
                                 "ATTR_NAME_DEVICE_NUMBERS",
                                 "ATTR_NAME_1234567\xF7Z",
                                 "ATTR_NAM",
                                 "ZZZ_OTHER"};
    Core::AttributeSource source;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        // The std::string copy sends the text through the run-time key function, and the entry is
        // stored under that result. Its value is the index in the array, so the lookups below can
        // tell which entry they reached: ATTR_NAME_STATUS must give 2.
        const std::string copy(names[i]);
        EXPECT_EQ(Core::AttributeNameKey(copy), folded[i]) << copy;
        source.SetAttribute(copy, Core::AttributeValue(std::to_string(i)));
    }
    EXPECT_EQ(source.GetAttributeString("ATTR_NAME_"), "0");
    EXPECT_EQ(source.GetAttributeString("ATTR_NAME_BAY"), "1");
    EXPECT_TRUE(source.AttributeEquals("ATTR_NAME_STATUS", "2"));
    EXPECT_TRUE(source.AttributeEquals("ATTR_NAME_DEVICE_NUMBER", "3"));
    EXPECT_TRUE(source.HasAttribute("ATTR_NAME_DEVICE_NUMBERS"));
    EXPECT_NE(source.FindAttribute("ATTR_NAME_1234567\xF7Z"), nullptr);
    EXPECT_TRUE(source.AttributeEquals("ATTR_NAM", "6"));
    EXPECT_TRUE(source.AttributeEquals("ZZZ_OTHER", "7"));
    // This name agrees in the keyed bytes with two stored names but equals neither, so the lookup
    // has to settle the tie on the rest of the text.
    EXPECT_FALSE(source.HasAttribute("ATTR_NAME_DEVICE_NUMBERX"));
    source.SetAttribute("ATTR_NAME_IS_SPARE", Core::AttributeValue("ATTR_VALUE_IS_SPARE_TRUE"));
    EXPECT_TRUE(source.IsAttributeTrue("ATTR_NAME_IS_SPARE"));
    EXPECT_FALSE(source.IsAttributeFalse("ATTR_NAME_IS_SPARE"));
}

// Inserts, replacements and removals in random order against a std::map of the same names:
// the same order, the same hits and misses, the same values.
TEST(AttributeSource, RandomEditsMatchAnOrderedMap) {
    // Fixed seeds repeat the same sequence on each run with the same standard library, so a
    // failing step can be found again; the trace names the seed.
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const std::vector<std::string> names = CrowdedNames(random, 160);
        std::uniform_int_distribution<std::size_t> pick(0, names.size() - 1);
        AttributeSource source;
        std::map<std::string, std::string> model;
        for (int step = 0; step < 3000; ++step) {
            const std::string& name = names[pick(random)];
            // About one step in three removes a name and the others write one, so the source stays
            // well filled. erase answers 0 or 1, which must match what the source says it removed.
            if (random() % 3 == 0) {
                ASSERT_EQ(static_cast<int>(model.erase(name)), source.RemoveAttribute(name))
                    << name;
            } else {
                // The step number is the value, so each write is distinct and an entry left over
                // from an earlier write shows up.
                const std::string value = std::to_string(step);
                model[name] = value;
                source.SetAttribute(name, AttributeValue(value));
            }
            // The full comparison runs after steps 99, 199 and so on, 30 times per seed; doing it
            // after each step would cost far more for little gain.
            if (step % 100 != 99) continue;
            std::vector<std::string> want;
            for (const auto& [key, value] : model) want.push_back(key);
            ASSERT_EQ(want, Names(source));
            // Looks up all the names, not just those held, so misses between, before and after the
            // entries are checked along with the hits.
            for (const std::string& each : names) {
                const auto found = model.find(each);
                const AttributeValue* held = source.FindAttribute(each);
                ASSERT_EQ(found != model.end(), held != nullptr) << each;
                if (held) {
                    ASSERT_EQ(found->second, held->ToString()) << each;
                }
            }
        }
    }
}

// Holds the values as texts, so a difference in the held type alone does not show here;
// SameAttributes covers that.
std::map<std::string, std::string> TextsOf(const AttributeSource& source) {
    std::map<std::string, std::string> texts;
    for (auto it = source.AttributesBegin(); it != source.AttributesEnd(); ++it)
        texts.emplace(it->first, it->second.ToString());
    return texts;
}

// Copies share their entries until one writes: copies taken between random edits (some edited in
// turn, some assigned, some trimmed) each keep exactly what they saw and were given, whatever the
// source and the other copies did later.
TEST(AttributeSource, CopiesTakenBetweenEditsKeepWhatTheySaw) {
    std::mt19937 random(7);
    const std::vector<std::string> names = CrowdedNames(random, 60);
    std::uniform_int_distribution<std::size_t> pick(0, names.size() - 1);
    // Makes the same change to the source and to its model. One draw in four removes a name.
    // Another clears everything, but only at multiples of 97, and otherwise falls through to a
    // write. Without that limit the source would be emptied every few steps and the copies would
    // have little to share.
    const auto edit = [&](AttributeSource& source, std::map<std::string, std::string>& model,
                          int step) {
        const std::string& name = names[pick(random)];
        switch (random() % 4) {
            case 0:
                model.erase(name);
                source.RemoveAttribute(name);
                break;
            case 1:
                if (step % 97 == 0) {
                    model.clear();
                    source.ClearAttributes();
                    break;
                }
                [[fallthrough]];
            default:
                model[name] = std::to_string(step);
                source.SetAttribute(name, AttributeValue(std::to_string(step)));
        }
    };
    AttributeSource source;
    std::map<std::string, std::string> model;
    std::vector<std::pair<AttributeSource, std::map<std::string, std::string>>> copies;
    for (int step = 0; step < 2000; ++step) {
        edit(source, model, step);
        // A copy is stored with the model as it was at that moment. Over 2000 steps this makes 80
        // pairs, and each must match its own model at the end.
        if (step % 25 == 0) copies.emplace_back(source, model);
        // Writing to a copy tests the other direction: the source and the remaining copies must
        // not see it. The copy's own model gets the same edit.
        if (step % 40 == 0 && !copies.empty()) {
            auto& [copy, seen] = copies[random() % copies.size()];
            edit(copy, seen, step);
        }
        if (step % 150 == 0 && copies.size() > 1) {
            auto& from = copies[random() % copies.size()];
            auto& to = copies[random() % copies.size()];
            // Both draws may hit the same element, which makes this a self-assignment; source and
            // model then both stay as they are.
            to.first = static_cast<const AttributeSource&>(from.first);
            to.second = from.second;
        }
        if (step % 60 == 0) {
            // Giving back spare room may move the entries but changes none of them, so the stamp
            // must survive it.
            const std::uint64_t stamp = source.ContentStamp();
            source.ReleaseSpareRoom();
            ASSERT_EQ(stamp, source.ContentStamp());
        }
    }
    ASSERT_EQ(model, TextsOf(source));
    for (std::size_t at = 0; at < copies.size(); ++at) {
        ASSERT_EQ(copies[at].second, TextsOf(copies[at].first)) << "copy " << at;
        // Compares each source with a fresh copy of itself, so held types are checked here too,
        // which the text models cannot do.
        ASSERT_TRUE(copies[at].first.SameAttributes(AttributeSource(copies[at].first)));
    }
}

// Copies of one source in other threads (as the console's and the page's trees hold them) are
// read, copied, written and dropped while the owner writes its own: each sees its own entries.
TEST(AttributeSource, CopiesSharingEntriesAcrossThreadsStayApart) {
    AttributeSource shared;
    for (int i = 0; i < 40; ++i)
        shared.SetAttribute("ATTR_NAME_ENTRY_" + std::to_string(i), AttributeValue("v"));
    // owner starts out on the same entries as shared, so its first write has to part from them
    // while other threads are reading.
    AttributeSource owner(shared);
    std::vector<std::thread> threads;
    // One counter per thread, and each thread touches its own element only, so no lock is needed.
    // The index is captured by value because the loop variable moves on.
    std::vector<int> wrong(4, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([t, &wrong, &shared] {
            for (int round = 0; round < 200; ++round) {
                // The threads only read shared, by copying it, and send all their writes to the
                // copy. Writing to shared itself while others copy it would be a data race that
                // shared entries do not prevent.
                AttributeSource copy(shared);
                if (!copy.AttributeEquals("ATTR_NAME_ENTRY_7", "v")) ++wrong[t];
                copy.SetAttribute("ATTR_NAME_ENTRY_7", AttributeValue(std::to_string(t)));
                copy.RemoveAttribute("ATTR_NAME_ENTRY_8");
                // Of 40 entries one was replaced and one removed, so 39 must be left, and entry 7
                // must hold this thread's number.
                if (!copy.AttributeEquals("ATTR_NAME_ENTRY_7", std::to_string(t)) ||
                    copy.AttributeCount() != 39)
                    ++wrong[t];
            }
        });
    for (int round = 0; round < 200; ++round) {
        owner.SetAttribute("ATTR_NAME_ENTRY_7", AttributeValue(std::to_string(round)));
        // Taking shared's entries again drops the owner's written ones, so the next round once
        // more begins with a write to shared entries.
        owner = static_cast<const AttributeSource&>(shared);
    }
    for (std::thread& thread : threads) thread.join();
    for (int count : wrong) EXPECT_EQ(0, count);
    // shared was not written after the threads started; a changed value or count would mean that a
    // write reached entries it did not own.
    EXPECT_EQ("v", shared.GetAttributeString("ATTR_NAME_ENTRY_7"));
    EXPECT_EQ(40u, shared.AttributeCount());
}

// A lookup starts where the same name's last lookup ended, on whatever source that was: sources of
// many layouts, some sharing most names and some few, looked up in turn, answer as their maps do
// (names tied on their key and absent names between present ones included).
TEST(AttributeSource, LookupsAcrossSourcesOfOtherLayoutsMatchTheirMaps) {
    std::mt19937 random(7);
    const std::vector<std::string> names = CrowdedNames(random, 120);
    std::vector<AttributeSource> sources(12);
    std::vector<std::map<std::string, std::string>> models(sources.size());
    for (std::size_t s = 0; s < sources.size(); ++s) {
        // Every other source holds nearly every name (layouts a few entries apart), the rest few.
        const unsigned keepOneIn = s % 2 == 0 ? 20 : 2;
        // A draw of 0 leaves the name out, so sources with an even index take about 19 names of 20
        // and those with an odd index about half of them.
        for (std::size_t n = 0; n < names.size(); ++n)
            if (random() % keepOneIn != 0) {
                // The value names both the source and the position, as in "3:17", so an entry
                // found in the wrong source or at the wrong place is recognised.
                const std::string value = std::to_string(s) + ":" + std::to_string(n);
                sources[s].SetAttribute(names[n], AttributeValue(value));
                models[s][names[n]] = value;
            }
    }
    std::uniform_int_distribution<std::size_t> pickSource(0, sources.size() - 1);
    std::uniform_int_distribution<std::size_t> pickName(0, names.size() - 1);
    // Every seventh step picks a source at random, and the six after it stay on one: step 14 jumps
    // anywhere, while steps 15 to 20 use source 2, since 15 / 7 and 20 / 7 are both 2.
    for (int step = 0; step < 20000; ++step) {
        // Runs of one source, then a jump: both the near steps and the whole search answer.
        const std::size_t s = step % 7 == 0 ? pickSource(random) : step / 7 % sources.size();
        const std::string& name = names[pickName(random)];
        const auto found = models[s].find(name);
        const AttributeValue* held = sources[s].FindAttribute(name);
        ASSERT_EQ(found != models[s].end(), held != nullptr) << s << " " << name;
        if (held) {
            ASSERT_EQ(found->second, held->ToString()) << s << " " << name;
        }
    }
}

TEST(AttributeSource, NamesAreInternedOncePerProcess) {
    // The text is built at run time, so the interned text cannot be the caller's own string and
    // the comparison of addresses below means something.
    const std::string built = std::string("ATTR_NAME_") + "INTERN_TEST";
    const std::string& interned = Core::InternAttributeName(built);
    EXPECT_EQ(built, interned);
    EXPECT_NE(&built, &interned);
    EXPECT_EQ(&interned, &Core::InternAttributeName("ATTR_NAME_INTERN_TEST"));
    EXPECT_NE(&interned, &Core::InternAttributeName("ATTR_NAME_INTERN_TEST_2"));

    // Every source holding a name refers to the one interned text.
    AttributeSource a;
    AttributeSource b;
    // One name is given as a built string and the other as a literal; both ways must lead to the
    // same interned text.
    a.SetAttribute(built, AttributeValue("a"));
    b.SetAttribute("ATTR_NAME_INTERN_TEST", AttributeValue("b"));
    // Taking the address of first works as a test because an entry refers to the interned text
    // instead of holding its own.
    EXPECT_EQ(&interned, &a.AttributesBegin()->first);
    EXPECT_EQ(&interned, &b.AttributesBegin()->first);
}

TEST(AttributeSource, InterningFromManyThreadsGivesOneText) {
    // 8 threads times 50 names. Thread t writes the slots from t * 50 to t * 50 + 49 only, so the
    // vector needs no lock.
    std::vector<const std::string*> seen(8 * 50);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 8; ++t)
        threads.emplace_back([t, &seen] {
            for (std::size_t i = 0; i < 50; ++i)
                seen[t * 50 + i] =
                    &Core::InternAttributeName("ATTR_NAME_RACE_" + std::to_string(i));
        });
    // The pointers are compared after the threads have ended, so the interned texts must outlive
    // the threads that first asked for them.
    for (std::thread& thread : threads) thread.join();
    for (std::size_t t = 1; t < 8; ++t)
        for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ(seen[i], seen[t * 50 + i]);
}

// A copy shares its values: changing the copy or the original leaves the other alone, also
// when the copies are read and destroyed on other threads.
TEST(AttributeSource, CopiesShareValuesAndStayIndependent) {
    AttributeSource source;
    Core::AttributeList list;
    list.PushBack(AttributeValue("ATTR_VALUE_ONE"));
    source.SetAttribute("ATTR_NAME_LIST", AttributeValue(list));
    source.SetAttribute("ATTR_NAME_TEXT", AttributeValue("text"));

    AttributeSource copy(source);
    // Get answers a pointer to the held text, so equal pointers prove that the copy shares the
    // value rather than holding an equal one.
    EXPECT_EQ(source.FindAttribute("ATTR_NAME_TEXT")->Get<std::string>(),
              copy.FindAttribute("ATTR_NAME_TEXT")->Get<std::string>());
    copy.SetAttribute("ATTR_NAME_ADDED", AttributeValue("added"));
    copy.RemoveAttribute("ATTR_NAME_TEXT");
    EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_LIST", "ATTR_NAME_TEXT"}), Names(source));
    EXPECT_EQ("text", source.GetAttributeString("ATTR_NAME_TEXT"));

    // The move takes the copy's edited entries, one added and one removed. copy is not used after
    // this.
    AttributeSource moved(std::move(copy));
    EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_ADDED", "ATTR_NAME_LIST"}), Names(moved));

    std::vector<std::thread> threads;
    std::vector<int> found(4, 0);
    // The 50 copies are made here, while the thread's callable is being built, so they exist
    // before the write below and keep the entries of that moment. Each thread counts its hits in
    // its own slot.
    for (std::size_t t = 0; t < found.size(); ++t)
        threads.emplace_back([t, &found, copies = std::vector<AttributeSource>(50, source)] {
            for (const AttributeSource& each : copies)
                if (each.AttributeListContains("ATTR_NAME_LIST", "ATTR_VALUE_ONE")) ++found[t];
        });
    // This write happens while the threads may still be reading copies of the same entries, so it
    // must go to entries of the source's own.
    source.SetAttribute("ATTR_NAME_TEXT", AttributeValue("changed"));
    for (std::thread& thread : threads) thread.join();
    for (int count : found) EXPECT_EQ(50, count);
    EXPECT_EQ("changed", source.GetAttributeString("ATTR_NAME_TEXT"));
}

// Sources are the same when their names and held values are: a copy's shared value, an equal text
// of its own, never a value of another type with the same text.
TEST(AttributeSource, SameAttributesComparesNamesTypesAndValues) {
    // The base holds one text and one 32-bit number. Each row starts from a copy and makes one
    // change, so a wrong answer points to a single kind of difference.
    AttributeSource base;
    base.SetAttribute("ATTR_NAME_A", AttributeValue("serial 1"));
    base.SetAttribute("ATTR_NAME_B", AttributeValue(std::uint32_t{5}));
    struct Case {
        const char* what;
        std::function<void(AttributeSource&)> change;
        bool same;
    };
    const Case cases[] = {
        {"a copy", [](AttributeSource&) {}, true},
        {"an equal text of its own",
         [](AttributeSource& s) { s.SetAttributeFromString("ATTR_NAME_A", "serial 1"); }, true},
        {"an equal number of its own",
         [](AttributeSource& s) {
             s.SetAttribute("ATTR_NAME_B", AttributeValue(std::uint32_t{5}));
         },
         true},
        {"another text",
         [](AttributeSource& s) { s.SetAttributeFromString("ATTR_NAME_A", "serial 2"); }, false},
        {"a text of the same length",
         [](AttributeSource& s) { s.SetAttributeFromString("ATTR_NAME_A", "serial 9"); }, false},
        {"the number's text",
         [](AttributeSource& s) { s.SetAttributeFromString("ATTR_NAME_B", "5"); }, false},
        {"a number for the text",
         [](AttributeSource& s) {
             s.SetAttribute("ATTR_NAME_A", AttributeValue(std::uint32_t{1}));
         },
         false},
        {"another number",
         [](AttributeSource& s) {
             s.SetAttribute("ATTR_NAME_B", AttributeValue(std::uint32_t{6}));
         },
         false},
        {"another name",
         [](AttributeSource& s) {
             s.RemoveAttribute("ATTR_NAME_B");
             s.SetAttribute("ATTR_NAME_C", AttributeValue(std::uint32_t{5}));
         },
         false},
        {"one entry more", [](AttributeSource& s) { s.SetAttributeFromString("ATTR_NAME_D", ""); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttributeSource other(base);
        c.change(other);
        // Asks both ways round. With one more entry in other, a comparison that walked only base's
        // entries would find nothing different.
        EXPECT_EQ(c.same, base.SameAttributes(other));
        EXPECT_EQ(c.same, other.SameAttributes(base));
    }
}

// Sources of equal entries made apart (the same drive read in two trees) hold them once after
// ShareEqualEntries, and only those: the same names and equal values, a text never a number. What
// either writes afterwards the other does not see; the stamps stand; the entries outlive the
// source that made them sharable, and a later equal source takes them too.
TEST(AttributeSource, SourcesOfEqualEntriesShareThemOnceMadeSharable) {
    // Builds the three entries from scratch on each call, so two results are equal without being
    // copies, and sharing between them can only come from ShareEqualEntries.
    const auto made = [](const std::function<void(AttributeSource&)>& change) {
        AttributeSource source;
        source.SetAttribute("ATTR_NAME_SHARE_TEST_A", AttributeValue("serial 1"));
        source.SetAttribute("ATTR_NAME_SHARE_TEST_B", AttributeValue(std::uint32_t{5}));
        source.SetAttribute("ATTR_NAME_SHARE_TEST_C", AttributeValue("CN0:1:17"));
        change(source);
        return source;
    };
    // Looks at ATTR_NAME_SHARE_TEST_A alone and stands for the whole source. Both sources must
    // hold that name, because the lookup's result is used without a test for null.
    const auto sharing = [](const AttributeSource& a, const AttributeSource& b) {
        return a.FindAttribute("ATTR_NAME_SHARE_TEST_A")
            ->SharesValueWith(*b.FindAttribute("ATTR_NAME_SHARE_TEST_A"));
    };
    struct Case {
        const char* what;
        std::function<void(AttributeSource&)> change;
        bool shared;
    };
    // In the rows that change B, C or D, the value of A is still equal on both sides, yet it must
    // not be shared: the entries are taken over as a whole or not at all.
    const Case cases[] = {
        {"equal entries", [](AttributeSource&) {}, true},
        {"another text at the end",
         [](AttributeSource& s) { s.SetAttributeFromString("ATTR_NAME_SHARE_TEST_C", "CN0:1:18"); },
         false},
        {"another text in the middle",
         [](AttributeSource& s) { s.SetAttributeFromString("ATTR_NAME_SHARE_TEST_A", "serial 2"); },
         false},
        {"the number's text",
         [](AttributeSource& s) { s.SetAttributeFromString("ATTR_NAME_SHARE_TEST_B", "5"); },
         false},
        {"one entry more",
         [](AttributeSource& s) { s.SetAttributeFromString("ATTR_NAME_SHARE_TEST_D", "x"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Held by pointer so that it can be destroyed before the other sources further down.
        auto first = std::make_unique<AttributeSource>(made([](AttributeSource&) {}));
        AttributeSource second = made(c.change);
        const std::uint64_t stamp = second.ContentStamp();
        // The first call offers the entries and the second finds them. Until then the two sources
        // hold equal values apart.
        first->ShareEqualEntries();
        second.ShareEqualEntries();
        EXPECT_EQ(c.shared, sharing(*first, second));
        // Sharing changes where the entries are kept, not what they are, so a stamp taken earlier
        // still stands for them.
        EXPECT_EQ(stamp, second.ContentStamp());
        EXPECT_EQ(c.shared, first->SameAttributes(second));
        if (!c.shared) continue;

        // Writing one entry parts the two sources. The first must keep its old text, and the
        // values not written may stay common to both.
        second.SetAttributeFromString("ATTR_NAME_SHARE_TEST_C", "written");
        EXPECT_EQ("CN0:1:17", first->GetAttributeString("ATTR_NAME_SHARE_TEST_C"));
        EXPECT_EQ("written", second.GetAttributeString("ATTR_NAME_SHARE_TEST_C"));
        EXPECT_TRUE(sharing(*first, second));  // the value itself, not written, stays shared

        // third joins while first is alive. first is then destroyed, and fourth must still find
        // the entries, which third alone keeps by now.
        AttributeSource third = made([](AttributeSource&) {});
        AttributeSource fourth = made([](AttributeSource&) {});
        third.ShareEqualEntries();
        first.reset();
        fourth.ShareEqualEntries();
        EXPECT_TRUE(sharing(third, fourth));
        EXPECT_EQ("CN0:1:17", fourth.GetAttributeString("ATTR_NAME_SHARE_TEST_C"));
        // Removing an entry from one sharer must leave the other with all three.
        fourth.RemoveAttribute("ATTR_NAME_SHARE_TEST_B");
        EXPECT_EQ(3u, third.AttributeCount());
    }
}

// Sources made, shared, written and dropped in several threads at once each read their own.
TEST(AttributeSource, SharingEqualEntriesAcrossThreadsKeepsEachSourceItsOwn) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([t, &wrong] {
            std::vector<AttributeSource> kept;
            // The values depend on round % 5, so there are only five different contents, and the
            // names are the same in all threads. Equal entries therefore meet often, across
            // threads as well.
            for (int round = 0; round < 300; ++round) {
                AttributeSource source;
                for (int i = 0; i < 12; ++i)
                    source.SetAttribute("ATTR_NAME_SHARE_THREADS_" + std::to_string(i),
                                        AttributeValue("value " + std::to_string(round % 5)));
                source.ShareEqualEntries();
                // Every third round writes right after sharing. Entry 0 must then read "own",
                // while entry 11 keeps the common value, and sources of other threads must not see
                // the change.
                if (round % 3 == 0)
                    source.SetAttribute("ATTR_NAME_SHARE_THREADS_0", AttributeValue("own"));
                const std::string expected =
                    round % 3 == 0 ? "own" : "value " + std::to_string(round % 5);
                if (!source.AttributeEquals("ATTR_NAME_SHARE_THREADS_0", expected) ||
                    !source.AttributeEquals("ATTR_NAME_SHARE_THREADS_11",
                                            "value " + std::to_string(round % 5)))
                    ++wrong[t];
                kept.push_back(std::move(source));
                // At eight sources one is dropped. round % 7 lies between 0 and 6, so the index is
                // in range, and it wanders, so sharers go away in varying order rather than oldest
                // first.
                if (kept.size() > 7) kept.erase(kept.begin() + static_cast<long>(round % 7));
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (int count : wrong) EXPECT_EQ(0, count);
}

// Value keys set on many devices hold one text; any other text (serial numbers, display texts
// with parameters) stays the device's own, so the shared table stays bounded.
TEST(AttributeSource, ValueKeysShareOneTextAndOtherTextsDoNot) {
    struct Case {
        std::string text;
        bool shared;
    };
    // A shared text starts with ATTR_VALUE_ or OPERATION_, has something after the prefix and is
    // at most 96 characters long: 11 + 85 and 10 + 86 are both 96 and shared, while one more X
    // makes 97 and is not. A lower-case letter or a "|" in the text rules it out too.
    const Case cases[] = {
        {"ATTR_VALUE_STATUS_OK", true},
        {"ATTR_VALUE_CACHE_RATIO_10_90", true},
        {"ATTR_VALUE_", false},
        {"ATTR_VALUE_STATUS_OK|1", false},
        {"ATTR_VALUE_Status", false},
        {"ATTR_VALUE_" + std::string(86, 'X'), false},
        {"ATTR_VALUE_" + std::string(85, 'X'), true},
        {"PWXKV0ABC123", false},
        {"STR_VALUE_OK", false},
        {"OPERATION_READ_PHYSICAL_DRIVE_INFO", true},
        {"OPERATION_", false},
        {"OPERATION_read", false},
        {"OPERATION_" + std::string(86, 'X'), true},
        {"OPERATION_" + std::string(87, 'X'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AttributeSource first;
        AttributeSource second;
        first.SetAttribute("ATTR_NAME_STATUS", AttributeValue(c.text));
        // The two sources are filled through different calls, and both must arrive at the one
        // shared text.
        second.SetAttributeFromString("ATTR_NAME_STATUS", c.text);
        second.SetAttribute("ATTR_NAME_OTHER", AttributeValue("before"));
        // The std::string copy has a buffer of its own, so equal addresses below cannot come from
        // the argument.
        second.SetAttribute("ATTR_NAME_OTHER", AttributeValue(std::string(c.text)));
        const std::string* a = first.FindAttribute("ATTR_NAME_STATUS")->Get<std::string>();
        const std::string* b = second.FindAttribute("ATTR_NAME_STATUS")->Get<std::string>();
        const std::string* other = second.FindAttribute("ATTR_NAME_OTHER")->Get<std::string>();
        EXPECT_EQ(c.text, *a);
        EXPECT_EQ(c.text, *b);
        EXPECT_EQ(c.text, *other);
        // Compares the addresses of the texts, not their contents; the contents were found equal
        // in all the rows just above.
        EXPECT_EQ(c.shared, a == b);
        EXPECT_EQ(c.shared, a == other) << "replacing a value shares it as well";
        // SharedValueText answers null for a text that is not one of the shared kind, so it must
        // agree with what the sources did.
        EXPECT_EQ(c.shared, Core::SharedValueText(c.text) != nullptr);
    }

    // A number is held as a number, never as a shared text.
    AttributeSource numbers;
    numbers.SetAttribute("ATTR_NAME_N", AttributeValue(5u));
    EXPECT_TRUE(numbers.GetAttribute("ATTR_NAME_N").Equals(AttributeValue(5u)));
}

TEST(AttributeSubscriber, SetAttributesMergesAndSetUnlessEmptySkipsEmptyText) {
    AttributeSource target;
    target.SetAttribute("ATTR_NAME_KEEP", AttributeValue("kept"));
    target.SetAttribute("ATTR_NAME_SHARED", AttributeValue("old"));
    AttributeSource source;
    source.SetAttribute("ATTR_NAME_SHARED", AttributeValue("new"));
    source.SetAttribute("ATTR_NAME_ADDED", AttributeValue("added"));

    // Merges instead of replacing: names missing from the given map stay, names in both take the
    // new value, and new names are added.
    target.SetAttributes(source.GetAttributes());
    EXPECT_EQ("kept", target.GetAttributeString("ATTR_NAME_KEEP"));
    EXPECT_EQ("new", target.GetAttributeString("ATTR_NAME_SHARED"));
    EXPECT_EQ("added", target.GetAttributeString("ATTR_NAME_ADDED"));

    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        target, Core::Attribute("ATTR_NAME_EMPTY", AttributeValue()));
    EXPECT_FALSE(target.HasAttribute("ATTR_NAME_EMPTY"));
    // The third argument lets an empty value through, so the name is stored with an empty value
    // instead of being skipped.
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        target, Core::Attribute("ATTR_NAME_EMPTY", AttributeValue()), true);
    EXPECT_TRUE(target.HasAttribute("ATTR_NAME_EMPTY"));
}

TEST(AttributeComposite, ChildrenKeepOrderAndRemovalTakesFirstByIdentity) {
    Core::AttributeComposite empty;
    EXPECT_EQ("", empty.GetName());
    EXPECT_EQ("", empty.GetValue().ToString());
    EXPECT_EQ(0u, empty.ChildCount());
    EXPECT_EQ("", empty.ToString());

    Core::AttributeComposite parent("DEVICE_INFO", AttributeValue("v"));
    Common::shared_ptr<Core::AttributeComposite> a(
        new Core::AttributeComposite("A", AttributeValue("1")));
    // twin equals a in name and value but is another object, so it can show whether removal
    // compares contents or identity.
    Common::shared_ptr<Core::AttributeComposite> twin(
        new Core::AttributeComposite("A", AttributeValue("1")));
    Common::shared_ptr<Core::AttributeComposite> b(
        new Core::AttributeComposite("B", AttributeValue("2")));
    parent.ReceiveComposite(a);
    parent.ReceiveComposite(b);
    // a is added a second time, so the children are a, b, a and the removal below has two
    // candidates.
    parent.ReceiveComposite(a);
    ASSERT_EQ(3u, parent.ChildCount());

    EXPECT_EQ(parent.ChildrenEnd(), parent.RemoveComposite(twin))
        << "an equal object is not the same child";
    // The first a goes and the answer points at the child that followed it, b. What remains is b,
    // a: the later a keeps its place.
    auto next = parent.RemoveComposite(a);
    ASSERT_NE(parent.ChildrenEnd(), next);
    EXPECT_EQ(b.Get(), next->Get());
    ASSERT_EQ(2u, parent.ChildCount());
    EXPECT_EQ(b.Get(), parent.ChildrenBegin()->Get());
    EXPECT_EQ(a.Get(), std::next(parent.ChildrenBegin())->Get());
}

// Leaves read as the nodes they stand for, in order with the nodes around them; a node made of a
// leaf stays in its place, so what is changed in it shows to later readers.
TEST(AttributeComposite, LeavesReadAsNodesInOrder) {
    // The leaves are given the address of this text, not a copy, so it is static and outlives the
    // composite.
    static const std::string kKind = "MEMBER";
    Core::AttributeMap shared;
    shared["ATTR_NAME_NAME"].Assign("bFirst");
    shared["ATTR_NAME_SIZE"] = AttributeValue(std::uint64_t{1});
    Core::AttributeMap second = shared;
    second["ATTR_NAME_NAME"].Assign("bSecond");

    Core::AttributeComposite parent("STRUCTURE", AttributeValue(Core::AttributeMap()));
    Common::shared_ptr<Core::AttributeComposite> before(
        new Core::AttributeComposite("BEFORE", AttributeValue("b")));
    Common::shared_ptr<Core::AttributeComposite> after(
        new Core::AttributeComposite("AFTER", AttributeValue("a")));
    parent.ReceiveComposite(before);
    // A leaf joins entries that other leaves may share with one entry of its own. Read as a node
    // it shows both: the name and size from the map and ATTR_NAME_VALUE from the last two
    // arguments.
    parent.ReceiveLeaf(&kKind, AttributeValue(shared), "ATTR_NAME_VALUE", "0x01");
    parent.ReceiveLeaf(&kKind, AttributeValue(second), "ATTR_NAME_VALUE", "0x02");
    parent.ReceiveComposite(after);
    ASSERT_EQ(4u, parent.ChildCount());
    // Before any walk LeafCount covers all four children, real nodes included. LeafAt tells them
    // apart by node, which is set for a child received as a composite and empty for a leaf.
    ASSERT_EQ(4u, parent.LeafCount());
    EXPECT_EQ(before.Get(), parent.LeafAt(0).node.Get());
    EXPECT_FALSE(parent.LeafAt(1).node);

    // One leaf made a node and changed: the walk shows the change, the other leaf as it was.
    const Common::shared_ptr<Core::AttributeComposite> made = parent.ExpandLeaf(2);
    EXPECT_EQ(made.Get(), parent.ExpandLeaf(2).Get()) << "made once";
    Core::AttributeMap changed = made->GetValue().ToAttributeMap();
    changed["ATTR_NAME_STATUS"].Assign("ok");
    // The map is edited apart and then assigned to the node. The walk shows the new entry only if
    // the parent kept this very node in the leaf's place.
    made->second.Assign(changed);

    std::vector<std::string> seen;
    for (auto it = parent.ChildrenBegin(); it != parent.ChildrenEnd(); ++it) {
        std::string line = (*it)->GetName();
        // Entries come out in name order, so ATTR_NAME_STATUS, added last, appears before
        // ATTR_NAME_VALUE in the expected line.
        const Core::AttributeMap map = (*it)->GetValue().ToAttributeMap();
        for (auto e = map.Begin(); e != map.End(); ++e)
            line += " " + e->first + "=" + e->second.ToString();
        seen.push_back(line);
    }
    EXPECT_EQ((std::vector<std::string>{
                  "BEFORE", "MEMBER ATTR_NAME_NAME=bFirst ATTR_NAME_SIZE=1 ATTR_NAME_VALUE=0x01",
                  "MEMBER ATTR_NAME_NAME=bSecond ATTR_NAME_SIZE=1 ATTR_NAME_STATUS=ok "
                  "ATTR_NAME_VALUE=0x02",
                  "AFTER"}),
              seen);
    // Position 2 must still be the node made earlier; a walk that made a fresh one from the leaf
    // would lose the added status.
    EXPECT_EQ(made.Get(), std::next(parent.ChildrenBegin(), 2)->Get());
    EXPECT_EQ(0u, parent.LeafCount()) << "the walk keeps nodes from then on";
    EXPECT_EQ(4u, parent.ChildCount());
    EXPECT_FALSE(shared.Contains("ATTR_NAME_VALUE")) << "the shared map is not changed";
}

// A member's shared entries: its name.
AttributeValue Named(const char* name) {
    Core::AttributeMap map;
    map["ATTR_NAME_NAME"].Assign(name);
    return AttributeValue(map);
}

// A search by name finds the first child of that name among leaves and nodes, also among children
// added after an earlier search and after the leaf it found was made a node; a child without the
// name reads as the empty name.
TEST(AttributeComposite, FindLeafByNameSeesEveryChildInOrder) {
    static const std::string kKind = "MEMBER";
    Core::AttributeComposite parent("STRUCTURE", AttributeValue(Core::AttributeMap()));
    parent.ReceiveLeaf(&kKind, Named("bFirst"), "ATTR_NAME_VALUE", "0x01");
    parent.ReceiveLeaf(&kKind, Named("bSame"), "ATTR_NAME_VALUE", "0x02");
    parent.ReceiveLeaf(&kKind, Named("bSame"), "ATTR_NAME_VALUE", "0x03");
    // The answer is an index. A name that is not found gives the number of children, so callers
    // compare with the count: 3 here, and 6 once three more children are added.
    EXPECT_EQ(1u, parent.FindLeafByName("ATTR_NAME_NAME", "bSame")) << "the first of two";
    EXPECT_EQ(3u, parent.FindLeafByName("ATTR_NAME_NAME", "bLater")) << "none yet";
    EXPECT_EQ(3u, parent.FindLeafByName("ATTR_NAME_NAME", "")) << "every child has a name";

    // Turning the leaf into a node must not move it: bSame is still found at index 1 in the table
    // below.
    parent.ExpandLeaf(1);
    parent.ReceiveComposite(Common::shared_ptr<Core::AttributeComposite>(
        new Core::AttributeComposite("NODE", Named("bLater"))));
    // This child's value is a plain text, not a map, so it has no name entry. It is the one that
    // the search for the empty name finds, at index 4.
    parent.ReceiveComposite(Common::shared_ptr<Core::AttributeComposite>(
        new Core::AttributeComposite("PLAIN", AttributeValue("text"))));
    parent.ReceiveLeaf(&kKind, Named("bLast"), "ATTR_NAME_VALUE", "0x04");
    const struct {
        const char* name;
        std::size_t found;
    } kCases[] = {{"bFirst", 0}, {"bSame", 1}, {"bLater", 3}, {"", 4}, {"bLast", 5}, {"bNone", 6}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.found, parent.FindLeafByName("ATTR_NAME_NAME", c.name));
    }
}

// Composites laid out alike share one reading of their names; each search still answers from the
// composite's own entries: other entries in the same number, the same in another order, and an
// entry changed since.
TEST(AttributeComposite, FindLeafByNameAnswersEachCompositeFromItsOwnEntries) {
    static const std::string kKind = "MEMBER";
    // Builds a new composite on each call, so anything one search leaves for the next is kept
    // outside the composite and must be checked against the new one's entries.
    const auto find = [](const std::vector<AttributeValue>& entries, const char* name) {
        Core::AttributeComposite parent("STRUCTURE", AttributeValue(Core::AttributeMap()));
        for (const AttributeValue& entry : entries)
            parent.ReceiveLeaf(&kKind, entry, "ATTR_NAME_VALUE", "0x00");
        return parent.FindLeafByName("ATTR_NAME_NAME", name);
    };
    AttributeValue a = Named("bA");
    const AttributeValue b = Named("bB");
    const AttributeValue c = Named("bC");
    // The first search has no earlier reading of these three entries to draw on; the next one,
    // with the same entries and another name, may reuse what this one read.
    EXPECT_EQ(1u, find({a, b, c}, "bB"));
    EXPECT_EQ(2u, find({a, b, c}, "bC")) << "the same entries";
    EXPECT_EQ(0u, find({Named("bC"), Named("bA"), Named("bB")}, "bC")) << "others as many";
    EXPECT_EQ(1u, find({b, a, c}, "bA")) << "the same in another order";
    // a gets a new value while b and c stay the same. Searching for bZ must now give 0, and the
    // old name bA must give 3, the number of children, meaning that it is not found.
    a = Named("bZ");
    EXPECT_EQ(0u, find({a, b, c}, "bZ")) << "an entry changed";
    EXPECT_EQ(3u, find({a, b, c}, "bA"));
}

}  // namespace
