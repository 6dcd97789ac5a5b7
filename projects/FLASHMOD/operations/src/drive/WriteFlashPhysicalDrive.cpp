#include "FLASHMOD/operations/src/drive/WriteFlashPhysicalDrive.h"

#include <optional>
#include <span>
#include <string>

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/FirmwareDownload.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "STORAGEMOD/operations/src/NotYetBuilt.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace Operations {

namespace {

constexpr std::uint32_t kWriteBufferFieldMax = 0xFFFFFF;  // 24-bit offset and length
constexpr std::uint32_t kAtaBlock = 512;
constexpr std::uint32_t kAtaBlockFieldMax = 0xFFFF;  // 16-bit block count and block offset
constexpr std::uint8_t kTwoStepMode = 239;           // segments for deferred activation, then 15

class WriteFlashPhysicalDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_APPLICABLE);
            return answer;
        }
        if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
            answer = FilterControllerStatus().Apply(device);
            if (answer.IsAvailable()) answer = FilterOFAStatus(1).Apply(device);
            if (!answer.IsAvailable()) return answer;
            if (!device->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK)) {
                answer.SetUnavailableReason(
                    ATTR_VALUE_UNAVAILABLE_REASON_HAS_FAILED_PHYSICAL_DRIVE);
                return answer;
            }
        } else if (!device->AttributeEquals(ATTR_NAME_TYPE,
                                            ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE)) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_APPLICABLE);
            return answer;
        }
        if (device->AttributeEquals(ATTR_NAME_DRIVE_SED_SECURITY_STATUS,
                                    ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED))
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_PHYSICAL_DRIVE_SED_LOCKED);
        return answer;
    }
};

Common::shared_ptr<Core::Capability> DriveFlashClass(const char* name, const char* instanceType,
                                                     const char* range) {
    return Common::shared_ptr<Core::Capability>(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(instanceType),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE), Core::AttributeValue(range)));
}

Common::shared_ptr<Core::Capability> DriveFlashInstance(const std::string& value, bool marked) {
    return Common::shared_ptr<Core::Capability>(
        new Core::CapabilityInstance(Core::AttributeValue(value), marked, marked));
}

// A numeric class with one empty instance, and a maximum when one is given.
Common::shared_ptr<Core::Capability> OpenNumber(const char* name, const std::string& maximum) {
    Common::shared_ptr<Core::Capability> c =
        DriveFlashClass(name, ATTR_VALUE_INSTANCE_TYPE_NUMERIC, ATTR_VALUE_INSTANCE_RANGE_OPEN);
    if (!maximum.empty()) c->SetAttribute(ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue(maximum));
    c->ReceiveCapability(DriveFlashInstance(std::string(), false));
    return c;
}

Common::shared_ptr<Core::Capability> TransferSizeClass(const char* name, std::uint32_t maximum) {
    Common::shared_ptr<Core::Capability> c =
        DriveFlashClass(name, ATTR_VALUE_INSTANCE_TYPE_NUMERIC, ATTR_VALUE_INSTANCE_RANGE_OPEN);
    c->SetAttribute(ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue(std::to_string(maximum)));
    c->ReceiveCapability(DriveFlashInstance(std::to_string(kDriveFlashSegmentBytes), true));
    return c;
}

Common::shared_ptr<Core::Capability> BuildDriveFlashCapability(
    const Common::shared_ptr<Core::Device>& drive) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const std::uint32_t maximum = GetDriveMaxTransferSize(drive);
    const bool nvme = drive->AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_NVME);
    root->ReceiveCapability(OpenNumber(ATTR_NAME_BUFFER_ADDRESS, ""));

    Common::shared_ptr<Core::Capability> modes =
        DriveFlashClass(ATTR_NAME_SCSI_WRITE_BUFFER_MODE, ATTR_VALUE_INSTANCE_TYPE_STRING,
                        ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    for (const int mode : {5, 7, 14, 239}) {
        if (nvme && mode != 239) continue;
        Common::shared_ptr<Core::Capability> instance =
            DriveFlashInstance(std::to_string(mode), mode == (nvme ? 239 : 7));
        if (mode != 5)
            instance->ReceiveCapability(
                TransferSizeClass(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, maximum));
        instance->ReceiveCapability(OpenNumber(
            ATTR_NAME_BUFFER_SIZE, mode == 5 ? std::to_string(maximum) : "4294967295"));
        modes->ReceiveCapability(instance);
    }
    root->ReceiveCapability(modes);

    if (drive->AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SATA)) {
        Common::shared_ptr<Core::Capability> subcommands =
            DriveFlashClass(ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_SUBCOMMAND,
                            ATTR_VALUE_INSTANCE_TYPE_NUMERIC, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
        for (const int subcommand : {3, 7, 14, 239}) {
            Common::shared_ptr<Core::Capability> instance =
                DriveFlashInstance(std::to_string(subcommand), false);
            if (subcommand != 7)
                instance->ReceiveCapability(TransferSizeClass(
                    ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_TRANSFER_SIZE, maximum));
            instance->ReceiveCapability(OpenNumber(ATTR_NAME_BUFFER_SIZE, "130560"));
            subcommands->ReceiveCapability(instance);
        }
        root->ReceiveCapability(subcommands);
    }
    return root;
}

// A decimal text as a signed 64-bit number; none when it is not one.
std::optional<long long> DecimalValue(const std::string& text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::size_t start = text[0] == '-' ? 1 : 0;
    if (start == text.size()) return std::nullopt;
    long long value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return start ? -value : value;
}

}  // namespace

std::uint32_t GetDriveMaxTransferSize(const Common::shared_ptr<Core::Device>& drive) {
    if (!drive || drive->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE))
        return kWriteBufferFieldMax;
    const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(drive);
    if (controller && (controller->AttributeEquals(ATTR_NAME_DRIVER_NAME, "dravhba.sys") ||
                       controller->AttributeEquals(ATTR_NAME_DRIVER_NAME, "ostraid")))
        return 0x3F000;
    return kWriteBufferFieldMax;
}

WriteFlashPhysicalDrive::WriteFlashPhysicalDrive() : Core::DeviceOperation(7) {}

WriteFlashPhysicalDrive::~WriteFlashPhysicalDrive() = default;

Common::shared_ptr<Core::Filter> WriteFlashPhysicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteFlashPhysicalDriveFilter());
}

Common::shared_ptr<Core::Capability> WriteFlashPhysicalDrive::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    if (!device) return Common::shared_ptr<Core::Capability>(new Core::Capability());
    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) ||
        device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE))
        return BuildDriveFlashCapability(device);
    return Common::shared_ptr<Core::Capability>(new Core::Capability());
}

Core::OperationReturn WriteFlashPhysicalDrive::visit(Schema::PhysicalDrive& device) {
    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    Core::OperationReturn result = FlashSCSIOrATADrive(self, &device);
    result.SetAttributeFromString(ATTR_NAME_UNIQUE_ID, device.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    return result;
}

Core::OperationReturn WriteFlashPhysicalDrive::visit(Schema::NonQuorvexPhysicalDrive& device) {
    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    Core::OperationReturn result =
        device.AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_NVME)
            ? NotYetBuilt(*this)
            : FlashSCSIOrATADrive(self, &device);
    result.SetAttributeFromString(ATTR_NAME_UNIQUE_ID, device.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    return result;
}

Core::OperationReturn WriteFlashPhysicalDrive::FlashSCSIOrATADrive(
    const Common::shared_ptr<Core::Device>& drive, SCSIDevice* transport) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const bool ata = HasAttribute(ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_SUBCOMMAND);
    if (transport == nullptr) return Core::OperationReturn(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);

    const char* modeName =
        ata ? ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_SUBCOMMAND : ATTR_NAME_SCSI_WRITE_BUFFER_MODE;
    // A mode that is no number, or beyond a byte, matches no row below.
    long long mode = drive->AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_NVME) ? 239 : 7;
    if (HasAttribute(modeName)) mode = DecimalValue(GetAttributeString(modeName)).value_or(-1);

    if (mode != 15) {
        for (const char* name : {ATTR_NAME_BUFFER_ADDRESS, ATTR_NAME_BUFFER_SIZE})
            if (!HasAttribute(name))
                result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name);
        if (!result.IsSuccess()) return result;
    }

    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                             ata ? "Flash started ATA DOWNLOAD UCODE - mode:0x%02X"
                                 : "Flash started SCSI WRITE BUFFER - mode:0x%02X",
                             static_cast<unsigned>(mode & 0xFF));
    const auto finish = [&result]() {
        Common::DebugLog::Printf(Common::DebugLog::CategoryProgress, "%s",
                                 result.IsSuccess() ? "Flash succeeded" : "Flash failed");
        return result;
    };
    const auto refuse = [&](const char* name) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, name);
        return finish();
    };

    const bool single = ata ? mode == 7 : mode == 5;
    const bool segmented = ata ? (mode == 3 || mode == 14 || mode == kTwoStepMode)
                               : (mode == 7 || mode == 14 || mode == kTwoStepMode);
    if (!single && !segmented) return refuse(modeName);

    // The image: a lent one, as many of its bytes as the size asks.
    const std::optional<std::span<const std::uint8_t>> lent =
        FirmwareImageRegistry::Find(GetAttributeString(ATTR_NAME_BUFFER_ADDRESS));
    if (!lent) return refuse(ATTR_NAME_BUFFER_ADDRESS);
    const std::optional<long long> size = DecimalValue(GetAttributeString(ATTR_NAME_BUFFER_SIZE));
    if (!size || *size < 1 || static_cast<unsigned long long>(*size) > lent->size())
        return refuse(ATTR_NAME_BUFFER_SIZE);
    const auto length = static_cast<std::uint32_t>(*size);

    // The segment size, checked against the drive's maximum: 0 or less would never advance.
    const char* transferName = ata ? ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_TRANSFER_SIZE
                                   : ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE;
    std::uint32_t segment = length;
    if (segmented) {
        long long asked = kDriveFlashSegmentBytes;
        if (HasAttribute(transferName))
            asked = DecimalValue(GetAttributeString(transferName)).value_or(-1);
        if (asked < 1 || asked > GetDriveMaxTransferSize(drive)) return refuse(transferName);
        segment = static_cast<std::uint32_t>(asked);
    }

    // Every length and offset must fit the command's fields, checked before the first command.
    const std::uint32_t lastOffset = segmented ? (length - 1) / segment * segment : 0;
    if (ata) {
        if (length % kAtaBlock != 0) return refuse(ATTR_NAME_BUFFER_SIZE);
        if (segment % kAtaBlock != 0) return refuse(transferName);
        if (std::min(segment, length) / kAtaBlock > kAtaBlockFieldMax ||
            lastOffset / kAtaBlock > kAtaBlockFieldMax)
            return refuse(ATTR_NAME_BUFFER_SIZE);
    } else if (std::min(segment, length) > kWriteBufferFieldMax || lastOffset > kWriteBufferFieldMax) {
        return refuse(ATTR_NAME_BUFFER_SIZE);
    }

    const std::uint8_t* image = lent->data();
    const auto transferMode = static_cast<std::uint32_t>(mode == kTwoStepMode ? 14 : mode);
    if (ata) {
        FlashATAPhysicalDriveFirmware download(transferMode, image, length, segment);
        ExecuteAndReport(download, transport, result);
        if (mode == kTwoStepMode && result.IsSuccess()) {
            Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                                     "Activating firmware ATA DOWNLOAD UCODE");
            FlashATAPhysicalDriveFirmware activate(15, nullptr, 0, 0);
            ExecuteAndReport(activate, transport, result);
        }
    } else {
        FlashPhysicalDriveFirmware download(transferMode, image, length, segment, 0);
        ExecuteAndReport(download, transport, result);
        if (mode == kTwoStepMode && result.IsSuccess()) {
            Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                                     "Activating firmware SCSI WRITE BUFFER");
            FlashPhysicalDriveFirmware activate(15, nullptr, 0, 0, 0);
            ExecuteAndReport(activate, transport, result);
        }
    }
    return finish();
}

}  // namespace Operations
