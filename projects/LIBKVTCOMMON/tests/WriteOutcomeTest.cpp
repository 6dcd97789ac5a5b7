// What both roads say of a write (the partly-done line, logical drives taken back or left, the
// arrays deleted before a failure, the defaults set, a drive's firmware, the firmware banks), and
// the value rules both apply to typed texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LIBKVTCOMMON/src/services/ValueRules.h"
#include "LIBKVTCOMMON/src/services/WriteOutcome.h"
#include "VELDMOD/core/src/OperationReturn.h"
#include "VELDMOD/core/src/PartlyDone.h"

namespace {

using Lines = std::vector<std::string>;

Core::OperationReturn FailedWith(const Lines& pairs) {
    Core::OperationReturn result("ATTR_VALUE_STATUS_FAILURE");
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2)
        result.SetAttributeFromString(pairs[k], pairs[k + 1]);
    return result;
}

// The lines come in one order, with the operation's numbers shown as users count them.
TEST(WriteOutcome, AFailedWriteNamesWhatItDidInOneOrder) {
    Core::OperationReturn partly = FailedWith({});
    Core::MarkPartlyDone(partly, "STR_PARTLY_DONE_CONTROLLER_DEFAULTS",
                         "STR_PARTLY_DONE_LOGICAL_DRIVES_NOT_ALL_DELETED");
    partly.SetAttributeFromString("ATTR_NAME_LOGICAL_DRIVES_TAKEN_BACK", "3,4");
    partly.SetAttributeFromString("ATTR_NAME_LOGICAL_DRIVES_CREATED", "2");
    partly.SetAttributeFromString("ATTR_NAME_ARRAY_LABEL", "C");
    KVTCOMMON::NoteDeletedBefore(partly, {"A", "B"}, {"0", "1", "2"});
    EXPECT_EQ((Lines{"STR_ERROR_WRITE_PARTLY_DONE|[STR_PARTLY_DONE_CONTROLLER_DEFAULTS]|"
                     "[STR_PARTLY_DONE_LOGICAL_DRIVES_NOT_ALL_DELETED]",
                     "STR_NOTE_LOGICAL_DRIVES_TAKEN_BACK|4, 5",
                     "STR_ERROR_LOGICAL_DRIVE_CREATED_WITH_ERRORS|3|C",
                     "STR_NOTE_ARRAYS_DELETED_BEFORE_FAILURE|A, B|1, 2, 3"}),
              KVTCOMMON::WhatAWriteDid(partly));
    // A drive left without its array's name still says it is there.
    EXPECT_EQ(Lines{"STR_ERROR_LOGICAL_DRIVE_CREATED_WITH_ERRORS|1|?"},
              KVTCOMMON::WhatAWriteDid(FailedWith({"ATTR_NAME_LOGICAL_DRIVES_CREATED", "0"})));
    EXPECT_TRUE(KVTCOMMON::WhatAWriteDid(FailedWith({})).empty());
    Core::OperationReturn none = FailedWith({});
    KVTCOMMON::NoteDeletedBefore(none, {}, {});
    EXPECT_TRUE(KVTCOMMON::WhatAWriteDid(none).empty());
    // A number the operation did not write as one stays as it came.
    EXPECT_EQ("1, x, 65536", KVTCOMMON::LogicalDriveNumbersShown("0,x,65535"));
}

// A write names what it did besides what was asked (the defaults before the last volume went, the
// cache sizes a take-back leaves); a drive flash names the firmware the drive runs, whatever the
// outcome.
TEST(WriteOutcome, TheDefaultsAndADrivesFirmwareAreNamed) {
    Core::OperationReturn deleted("ATTR_VALUE_STATUS_SUCCESS");
    deleted.SetAttributeFromString("ATTR_NAME_CONTROLLER_DEFAULTS_APPLIED", "true");
    EXPECT_EQ(Lines{"STR_NOTE_CONTROLLER_DEFAULTS_SET"}, KVTCOMMON::WhatAWriteDid(deleted));
    // A creation taken back that way does not claim the configuration is as it was.
    EXPECT_EQ(
        (Lines{"STR_NOTE_LOGICAL_DRIVES_TAKEN_BACK_SETTINGS_LEFT|1",
               "STR_NOTE_CONTROLLER_DEFAULTS_SET"}),
        KVTCOMMON::WhatAWriteDid(FailedWith({"ATTR_NAME_LOGICAL_DRIVES_TAKEN_BACK", "0",
                                             "ATTR_NAME_CONTROLLER_DEFAULTS_APPLIED", "true"})));
    // Nor one whose cache sizes stay as it set them.
    Core::OperationReturn cache = FailedWith({"ATTR_NAME_LOGICAL_DRIVES_TAKEN_BACK", "2"});
    EXPECT_FALSE(KVTCOMMON::NoteCacheSizesLeft(cache, "0", "4096", "0", "4096"));
    EXPECT_FALSE(KVTCOMMON::NoteCacheSizesLeft(cache, "", "4096", "409", "3687"));
    ASSERT_TRUE(KVTCOMMON::NoteCacheSizesLeft(cache, "0", "4096", "409", "3687"));
    EXPECT_EQ((Lines{"STR_NOTE_LOGICAL_DRIVES_TAKEN_BACK_SETTINGS_LEFT|3",
                     "STR_NOTE_CACHE_SIZES_LEFT|409|3687|0|4096"}),
              KVTCOMMON::WhatAWriteDid(cache));

    struct Case {
        const char* what;
        bool succeeded;
        Lines pairs;
        const char* line;
    };
    const Case cases[] = {
        {"took it", true, {"ATTR_NAME_DRIVE_FIRMWARE_AFTER", "ZK02"}, "TAKEN|ZK02"},
        {"took it, a later step failed",
         false,
         {"ATTR_NAME_DRIVE_FIRMWARE_AFTER", "ZK02"},
         "TAKEN|ZK02"},
        {"refused it", false, {"ATTR_NAME_DRIVE_FIRMWARE_AFTER", "ZK01"}, "NOT_TAKEN|ZK01"},
        {"holds it for later",
         true,
         {"ATTR_NAME_DRIVE_FIRMWARE_AFTER", "ZK01", "ATTR_NAME_DRIVE_FIRMWARE_DEFERRED", "true"},
         "DEFERRED|ZK01"},
        {"did not take the deferred image whole",
         false,
         {"ATTR_NAME_DRIVE_FIRMWARE_AFTER", "ZK01", "ATTR_NAME_DRIVE_FIRMWARE_DEFERRED", "true"},
         "NOT_TAKEN|ZK01"},
        {"not read again", false, {}, "UNKNOWN|ZK01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Core::OperationReturn result(c.succeeded ? "ATTR_VALUE_STATUS_SUCCESS"
                                                 : "ATTR_VALUE_STATUS_FAILURE");
        result.SetAttributeFromString("ATTR_NAME_DRIVE_FIRMWARE_BEFORE", "ZK01");
        for (std::size_t k = 0; k + 1 < c.pairs.size(); k += 2)
            result.SetAttributeFromString(c.pairs[k], c.pairs[k + 1]);
        EXPECT_EQ(Lines{std::string("STR_NOTE_DRIVE_FIRMWARE_") + c.line},
                  KVTCOMMON::WhatAWriteDid(result));
    }
}

TEST(WriteOutcome, FirmwareBanksAreNamedOnlyWhenTheNextStartDiffers) {
    struct Case {
        KVTCOMMON::FirmwareBanks banks;
        bool flashed;
        Lines lines;
    };
    const Case cases[] = {
        {{"2.10", "2.20", "2.10"}, true, {"STR_NOTE_FIRMWARE_PENDING_ACTIVATION|2.20"}},
        {{"2.10", "2.20", "2.10"}, false, {"STR_NOTE_FIRMWARE_BANKS|2.20|2.10"}},
        {{"2.10", "2.20", ""}, false, {"STR_NOTE_FIRMWARE_BANKS|2.20|?"}},
        {{"2.10", "2.10", "2.20"}, false, {}},  // it starts what runs: nothing waits
        {{"", "2.20", "2.10"}, true, {}},       // not read: nothing is claimed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banks.running + "/" + c.banks.next + "/" + c.banks.other);
        EXPECT_EQ(c.lines, KVTCOMMON::FirmwareBankLines(c.banks, c.flashed));
    }
}

TEST(ValueRules, TheFirstRuleBrokenIsNamed) {
    KVTCOMMON::TextValueRules label = KVTCOMMON::LabelRules(8);
    KVTCOMMON::TextValueRules secret;
    secret.asciiOnly = false;
    secret.minimumLength = 3;
    KVTCOMMON::TextValueRules hex;
    hex.hexOnly = true;
    struct Case {
        const char* value;
        const KVTCOMMON::TextValueRules* rules;
        const char* rule;
    };
    const Case cases[] = {
        {"", &label, ""},  // a label may be removed
        {"", &secret, "STR_RULE_REQUIRED"},
        {"renamed", &label, ""},
        {"donn\xc3\xa9"
         "es",
         &label, "STR_RULE_ASCII_ONLY"},
        {"donn\xc3\xa9"
         "es",
         &secret, ""},  // a secret takes any character
        {"abc\x7f", &secret, "STR_RULE_NO_CONTROL_CHARACTERS"},
        {"ab\tc", &label, "STR_RULE_NO_CONTROL_CHARACTERS"},
        {"abc\xc3", &secret, "STR_RULE_NO_CONTROL_CHARACTERS"},       // cut UTF-8
        {"\xf0\x9f\x98\x80", &secret, "STR_RULE_LENGTH_AT_LEAST|3"},  // one character
        {"123456789", &label, "STR_RULE_LENGTH_AT_MOST|8"},
        {"12345678", &label, ""},
        {"12ab", &hex, ""},
        {"12ag", &hex, "STR_RULE_HEX_ONLY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.rule, KVTCOMMON::BrokenTextRule(c.value, *c.rules));
    }
    EXPECT_EQ("STR_ERROR_VALUE_REFUSED|[logicaldrivelabel]|[STR_RULE_ASCII_ONLY]",
              KVTCOMMON::RefusedValueLine("logicaldrivelabel", "STR_RULE_ASCII_ONLY"));
}

}  // namespace
