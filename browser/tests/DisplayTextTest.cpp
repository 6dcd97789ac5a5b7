// Display texts, names, capacities, status messages and activities of the details views.

#include <gtest/gtest.h>

#include <string>

#include "ViewNodes.h"
#include "browser/src/views/Activities.h"
#include "browser/src/views/DeviceDetails.h"
#include "browser/src/views/DisplayNames.h"
#include "browser/src/views/DisplayText.h"
#include "browser/src/views/SmallDetails.h"
#include "browser/src/views/StatusMessages.h"
#include "browser/src/views/ViewKeys.h"

namespace {

using namespace viewtest;

// The attribute name picks the conversion, so each case pairs a name with a raw value and the
// exact text expected. A result such as STR_GB|4.3 is a string key followed by its argument, with
// | between them. Text that comes from a device therefore has its own | turned into &#x7C;, or it
// would read as an additional argument.
TEST(DisplayText, AttributesFormattedByName) {
    struct Case {
        const char* name;
        const char* value;
        const char* shown;
    };
    // Array numbers run through A to Z and go on in lower case, so 25 gives Z and 26 gives a,
    // while drive and bus numbers are shown one higher than stored. Total sizes come in units of
    // 1024 bytes and are shown in decimal units: 4188904 * 1024 = 4289437696 bytes rounds to 4.3
    // GB, and 322350 * 1024 = 330086400 bytes shows as 330 MB. The cache size is divided by 1024
    // and cut, so 1023 gives 0. Percentages are cut too, so a rebuild at 99.99 shows 99% and not
    // 100%.
    const Case cases[] = {
        {ATTR_NAME_ARRAY_NUMBER, "0", "A"},
        {ATTR_NAME_ARRAY_NUMBER, "25", "Z"},
        {ATTR_NAME_ARRAY_NUMBER, "26", "a"},
        {ATTR_NAME_DRIVE_NUMBER, "0", "1"},
        {ATTR_NAME_SCSI_BUS, "2", "3"},
        {ATTR_NAME_TOTAL_KB, "4188904", "STR_GB|4.3"},
        {ATTR_NAME_TOTAL_KB, "1000000", "STR_GB|1.0"},
        {ATTR_NAME_TOTAL_KB, "500000", "STR_GB|0.5"},
        {ATTR_NAME_TOTAL_KB, "322350", "STR_MB|330"},
        {ATTR_NAME_CACHE_SIZE_TOTAL_KB, "1048576", "STR_MIB|1024"},
        {ATTR_NAME_CACHE_SIZE_TOTAL_KB, "1023", "STR_MIB|0"},
        {ATTR_NAME_STRIPE_SIZE_KB, "256", "STR_KIB|256"},
        {ATTR_NAME_REBUILD_PERCENT_COMPLETE, "99.99", "99%"},
        {ATTR_NAME_EXPAND_PERCENT_COMPLETE, "12.5", "12.50%"},
        {ATTR_NAME_EXPAND_PERCENT_COMPLETE, "45.678", "45.67%"},
        {ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED, "undefined)", ""},
        {ATTR_NAME_SECTORS, "a|b", "a|b"},
        {ATTR_NAME_VENDOR_ID, "A|B [x]", "A&#x7C;B &#x5B;x&#x5D;"},
        {ATTR_NAME_VENDOR_ID, "a&b", "a&amp;b"},
        {ATTR_NAME_VENDOR_ID, "<i>'50%' $/\"</i>",
         "&lt;i&gt;&#x27;50&#x25;&#x27; &#x24;&#x2F;&quot;&lt;&#x2F;i&gt;"},
    };
    for (const Case& c : cases) {
        // Several cases share an attribute name, so the trace needs the value as well to tell
        // which one failed.
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        EXPECT_EQ(c.shown, KVTSAL::FormatAttributeForDisplay(c.name, c.value));
    }
}

// The row helpers append to section.second in the order they are called, so the comparison at the
// end checks the order of the rows as well as their texts.
TEST(DisplayText, RowsOfADevice) {
    const Core::DevicePtr drive =
        MakeNode(ATTR_VALUE_TYPE_LOGICAL_DRIVE, "LD",
                 {{ATTR_NAME_RAID, "ATTR_VALUE_RAID_5"},
                  {ATTR_NAME_STRIPE_SIZE_KB, "1024"},
                  {ATTR_NAME_STRIPE_SIZE_FULL_VOLUME_KB, "3072"},
                  {ATTR_NAME_CURRENT_TEMPERATURE, "40"},
                  {ATTR_NAME_BOOT_VOLUME_PRIMARY, "00000000000000000000000000000000"},
                  {ATTR_NAME_BOOT_VOLUME_SECONDARY, "ABC|"}});
    KVTSAL::DetailsSection section = KVTSAL::MakeSection("S");
    KVTSAL::AddAttributeRow(ATTR_NAME_SERIAL_NUMBER, drive, section);  // absent: no row
    KVTSAL::AddStripeSizeRow(drive, section);
    // With a current temperature and no other temperature on the device, the combined row shrinks
    // to a single value under the current temperature's name.
    KVTSAL::AddCombinedTemperatureRow(drive, section);
    KVTSAL::AddBootVolumeRow(ATTR_NAME_BOOT_VOLUME_PRIMARY, drive, section);
    KVTSAL::AddBootVolumeRow(ATTR_NAME_BOOT_VOLUME_SECONDARY, drive, section);
    // The stripe row nests two texts in one: [STR_MIB|1] is 1024 KiB and [STR_MIB|3] is 3072 KiB.
    // The brackets keep the inner | apart from the separators of the outer text, which is also why
    // [ and ] in device text are escaped. A secondary boot volume that can't be resolved still
    // gets a row, with its escaped text as the argument.
    const KVTSAL::DetailsRows expected{
        {ATTR_NAME_STRIPE_SIZE_KB, "<0strip> / <1stripe>|[STR_MIB|1]|[STR_MIB|3]"},
        {ATTR_NAME_CURRENT_TEMPERATURE, "STR_DEGREE_CELSIUS|40"},
        {ATTR_NAME_BOOT_VOLUME_PRIMARY, "STR_NONE"},
        {ATTR_NAME_BOOT_VOLUME_SECONDARY, "STR_BOOT_UNKNOWN_TEMPLATE|ABC&#x7C;"},
    };
    EXPECT_EQ(expected, section.second);
}

// Both figures come from the same byte count, and the binary size decides the unit of both:
// 1073741823 bytes is one short of 1 GiB, so the decimal part stays at 1073 MB instead of 1.07 GB.
TEST(CapacityText, BinaryThenDecimal) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // MiB and MB are cut to whole numbers, so 1048575 bytes gives 0 MiB and 1 MB. From 1 GiB on
    // there are two rounded decimals: 500107862016 / 1000000000 = 500.108 shows as 500.11. The
    // unit is chosen before rounding, which is how 1099511627775 bytes, one below 1 TiB, comes out
    // as 1024.00 GiB.
    const Case cases[] = {
        {0, "0 MiB (0 MB)"},
        {1048575, "0 MiB (1 MB)"},
        {1073741823, "1023 MiB (1073 MB)"},
        {1073741824, "1.00 GiB (1.07 GB)"},
        {500107862016, "465.76 GiB (500.11 GB)"},
        {1099511627775, "1024.00 GiB (1099.51 GB)"},
        {1099511627776, "1.00 TiB (1.10 TB)"},
        {4000787030016, "3.64 TiB (4.00 TB)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, KVTSAL::FormatCapacityText(c.bytes)) << c.bytes;
    // The volume size is stored in units of 1024 bytes: 488386584 * 1024 = 500107862016, the same
    // byte count as in the table above, so both must give the same text.
    const Core::DevicePtr drive =
        MakeNode(ATTR_VALUE_TYPE_LOGICAL_DRIVE, "LD", {{ATTR_NAME_VOLUME_SIZE_KB, "488386584"}});
    EXPECT_EQ("465.76 GiB (500.11 GB)", KVTSAL::GetLogicalDriveSizeText(drive));
}

// The return value tells whether the drive offers the statistics operation, not whether the
// operation delivered figures. The three drive states below are: not offered, offered with a
// result, and offered with an empty result.
TEST(SsdCacheStatisticsRows, CountersAndRoundedHitRates) {
    const Core::DevicePtr drive = MakeNode(ATTR_VALUE_TYPE_LOGICAL_DRIVE, "LD");
    KVTSAL::DetailsSection section = KVTSAL::MakeSection("S");
    // Without the operation the function returns false and leaves the section untouched, so a
    // caller can drop the section.
    EXPECT_FALSE(KVTSAL::AddSsdCacheStatisticsRows(drive, section));
    EXPECT_TRUE(section.second.Empty());

    // The result leaves out some counters on purpose; a counter that is missing from it gets no
    // row, as the expected list shows.
    OfferFixedResult(drive, OPERATION_READ_SSD_CACHE_STATS,
                     {{ATTR_NAME_READ_CACHE_HIT_RATE, "87.5"},
                      {ATTR_NAME_WRITE_CACHE_HITS, "7|"},
                      {ATTR_NAME_WRITE_CACHE_MISSES_TOTAL, "3"},
                      {ATTR_NAME_WRITE_CACHE_HIT_RATE, "12.49"}});
    EXPECT_TRUE(KVTSAL::AddSsdCacheStatisticsRows(drive, section));
    // Hit rates are rounded to the nearest whole number, 87.5 to 88 and 12.49 to 12, unlike the
    // progress percentages, which are cut. Counters are passed on as escaped text and not parsed,
    // so "7|" survives as 7&#x7C;.
    const KVTSAL::DetailsRows expected{
        {ATTR_NAME_READ_CACHE_HIT_RATE, "88%"},
        {ATTR_NAME_WRITE_CACHE_HITS, "7&#x7C;"},
        {ATTR_NAME_WRITE_CACHE_MISSES_TOTAL, "3"},
        {ATTR_NAME_WRITE_CACHE_HIT_RATE, "12%"},
    };
    EXPECT_EQ(expected, section.second);

    const Core::DevicePtr failing = MakeNode(ATTR_VALUE_TYPE_LOGICAL_DRIVE, "LD2");
    // An empty result still counts as offered: both hit rates fall back to a bare 0 without a
    // percent sign, and the counters get no rows.
    OfferFixedResult(failing, OPERATION_READ_SSD_CACHE_STATS, {});
    KVTSAL::DetailsSection rates = KVTSAL::MakeSection("S");
    EXPECT_TRUE(KVTSAL::AddSsdCacheStatisticsRows(failing, rates));
    const KVTSAL::DetailsRows zeros{{ATTR_NAME_READ_CACHE_HIT_RATE, "0"},
                                    {ATTR_NAME_WRITE_CACHE_HIT_RATE, "0"}};
    EXPECT_EQ(zeros, rates.second);
}

TEST(StatusMessages, CountsGroupsAndRows) {
    KVTSAL_PRIVATE::StatusMessageSet set;
    // A message holds its text key, the device ID, the severity and the numeric code. Key and ID
    // later form the message row, and the code goes to the codes row.
    set.Add({"STR_LDRIVE_IS_NOT_ALIGNED", "D", KVTSAL::STATUS_WARN, 806});
    set.Add({"STR_MSG_LDRIVE_IS_HIDDEN_FROM_OS", "D", KVTSAL::STATUS_INFO, 854});
    set.Add({"STR_B", "E", KVTSAL::STATUS_WARN, 812});
    set.Add({"STR_C", "F", KVTSAL::STATUS_WARN, 864});
    set.Add({"STR_ODD", "G", -1, 1});  // counted, never grouped
    // The literal pins the numeric value of the severity and not just the name of a constant. The
    // message with severity -1 must not affect it.
    EXPECT_EQ(1, set.HighestSeverity());
    EXPECT_EQ(1u, set.Count(KVTSAL::STATUS_INFO));
    EXPECT_EQ(3u, set.Count(KVTSAL::STATUS_WARN));
    EXPECT_EQ(0u, set.Count(KVTSAL::STATUS_FATAL));
    EXPECT_EQ(1u, set.Count(-1));
    EXPECT_EQ(5u, set.Messages().Size());

    const KVTSAL::GroupedStatusMessages grouped = set.GroupBySeverity();
    // There are four lists whatever the messages are, so a severity without messages has an empty
    // list. The assertion ends the test here if the size is off, before the rows below look up
    // their lists.
    ASSERT_EQ(4u, grouped.Size());
    KVTSAL::DetailsSection section = KVTSAL::MakeSection("STATUS");
    KVTSAL::AddStatusMessageRows(grouped, KVTSAL::STATUS_WARN, "STATUS_CODES_WARN",
                                 "STATUS_MESSAGES_WARN", section);
    KVTSAL::AddStatusMessageRows(grouped, KVTSAL::STATUS_FAIL, "STATUS_CODES_FAIL",
                                 "STATUS_MESSAGES_FAIL", section);
    // Codes are joined by a single |, but messages need || between them because a message has
    // single | characters inside it. Both rows keep the order in which the messages were added. A
    // severity without messages still produces its two rows, with empty texts.
    const KVTSAL::DetailsRows expected{
        {"STATUS_CODES_WARN", "806|812|864"},
        {"STATUS_MESSAGES_WARN", "STR_LDRIVE_IS_NOT_ALIGNED|LABEL|D||STR_B|LABEL|E||STR_C|LABEL|F"},
        {"STATUS_CODES_FAIL", ""},
        {"STATUS_MESSAGES_FAIL", ""},
    };
    EXPECT_EQ(expected, section.second);

    const KVTSAL_PRIVATE::StatusMessageSet empty;
    // An empty set reports severity 0, not -1, so it can't be told apart from a set whose highest
    // severity is 0 without looking at the counts.
    EXPECT_EQ(0, empty.HighestSeverity());
    for (const auto& list : empty.GroupBySeverity()) EXPECT_TRUE(list.Empty());
}

// Five logical drives under two arrays yield three tasks. They come out in tree order: the drives
// of the first array, then those of the second, in the order they were added.
TEST(Activities, TasksInTreeOrderWithOverlaysAndMessages) {
    const Core::DevicePtr controller = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C");
    const Core::DevicePtr a1 = AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "A1");
    const Core::DevicePtr l1 = AddNode(a1, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L1",
                                       {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_EXPANDING},
                                        {ATTR_NAME_EXPAND_PERCENT_COMPLETE, "45.678"}});
    // A recovering drive gives a task even without a percentage, unlike an expanding one.
    // HasPercentage then stays false and the message takes the form without progress.
    AddNode(a1, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L2",
            {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RECOVERING}});
    const Core::DevicePtr a2 = AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "A2");
    // An erasing drive that reports no progress counts as just started, so its percentage reads
    // 0.00.
    AddNode(a2, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L3",
            {{ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_ERASING}});
    AddNode(a2, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L4",  // expanding without progress: no task
            {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_EXPANDING}});
    AddNode(a2, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L5",  // not erasing: parity not looked at
            {{ATTR_NAME_ERASE_STATUS, "ATTR_VALUE_ERASE_STATUS_IDLE"},
             {ATTR_NAME_PARITY_INITIALIZATION_STATUS,
              ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS}});

    Common::vector<KVTSAL::ActiveTask> tasks;
    // The last argument makes the search go down into the arrays and their drives; the first one
    // is the ID the activities are asked for.
    KVTSAL::CollectActivities(Id(controller), controller, tasks, true);
    // The checks below index the list directly, so a wrong number of tasks has to end the test
    // here.
    ASSERT_EQ(3u, tasks.Size());
    EXPECT_EQ(Id(l1), tasks[0].DEVICE_ID);
    EXPECT_EQ("45.67", tasks[0].COMPLETION_PERCENTAGE);
    EXPECT_EQ("ICON_OVERLAY_ACTIVITY_EXPANDING", KVTSAL::GetActivityOverlayIcon(tasks[0]));
    EXPECT_EQ("STR_MSG_DEVICE_EXPANDING_WITH_PROGRESS|LABEL|" + Id(l1) + "|45.67",
              KVTSAL::GetActivityMessage(tasks[0]));
    EXPECT_FALSE(tasks[1].HasPercentage);
    EXPECT_EQ("STR_MSG_DEVICE_REBUILDING|LABEL|" + tasks[1].DEVICE_ID,
              KVTSAL::GetActivityMessage(tasks[1]));
    EXPECT_EQ(KVTSAL::kTaskErasing, tasks[2].TaskType);
    EXPECT_EQ("0.00", tasks[2].COMPLETION_PERCENTAGE);

    Common::vector<KVTSAL::ActiveTask> own;
    // Without the descent the controller alone is looked at, and it has no activity of its own.
    KVTSAL::CollectActivities(Id(controller), controller, own, false);
    EXPECT_TRUE(own.Empty());
    Common::vector<KVTSAL::ActiveTask> cache;
    // With the ":CC" ID the tasks of the drives stay out although the descent is asked for: they
    // belong to the controller's own ID.
    KVTSAL::CollectActivities(Id(controller) + ":CC", controller, cache, true);
    EXPECT_TRUE(cache.Empty());

    // The text gets exactly two decimals: shorter ones are padded, 7 to 7.00, and longer ones are
    // cut, 99.999 to 99.99, so a task doesn't show 100.00 before it is done.
    for (const auto& [text, cut] : {std::pair<const char*, const char*>{"100", "100.00"},
                                    {"7", "7.00"},
                                    {"99.999", "99.99"}}) {
        KVTSAL::ActiveTask task;
        KVTSAL::SetCompletionPercentage(task, text);
        EXPECT_EQ(cut, task.COMPLETION_PERCENTAGE) << text;
    }
}

TEST(DisplayNames, ControllerBySlot) {
    struct Case {
        Attributes attributes;
        bool embedded;
        const char* location;
        const char* label;
        // Null means the marketing text is not checked in this case. "kept" is the value the
        // string starts with, so it stands for a function that left the string alone.
        const char* marketing;
    };
    // Slot 0 means embedded, and a blade slot of 0 counts as no blade. "0b" is embedded too but
    // uses the plain slot texts, even with a blade slot set. With both numbers the blade slot
    // comes before the slot, 2|4. Without a slot attribute the location is unknown, the label is
    // empty and the marketing text isn't written. The first case has no marketing name, which
    // leaves an empty argument: STR_CONTROLLER_NAME_SLOT||3.
    const Case cases[] = {
        {{{ATTR_NAME_SLOT, "3"}, {ATTR_NAME_CONTROLLER_NAME, "X"}},
         false,
         "STR_CONTROLLER_LOCATION_SLOT|3",
         "STR_CONTROLLER_NAME_SLOT|X|3",
         "STR_CONTROLLER_NAME_SLOT||3"},
        {{{ATTR_NAME_SLOT, "0"}, {ATTR_NAME_CONTROLLER_NAME, "X"}, {ATTR_NAME_BLADE_SLOT, "0"}},
         true,
         "STR_CONTROLLER_LOCATION_EMBEDDED",
         "STR_CONTROLLER_NAME_EMBEDDED_SLOT|X",
         nullptr},
        {{{ATTR_NAME_SLOT, "0"}, {ATTR_NAME_CONTROLLER_NAME, "X"}, {ATTR_NAME_BLADE_SLOT, "2"}},
         true,
         "STR_CONTROLLER_LOCATION_BLADE_EMBEDDED|2",
         "STR_CONTROLLER_NAME_BLADE_EMBEDDED_SLOT|X|2",
         nullptr},
        {{{ATTR_NAME_SLOT, "0b"}, {ATTR_NAME_CONTROLLER_NAME, "X"}, {ATTR_NAME_BLADE_SLOT, "2"}},
         true,
         "STR_CONTROLLER_LOCATION_SLOT|0b",
         "STR_CONTROLLER_NAME_SLOT|X|0b",
         nullptr},
        {{{ATTR_NAME_SLOT, "4"}, {ATTR_NAME_CONTROLLER_NAME, "X|<b>"}, {ATTR_NAME_BLADE_SLOT, "2"}},
         false,
         "STR_CONTROLLER_LOCATION_BLADE_SLOT|2|4",
         "STR_CONTROLLER_NAME_BLADE_SLOT|X&#x7C;&lt;b&gt;|2|4",
         nullptr},
        {{{ATTR_NAME_CONTROLLER_NAME, "X"}}, false, "STR_CONTROLLER_LOCATION_UNKNOWN", "", "kept"},
    };
    for (const Case& c : cases) {
        const Core::DevicePtr controller =
            MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C", c.attributes);
        // Starts as the opposite of what is expected, so the check fails if the function doesn't
        // write the flag.
        bool embedded = !c.embedded;
        std::string location, label, marketing = "kept";
        KVTSAL::GetControllerName(controller, embedded, location, label, marketing);
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.embedded, embedded);
        EXPECT_EQ(c.location, location);
        EXPECT_EQ(c.label, label);
        if (c.marketing) {
            EXPECT_EQ(c.marketing, marketing);
        }
    }
    // Codes 1 to 6 double from 128 bytes: code 6 gives 128 * 2 * 2 * 2 * 2 * 2 = 4096. The
    // neighbours 0 and 7 are out of range and give the default key instead of a size.
    EXPECT_EQ("STR_SIZE_BYTE|128", KVTSAL::FormatPcieTransferSize(1));
    EXPECT_EQ("STR_SIZE_BYTE|4096", KVTSAL::FormatPcieTransferSize(6));
    EXPECT_EQ("ATTR_NAME_DEFAULT_VALUE", KVTSAL::FormatPcieTransferSize(0));
    EXPECT_EQ("ATTR_NAME_DEFAULT_VALUE", KVTSAL::FormatPcieTransferSize(7));
}

// The parent decides the template: a SEP under an enclosure gets more arguments than one directly
// under the controller.
TEST(DisplayNames, SepHeadingInAndOutsideAnEnclosure) {
    const Core::DevicePtr controller = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C");
    const Core::DevicePtr loose =
        AddNode(controller, ATTR_VALUE_TYPE_SEP, "S1", {{ATTR_NAME_VENDOR_ID, "  V  "}});
    // Vendor text is trimmed, "  V  " to V, and a missing value becomes a single blank, so the
    // arguments keep their positions.
    EXPECT_EQ("STR_SEP|V| | ", KVTSAL::GetSEPDisplayText(loose));
    const Core::DevicePtr enclosure = AddNode(controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "E");
    const Core::DevicePtr inside = AddNode(enclosure, ATTR_VALUE_TYPE_SEP, "S2",
                                           {{ATTR_NAME_PRODUCT_ID, "P"},
                                            {ATTR_NAME_WWID, "W"},
                                            {ATTR_NAME_PORT, "1I"},
                                            {ATTR_NAME_ACTIVE_PATH_PORT, "2E"},
                                            {ATTR_NAME_ACTIVE_PATH_BOX, "9"}});
    // The port of the active path, 2E, takes precedence over the drive's plain port attribute, 1I.
    EXPECT_EQ("STR_SEP_ENCLOSURE| |P|W|2E| ", KVTSAL::GetSEPDisplayText(inside));
}

TEST(DisplayNames, ArrayByKind) {
    const Core::DevicePtr controller = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C");
    const Core::DevicePtr spare = AddNode(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "P");
    const Core::DevicePtr backup =
        AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "B",
                {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN},
                 {ATTR_NAME_ARRAY_LABEL, "B"}});
    AddNode(backup, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L");
    Associate(backup, ASSOCIATION_SPARE_DRIVE, {spare});
    // The array type is looked at before the spares: this array has a spare, yet it gets the
    // backup name and not the one for arrays with spares. The last argument is the number of its
    // logical drives.
    EXPECT_EQ("STR_SPLIT_MIRROR_SET_BACKUP_ARRAY_NAME|B|1",
              KVTSAL::GetArrayDisplayName(backup, false));

    const Core::DevicePtr plain =
        AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "A", {{ATTR_NAME_ARRAY_LABEL, "A|"}});
    // An array without logical drives shows 0. The true argument selects the short form of the
    // name.
    EXPECT_EQ("STR_ARRAY_NAME_SHORT|A&#x7C;|0", KVTSAL::GetArrayDisplayName(plain, true));
    Associate(plain, ASSOCIATION_SPARE_DRIVE, {spare});
    AddNode(plain, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L1");
    // A logical drive below a mirror group counts as one of the array's, so L1 and L2 make 2.
    // Counting direct children would give 1.
    const Core::DevicePtr nested = AddNode(plain, ATTR_VALUE_TYPE_MIRROR_GROUP, "G");
    AddNode(nested, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L2");
    EXPECT_EQ("STR_ARRAY_NAME_WITH_SPARE_SHORT|A&#x7C;|2",
              KVTSAL::GetArrayDisplayName(plain, true));
}

}  // namespace
