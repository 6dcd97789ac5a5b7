/*
 * Reads wear, power-on time and transfer totals from a physical drive and publishes them as text
 * attributes on the drive itself, not in the operation's result. The drive's protocol attribute
 * picks the route: SCSI log pages for SAS, ATA logs for SATA, and no reads for anything else. Each
 * route first asks the drive which pages or logs it supports and then reads from those, with a
 * firmware prefix able to stand in for some missing entries. The returned status is success
 * whichever figures could be read.
 */
#include "STORAGEMOD/operations/src/diagnostics/ReadPhysicalDriveExtInfo.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <string>

#include "COMMANDMOD/core/src/atacmds/ATACommands.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/diagnostics/MaintenanceReadKeys.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

using namespace MaintenanceReadKeys;

namespace {

constexpr std::uint32_t kExtInfoLogTimeout = 15;
constexpr std::uint8_t kExtWearLevelPage = 0x36;
constexpr std::uint8_t kExtSolidStatePage = 0x11;
constexpr std::uint8_t kExtBackgroundScanPage = 0x15;
constexpr std::uint8_t kExtAtaWearLevelLog = 0xB6;
constexpr std::uint8_t kExtAtaStatisticsLog = 0x04;
constexpr std::size_t kExtAtaLogBytes = 512;

class ReadPhysicalDriveExtInfoFilter : public Core::Filter {
public:
    // Looks at nothing on the device and returns the default answer; the choice by protocol is
    // made later, in ReadExtInfoOf.
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device>) override {
        return Core::FilterReturn();
    }
};

void PublishDriveFigure(Core::AttributeSource& drive, const char* name, const std::string& text) {
    drive.SetAttribute(name, Core::AttributeValue(text));
}

// True for a firmware revision that begins with "ZL". The readers then try the wear figures even
// when the drive does not list the page or log that holds them.
bool VendorMarked(const Core::AttributeSource& drive) {
    return drive.HasAttribute(ATTR_NAME_FIRMWARE_REVISION) &&
           drive.GetAttributeString(ATTR_NAME_FIRMWARE_REVISION).starts_with("ZL");
}

// Fallback rating for drives that report none. The model is matched as a substring, so text around
// the model number does not matter; an unknown or absent model gives 0.
std::uint16_t RatedTerabytesOfModel(const Core::AttributeSource& drive) {
    if (!drive.HasAttribute(ATTR_NAME_DRIVE_MODEL)) return 0;
    const std::string model = drive.GetAttributeString(ATTR_NAME_DRIVE_MODEL);
    if (model.find("ST3000NC002") != std::string::npos) return 180;
    if (model.find("ST3000DM001") != std::string::npos) return 55;
    return 0;
}

// The wear-level page shared by SCSI page 36h and ATA log B6h. The SCSI read turns the rated
// terabytes and both block counts into host order; `fieldOrder` says how those three read.
void PublishWearLevelPage(Core::AttributeSource& drive, std::span<const std::uint8_t> page,
                          std::endian fieldOrder) {
    // The power-on hours and the utilization are big-endian on both routes, so they do not follow
    // fieldOrder. The page must hold at least 52 bytes, because the last field starts at 44 and is
    // 8 long.
    PublishDriveFigure(drive, ATTR_NAME_WLL_POWER_ON_HOURS,
                       Common::UInt16ToString(Common::GetBe16(page, 18)));
    // The field counts hundredths of a percent: a raw 1234 is formatted from 12.34.
    PublishDriveFigure(drive, ATTR_NAME_WLL_SSD_UTILIZATION,
                       Common::DoubleToFixedString(Common::GetBe16(page, 26) / 100.0));
    // A zero rating in the page counts as not reported and is replaced from the model table, which
    // may itself give 0.
    auto rated = static_cast<std::uint16_t>(Common::GetInteger(page, 21, 2, fieldOrder));
    if (rated == 0) rated = RatedTerabytesOfModel(drive);
    PublishDriveFigure(drive, ATTR_NAME_WLL_MAX_RATED_TB_PER_YEAR, Common::UInt16ToString(rated));
    PublishDriveFigure(drive, ATTR_NAME_WLL_TOTAL_LBA_READ,
                       Common::UInt64ToString(Common::GetInteger(page, 36, 8, fieldOrder)));
    PublishDriveFigure(drive, ATTR_NAME_WLL_TOTAL_LBA_WRITTEN,
                       Common::UInt64ToString(Common::GetInteger(page, 44, 8, fieldOrder)));
}

// Both settings must be made before Execute. Reads that call Execute directly, such as the two
// industry-standard pages of a SAS drive, do not get this timeout or the cache bypass.
template <class Command>
bool SendFresh(Command& command, SCSIDevice& transport) {
    command.SetBypassCache(true);
    command.SetTimeout(kExtInfoLogTimeout);
    return command.Execute(transport);
}

// The map holds one bit per page code, lowest bit first. Code 0x36 is 54, so it is found in byte 6
// under mask 0x40. The map must be 32 bytes long to cover all 256 codes.
bool Listed(const std::uint8_t* map, std::uint8_t code) {
    return (map[code / 8] & (1u << (code % 8))) != 0;
}

// ReadExtInfoOf passes the same object as drive and transport. If the list of supported pages
// cannot be read, nothing is published, not even for a marked drive.
void ReadSASDrive(Core::AttributeSource& drive, SCSIDevice& transport) {
    const bool marked = VendorMarked(drive);
    std::uint8_t map[32] = {};
    ReadSupportedLogPages pages(map);
    if (!SendFresh(pages, transport)) return;
    if (Listed(map, kExtWearLevelPage) || marked) {
        std::uint8_t page[260] = {};
        ReadWLLPage wear(page);
        if (SendFresh(wear, transport)) PublishWearLevelPage(drive, page, std::endian::native);
    }
    // Both pages must be listed before either is read, and the firmware mark does not help here.
    // Once past this test the two reads are independent, so one figure can appear without the
    // other.
    if (!Listed(map, kExtSolidStatePage) || !Listed(map, kExtBackgroundScanPage)) return;
    std::uint8_t media[12] = {};
    ReadSSMLogPage solidState(media);
    if (solidState.Execute(transport))
        PublishDriveFigure(drive, ATTR_NAME_INDUSTRY_STANDARD_SSD_UTILIZATION,
                           Common::UInt8ToString(media[11]));
    std::uint8_t scan[20] = {};
    ReadPDLogPage background(scan);
    if (background.Execute(transport)) {
        // The read turns the accumulated power-on minutes into host order.
        const auto minutes =
            static_cast<std::uint32_t>(Common::GetInteger(scan, 8, 4, std::endian::native));
        // Dividing by 60.0 keeps the fraction of an hour: 90 minutes become 1.5.
        PublishDriveFigure(drive, ATTR_NAME_INDUSTRY_STANDARD_POWER_ON_HOURS,
                           Common::DoubleToFixedString(minutes / 60.0));
    }
}

// Reads one page of a log; the buffer must hold kExtAtaLogBytes.
bool ReadAtaLog(ATADevice& transport, std::uint8_t log, std::uint8_t page, std::uint8_t* buffer) {
    ATAReadLogExt command(log, page, 1, buffer, kExtAtaLogBytes);
    return command.Execute(transport);
}

// Device statistics page 1: power-on hours and the blocks written and read.
bool PublishAtaStatistics(Core::AttributeSource& drive, ATADevice& transport) {
    std::uint8_t page[kExtAtaLogBytes] = {};
    if (!ReadAtaLog(transport, kExtAtaStatisticsLog, 1, page)) return false;
    const std::span<const std::uint8_t> bytes(page);
    // Drops the top 16 bits of each eight-byte statistic, because the ATA layout keeps flags in
    // the highest byte. For example, 0xC000000000001000 becomes 4096.
    constexpr std::uint64_t kLow48 = (std::uint64_t{1} << 48) - 1;
    PublishDriveFigure(drive, ATTR_NAME_WLL_POWER_ON_HOURS,
                       Common::UInt32ToString(Common::GetLe32(bytes, 16)));
    PublishDriveFigure(drive, ATTR_NAME_WLL_TOTAL_LBA_WRITTEN,
                       Common::UInt64ToString(Common::GetLe64(bytes, 24) & kLow48));
    PublishDriveFigure(drive, ATTR_NAME_WLL_TOTAL_LBA_READ,
                       Common::UInt64ToString(Common::GetLe64(bytes, 40) & kLow48));
    // This page supplies no rating, so it comes from the model table alone.
    PublishDriveFigure(drive, ATTR_NAME_WLL_MAX_RATED_TB_PER_YEAR,
                       Common::UInt16ToString(RatedTerabytesOfModel(drive)));
    return true;
}

// Unlike the wear figures, these two are published even when a read fails, and then carry the
// initial 0.
void PublishAtaStandardFigures(Core::AttributeSource& drive, ATADevice& transport) {
    std::uint8_t hoursPage[kExtAtaLogBytes] = {};
    std::uint32_t hours = 0;
    if (ReadAtaLog(transport, kExtAtaStatisticsLog, 1, hoursPage))
        hours = Common::GetLe32(std::span<const std::uint8_t>(hoursPage), 16);
    std::uint8_t endurancePage[kExtAtaLogBytes] = {};
    std::uint8_t used = 0;
    // The endurance indicator may exceed 100 on a drive used past its rated life, so it is capped:
    // 130 is published as 100.
    if (ReadAtaLog(transport, kExtAtaStatisticsLog, 7, endurancePage))
        used = std::min<std::uint8_t>(endurancePage[8], 100);
    PublishDriveFigure(drive, ATTR_NAME_INDUSTRY_STANDARD_POWER_ON_HOURS,
                       Common::UInt32ToString(hours));
    PublishDriveFigure(drive, ATTR_NAME_INDUSTRY_STANDARD_SSD_UTILIZATION,
                       Common::UInt8ToString(used));
}

void ReadSATADrive(Core::AttributeSource& drive, ATADevice& transport) {
    const bool marked = VendorMarked(drive);
    std::uint8_t directory[kExtAtaLogBytes] = {};
    // Log 0 is the directory, with one little-endian word per log address giving its page count,
    // where 0 means unsupported. Log 0x04 is looked up at byte 8 and log 0xB6 at byte 364.
    const bool listed = ReadAtaLog(transport, 0x00, 0, directory);
    const std::span<const std::uint8_t> words(directory);
    const bool statistics = listed && Common::GetLe16(words, 2 * kExtAtaStatisticsLog) != 0;
    if (listed || marked) {
        // The wear-level log is preferred, and the statistics log is used only when it is not
        // listed. A failed wear-level read does not fall back to statistics. A marked drive gets
        // the statistics attempt even without a readable directory.
        if (listed && Common::GetLe16(words, 2 * kExtAtaWearLevelLog) != 0) {
            // The three fields that the SCSI read converts are still big-endian in this log.
            std::uint8_t page[kExtAtaLogBytes] = {};
            if (ReadAtaLog(transport, kExtAtaWearLevelLog, 0, page))
                PublishWearLevelPage(drive, page, std::endian::big);
        } else if (statistics || marked) {
            PublishAtaStatistics(drive, transport);
        } else {
            return;
        }
    }
    // These come in addition to the figures above, and only when the directory lists the
    // statistics log; the firmware mark alone is not enough.
    if (statistics) PublishAtaStandardFigures(drive, transport);
}

// The drive is passed twice, as attribute source and as transport. Both branches are compiled for
// each type, so Drive must convert to SCSIDevice and to ATADevice whatever protocol it reports at
// run time.
template <class Drive>
Core::OperationReturn ReadExtInfoOf(Drive& drive) {
    if (drive.AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SAS))
        ReadSASDrive(drive, drive);
    else if (drive.AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SATA))
        ReadSATADrive(drive, drive);
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

}  // namespace

ReadPhysicalDriveExtInfo::ReadPhysicalDriveExtInfo() : Core::DeviceOperation(7) {}
ReadPhysicalDriveExtInfo::~ReadPhysicalDriveExtInfo() = default;

Common::shared_ptr<Core::Filter> ReadPhysicalDriveExtInfo::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadPhysicalDriveExtInfoFilter());
}

// Both overloads share one template, so a change there affects both drive types.
Core::OperationReturn ReadPhysicalDriveExtInfo::visit(Schema::PhysicalDrive& drive) {
    return ReadExtInfoOf(drive);
}

Core::OperationReturn ReadPhysicalDriveExtInfo::visit(Schema::NonQuorvexPhysicalDrive& drive) {
    return ReadExtInfoOf(drive);
}

}  // namespace Operations
