/*
 * Turns a drive's own wear data into published hours, utilisation and wear-out attributes. Each of
 * the two readers first fetches the list of pages or logs the drive has, picks one source of wear
 * data from it, and hands the hours and the percentage used to its own estimate publisher; both
 * publishers end in PublishWearEstimate. The list has to come first, since the later choices test
 * its bits. Nothing is kept between calls, so what one call leaves behind is only the attributes
 * on the drive.
 */
#include "STORAGEMOD/operations/src/reads/physical/DriveWear.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <span>

#include "COMMANDMOD/core/src/atacmds/ATACommand.h"
#include "COMMANDMOD/core/src/atacmds/ATACommands.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalReadSupport.h"

namespace Operations {

namespace {

using PhysicalRead::Set;
using PhysicalRead::SetAlways;
using PhysicalRead::SetBoolean;

constexpr std::uint32_t kWearLogTimeout = 15;
constexpr std::uint8_t kWearLevelPage = 0x36;
constexpr std::uint8_t kSolidStateMediaPage = 0x11;
constexpr std::uint8_t kBackgroundScanPage = 0x15;
constexpr std::uint8_t kInformationalExceptionsPage = 0x2F;
constexpr std::uint8_t kAtaWearLevelLog = 0xB6;
constexpr std::uint8_t kAtaDeviceStatisticsLog = 0x04;

// The wear-level layout shared by SCSI page 36h and ATA log B6h.
constexpr std::size_t kWearHoursAt = 18;
constexpr std::size_t kWearUtilisationAt = 26;
constexpr std::size_t kWearLogFullAt = 28;

// Bit code % 8 of byte code / 8 stands for the page, so page 36h (54) is bit 6 of byte 6. The
// bitmap must hold 32 bytes to cover every possible code.
bool WearPageListed(const std::uint8_t* bitmap, std::uint8_t code) {
    return (bitmap[code / 8] & (1u << (code % 8))) != 0;
}

// Sends a LOG SENSE the wear readers keep fresh: never from the cache, time-out 15.
template <class Command>
bool SendWearFresh(Command& command, SCSIDevice& transport) {
    command.SetBypassCache(true);
    command.SetTimeout(kWearLogTimeout);
    return command.Execute(transport);
}

// The percentage goes back through utilisation because the caller needs it for the estimate, which
// has to wait until the trip state is known. The page counts in hundredths of a percent: 9750
// becomes 97.5.
void PublishWearLevelFields(Core::AttributeSource& drive, std::span<const std::uint8_t> page,
                            double& utilisation) {
    utilisation = Common::GetBe16(page, kWearUtilisationAt) / 100.0;
    Set(drive, ATTR_NAME_EXINFO_SSD_UTILIZATION,
        Core::AttributeValue(Common::DoubleToFixedString(utilisation)));
    // Only a word with all bits set means full; any other value publishes the false text.
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(EXINFO_LOG_FULL),
               Common::GetBe16(page, kWearLogFullAt) == 0xFFFF);
}

// Both c and hours must be above 0, since each is part of a divisor; the two callers check that.
// With c 20 and hours 4800 the drive wears 0.1 percent a day, so the 80 percent left last about
// 800 days. A c of 100 gives 0 days and the 56-day warning.
void PublishWearEstimate(Core::AttributeSource& drive, double c, double hours) {
    const double days = (100.0 - c) / ((c / hours) * 24.0);
    Set(drive, ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT,
        Core::AttributeValue(Common::UInt32ToString(static_cast<std::uint32_t>(days))));
    // The test uses the unrounded days: 56.5 is published as 56 yet raises no warning.
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(EXINFO_HAS_56DAY_WARNING), days <= 56.0);
    // The higher limit is tested first; the other way round, a c of 98 would stop at the 5 percent
    // warning.
    Set(drive, ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING,
        Core::AttributeValue(c >= 98.0   ? ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT
                             : c >= 95.0 ? ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT
                                         : ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE));
}

// Asks for one 512-byte sector, so the buffer must hold that many bytes.
bool ReadWearAtaLog(ATADevice& transport, std::uint8_t log, std::uint8_t page,
                    std::uint8_t* buffer) {
    ATAReadLogExt command(log, page, 1, buffer, 512);
    return command.Execute(transport);
}

}  // namespace

bool ReadSASExtendedInfo(Core::AttributeSource& drive, SCSIDevice& transport) {
    std::uint8_t bitmap[32] = {};
    ReadSupportedLogPages pages(bitmap);
    if (!SendWearFresh(pages, transport)) return false;
    SetAlways(drive, ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST,
              Core::AttributeValue(PhysicalRead::LogPageListText(bitmap, 256)));

    bool supported = false;
    double hours = 0, utilisation = 0;
    // Page 36h supplies hours and utilisation together; the other branch needs both 11h and 15h,
    // as each gives only one of them. The choice goes by the list alone: a listed 36h that fails
    // to read is not replaced by the other two.
    if (WearPageListed(bitmap, kWearLevelPage)) {
        std::uint8_t page[260] = {};
        ReadWLLPage wear(page);
        if (SendWearFresh(wear, transport)) {
            const std::uint16_t h = Common::GetBe16(page, kWearHoursAt);
            hours = h;
            Set(drive, ATTR_NAME_EXINFO_POWER_ON_HOURS,
                Core::AttributeValue(Common::UInt16ToString(h)));
            PublishWearLevelFields(drive, page, utilisation);
            supported = true;
        }
    } else if (WearPageListed(bitmap, kSolidStateMediaPage) &&
               WearPageListed(bitmap, kBackgroundScanPage)) {
        std::uint8_t media[12] = {};
        ReadSSMLogPage ssm(media);
        if (ssm.Execute(transport)) {
            // This byte counts whole percents, not hundredths, and its range runs to 255, hence
            // the cap.
            utilisation = std::min<double>(media[11], 100.0);
            Set(drive, ATTR_NAME_EXINFO_SSD_UTILIZATION,
                Core::AttributeValue(Common::DoubleToFixedString(utilisation)));
            supported = true;
        }
        // Read whatever became of page 11h, but hours alone do not set supported, so without a
        // utilisation no estimate follows.
        std::uint8_t scan[20] = {};
        ReadPDLogPage background(scan);
        if (background.Execute(transport)) {
            const auto minutes =
                static_cast<std::uint32_t>(Common::GetInteger(scan, 8, 4, std::endian::native));
            // The fraction of an hour is dropped: 150 minutes give 2.
            const auto h = static_cast<std::uint16_t>(static_cast<std::uint64_t>(minutes / 60.0));
            hours = h;
            Set(drive, ATTR_NAME_EXINFO_POWER_ON_HOURS,
                Core::AttributeValue(Common::UInt16ToString(h)));
        }
    }
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(EXINFO_SUPPORTED), supported);

    // Stays false when 2Fh is not listed or its first read fails, and the estimate is then not
    // held back.
    bool trip = false;
    if (WearPageListed(bitmap, kInformationalExceptionsPage)) {
        std::uint8_t exceptions[16] = {};
        ReadWLLSmartPageParam0 param0(exceptions);
        if (SendWearFresh(param0, transport)) {
            // Both bytes have to match; one alone is no trip.
            trip = exceptions[8] == 0x5D && exceptions[9] == 0x73;
            SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(EXINFO_HAS_SMART_TRIP_SSD_WEAROUT), trip);
        }
        std::uint8_t cycles[12] = {};
        ReadWLLSmartPageParam4 param4(cycles);
        if (SendWearFresh(param4, transport)) {
            char text[20];
            std::snprintf(
                text, sizeof text, "%ld",
                static_cast<long>(Common::GetBe32(std::span<const std::uint8_t>(cycles), 8)));
            Set(drive, ATTR_NAME_EXINFO_POWER_CYCLES, Core::AttributeValue(std::string(text)));
        }
    }
    // A drive that has reported the trip gets no new estimate. If only the hours are missing they
    // are still 0 here, and the call just turns the warnings off.
    if (supported && !trip) PublishWearOutEstimate(drive, utilisation, hours);
    return true;
}

bool ReadSATAExtendedInfo(Core::AttributeSource& drive, ATADevice& transport) {
    std::uint8_t directory[512] = {};
    if (!ReadWearAtaLog(transport, 0x00, 0, directory)) return false;
    const std::span<const std::uint8_t> words(directory);
    // The directory holds a 16-bit count per log, and a count other than 0 lists the log.
    // Recasting it as a bitmap lets the SCSI helpers serve here too: log B6h (182) is the word at
    // byte 364 and becomes bit 6 of byte 22.
    std::uint8_t listed[32] = {};
    for (unsigned log = 0; log < 256; ++log)
        if (Common::GetLe16(words, 2 * log) != 0) listed[log / 8] |= 1u << (log % 8);
    SetAlways(drive, ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST,
              Core::AttributeValue(PhysicalRead::LogPageListText(listed, 256)));

    bool supported = false;
    // As with SAS, a listed log that fails to read is not replaced by the second source.
    if (WearPageListed(listed, kAtaWearLevelLog)) {
        std::uint8_t page[512] = {};
        if (ReadWearAtaLog(transport, kAtaWearLevelLog, 0, page)) {
            // Big-endian, unlike the directory above, because this log shares the SCSI page's
            // layout.
            const std::uint16_t hours =
                Common::GetBe16(std::span<const std::uint8_t>(page), kWearHoursAt);
            Set(drive, ATTR_NAME_EXINFO_POWER_ON_HOURS,
                Core::AttributeValue(Common::UInt16ToString(hours)));
            const double utilisation =
                Common::GetBe16(std::span<const std::uint8_t>(page), kWearUtilisationAt) / 100.0;
            Set(drive, ATTR_NAME_EXINFO_SSD_UTILIZATION,
                Core::AttributeValue(Common::DoubleToFixedString(utilisation)));
            PublishSATAWearOutEstimate(utilisation, hours, drive);
            SetBoolean(
                drive, KVT_BOOLEAN_ATTRIBUTE(EXINFO_LOG_FULL),
                Common::GetBe16(std::span<const std::uint8_t>(page), kWearLogFullAt) == 0xFFFF);
            supported = true;
        }
    } else if (WearPageListed(listed, kAtaDeviceStatisticsLog)) {
        const std::uint32_t hours = ReadATAPowerOnHours(transport);
        const std::uint8_t utilisation = ReadATAPercentageUsed(transport);
        Set(drive, ATTR_NAME_EXINFO_POWER_ON_HOURS,
            Core::AttributeValue(Common::UInt32ToString(hours)));
        Set(drive, ATTR_NAME_EXINFO_SSD_UTILIZATION,
            Core::AttributeValue(Common::UInt8ToString(utilisation)));
        PublishSATAWearOutEstimate(utilisation, hours, drive);
        supported = true;
    }
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(EXINFO_SUPPORTED), supported);
    return true;
}

void PublishWearOutEstimate(Core::AttributeSource& drive, double utilisation, double hours) {
    const double c = std::min(utilisation, 100.0);
    // A zero in either would end in a division by zero in the estimate.
    if (hours > 0 && c > 0) return PublishWearEstimate(drive, c, hours);
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(EXINFO_HAS_56DAY_WARNING), false);
    Set(drive, ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING,
        Core::AttributeValue(ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE));
}

void PublishSATAWearOutEstimate(double utilisation, std::uint64_t hours,
                                Core::AttributeSource& drive) {
    if (utilisation > 0 && hours != 0)
        PublishWearEstimate(drive, std::min(utilisation, 100.0), static_cast<double>(hours));
}

std::uint32_t ReadATAPowerOnHours(ATADevice& transport) {
    std::uint8_t page[512] = {};
    if (!ReadWearAtaLog(transport, kAtaDeviceStatisticsLog, 0x01, page)) return 0;
    return Common::GetLe32(std::span<const std::uint8_t>(page), 16);
}

std::uint8_t ReadATAPercentageUsed(ATADevice& transport) {
    std::uint8_t page[512] = {};
    if (!ReadWearAtaLog(transport, kAtaDeviceStatisticsLog, 0x07, page)) return 0;
    // Values from 101 to 255 are cut to 100, so the published percentage and the estimate agree.
    return std::min<std::uint8_t>(page[8], 100);
}

}  // namespace Operations
