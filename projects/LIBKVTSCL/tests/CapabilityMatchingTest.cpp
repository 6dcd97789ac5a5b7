// Typed values against small capability trees: the options text of each kind of class, which
// value an instance matches and what the parameter check rewrites it into, the size words, and
// the refusal texts.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/perform/ParameterQuery.h"
#include "LIBKVTSCL/tests/support/CapabilityTrees.h"

namespace {

using namespace KVTSCL_PRIVATE;
using kvt_test::Cap;
using kvt_test::CapClass;
using kvt_test::CapInstance;
using kvt_test::CapRoot;

// Used both when the fixture's device offers its capabilities and when the check asks for them, so
// the two calls name the same operation.
constexpr char kTestOperation[] = "OPERATION_WRITE_TEST_SETTINGS";

// A range class whose bounds are KiB kept as text. Its single instance holds the maximum and is
// marked default, so in these trees "default" gives the same size as "max".
Cap VolumeSize(const std::string& minimum, const std::string& maximum) {
    Cap cls =
        CapClass("ATTR_NAME_VOLUME_SIZE_KB", true,
                 {{"ATTR_NAME_MINIMUM_VALUE", minimum}, {"ATTR_NAME_MAXIMUM_VALUE", maximum}});
    CapInstance(cls, maximum, true);
    return cls;
}

// Percentages of read cache, with 10 marked current and 40 marked default. Neither has to fit the
// increment a test passes in: the increment judges a typed ratio, while "default" takes the marked
// instance.
Cap CacheRatio(const std::string& increment, const std::string& minimum = "0",
               const std::string& maximum = "100") {
    Cap cls = CapClass("ATTR_NAME_CACHE_RATIO_READ_PERCENT", true,
                       {{"ATTR_NAME_MINIMUM_VALUE", minimum},
                        {"ATTR_NAME_MAXIMUM_VALUE", maximum},
                        {"ATTR_NAME_CACHE_RATIO_INCREMENT", increment}});
    CapInstance(cls, "10", false, true);
    CapInstance(cls, "40", true);
    return cls;
}

// The bounds count units of 16 KiB, while the user types KiB: 1 and 64 are offered as 16 to 1024,
// and a typed 32 becomes 2.
Cap Bypass(const std::string& minimum, const std::string& maximum) {
    Cap cls =
        CapClass("ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE", true,
                 {{"ATTR_NAME_MINIMUM_VALUE", minimum}, {"ATTR_NAME_MAXIMUM_VALUE", maximum}});
    CapInstance(cls, maximum, true, true);
    return cls;
}

// The bounds are decimal text for addresses shown and typed in hexadecimal: 16 is 0x10 and 119 is
// 0x77. The current instance, 222, lies outside them, and the expected options text lists the two
// bounds without it.
Cap I2cAddress() {
    Cap cls = CapClass("ATTR_NAME_CONTROLLER_I2C_ADDRESS", true,
                       {{"ATTR_NAME_MINIMUM_VALUE", "16"}, {"ATTR_NAME_MAXIMUM_VALUE", "119"}});
    CapInstance(cls, "222", false, true);
    return cls;
}

// Whole seconds from 1 to 30. The one instance, 5, is both default and current, yet the expected
// options text for this class carries no marks.
Cap ScanDuration() {
    Cap cls = CapClass("ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS", true,
                       {{"ATTR_NAME_MINIMUM_VALUE", "1"}, {"ATTR_NAME_MAXIMUM_VALUE", "30"}});
    CapInstance(cls, "5", true, true);
    return cls;
}

// A class without a range: one instance per value, in the given order, which is also the order of
// the options text. An index of -1 equals no position and so leaves that mark off everywhere.
Cap Choice(const std::string& name, const std::vector<std::string>& values, int defaultIndex,
           int currentIndex = -1) {
    Cap cls = CapClass(name, false);
    for (std::size_t i = 0; i < values.size(); ++i)
        CapInstance(cls, values[i], static_cast<int>(i) == defaultIndex,
                    static_cast<int>(i) == currentIndex);
    return cls;
}

// The parameter check with a printer, from a clean return code.
class ParameterCheck : public ::testing::Test {
protected:
    // The return code is a global that outlives a test, and a check that finds it nonzero does
    // nothing. It is cleared on both sides so that a refusal here cannot change the result of
    // another test in the same process.
    void SetUp() override { g_cliErrorCode = 0; }
    void TearDown() override { g_cliErrorCode = 0; }

    // Checks (name, typed) against a device offering a root of the classes; the rewritten value
    // in value, the output in Output().
    bool Check(const std::vector<Cap>& classes, const std::string& name, const std::string& typed,
               std::string& value, bool continueOnError = false,
               const kvt_test::CapAttributes& deviceAttributes = {}) {
        // The check rewrites the pair in place, so the value is read back from the list
        // afterwards. It is copied out after a refusal too, which lets a test see that the typed
        // text was left alone.
        AttributePairs parameters;
        parameters.PushBack(AttributePairs::value_type(name, typed));
        const bool ok = Check(classes, parameters, continueOnError, deviceAttributes);
        value = parameters[0].second;
        return ok;
    }
    // The form for several parameters: the caller's list is passed through and rewritten, and the
    // order of its pairs matters because a refusal ends the check before later pairs.
    bool Check(const std::vector<Cap>& classes, AttributePairs& parameters,
               bool continueOnError = false, const kvt_test::CapAttributes& deviceAttributes = {}) {
        // The type and label are where the words "array B" in the refusal texts come from.
        kvt_test::CapAttributes attributes = {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"},
                                              {"ATTR_NAME_ARRAY_LABEL", "B"}};
        attributes.insert(attributes.end(), deviceAttributes.begin(), deviceAttributes.end());
        // A new device is built for each call, so nothing set on one reaches the next check. With
        // no classes it still offers the operation, through a root that has no children.
        const Core::DevicePtr device =
            kvt_test::NewOfferingNode(attributes, kTestOperation, CapRoot(classes));
        return AnswerParameterQuery(facade_, device, kTestOperation, parameters, continueOnError);
    }
    std::string Output() { return out_.GetString(); }

    // Declared before facade_, whose printer is given this buffer's address: members are
    // constructed in this order and destroyed in reverse, so the buffer exists for the facade's
    // whole life.
    Common::OutputStreamToBuffer out_;
    CMFacade facade_{CLIPrinter(&out_, true)};
};

// The texts are compared in full, since blank lines, indentation and the order of the marks are
// part of what the console shows.
TEST(OptionTexts, EachKindOfClass) {
    // The values 0 and 30 come out as mode words: the current mark on 0 lands on the "disable"
    // line and the default mark on 30 lands on the "idle" line.
    Cap scan = CapClass("ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED", false);
    CapInstance(scan, "0", false, true);
    CapInstance(scan, "30", true);
    // The minimum of 0 is set apart as "disabled", so the printed range starts at 1 although the
    // class allows 0 to 30.
    Cap delay = CapClass("ATTR_NAME_SURFACE_ANALYSIS_DELAY", true,
                         {{"ATTR_NAME_MINIMUM_VALUE", "0"}, {"ATTR_NAME_MAXIMUM_VALUE", "30"}});
    CapInstance(delay, "3", true, true);
    struct Case {
        const char* what;
        Cap cls;
        std::string name;
        std::string expected;
    };
    // Sizes are divided by 1024 for display: 4194304000 KiB prints as 4096000. The MaxMBR line
    // appears there because the maximum exceeds 2097152 MiB, and is absent from the second row.
    // That row's maximum of 2 MiB is under its minimum of 10 MiB, so Max prints as 10 as well.
    const std::vector<Case> cases = {
        {"volume size", VolumeSize("1024", "4194304000"), "ATTR_NAME_VOLUME_SIZE_KB",
         "\nAvailable options are:\n   Max: 4096000 (Units in MB)\n   Min: 1 (Units in MB)\n"
         "   MaxMBR: Max. for MBR Partition Table (2097152 MB = 2 TB)\n"},
        {"volume size below 2 TiB, maximum under the minimum", VolumeSize("10240", "2048"),
         "ATTR_NAME_VOLUME_SIZE_KB",
         "\nAvailable options are:\n   Max: 10 (Units in MB)\n   Min: 10 (Units in MB)\n"},
        {"cache ratio", CacheRatio("5", "10", "90"), "ATTR_NAME_CACHE_RATIO_READ_PERCENT",
         "\nAvailable options are:\n   10% read / 90% write\n   .\n   .\n   90% read / 10% write\n"
         "\n   Values must be in increments of 5%\n"},
        {"bypass threshold", Bypass("1", "64"), "ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE",
         "\nAvailable options are:\n   [16..1024] KiB\n\n   Values must be in increments of 16\n"},
        {"scan duration", ScanDuration(), "ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS",
         "\nAvailable options are:\n   [1..30] seconds\n"},
        {"I2C address", I2cAddress(), "ATTR_NAME_CONTROLLER_I2C_ADDRESS",
         "\nAvailable options are:\n   Max: 0x77\n   Min: 0x10\n"},
        {"scan mode on the extended delay", scan, "surfacescanmode",
         "\nAvailable options are:\n   disable (current)\n   high\n"
         "   idle (default, with surfacescandelay=3)\n"},
        {"scan delay", delay, "ATTR_NAME_SURFACE_ANALYSIS_DELAY",
         "\nAvailable options are:\n   0 = disabled | [1..30] secs (current: 3, default: 3)\n\n"},
        {"boot volumes without children", CapClass("ATTR_NAME_BOOT_VOLUME_PRECEDENCE", false),
         "ATTR_NAME_BOOT_VOLUME_PRECEDENCE", "\nAvailable options are:\n   none\n"},
        {"values as lower-case words with marks",
         Choice("ATTR_NAME_ELEVATOR_SORT", {"Enabled", "Disabled", "Other"}, 0, 1),
         "ATTR_NAME_ELEVATOR_SORT",
         "\nAvailable options are:\n   enable (default value)\n   disable (current value)\n"
         "   other\n"},
        {"a list class without children", CapClass("ATTR_NAME_RAID", false), "ATTR_NAME_RAID",
         "\nAvailable options are:\n"},
        {"an empty class", Cap(), "ATTR_NAME_RAID",
         "\n   There are no options currently available.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No device is passed, so these texts rest on the class alone. That is why the cache ratio
        // row shows no current value: its mark is taken from a device attribute, as a later test
        // shows.
        EXPECT_EQ(DescribeAvailableOptions(c.cls, c.name, Core::DevicePtr(), "", "", false),
                  c.expected);
    }
}

// Each row: a class, a typed value, whether the check passes and the rewritten value, or a text
// the refusal holds.
TEST_F(ParameterCheck, MatchingAndRewriting) {
    // The class is held as a function so that a row builds its own tree when it runs; no node is
    // shared between rows or attached to two roots.
    struct Case {
        const char* what;
        std::function<Cap()> cls;
        std::string typed;
        bool passes;
        std::string expected;  // the rewritten value, or a piece of the output
    };
    const std::string ratio = "ATTR_NAME_CACHE_RATIO_READ_PERCENT";
    // An accepted value is rewritten into the class's units. 25/75 keeps the read part as
    // 25.000000 and passes by 5 but not by 10. Bypass 32 is 32/16 = 2. Size 1.5 is 1.5 * 1024 =
    // 1536 KiB, while 1.4 is 1433.6 and falls below the minimum. A ratio or size that meets a
    // bound takes the bound's own text, so 4 MiB becomes "4096.7". An I2C address is read as
    // hexadecimal with or without its prefix and keeps the typed spelling.
    const std::vector<Case> cases = {
        {"ratio by 5", [] { return CacheRatio("5"); }, "25/75", true, "25.000000"},
        {"ratio by 10", [] { return CacheRatio("10"); }, "25/75", false,
         "\"cacheratio=25/75\" is not a valid option for array B"},
        {"ratio alone is half and half", [] { return CacheRatio("5"); }, "50", true, "50.000000"},
        {"ratio not adding up", [] { return CacheRatio("5"); }, "30/60", false,
         "not a valid option"},
        {"ratio with decimals", [] { return CacheRatio("5"); }, "25.0/75.0", false,
         "Error: Invalid cache ratio."},
        {"ratio on a bound", [] { return CacheRatio("5"); }, "100/0", true, "100"},
        {"ratio default", [] { return CacheRatio("5"); }, "default", true, "40.000000"},
        {"ratio increment 0 matches nothing", [] { return CacheRatio("0"); }, "25/75", false,
         "not a valid option"},
        {"bypass not a multiple of 16", [] { return Bypass("1", "64"); }, "40", false,
         "\"writecachebypassthreshold=40\" is not a valid option"},
        {"bypass 32", [] { return Bypass("1", "64"); }, "32", true, "2.000000"},
        {"bypass 1024", [] { return Bypass("1", "64"); }, "1024", true, "64.000000"},
        {"bypass with a fraction", [] { return Bypass("1", "65"); }, "1024.5", false,
         "Error: Invalid write cache bypass threshold."},
        {"bypass beyond the maximum", [] { return Bypass("1", "64"); }, "1040", false,
         "not a valid option"},
        {"I2C 0x3C", I2cAddress, "0x3C", true, "0x3C"},
        {"I2C x3C", I2cAddress, "x3C", true, "x3C"},
        {"I2C 3C", I2cAddress, "3C", true, "3C"},
        {"I2C below the minimum", I2cAddress, "0x0F", false, "not a valid option"},
        {"size in MiB", [] { return VolumeSize("1024", "4194304000"); }, "1024", true, "1048576"},
        {"size maxmbr", [] { return VolumeSize("1024", "4194304000"); }, "maxmbr", true,
         "2147483648"},
        {"size maxmbr beyond the maximum", [] { return VolumeSize("1024", "1048576"); }, "maxmbr",
         false, "\"size=maxmbr\" is not a valid option"},
        {"size 1.5 is 1536 KiB", [] { return VolumeSize("1536", "4096"); }, "1.5", true, "1536"},
        {"size 1.4 is below 1536 KiB", [] { return VolumeSize("1536", "4096"); }, "1.4", false,
         "not a valid option"},
        {"size max", [] { return VolumeSize("1024", "4096"); }, "max", true, "4096"},
        {"size at the maximum keeps its text", [] { return VolumeSize("1024", "4096.7"); }, "4",
         true, "4096.7"},
        {"scan duration with a sign", ScanDuration, "+5", false, "not a valid option"},
        {"scan duration with a decimal point", ScanDuration, "5.0", false, "not a valid option"},
        {"scan duration max", ScanDuration, "max", true, "30"},
        {"list value by its word",
         [] {
             // The user types the short word "5", and the rewritten value is the full attribute
             // value that the word stands for.
             return Choice("ATTR_NAME_RAID", {"ATTR_VALUE_RAID_1", "ATTR_VALUE_RAID_5"}, 1);
         },
         "5", true, "ATTR_VALUE_RAID_5"},
        {"list default",
         [] {
             // The second value carries the mark, so a check that simply took the first instance
             // would fail here.
             return Choice("ATTR_NAME_RAID", {"ATTR_VALUE_RAID_1", "ATTR_VALUE_RAID_5"}, 1);
         },
         "default", true, "ATTR_VALUE_RAID_5"},
        {"default without a marked value stays",
         [] { return Choice("ATTR_NAME_RAID", {"ATTR_VALUE_RAID_1"}, -1); }, "default", true,
         "default"},
        {"list value the class lacks",
         [] { return Choice("ATTR_NAME_RAID", {"ATTR_VALUE_RAID_1"}, 0); }, "7", false,
         "\"raid=7\" is not a valid option for array B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused row leaves the code at 1, which would stop the next row's check before it
        // looked at anything.
        g_cliErrorCode = 0;
        // The buffer collects across calls; without this, a passing row after a refused one would
        // not find its output empty.
        out_.Clear();
        Cap cls = c.cls();
        std::string value;
        // The parameter's name is read from the class itself, so a row cannot pair a typed value
        // with the wrong class.
        const std::string name = cls->GetAttributeString("ATTR_NAME_ATTRIBUTE_NAME");
        EXPECT_EQ(Check({cls}, name, c.typed, value), c.passes) << Output();
        // Acceptance is silent and leaves the code at 0. A refusal must do both things: print its
        // reason and set the code to 1.
        if (c.passes) {
            EXPECT_EQ(value, c.expected);
            EXPECT_EQ(Output(), "");
            EXPECT_EQ(g_cliErrorCode, 0);
        } else {
            EXPECT_NE(Output().find(c.expected), std::string::npos) << Output();
            EXPECT_EQ(g_cliErrorCode, 1);
        }
    }
}

// The steps below share one buffer and one return code, so their order matters: a new step has to
// clear the buffer and must know which code the step before it left.
TEST_F(ParameterCheck, QueriesContinuationAndAnEarlierFailure) {
    std::string value;
    // The current cache ratio is marked in the answer to "?".
    EXPECT_FALSE(Check({CacheRatio("5")}, "ATTR_NAME_CACHE_RATIO_READ_PERCENT", "?", value, false,
                       {{"ATTR_NAME_CACHE_RATIO", "ATTR_VALUE_CACHE_RATIO_25_75"}}));
    // The marked 25% comes from the device's ATTR_VALUE_CACHE_RATIO_25_75 and not from the class,
    // whose current instance is 10. Because 25 lies strictly between the bounds it gets its own
    // line, with dots on both sides.
    EXPECT_EQ(Output(),
              "\nAvailable options are:\n   0% read / 100% write\n   .\n   .\n"
              "   25% read / 75% write (current value)\n   .\n   .\n   100% read / 0% write\n\n"
              "   Values must be in increments of 5%\n\n");
    // An answered query returns false, so nothing is performed, but it is not an error: the code
    // stays 0.
    EXPECT_EQ(g_cliErrorCode, 0);

    // With the continue flag a refused value is a message, and the code stays.
    out_.Clear();
    // The last argument is the continue flag. The result is still false, so a caller cannot take a
    // continued refusal for an accepted value.
    EXPECT_FALSE(Check({Choice("ATTR_NAME_RAID", {"ATTR_VALUE_RAID_1"}, 0)}, "ATTR_NAME_RAID", "7",
                       value, true));
    EXPECT_EQ(Output(),
              "\"raid=7\" is not a valid option for array B\nAvailable options are:\n"
              "   1 (default value)\nExecution will continue ...\n\n");
    EXPECT_EQ(g_cliErrorCode, 0);

    // An argument the capability does not describe takes only "default" and the accepted values.
    out_.Clear();
    // With no classes offered, this value passes unchanged, whereas "slow" below is refused with
    // the text for an argument that has no options.
    EXPECT_TRUE(Check({}, "ATTR_NAME_PARITY_INITIALIZATION_METHOD",
                      "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID", value));
    EXPECT_EQ(value, "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID");
    EXPECT_FALSE(Check({}, "ATTR_NAME_PARITY_INITIALIZATION_METHOD", "slow", value));
    EXPECT_NE(Output().find("Error: Invalid parameters. parityinitializationmethod"),
              std::string::npos)
        << Output();
    EXPECT_NE(Output().find("There are no options currently available."), std::string::npos);

    // A code left by an earlier step: nothing is checked and nothing is to be performed.
    out_.Clear();
    g_cliErrorCode = 1;
    // This ratio would otherwise pass and be rewritten to 25.000000. Finding it still as typed,
    // with no output, shows that the check returned before matching.
    EXPECT_FALSE(Check({CacheRatio("5")}, "ATTR_NAME_CACHE_RATIO_READ_PERCENT", "25/75", value));
    EXPECT_EQ(value, "25/75");
    EXPECT_EQ(Output(), "");

    // Two queries: that message alone; a parameter before a query is still checked.
    g_cliErrorCode = 0;
    AttributePairs two;
    two.PushBack(AttributePairs::value_type("ATTR_NAME_RAID", "?"));
    two.PushBack(AttributePairs::value_type("ATTR_NAME_VOLUME_SIZE_KB", "?"));
    EXPECT_FALSE(Check({Choice("ATTR_NAME_RAID", {"ATTR_VALUE_RAID_1"}, 0)}, two));
    // The whole output is compared: neither the options of the RAID class nor a "no options" text
    // for the size may appear beside the message.
    EXPECT_EQ(Output(), "\nError: Only one query can be issued at a time.\n\n");
    out_.Clear();
    // Cleared by hand because a code left by the refused pair of queries would keep the next check
    // from running.
    g_cliErrorCode = 0;
    AttributePairs invalidFirst;
    invalidFirst.PushBack(AttributePairs::value_type("ATTR_NAME_RAID", "7"));
    invalidFirst.PushBack(AttributePairs::value_type("ATTR_NAME_VOLUME_SIZE_KB", "?"));
    EXPECT_FALSE(Check({Choice("ATTR_NAME_RAID", {"ATTR_VALUE_RAID_1"}, 0)}, invalidFirst));
    EXPECT_NE(Output().find("\"raid=7\""), std::string::npos) << Output();
    // The device offers no size class, so answering the query would have printed this text. Its
    // absence shows that the refused first parameter ended the check.
    EXPECT_EQ(Output().find("There are no options"), std::string::npos) << Output();
}

TEST(CapabilityServices, SizeWordsAndSelections) {
    // RAID 5 and RAID 10, each with strip sizes 16 and 64 (64 default), sectors 32, and a size.
    Cap raid = CapClass("ATTR_NAME_RAID", false);
    // The two levels differ in their maximum, so a result of 3000 or 2000 tells which level's
    // branch was followed.
    for (const auto& [level, maximum] : std::vector<std::pair<std::string, std::string>>{
             {"ATTR_VALUE_RAID_5", "3000"}, {"ATTR_VALUE_RAID_10", "2000"}}) {
        Cap instance = CapInstance(raid, level);
        Cap strips = CapClass("ATTR_NAME_STRIPE_SIZE_KB", false);
        // The nesting is level, strip size, sectors, then volume size. A size is therefore found
        // only by choosing an instance at each of the three levels above it.
        instance->ReceiveCapability(strips);
        for (const std::string strip : {"16", "64"}) {
            Cap stripInstance = CapInstance(strips, strip, strip == "64");
            Cap sectors = CapClass("ATTR_NAME_SECTORS", false);
            stripInstance->ReceiveCapability(sectors);
            Cap sector = CapInstance(sectors, "32", true);
            // Under strip 16 the maximum is 99 and not the level's own, so a lookup that strayed
            // from the default strip of 64 would show up as 99.
            sector->ReceiveCapability(VolumeSize("1024", strip == "64" ? maximum : "99"));
        }
    }
    const Cap root = CapRoot({raid});
    const std::string create = "OPERATION_WRITE_CREATE_LOGICAL_DRIVE";
    struct Case {
        const char* what;
        std::string raid, size, expected;
    };
    // 1024 MiB becomes 1048576 KiB although the level's maximum is 3000: a number is converted
    // here, not checked against the range. 18014398509481984 is 2^54, and times 1024 it is 2^64,
    // one more than 64 bits hold, so the answer is "0". The same "0" stands for a dotted size,
    // which the parameter check accepts, and for a level that is not offered. "maxmbr" needs no
    // matching level.
    for (const Case& c : std::vector<Case>{
             {"maxmbr whatever the level", "7", "maxmbr", "2147483648"},
             {"MiB to KiB", "5", "1024", "1048576"},
             {"beyond 64 bits is no size", "5", "18014398509481984", "0"},
             {"max below RAID 10 and the defaults", "1+0", "max", "2000"},
             {"max below RAID 5", "5", "max", "3000"},
             {"min", "5", "min", "1024"},
             {"default", "5", "default", "3000"},
             {"a dotted size is no size", "5", "1.5", "0"},
             {"a level without instance", "kpw", "max", "0"},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            ResolveVolumeSizeKB(root, c.raid, "default", "default", "default", c.size, create),
            c.expected);
    }

    Cap five = Choice("ATTR_NAME_RAID", {"A", "B", "C", "D", "E"}, 2);
    const Cap wrapped = CapRoot({five});
    // C is the third of five values, so neither the first nor the last instance would satisfy
    // this.
    EXPECT_EQ(SelectCapabilityInstance(wrapped, "ATTR_NAME_RAID", "default")
                  ->GetAttributeString("ATTR_NAME_RAID"),
              "C");
    // A value without a match returns the capability that was passed in, not an empty pointer.
    // Callers cannot detect a miss by testing for null, unlike with FindMatchingInstance below.
    EXPECT_EQ(SelectCapabilityInstance(wrapped, "ATTR_NAME_RAID", "Z").Get(), wrapped.Get());
    EXPECT_TRUE(AnyChildHasAttributeValue(Choice("ATTR_NAME_RAID", {"ATTR_VALUE_RAID_50"}, 0),
                                          "ATTR_NAME_RAID", "ATTR_VALUE_RAID_50"));
    // Values are compared whole: ATTR_VALUE_RAID_5 is a prefix of the value present and must not
    // count as found.
    EXPECT_FALSE(AnyChildHasAttributeValue(Choice("ATTR_NAME_RAID", {"ATTR_VALUE_RAID_50"}, 0),
                                           "ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"));
    EXPECT_EQ(GetCapabilityDefaultValue(wrapped, "ATTR_NAME_RAID"), "C");
    // A class that is not offered gives an empty string, not an error.
    EXPECT_EQ(GetCapabilityDefaultValue(wrapped, "ATTR_NAME_SECTORS"), "");

    // The list rule: the first default, no current mark, no match.
    Cap twoDefaults = Choice("ATTR_NAME_RAID", {"A", "B"}, -1);
    // Choice can mark one default at most, so both marks are set by hand to create the tie.
    for (auto it = twoDefaults->ChildrenBegin(); it != twoDefaults->ChildrenEnd(); ++it)
        (*it)->SetAttribute("ATTR_NAME_DEFAULT_VALUE",
                            Core::AttributeValue("ATTR_VALUE_DEFAULT_VALUE_TRUE"));
    EXPECT_EQ(FindMatchingInstance(twoDefaults, "ATTR_NAME_RAID", "default")
                  ->GetAttributeString("ATTR_NAME_RAID"),
              "A");
    EXPECT_FALSE(FindMatchingInstance(twoDefaults, "ATTR_NAME_RAID", "current"));
    // The query sign is not a value, so even a range class finds no instance for it.
    EXPECT_FALSE(FindMatchingInstance(I2cAddress(), "ATTR_NAME_CONTROLLER_I2C_ADDRESS", "?"));
    // The class's one instance is 5, not the minimum of 1, yet "min" must still yield a result,
    // because a range answers it from its bounds.
    EXPECT_TRUE(FindMatchingInstance(ScanDuration(),
                                     "ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS", "min"));

    // The child search by kind: the later of two, none for "default" without a mark.
    Cap same = CapRoot({});
    // The instance hangs directly below the root without its class, since this search looks at the
    // children it is given for the attribute itself.
    same->ReceiveCapability(CapInstance(CapClass("ATTR_NAME_RAID", false), "X"));
    Cap later = CapInstance(CapClass("ATTR_NAME_RAID", false), "X");
    same->ReceiveCapability(later);
    // Both children carry X, so comparing values could not tell them apart; the pointers show that
    // the later one wins.
    EXPECT_EQ(FindCapabilityInstance(same, "ATTR_NAME_RAID", "X").Get(), later.Get());
    EXPECT_FALSE(FindCapabilityInstance(same, "ATTR_NAME_RAID", "default"));
    // The search returns the node in the tree itself and not a copy, so a change made through the
    // result reaches the tree.
    EXPECT_EQ(FindCapabilityClass(wrapped, "ATTR_NAME_RAID").Get(), five.Get());
}

TEST(CapabilityServices, RefusalsListsAndArgumentChecks) {
    const Core::DevicePtr array = kvt_test::NewPlainNode(
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"}, {"ATTR_NAME_ARRAY_LABEL", "A"}});
    // The message uses the word typed on the command line, "caching", in place of the attribute
    // name, and takes the kind and label from the device.
    EXPECT_EQ(BuildInvalidValueMessage(array, "ATTR_NAME_ARRAY_ACCELERATOR", "on"),
              "\"caching=on\" is not a valid option for array A");
    // An empty value drops the equals sign along with it, an empty name leaves the value alone in
    // the quotes, and with both empty a different sentence is used so that no empty quotes are
    // printed.
    EXPECT_EQ(BuildInvalidValueMessage(array, "ATTR_NAME_RAID", ""),
              "\"raid\" is not a valid option for array A");
    EXPECT_EQ(BuildInvalidValueMessage(array, "", "x"), "\"x\" is not a valid option for array A");
    EXPECT_EQ(BuildInvalidValueMessage(array, "", ""),
              "The inputted value is not valid for array A");

    const Cap marked = CapRoot(
        {Choice("ATTR_NAME_ELEVATOR_SORT",
                {"ATTR_VALUE_ELEVATOR_SORT_ENABLED", "ATTR_VALUE_ELEVATOR_SORT_DISABLED"}, 0, 0)});
    // Unlike the options text, this list keeps the full attribute values. When one value has both
    // marks, the default mark comes first.
    EXPECT_EQ(ListArgumentValues(array, marked, "ATTR_NAME_ELEVATOR_SORT", true),
              "   ATTR_VALUE_ELEVATOR_SORT_ENABLED (default value) (current value)\n"
              "   ATTR_VALUE_ELEVATOR_SORT_DISABLED\n");
    EXPECT_EQ(ListArgumentValues(array, marked, "ATTR_NAME_ELEVATOR_SORT", false).find("current"),
              std::string::npos);
    // An argument without a class gives an empty text and no heading, so a caller can tell that
    // there is nothing to list.
    EXPECT_EQ(ListArgumentValues(array, marked, "ATTR_NAME_RAID", true), "");

    // A dependent argument below the choice an attribute pair selects.
    Cap enable = Choice("ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE",
                        {"ATTR_VALUE_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE_TRUE"}, 0);
    // This is a handle to the instance inside the tree, so the class attached through it becomes
    // part of what enable offers, but only below this choice.
    Cap on = *enable->ChildrenBegin();
    on->ReceiveCapability(Choice("ATTR_NAME_VOLATILE_KEY", {"ATTR_VALUE_VOLATILE_KEY_TRUE"}, 0));
    Common::OutputStreamToBuffer out;
    const CMFacade facade{CLIPrinter(&out, true)};
    const std::string selector = "ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE";
    const std::string selected = "ATTR_VALUE_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE_TRUE";
    // An empty string means the argument is accepted; any other result is the refusal text itself.
    // The yes-or-no form below must agree with it.
    EXPECT_EQ(CheckCapabilityArgument(facade, enable, selector, selected, "ATTR_NAME_VOLATILE_KEY",
                                      "ATTR_VALUE_VOLATILE_KEY_TRUE", false),
              "");
    EXPECT_TRUE(IsCapabilityArgumentValid(facade, enable, selector, selected,
                                          "ATTR_NAME_VOLATILE_KEY",
                                          "ATTR_VALUE_VOLATILE_KEY_TRUE"));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the listed options unchecked.
    EXPECT_EQ(CheckCapabilityArgument(facade, enable, selector, selected, "ATTR_NAME_VOLATILE_KEY",
                                      "nope", false)
                  .rfind("Invalid parameters. \nAvailable options are:", 0),
              0u);
    // No instance carries the selecting value "missing", so there is no branch in which to look up
    // the dependent argument, and the answer is no.
    EXPECT_FALSE(IsCapabilityArgumentValid(facade, enable, selector, "missing",
                                           "ATTR_NAME_VOLATILE_KEY", "nope"));
    // The refusal above was returned and not printed; showing it is left to the caller.
    EXPECT_EQ(out.GetString(), "");

    EXPECT_FALSE(ContainsNonAscii("abc"));
    EXPECT_FALSE(ContainsNonAscii(""));
    // The escape has to end the literal, because a hexadecimal escape takes in any hex digits that
    // follow it. The byte is 233, above the ASCII limit of 127.
    EXPECT_TRUE(ContainsNonAscii("caf\xE9"));
}

}  // namespace
