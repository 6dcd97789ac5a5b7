// Raw controller values as attribute value keys, and the drive-type key.

#include <gtest/gtest.h>

#include <string>

#include "STORAGEMOD/schema/src/controller/ControllerValueTexts.h"
#include "STORAGEMOD/schema/tests/SchemaTestSupport.h"

namespace {

using namespace schematest;

// Pins down which attribute value key each raw controller value turns into, mostly at the edges of
// the known range and just past them. Mappers take a pointer into raw data, so ExpectRows narrows
// each value to one byte and passes its address. Rows hold int so that a failure prints a number
// and not a character. Codes of two bytes and priorities that depend on further arguments have
// tests of their own. The drive-type key is built from attributes of a drive and its controller,
// so that test sets up a small device tree for each row.
template <class Mapper>
void ExpectRows(Mapper mapper, std::initializer_list<std::pair<int, const char*>> rows) {
    for (const auto& [value, key] : rows) {
        const std::uint8_t raw = static_cast<std::uint8_t>(value);
        EXPECT_EQ(key, mapper(&raw)) << value;
    }
}

TEST(ValueTexts, CacheDisableCodesReadTheWordAtAnyAlignment) {
    // Named codes end at 33, with a gap that includes 11, 15 and 16; both the gap and anything
    // past the end give the same catch-all key. The 0x0100 row shows that the high byte counts:
    // its low byte alone would read as code 0, the wrong-board key.
    const std::pair<std::uint16_t, const char*> rows[] = {
        {0, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_WRONG_BOARD"},
        {10, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_KPW_ENABLER_MISSING"},
        {11, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED"},
        {15, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED"},
        {16, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED"},
        {33, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_CABLE_TO_BACKUP_SOURCE_ERROR"},
        {34, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED"},
        {0x0100, "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED"},
    };
    for (const auto& [code, key] : rows) {
        // The filler byte pushes the word one byte into the buffer, and the low byte comes first:
        // code 33 is stored as EE 21 00. A mapper that read from the wrong place would pick up the
        // EE.
        std::uint8_t structure[3] = {0xEE, static_cast<std::uint8_t>(code),
                                     static_cast<std::uint8_t>(code >> 8)};
        EXPECT_EQ(key, CacheDisableCodeText(structure + 1)) << code;
    }
    // A null pointer is accepted and gives the catch-all key.
    EXPECT_EQ("ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED",
              CacheDisableCodeText(nullptr));
}

TEST(ValueTexts, ControllerParameterAndDriveTables) {
    // 4 is the last known method; 5 already falls to the unknown key.
    ExpectRows(PathSelectionMethodText,
               {{0, "ATTR_VALUE_DEVICE_PATH_SELECTION_METHOD_AUTOMATIC"},
                {4, "ATTR_VALUE_DEVICE_PATH_SELECTION_METHOD_ACTIVE_ACTIVE_LOAD_BALANCED"},
                {5, "ATTR_VALUE_DEVICE_PATH_SELECTION_METHOD_UNKNOWN"}});
    // Unlisted values fall back to automatic detection here, not to an unknown key. That holds for
    // 2, inside the range, as well as for 11, past its end.
    ExpectRows(ForcedTransferModeText,
               {{0, "ATTR_VALUE_FORCED_TRANSFER_MODE_AUTOMATIC_DETECTION"},
                {1, "ATTR_VALUE_FORCED_TRANSFER_MODE_ASYNCHRONOUS"},
                {2, "ATTR_VALUE_FORCED_TRANSFER_MODE_AUTOMATIC_DETECTION"},
                {10, "ATTR_VALUE_FORCED_TRANSFER_MODE_ULTRA_320_ENABLE"},
                {11, "ATTR_VALUE_FORCED_TRANSFER_MODE_AUTOMATIC_DETECTION"}});
    ExpectRows(ForcedTransferWidthText,
               {{0, "ATTR_VALUE_FORCED_TRANSFER_WIDTH_AUTOMATIC_DETECTION"},
                {1, "ATTR_VALUE_FORCED_TRANSFER_WIDTH_NARROW"},
                {2, "ATTR_VALUE_FORCED_TRANSFER_WIDTH_AUTOMATIC_DETECTION"}});
    ExpectRows(ExternalArraySupportText, {{0, "ATTR_VALUE_QBX_SUPPORT_DRIVE_SUPPORTED"},
                                          {7, "ATTR_VALUE_QBX_SUPPORT_UNSUPPORTED_SMR_DRIVE"},
                                          {8, "ATTR_VALUE_QBX_SUPPORT_UNKNOWN"}});
    // 7 and 8 are separate codes that share one key. From 11 up to the largest byte value, 255,
    // the tested codes give the unknown-reason key.
    ExpectRows(RedundancyFailureText,
               {{0, ""},
                {1, "ATTR_VALUE_REDUNDANCY_STATE_FAIL_NOT_INSTALLED"},
                {7, "ATTR_VALUE_REDUNDANCY_STATE_FAIL_DRIVE_DISPARITY"},
                {8, "ATTR_VALUE_REDUNDANCY_STATE_FAIL_DRIVE_DISPARITY"},
                {10, "ATTR_VALUE_REDUNDANCY_STATE_FAIL_EXPANSION_IN_PROGRESS"},
                {11, "ATTR_VALUE_REDUNDANCY_STATE_FAIL_UNKNOWN_REASON"},
                {255, "ATTR_VALUE_REDUNDANCY_STATE_FAIL_UNKNOWN_REASON"}});
    // The fallback for 10 is the same key as for 0, so an unrecognised value reads as the most
    // restrictive setting.
    ExpectRows(DriveTypeMixingText, {{0, "ATTR_VALUE_DRIVE_TYPE_MIXING_NOT_ALLOWED"},
                                     {9, "ATTR_VALUE_DRIVE_TYPE_MIXING_NVME_ONLY"},
                                     {10, "ATTR_VALUE_DRIVE_TYPE_MIXING_NOT_ALLOWED"}});
}

// The key depends on the count as well as the priority byte. Without rapid, a count of 0 gives
// medium whatever the byte says; otherwise 0 is low, 117 is still medium and 118 is high.
TEST(ValueTexts, ExpandAndRebuildPriorities) {
    struct Case {
        bool rapid;
        std::uint16_t count;
        std::uint8_t priority;
        const char* expand;  // ExpandPriorityText (rapid ignored)
        const char* rebuild;
    };
    // Rapid levels do not rise steadily with the byte: with a count of 3, 64 is low, 65 is high,
    // 68 and 72 are medium, and 76 is medium-high. Replacing the mapping with simple thresholds
    // would break these rows. The count matters here too: 64 is high when it is 0.
    const Case cases[] = {
        {false, 0, 0, "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM", "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM"},
        {false, 0, 200, "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM", "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM"},
        {false, 3, 0, "ATTR_VALUE_EXPAND_PRIORITY_LOW", "ATTR_VALUE_REBUILD_PRIORITY_LOW"},
        {false, 3, 117, "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM", "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM"},
        {false, 3, 118, "ATTR_VALUE_EXPAND_PRIORITY_HIGH", "ATTR_VALUE_REBUILD_PRIORITY_HIGH"},
        {true, 0, 64, nullptr, "ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH"},
        {true, 3, 0, nullptr, "ATTR_VALUE_REBUILD_PRIORITY_RAPID_LOW"},
        {true, 3, 64, nullptr, "ATTR_VALUE_REBUILD_PRIORITY_RAPID_LOW"},
        {true, 3, 65, nullptr, "ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH"},
        {true, 3, 68, nullptr, "ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM"},
        {true, 3, 72, nullptr, "ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM"},
        {true, 3, 76, nullptr, "ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM_HIGH"},
        {true, 3, 118, nullptr, "ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rapid) + " " + std::to_string(c.count) + " " +
                     std::to_string(c.priority));
        // ExpandPriorityText takes no rapid argument, so the rapid rows leave its key null and
        // check only the rebuild text.
        if (c.expand) {
            EXPECT_EQ(c.expand, ExpandPriorityText(c.count, &c.priority));
        }
        EXPECT_EQ(c.rebuild, RebuildPriorityText(c.rapid, c.count, &c.priority));
    }
    // The values the parameter write stores read back as the levels set.
    const std::pair<std::uint8_t, const char*> written[] = {
        {0, "ATTR_VALUE_REBUILD_PRIORITY_RAPID_LOW"},
        {64, "ATTR_VALUE_REBUILD_PRIORITY_RAPID_LOW"},
        {72, "ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM"},
        {76, "ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM_HIGH"},
        {118, "ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH"}};
    // The count must not be 0 here, since the table above shows 64 reading as high in that case
    // instead of low.
    for (const auto& [value, key] : written) EXPECT_EQ(key, RebuildPriorityText(true, 1, &value));
}

// The key is put together from parts: a fixed prefix, the interface, HDD or SSD, then optional
// suffixes for the SED kind, shingled recording and 4K blocks. NVMe, SSD, Opal and 4096 give
// NVME_SSD_OPAL_SED_4K.
TEST(ValueTexts, DriveTypeKeys) {
    struct Case {
        const char* name;
        const char* interface;
        bool managedSed;
        const char* opal;
        const char* enterprise;
        const char* smr;
        const char* blockSize;  // null: absent
        const char* key;
    };
    // An unknown interface leaves its part empty and counts as HDD, which explains the double
    // underscore. SATA_BEHIND_SAS contains both names, and the SAS result depends on SAS being
    // looked for first. A block size of 512 adds no suffix.
    const Case cases[] = {
        {"SAS disk", "ATTR_VALUE_INTERFACE_SAS_HDD", false, nullptr, nullptr, nullptr, "512",
         "ATTR_VALUE_ARRAY_DRIVE_SAS_HDD"},
        {"NVMe Opal 4K", "ATTR_VALUE_INTERFACE_NVME_SSD", true,
         "ATTR_VALUE_DRIVE_MANAGED_SED_IS_OPAL_TRUE", nullptr, nullptr, "4096",
         "ATTR_VALUE_ARRAY_DRIVE_NVME_SSD_OPAL_SED_4K"},
        {"SATA shingled", "ATTR_VALUE_INTERFACE_SATA_HDD", false, nullptr, nullptr,
         "ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_DM", nullptr,
         "ATTR_VALUE_ARRAY_DRIVE_SATA_HDD_SMR_DM"},
        {"unknown interface", "ATTR_VALUE_INTERFACE_PARALLEL", false, nullptr, nullptr, nullptr,
         nullptr, "ATTR_VALUE_ARRAY_DRIVE__HDD"},
        {"SED without a managing controller", "ATTR_VALUE_INTERFACE_SAS_SSD", false,
         "ATTR_VALUE_DRIVE_MANAGED_SED_IS_OPAL_TRUE", nullptr, nullptr, nullptr,
         "ATTR_VALUE_ARRAY_DRIVE_SAS_SSD"},
        {"enterprise SED", "ATTR_VALUE_INTERFACE_SAS_HDD", true,
         "ATTR_VALUE_DRIVE_MANAGED_SED_IS_OPAL_FALSE",
         "ATTR_VALUE_DRIVE_MANAGED_SED_IS_ENTERPRISE_TRUE", nullptr, nullptr,
         "ATTR_VALUE_ARRAY_DRIVE_SAS_HDD_ENTERPRISE_SED"},
        {"managed, not a SED", "ATTR_VALUE_INTERFACE_SATA_SSD", true, nullptr, nullptr, nullptr,
         "4096", "ATTR_VALUE_ARRAY_DRIVE_SATA_SSD_4K"},
        {"SAS before SATA in the text", "ATTR_VALUE_INTERFACE_SATA_BEHIND_SAS", false, nullptr,
         nullptr, nullptr, nullptr, "ATTR_VALUE_ARRAY_DRIVE_SAS_HDD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = Schema::ModRoot::Create();
        auto controller = Add(root, Core::DevicePtr(new Schema::ArrayController("", 32, 128, "1")));
        // Set on the controller, not on the drive. A drive that reports Opal gets no SED suffix
        // unless its controller has this enabled.
        if (c.managedSed)
            controller->SetAttribute(
                ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED,
                Core::AttributeValue("ATTR_VALUE_CONTROLLER_MANAGED_SED_ENABLED_TRUE"));
        // The drive has to sit under the controller, because the key also depends on the setting
        // made there.
        auto drive = Add(controller, Typed(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "pd"));
        drive->SetAttribute(ATTR_NAME_INTERFACE, Core::AttributeValue(c.interface));
        // Null means the attribute is absent, which is not the same as a FALSE value: the
        // enterprise row sets Opal to FALSE and is still recognised through the enterprise
        // attribute.
        if (c.opal)
            drive->SetAttribute(ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL, Core::AttributeValue(c.opal));
        if (c.enterprise)
            drive->SetAttribute(ATTR_NAME_DRIVE_MANAGED_SED_IS_ENTERPRISE,
                                Core::AttributeValue(c.enterprise));
        if (c.smr)
            drive->SetAttribute(ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT,
                                Core::AttributeValue(c.smr));
        if (c.blockSize)
            drive->SetAttribute(ATTR_NAME_BLOCK_SIZE, Core::AttributeValue(c.blockSize));
        EXPECT_EQ(c.key, DriveTypeKey(drive));
    }
    // A null device is a permitted argument and must not be dereferenced.
    EXPECT_EQ("", DriveTypeKey(Core::DevicePtr()));
}

}  // namespace
