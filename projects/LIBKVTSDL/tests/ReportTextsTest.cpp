// The report's number texts, generation time and device display names.

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "LIBKVTSDL/src/DeviceDisplayNames.h"
#include "LIBKVTSDL/src/ReportFormatters.h"
#include "LIBKVTSDL/src/ReportTexts.h"
#include "STORAGEMOD/operations/src/diagnostics/DiagnosticKeys.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "platform/src/FakeClock.h"
#include "platform/src/Services.h"

namespace {

using namespace KVTSDL_PRIVATE;

// A value's display text, as ValueText and a name's kept rule give it alike, also into a buffer
// that still holds the previous case's text.
TEST(ReportTexts, ValueTexts) {
    // Twelve two-digit zero elements. Alone they collapse to a count, "12 x [0x00]"; with one more
    // element appended the dump must come back element by element, so the same text serves both
    // outcomes.
    const std::string zeros = "0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00";
    const struct {
        // The context is empty except in the two member rows, where it makes a value under
        // ATTR_NAME_NAME read as a structure member's name: "bSenseCode" gives "ASC" and
        // "wBlockSize" gives "Block Size".
        std::string name, value, context, text;
    } cases[] = {
        {"ATTR_NAME_CACHE_DISABLE_CODE",
         "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED", "",
         "The cache state disable status is unknown or deprecated."},
        // The table is keyed by name and value joined.
        {"ATTR_NAME_CACHE_DISABLE_COD",
         "EATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED", "",
         "The cache state disable status is unknown or deprecated."},
        {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_UNLISTED", "", "ATTR_VALUE_UNLISTED"},
        {ATTR_NAME_NAME, "bSenseCode", ATTR_NAME_MEMBER, "ASC"},
        {ATTR_NAME_NAME, "wBlockSize", ATTR_NAME_MEMBER, "Block Size"},
        {ATTR_NAME_VALUE, "0xAB 0xCD", "", "0xab 0xcd"},
        {ATTR_NAME_VALUE, zeros, "", "All Zeroes (12 x [0x00])"},
        {ATTR_NAME_VALUE, "0x0000 0x0000 0x0000 0x0000 0x0000 0x0000 0x0000", "",
         "All Zeroes (7 x [0x0000])"},
        // A long dump is summarised only when every element is the first one's zeros, the last
        // one whole; else it is lower-cased, and only A to Z change.
        {ATTR_NAME_VALUE, zeros + " 0x0A", "", zeros + " 0x0a"},
        {ATTR_NAME_VALUE, "0x00 0x00 0x00 0x00 0x00 0x1F 0x00 0x00 0x00", "",
         "0x00 0x00 0x00 0x00 0x00 0x1f 0x00 0x00 0x00"},
        {ATTR_NAME_VALUE, zeros + " 0x0", "", zeros + " 0x0"},
        {ATTR_NAME_VALUE, "0x1F 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00", "",
         "0x1f 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00"},
        {ATTR_NAME_VALUE, "0xAZ@[`{ 0x\xC1\xDAQ 0xAZ@[`{ 0x\xC1\xDAQ 0xAZ@[`{ 0x\xC1\xDAQ", "",
         "0xaz@[`{ 0x\xC1\xDAq 0xaz@[`{ 0x\xC1\xDAq 0xaz@[`{ 0x\xC1\xDAq"},
        {ATTR_NAME_VALUE, "abc\1def", "", "abc"},
        // Cut at the first byte outside printable ASCII, wherever it lies in a longer text.
        {ATTR_NAME_VALUE, "printable text, then a unit\x1F separator", "",
         "printable text, then a unit"},
        {ATTR_NAME_VALUE, "exactly sixteen!\x7F", "", "exactly sixteen!"},
        {ATTR_NAME_VALUE, "0123456789\xC3\xA9", "", "0123456789"},
        {ATTR_NAME_VALUE, "~ ~ ~ ~ ~ ~ ~ ~ ~ !", "", "~ ~ ~ ~ ~ ~ ~ ~ ~ !"},
        {"", "plain", "", "plain"},
    };
    // Declared outside the loop so that each TextInto call finds the previous case's result; the
    // initial text gives the first case old content too. A TextInto that appended, or left a tail
    // behind, would fail the comparison.
    std::string reused = "a longer text than any case gives, left from before";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.value);
        EXPECT_EQ(c.text, ValueText(c.name, c.value, c.context));
        // The rule is chosen by name alone, with value and context given afterwards, so a caller
        // may keep one rule and use it for many values. It must agree with the direct ValueText
        // call.
        EXPECT_EQ(c.text, ValueTextRuleOf(c.name).Text(c.value, c.context));
        ValueTextRuleOf(c.name).TextInto(c.value, c.context, reused);
        EXPECT_EQ(c.text, reused);
    }
}

TEST(ReportFormatters, ByteSizes) {
    struct Case {
        std::uint64_t bytes;
        bool decimal;
        // Style selects only the suffix, KB for 1 and KiB for 0. The divisor stays 1024 for both:
        // 1536 bytes in style 1 are 1536 / 1024 = "1.5 KB".
        int style;
        const char* text;
    };
    // Results are cut, not rounded: 1048575 is one byte short of 1024 * 1024 and gives "1023 KiB"
    // or "1023.9 KB", and 1610612736 bytes (1.5 * 2^30) give "1 GiB" without the decimal. Below
    // 1024 there is no unit, though the decimal flag still adds ".0". The top row, 2^63, comes
    // back as plain digits.
    const Case cases[] = {
        {1023, false, 0, "1023"},
        {1023, true, 1, "1023.0"},
        {1024, false, 0, "1 KiB"},
        {1024, true, 1, "1.0 KB"},
        {1048575, false, 0, "1023 KiB"},
        {1048575, true, 1, "1023.9 KB"},
        {1536, true, 1, "1.5 KB"},
        {1610612736, false, 0, "1 GiB"},
        {std::uint64_t{1} << 50, true, 0, "1.0 PiB"},
        {std::uint64_t{1} << 63, false, 0, "9223372036854775808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, FormatByteSize(c.bytes, c.decimal, c.style)) << c.bytes;
}

TEST(ReportFormatters, MemberValues) {
    struct Case {
        const char* name;
        const char* value;
        // The offset takes part in the result, because one member name can stand for different
        // fields. For wTimerRemaining, 0x0258 (600) at offset 98 counts tenths of a second and
        // gives 60 seconds, 0x000f at offset 2 counts minutes, and offset 4 gives no text.
        const char* offset;
        const char* text;
    };
    // An empty text means that no readable form is given, as for an unlisted name or a malformed
    // value: the second bSASAddress row fails because its last byte has one digit. Scaling depends
    // on the member: dwRISSize 0x0008 is 8 * 512 bytes = 4 KiB, and wDaughterboardSizeInMB 0x0800
    // is 2048 MB = 2 GiB. Zero can be special too, as dwBigBlockCacheLineBypassLimit shows with
    // 1040 KiB.
    const Case cases[] = {
        {"wTimerRemaining", "0x0258", "98", "60 second(s)"},
        {"wTimerRemaining", "0x000f", "2", "15 minute(s)"},
        {"wTimerRemaining", "0x000f", "4", ""},
        {"bConnPhyRateLimit", "0x0b", "0", "12 Gbps"},
        {"bConnPhyRateLimit", "0x07", "0", "Invalid"},
        {"dwRISSize", "0x0008", "0", "4 KiB"},
        {"wDaughterboardSizeInMB", "0x0800", "0", "2 GiB"},
        {"wBlockSize", "0x0200", "0", "512 Bytes Per Block"},
        {"dwTotalBlocks", "0x10", "0", ""},
        {"dwBigBlockCacheLineBypassLimit", "0x0", "0", "1040 KiB"},
        {"bBackupPowerStatus", "0x03", "0", "Charged"},
        {"wOffsetToThing", "0x10", "0", "16"},
        {"wPHYCount", "0x08", "0", "8"},
        {"bSASAddress", "0x50 0x01 0x43 0x80 0x12 0x34 0x56 0x78", "0", "5001438012345678"},
        {"bSASAddress", "0x50 0x01 0x43 0x80 0x12 0x34 0x56 0x7", "0", ""},
        {"bUnknownMember", "0x01", "0", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, FormatMemberValue(c.name, c.value, c.offset)) << c.name << " " << c.value;
}

TEST(ReportFormatters, AttributeUnits) {
    struct Case {
        const char* name;
        const char* raw;
        // The device type matters for the total blocks: a physical drive's count becomes a size,
        // while a logical drive's count stays as it is.
        const char* type;
        std::uint64_t blockSize;
        const char* text;
    };
    // Block counts are multiplied by the block size first: 2048 * 512 is 1048576 bytes, shown as
    // "1.0 MB" for free blocks and "1 MiB" for useable ones. A physical drive's total uses powers
    // of ten instead: 585937500 * 512 = 300000000000 bytes = "300 GB". The delay compares text, so
    // "0" is "Disabled" but "00" is not, and drive numbers are shown counted from one.
    const Case cases[] = {
        {ATTR_NAME_FREE_BLOCKS, "2048", "", 512, "1.0 MB"},
        {ATTR_NAME_FREE_BLOCKS, "1", "", 512, "512.0"},
        {ATTR_NAME_USEABLE_BLOCKS, "2048", "", 512, "1 MiB"},
        {ATTR_NAME_TOTAL_BLOCKS, "585937500", ATTR_VALUE_TYPE_LOGICAL_DRIVE, 512, "585937500"},
        {ATTR_NAME_TOTAL_BLOCKS, "585937500", ATTR_VALUE_TYPE_PHYSICAL_DRIVE, 512, "300 GB"},
        {ATTR_NAME_MNP_DELAY, "0", "", 512, "Disabled"},
        {ATTR_NAME_MNP_DELAY, "00", "", 512, "00 min"},
        {ATTR_NAME_DRIVE_NUMBER, "0", "", 512, "1"},
        {ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED, "33.333", "", 512, "33.33%"},
        {ATTR_NAME_REBUILD_PERCENT_COMPLETE, "45", "", 512, "45%"},
        {ATTR_NAME_SECTORS, "63", "", 512, "63"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, ApplyAttributeUnits(c.name, c.raw, c.type, c.blockSize)) << c.name;
    // Far beyond the old 32-byte buffer: the whole number, no overrun.
    const std::string huge = FormatPercentText("3e38", 2);
    EXPECT_EQ('%', huge.back());
    // Written out, 3e38 has 39 digits before the point, which makes 40 characters with the percent
    // sign. More than 40 therefore shows that the decimals are present as well.
    EXPECT_GT(huge.size(), 40u);
}

TEST(ReportFormatters, TwelveHourTime) {
    // The fields are local time, as is the expected text, so the test does not depend on the
    // machine's time zone. Years count from 1900 and months from zero, which makes 126 and 2 March
    // 2026; tm_isdst of -1 leaves daylight saving for mktime to determine.
    std::tm local{};
    local.tm_year = 126;
    local.tm_mon = 2;
    local.tm_mday = 3;
    local.tm_isdst = -1;
    struct Case {
        int hour, minute;
        const char* suffix;
    };
    // The edges of the twelve-hour clock: hour 0 is 12 AM, hour 12 is 12 PM, and 21 becomes 9. The
    // leading space in each suffix matters, since it makes a padded "09:05:07PM" fail.
    for (const Case& c :
         {Case{0, 30, " 12:30:07AM"}, Case{12, 5, " 12:05:07PM"}, Case{21, 5, " 9:05:07PM"}}) {
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = 7;
        const std::time_t when = std::mktime(&local);
        Platform::FakeClock clock;
        clock.SetNow(std::chrono::system_clock::from_time_t(when));
        Platform::ServiceSet set;
        set.clock = &clock;
        // The set holds just a pointer to the fake clock. Being declared after it, this scope ends
        // first on each pass, while the clock still exists.
        Platform::ScopedServices scoped(set);
        const std::string text = CurrentDateTimeText();
        // Date and time are checked from opposite ends of the text, so what stands between them is
        // left open.
        EXPECT_EQ(0u, text.find("Tuesday March 03, 2026")) << text;
        EXPECT_TRUE(text.ends_with(c.suffix)) << text;
    }
}

// A minimal concrete device for the name tests: it carries the attributes it is given and fills in
// the overrides with the least that will do. Create it through Make, which also sets self_.
class NameDevice : public Core::DeviceComposite {
public:
    explicit NameDevice(std::initializer_list<std::pair<const char*, const char*>> attributes) {
        for (const auto& [name, value] : attributes)
            SetAttribute(name, Core::AttributeValue(value));
    }
    std::string GetIdText() override { return GetAttributeString(ATTR_NAME_TYPE); }
    // An empty handle: these devices cannot be cloned, so a test that needs a copy must not rely
    // on this class.
    Common::shared_ptr<Core::Device> Clone() override { return Core::DevicePtr(); }
    Core::OperationReturn accept(Core::VisitorDevice&) override { return Core::OperationReturn(); }
    // A top device answers the handle it was made under, as a tree's root does.
    Common::shared_ptr<Core::Device> GetSelf() override {
        // Below a parent the base class finds the handle. Without one the answer comes from self_,
        // and it is an empty handle if self_ was not set.
        if (HasParent()) return Core::DeviceComposite::GetSelf();
        return Common::shared_ptr<Core::Device>(self_.lock());
    }
    // Weak on purpose: a shared pointer to itself would keep the device alive for ever.
    std::weak_ptr<Core::Device> self_;
};

Core::DevicePtr Make(std::initializer_list<std::pair<const char*, const char*>> attributes) {
    auto* device = new NameDevice(attributes);
    const Core::DevicePtr handle(device);
    // This can be set only once the handle exists, as the constructor has no shared owner to refer
    // to yet. The raw pointer remains valid here because the handle now owns the device.
    device->self_ = handle.Std();
    return handle;
}

TEST(DeviceDisplayNames, ByType) {
    struct Case {
        const char* label;
        // An initializer_list does not own its elements. They live as long as the cases array
        // below, so a Case copied out of the test would refer to dead storage.
        std::initializer_list<std::pair<const char*, const char*>> attributes;
        const char* name;
    };
    // No row gives a block size, so "300 GB" shows that 512 bytes are assumed. The serial number
    // is trimmed. Without a total the size part is empty but its separating space remains, hence
    // the leading blank in " SAS 4Kn HDD". An NVMe adapter takes its fixed name even when a
    // marketing name is set, and a phy or a device without a type has no name.
    const Case cases[] = {
        {"non-RAID drive",
         {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE},
          {ATTR_NAME_TOTAL_BLOCKS, "585937500"},
          {ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS},
          {ATTR_NAME_SERIAL_NUMBER, "  ABC "}},
         "300 GB SAS HDD (SN: ABC)"},
        {"non-RAID drive, no total or serial",
         {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE},
          {ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS_4K}},
         " SAS 4Kn HDD"},
        {"NVMe HBA",
         {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA},
          {ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_NVME},
          {ATTR_NAME_MARKETING_NAME, "Named"}},
         "Standard NVM Express Controller"},
        {"HBA", {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA}}, "Host Bus Adapter"},
        {"cage", {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_DRIVE_CAGE}}, "Drive Cage"},
        {"cage on port",
         {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_DRIVE_CAGE}, {ATTR_NAME_PORT, "2I"}},
         "Drive Cage on Port 2I"},
        {"expander", {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_EXPANDER}}, "Expander"},
        {"phy", {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHY}}, ""},
        {"no type", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.name, DeviceDisplayName(Make(c.attributes))) << c.label;

    const Core::DevicePtr enclosure = Make({{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE}});
    const Core::DevicePtr expander = Make({{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_EXPANDER}});
    // The parent changes the name: the same type standing alone gives just "Expander" in the table
    // above.
    enclosure->ReceiveDevice(expander);
    EXPECT_EQ("Enclosure Expander", DeviceDisplayName(expander));
}

TEST(DeviceDisplayNames, OwningControllerSkipsFailedControllers) {
    const Core::DevicePtr failed =
        Make({{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER}});
    const Core::DevicePtr drive = Make({{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE}});
    failed->ReceiveDevice(drive);
    // A failed controller does not count as an owner, and with none found the device itself is the
    // answer, not an empty handle.
    EXPECT_EQ(drive, OwningController(drive));
    const Core::DevicePtr hba = Make({{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA}});
    const Core::DevicePtr below =
        Make({{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE}});
    hba->ReceiveDevice(below);
    // A host bus adapter does count as the owning controller.
    EXPECT_EQ(hba, OwningController(below));
    // The word for a failed controller carries no sign of the failure, so it cannot be used to
    // tell the two states apart.
    EXPECT_EQ("ArrayController", DeviceTypeWord(ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER));
    EXPECT_EQ("NonQuorvexPhysicalDrive",
              DeviceTypeWord(ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE));
}

}  // namespace
