// The command-line text catalogue: key texts, placeholders, value display texts and sizes.

#include "LIBKVTSCL/src/text/CLIStringMapper.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"

namespace {

using namespace KVTSCL_PRIVATE;

// The digit after "<" picks the argument and the word behind it never reaches the output, so with
// "4.0", "8", "7877" the part x<1Width> reads x8.
constexpr char kDataRate[] = "Negotiated PCIe Data Rate: PCIe <0Gen> x<1Width> (<2DataRate> MB/s)";

TEST(CommandLineCatalogue, KeysValuesAndSizesReadAsTheConsoleShowsThem) {
    // Holding each call as a function delays it until the loop runs it, so a failure is reported
    // under its own case's name.
    struct Case {
        const char* what;
        std::function<std::string()> actual;
        const char* expected;
    };
    // A key that is not found comes back as it stands, which is what lets a finished text pass
    // through a lookup unharmed. Sizes go in as KB and step up by 1024: 524288 / 1024 gives 512 MB
    // and 1572864 / 1048576 gives 1.5 GB. Megabytes drop their fraction, so 1048575 KB, just under
    // 1024 MB, reads 1023. The cache size comes back in GB without a unit, and a drive number is
    // shown one higher than it is stored, while a group number stays as it is.
    const Case cases[] = {
        {"status key", [] { return LookupText("ATTR_VALUE_STATUS_OK"); }, "OK"},
        {"attribute name", [] { return LookupText("ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER"); },
         "Answer"},
        {"RAID level", [] { return LookupText("ATTR_VALUE_RAID_5"); }, "5"},
        {"empty key", [] { return LookupText(""); }, ""},
        {"a text used as a key", [] { return LookupText("SED Type: "); }, "SED Type: "},
        {"unknown key", [] { return LookupText("STR_NO_SUCH_KEY"); }, "STR_NO_SUCH_KEY"},
        {"escaped text", [] { return LookupText(STR_CLI_SED_NOT_APPLICABLE_REASONS); },
         "Reasons: \n  - There are no applicable devices available\n  - The operation does not "
         "apply to one or more supplied devices\n  - SED encryption is not enabled on the current "
         "controller"},

        {"template filled",
         [] {
             return FormatString(kDataRate, {"4.0", "8", "7877"});
         },
         "Negotiated PCIe Data Rate: PCIe 4.0 x8 (7877 MB/s)"},
        {"an argument is not expanded again, a missing one is empty",
         [] {
             // The first argument looks like placeholder 1 itself; a second pass over the result
             // would turn it into 16. With no third argument, only the blank before MB/s is left
             // in the brackets.
             return FormatString(kDataRate, {"<1x>", "16"});
         },
         "Negotiated PCIe Data Rate: PCIe <1x> x16 ( MB/s)"},
        {"not a placeholder", [] { return FormatString("a <x> <5 <7b", {"A"}); }, "a <x> <5 <7b"},
        {"a key's text filled",
         [] {
             // Here the template is given by its key, which is looked up before the filling; the
             // data rate template above is no key and is used directly.
             return FormatString(STR_CLI_CACHE_RATIO_ADJUST_PROMPT, {"75", "25"});
         },
         "The maximum controller battery backed write cache size is smaller than the total cache "
         "size. The cache read/write ratio will be adjusted to 75% read / 25% write. Continue? "
         "(y/n)"},

        {"size", [] { return FormatAttributeValue("ATTR_NAME_VOLUME_SIZE_KB", "524288", ""); },
         "512 MB"},
        {"size in GB",
         [] { return FormatAttributeValue("ATTR_NAME_VOLUME_SIZE_KB", "1572864", ""); }, "1.5 GB"},
        {"size in TB", [] { return FormatAttributeValue("ATTR_NAME_USED_KB", "1610612736", ""); },
         "1.5 TB"},
        {"size below 1 MiB", [] { return FormatAttributeValue("ATTR_NAME_USED_KB", "1023", ""); },
         "1023 KB"},
        // The unit's text begins with a blank of its own.
        {"free space", [] { return FormatAttributeValue("ATTR_NAME_FREE_KB", "1048575", ""); },
         "1023  MB"},
        {"progress",
         [] { return FormatAttributeValue("ATTR_NAME_EXPAND_PERCENT_COMPLETE", "37.5", ""); },
         "37.50%"},
        {"whole progress",
         [] { return FormatAttributeValue("ATTR_NAME_REBUILD_PERCENT_COMPLETE", "37", ""); },
         "37%"},
        {"cache size",
         [] { return FormatAttributeValue("ATTR_NAME_CACHE_SIZE_TOTAL_KB", "4194304", ""); },
         "4.0"},
        {"drive number", [] { return FormatAttributeValue("ATTR_NAME_DRIVE_NUMBER", "0", ""); },
         "1"},
        {"enumerated value",
         [] { return FormatAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED", ""); },
         "Failed"},
        {"unique id", [] { return FormatAttributeValue("ATTR_NAME_UNIQUE_ID", "AC:5001", ""); },
         "AC:5001"},
        {"group number",
         [] { return FormatAttributeValue("ATTR_NAME_PARITY_GROUP_NUMBER", "2", ""); }, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual(), c.expected);
    }
    // These conversions count 512-byte blocks, not KB: 8589934592 / 2048 is 4194304 MiB, and
    // 1048576 blocks make the 512 MB that took 524288 KB above.
    EXPECT_EQ(ConvertSizeText("8589934592", kSizeMiB), 4194304.0);
    EXPECT_EQ(ConvertSizeText("4194304", kSizeGiB), 2.0);
    EXPECT_EQ(ConvertSizeToText(1048576), "512 MB");
}

TEST(CommandLineCatalogue, EntriesInKeyOrderWithTheirTexts) {
    // The keys stand out of order on purpose, and one entry is an array whose second element is
    // the text, so both accepted forms are read.
    const CLIStringMapper mapper(
        "{\n\"STR_B\":\"Beta "
        "<0x>\",\n\"STR_A\":[0,\"Alpha\"],\n\"STR_LAST_STRING_SENTINEL\":\"\"\n}\n");
    std::vector<std::string> seen;
    for (auto it = mapper.Begin(); it != mapper.End(); ++it)
        seen.push_back(std::string((*it).key) + "=" + std::string((*it).text));
    // Iteration sorts by key, leaves the sentinel out and hands the placeholder over unfilled.
    EXPECT_EQ(seen, (std::vector<std::string>{"STR_A=Alpha", "STR_B=Beta <0x>"}));
    EXPECT_EQ(mapper.FormatString("STR_B", {"1"}), "Beta 1");
    // The compiled-in catalogue is the file's: a text the file marks as invented reads the same.
    EXPECT_EQ(LookupText("ATTR_VALUE_STATUS_DEGRADED"), "Degraded");
}

}  // namespace
