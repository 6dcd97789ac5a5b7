/*
 * Reads wear and health data from a drive and publishes it as attributes on that drive. The visit
 * methods pick a reader by the interface text: SAS and SATA go to the shared wear readers, NVMe to
 * ReadNVMeExtendedInfo. That function tries three sources in order of detail and stops at the
 * first that answers; the first two deliver the same page and share one publisher, while the last
 * yields little more than a temperature.
 */
#include "STORAGEMOD/operations/src/reads/ReadExtendedInfo.h"

#include <span>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/nvme/NVMEGetLogPage.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMANDMOD/core/src/transport/SendJournal.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/physical/DriveWear.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalReadSupport.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "SYSMOD/core/src/transfer/NvmeTransfer.h"

namespace Operations {

namespace {

using PhysicalRead::Set;
using PhysicalRead::SetAlways;
using PhysicalRead::SetBoolean;

using HealthLogPage = NVMEGetLogPage<_NVM_GET_LOG_PAGE_SMART_HEALTH_INFORMATION_LOG_ENTRY, 2>;
constexpr std::uint32_t kExtendedInfoTimeout = 15;
// The health page gives whole kelvins: 310 is published as 37.
constexpr std::uint16_t kZeroCelsiusKelvin = 273;

bool ExtendedIsNVMeInterface(const std::string& text) {
    return text == ATTR_VALUE_INTERFACE_NVME_HDD || text == ATTR_VALUE_INTERFACE_NVME_HDD_4K ||
           text == ATTR_VALUE_INTERFACE_NVME_SSD || text == ATTR_VALUE_INTERFACE_NVME_SSD_4K;
}

// The health data of a 512-byte SMART / health information page.
void PublishNVMeHealthData(Core::Device& drive, std::span<const std::uint8_t> page) {
    // Offsets follow the NVMe health page: warning bits at byte 0, a little-endian temperature at
    // bytes 1 and 2, percentage used at byte 5 and power-on hours from byte 128. The hours field
    // is 16 bytes wide, of which the low 8 are read.
    const std::uint8_t warning = page[0];
    const std::uint16_t kelvin = Common::GetLe16(page, 1);
    const std::uint8_t used = page[5];
    const std::uint64_t hours = Common::GetLe64(page, 128);
    // Overwrites the interface found earlier, so a drive that was read as NVMe because of its
    // adapter is recognised by its own text next time.
    Set(drive, ATTR_NAME_INTERFACE, Core::AttributeValue(ATTR_VALUE_INTERFACE_NVME_SSD));
    Set(drive, ATTR_NAME_PROTOCOL, Core::AttributeValue(ATTR_VALUE_PROTOCOL_NVME));
    Set(drive, ATTR_NAME_MEDIA_TYPE, Core::AttributeValue(ATTR_VALUE_MEDIA_TYPE_SSD));
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(EXINFO_SUPPORTED), true);
    // The mask covers the five warnings listed below. A warning byte of 0x04 gives a predictive
    // failure, while 0x20 alone leaves the status OK.
    Set(drive, ATTR_NAME_STATUS,
        Core::AttributeValue((warning & 0x1F) ? ATTR_VALUE_STATUS_PREDICTIVE_FAILURE
                                              : ATTR_VALUE_STATUS_OK));
    // The order is the bit order of the warning byte: the entry at index 3 belongs to bit 3. Keep
    // both in step.
    const BooleanAttribute warnings[] = {
        KVT_BOOLEAN_ATTRIBUTE(WARNING_AVAILABLE_SPARE_SPACE_BELOW_THRESHOLD),
        KVT_BOOLEAN_ATTRIBUTE(WARNING_TEMPERATURE_EXCEEDED_CRITICAL_THRESHOLD),
        KVT_BOOLEAN_ATTRIBUTE(WARNING_DEVICE_RELIABILITY_DEGRADED),
        KVT_BOOLEAN_ATTRIBUTE(WARNING_MEDIA_IN_READ_ONLY_MODE),
        KVT_BOOLEAN_ATTRIBUTE(WARNING_VOLATILE_MEMORY_BACKUP_DEVICE_FAILED)};
    for (unsigned bit = 0; bit < 5; ++bit)
        SetBoolean(drive, warnings[bit], (warning & (1u << bit)) != 0);
    // A reading of exactly 273 is not published, and a temperature already on the drive stays.
    if (kelvin != kZeroCelsiusKelvin)
        Set(drive, ATTR_NAME_CURRENT_TEMPERATURE,
            Core::AttributeValue(static_cast<std::uint16_t>(kelvin - kZeroCelsiusKelvin)));
    Set(drive, ATTR_NAME_EXINFO_SSD_UTILIZATION, Core::AttributeValue(Common::UInt8ToString(used)));
    Set(drive, ATTR_NAME_EXINFO_POWER_ON_HOURS,
        Core::AttributeValue(Common::UInt64ToDecimal(hours)));
    // A wear-out trip needs both the reliability bit and a used figure of 100 or more. At 100 with
    // the bit clear the drive still gets an estimate; once tripped, there is no remaining life to
    // estimate.
    const bool trip = (warning & 0x04) != 0 && used >= 100;
    if (!trip) PublishWearOutEstimate(drive, used, static_cast<double>(hours));
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(EXINFO_HAS_SMART_TRIP_SSD_WEAROUT), trip);
}

}  // namespace

Core::FilterReturn ReadExtendedInfoFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    // An answer without a reason means available. Plain SAS and SATA texts are not in the list,
    // though visit has branches for them.
    for (const char* text : {ATTR_VALUE_INTERFACE_SAS_SSD, ATTR_VALUE_INTERFACE_SATA_SSD,
                             ATTR_VALUE_INTERFACE_SATA_SSD_4K, ATTR_VALUE_INTERFACE_NVME_HDD,
                             ATTR_VALUE_INTERFACE_NVME_HDD_4K, ATTR_VALUE_INTERFACE_NVME_SSD,
                             ATTR_VALUE_INTERFACE_NVME_SSD_4K})
        if (device && device->AttributeEquals(ATTR_NAME_INTERFACE, text)) return answer;
    answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    return answer;
}

bool ReadNVMeExtendedInfo(Core::Device& drive, NVMEDevice& nvme, SCSIDevice& scsi) {
    HealthLogPage logPage;
    // The outcome is recorded at once as EXINFO_SUPPORTED. If it is false, a successful system
    // query below turns it to true through the publisher, while the SCSI route leaves it false.
    const bool read = logPage.Execute(nvme);
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(EXINFO_SUPPORTED), read);
    if (read) {
        PublishNVMeHealthData(drive, {logPage.GetData(), HealthLogPage::kSize});
        return true;
    }

    Common::copy_ptr<_NVM_GET_LOG_PAGE_SMART_HEALTH_INFORMATION_LOG_ENTRY> queried(
        std::uint64_t{HealthLogPage::kSize});
    // The operating system's query is not kept for a replay.
    SendJournal::MarkUnfit();
    if (Interface::SysMod::Nvme::QueryHealthLog(
            queried, drive.GetAttributeString(ATTR_NAME_DEVICE_NODE_NAME))) {
        PublishNVMeHealthData(drive, {queried.Bytes(), HealthLogPage::kSize});
        return true;
    }

    // One bit for each possible log page: 64 bytes hold 512 bits.
    std::uint8_t bitmap[64] = {};
    ReadNVMESupportedLogPages pages(bitmap);
    pages.SetBypassCache(true);
    pages.SetTimeout(kExtendedInfoTimeout);
    // This is the last source, so a failure here means that none of the three answered.
    if (!pages.Execute(scsi)) return false;
    SetAlways(drive, ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST,
              Core::AttributeValue(PhysicalRead::LogPageListText(bitmap, 512)));
    // Page 0x2F is 47, which is byte 5, bit 7. A drive without the page has still answered the
    // page list, hence true; the same holds when reading the page fails below.
    if (!(bitmap[0x2F / 8] & (1u << (0x2F % 8)))) return true;
    std::uint8_t exceptions[16] = {};
    ReadWLLSmartPageParam0 param0(exceptions);
    param0.SetBypassCache(true);
    param0.SetTimeout(kExtendedInfoTimeout);
    if (!param0.Execute(scsi)) return true;
    // The adapter is where the method shows; a drive outside one keeps only its temperature.
    if (const auto adapter = Schema::FindOwningAdapter(drive.GetSelf()))
        Set(*adapter, ATTR_NAME_NVME_DATA_EXTRACTION_METHOD,
            Core::AttributeValue(ATTR_VALUE_NVME_DATA_EXTRACTION_METHOD_SCSI_FALLBACK));
    // Byte 10 of the informational exceptions page is the temperature in whole degrees. The values
    // 0 and 255 are not taken as readings.
    const std::uint8_t celsius = exceptions[10];
    if (celsius >= 1 && celsius <= 254)
        Set(drive, ATTR_NAME_CURRENT_TEMPERATURE, Core::AttributeValue(celsius));
    return true;
}

ReadExtendedInfo::ReadExtendedInfo() : Core::DeviceOperation(7) {}

ReadExtendedInfo::~ReadExtendedInfo() = default;

Common::shared_ptr<Core::Filter> ReadExtendedInfo::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadExtendedInfoFilter());
}

Core::OperationReturn ReadExtendedInfo::visit(Schema::PhysicalDrive& device) {
    // The readers' answers are dropped here: this form reports success whatever they return. Other
    // interfaces are left unread.
    if (device.AttributeEquals(ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS_SSD))
        ReadSASExtendedInfo(device, device);
    else if (device.AttributeEquals(ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SATA_SSD))
        ReadSATAExtendedInfo(device, device);
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

Core::OperationReturn ReadExtendedInfo::visit(Schema::NonQuorvexPhysicalDrive& device) {
    const auto adapter = Schema::FindOwningAdapter(device.GetSelf());
    const std::string interfaceText = device.GetAttributeString(ATTR_NAME_INTERFACE);
    const bool sas =
        interfaceText == ATTR_VALUE_INTERFACE_SAS || interfaceText == ATTR_VALUE_INTERFACE_SAS_SSD;
    const bool sata = interfaceText == ATTR_VALUE_INTERFACE_SATA ||
                      interfaceText == ATTR_VALUE_INTERFACE_SATA_SSD;
    // Below an NVMe adapter a drive counts as NVMe whatever its own text says, and this test is
    // made before those for SAS and SATA.
    const bool nvme =
        ExtendedIsNVMeInterface(interfaceText) ||
        (adapter && adapter->AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_NVME));
    // A drive that answered none of the reads has not been read: what it shows is old.
    bool answered = true;
    // The drive is passed in several roles: as the holder of the attributes and as the target of
    // the commands. An interface that fits no branch runs no reader and counts as answered.
    if (nvme)
        answered = ReadNVMeExtendedInfo(device, device, device);
    else if (sas)
        answered = ReadSASExtendedInfo(device, device);
    else if (sata)
        answered = ReadSATAExtendedInfo(device, device);
    return Core::OperationReturn(answered ? ATTR_VALUE_STATUS_SUCCESS
                                          : ATTR_VALUE_STATUS_COMMUNICATION_ERROR);
}

}  // namespace Operations
