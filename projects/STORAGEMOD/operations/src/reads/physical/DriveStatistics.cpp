#include "STORAGEMOD/operations/src/reads/physical/DriveStatistics.h"

#include <string>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalReadSupport.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"

namespace Operations {

namespace {

using PhysicalRead::Set;
using PhysicalRead::SetAlways;

constexpr std::uint64_t kMiscMaskedFromHba = 1u << 7;
constexpr std::uint64_t kMiscExposedFlag = 1u << 8;
constexpr std::uint64_t kMiscExposedIdFlag = 1u << 14;

struct MnpStatisticsRow {
    const char* name;
    const FieldPlace& (*field)();
    bool allOnesSkipped;
};

#define KVT_MNP_ROW(key, field, skip) \
    { key, &CatalogueField<"SENSE_MNP_STATISTICS", field>, skip }

// dwReferenceTime is published in whole hours (below) and heads the list.
const MnpStatisticsRow kMnpRows[] = {
    KVT_MNP_ROW(ATTR_NAME_MNP_PREDICTIVE_FAILURES, "dwPredictiveFailureErrors", false),
    KVT_MNP_ROW(ATTR_NAME_MNP_SECTORS_READ, "qwSectorsRead", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_SECTORS_WRITTEN, "qwSectorsWritten", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_HARD_READ_ERRORS, "dwReadErrorsHard", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_RETRY_RECOVERED_READ_ERRORS, "dwReadErrorsRetryRecovered", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_ECC_RECOVERED_READ_ERRORS, "qwReadErrorsECCCorrected", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_HARD_WRITE_ERRORS, "dwWriteErrorsHard", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_RETRY_RECOVERED_WRITE_ERRORS, "dwWriteErrorsRetryRecovered", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_SEEK_COUNT, "qwSeekCount", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_SEEK_ERRORS, "qwSeekErrors", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_HOT_PLUG_COUNT, "dwHotPlugCount", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_FAILED_READ_RECOVERS, "wRecoversFailedRead", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_SCSI_BUS_FAULTS, "dwBusFaults", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_DRQ_TIME_OUTS, "wDRQTimeOuts", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_OTHER_TIME_OUTS, "wOtherTimeOuts", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_SPIN_UP_ERRORS, "wSpinRetries", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_FORMAT_ERRORS, "wFormatErrors", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_NOT_READY_ERRORS, "dwNotReadyFailures", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_FAILED_WRITE_RECOVERS, "wRecoversFailedWrite", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_ABORTED_COMMANDS, "wAbortedCommandFailures", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_HARDWARE_ERRORS, "wHardwareErrors", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_MEDIA_FAILURES, "wMediaFailures", true),
    KVT_MNP_ROW(ATTR_NAME_MNP_BAD_TARGET_ERRORS, "wBadTargetCount", true),
};

#undef KVT_MNP_ROW

std::uint64_t MnpAllOnes(std::uint64_t size) {
    return size >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
}

}  // namespace

void PublishVPD80SerialNumber(Common::shared_ptr<Core::Device> drive) {
    auto* transport = dynamic_cast<SCSIDevice*>(drive.Get());
    if (transport == nullptr) return;
    std::uint8_t page[255] = {};
    VPDPage80 command(page);
    if (!command.Execute(*transport)) return;
    std::string serial;
    for (std::size_t k = 0; k < page[3] && 4 + k < sizeof page && page[4 + k] != 0; ++k)
        serial += static_cast<char>(page[4 + k]);
    Set(*drive, ATTR_NAME_VPD80_SERIAL_NUMBER, Core::AttributeValue(serial));
}

void PublishDriveHostExposure(PhysicalDriveIdentify identify,
                              Common::shared_ptr<Core::Device> controller,
                              Schema::PhysicalDrive& drive) {
    std::uint64_t mode = IdentifyField<"bConnectorMode">(identify);
    const bool mixedSupported =
        controller && controller->IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED);
    if (!mixedSupported)
        mode = controller && controller->AttributeEquals(ATTR_NAME_CONTROLLER_MODE,
                                                         ATTR_VALUE_CONTROLLER_MODE_HBA)
                   ? 1
                   : 0;
    const std::uint64_t flags = IdentifyField<"dwMiscDriveFlags">(identify);
    const bool masked = (flags & kMiscMaskedFromHba) != 0;
    const bool flag8 = (flags & kMiscExposedFlag) != 0;
    const bool flag14 = (flags & kMiscExposedIdFlag) != 0;
    const bool flag14Valid =
        controller && controller->IsAttributeTrue(ATTR_NAME_BIT14_MISCFLAGS_ID_PHYS_DRIVE_SUPPORT);
    const std::uint32_t type = drive.GetDriveType();
    const bool noVolumeData =
        type == PhysicalDriveType::Unassigned || type == PhysicalDriveType::ArrayData ||
        type == PhysicalDriveType::ArraySpare || type == PhysicalDriveType::UnsupportedForRaid;
    bool exposed = false;
    switch (mode) {
        case 1:
            exposed = !masked;
            break;
        case 0:
            exposed = (flag14Valid && flag14) || (flag8 && !masked);
            break;
        case 2:
            exposed = flag14Valid ? flag14 : !masked && (flag8 || noVolumeData);
            break;
        default:
            break;
    }
    SetAlways(drive, ATTR_NAME_MASKED_FROM_HBA_HAS_RIS,
              Core::AttributeValue(masked ? ATTR_VALUE_MASKED_FROM_HBA_HAS_RIS_TRUE
                                          : ATTR_VALUE_MASKED_FROM_HBA_HAS_RIS_FALSE));
    PhysicalRead::SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(DRIVE_EXPOSED_TO_OS), exposed);
}

void PublishExtendedDriveData(Schema::PhysicalDrive& drive, PhysicalDriveIdentify identify,
                              Common::shared_ptr<Core::Device> controller) {
    if (!controller || !controller->IsAttributeTrue(ATTR_NAME_EXTENDED_DRIVE_DATA_SUPPORTED) ||
        IdentifyField<"bExtendedDriveDataOEMID">(identify) != 1)
        return;
    auto* array = dynamic_cast<Schema::ArrayController*>(controller.Get());
    if (array == nullptr) return;
    const auto& sku = CatalogueField<"EXTENDED_DRIVE_DATA", "pSKU">();
    const auto& part = CatalogueField<"EXTENDED_DRIVE_DATA", "pPartNumber">();
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    GetExtendedDriveData command(static_cast<std::uint16_t>(drive.GetDriveMapIndex()), 1);
    std::string skuText, partText;
    if (ExecuteAndReport(command, array, result)) {
        skuText = sku.Text(command.GetBuffer());
        partText = part.Text(command.GetBuffer());
    }
    SetAlways(drive, ATTR_NAME_PHYSICAL_DRIVE_OEM_ID_1_SKU, Core::AttributeValue(skuText));
    SetAlways(drive, ATTR_NAME_PHYSICAL_DRIVE_OEM_ID_1_PART_NUMBER, Core::AttributeValue(partText));
}

void PublishMNPStatistics(Common::shared_ptr<Core::Device> adapter, Schema::PhysicalDrive& drive,
                          PhysicalDriveIdentify identify) {
    adapter = Common::shared_ptr<Core::Device>();
    if (IdentifyField<"bDriveStamped">(identify) == 0) return;
    const auto& referenceTime = CatalogueField<"SENSE_MNP_STATISTICS", "dwReferenceTime">();
    SenseMNPStatistics command(static_cast<std::uint16_t>(drive.GetDriveMapIndex()), 0, 2);
    if (!command.Execute(drive)) return;
    const auto& reply = command.GetBuffer();
    Set(drive, ATTR_NAME_MNP_SERVICE_HOURS,
        Core::AttributeValue(Common::UInt64ToDecimal(referenceTime.Number(reply) / 60)));
    for (const MnpStatisticsRow& row : kMnpRows) {
        const std::uint64_t value = row.field().Number(reply);
        if (row.allOnesSkipped && value == MnpAllOnes(row.field().size)) continue;
        Set(drive, row.name, Core::AttributeValue(Common::UInt64ToDecimal(value)));
    }
}

}  // namespace Operations
