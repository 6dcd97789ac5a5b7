#include "FLASHMOD/operations/src/drive/WriteFlashPhysicalDrive.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/nvme/NVMEFirmware.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/FirmwareDownload.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "FLASHMOD/operations/src/FlashKeys.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "FLASHMOD/operations/src/drive/DriveFlashArguments.h"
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
#include "platform/src/Clock.h"
#include "platform/src/Services.h"

namespace Operations {

namespace {

constexpr std::uint32_t kWriteBufferFieldMax = 0xFFFFFF;  // 24-bit offset and length
constexpr std::uint32_t kAtaBlock = 512;
constexpr std::uint32_t kAtaBlockFieldMax = 0xFFFF;  // 16-bit block count and block offset
constexpr std::uint8_t kTwoStepMode = 239;           // segments for deferred activation, then 15
// The wait for a flashed drive: one TEST UNIT READY every 500 ms while the waited time stays below
// 30 s (59 tries at most), then 500 ms more.
constexpr std::uint32_t kReadyPollMilliseconds = 500;
constexpr std::uint32_t kReadyWaitLimitMilliseconds = 30000;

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
        instance->ReceiveCapability(
            OpenNumber(ATTR_NAME_BUFFER_SIZE, mode == 5 ? std::to_string(maximum) : "4294967295"));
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

struct CommitActionRow {
    NVMeCommitAction action;
    const char* text;
};
constexpr CommitActionRow kCommitActions[] = {
    {NVMeCommitAction::ReplaceNoActivate,
     ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_REPLACE_NO_ACTIVATE},
    {NVMeCommitAction::ReplaceActivateOnReset,
     ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_REPLACE_ACTIVATE_ON_RESET},
    {NVMeCommitAction::ActivateOnReset, ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_ACTIVATE_ON_RESET},
    {NVMeCommitAction::ActivateWithoutReset,
     ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_ACTIVATE_WITHOUT_RESET},
    {NVMeCommitAction::Activate, ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_ACTIVATE},
    {NVMeCommitAction::ReplaceActivate, ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_REPLACE_ACTIVATE},
};

bool CarriesImage(NVMeCommitAction action) {
    return action == NVMeCommitAction::ReplaceNoActivate ||
           action == NVMeCommitAction::ReplaceActivateOnReset ||
           action == NVMeCommitAction::ReplaceActivate;
}

bool ThroughOperatingSystem(const Common::shared_ptr<Core::Device>& adapter) {
    return adapter && adapter->AttributeEquals(ATTR_NAME_NVME_DATA_EXTRACTION_METHOD,
                                               ATTR_VALUE_NVME_DATA_EXTRACTION_METHOD_WIND10SDK);
}

bool OffersActivationWithoutReset(const Common::shared_ptr<Core::Device>& drive) {
    return !drive->AttributeEquals(ATTR_NAME_NVME_FW_ACTIVATION_WITHOUT_RESET_SUPPORT,
                                   ATTR_VALUE_NVME_FW_ACTIVATION_WITHOUT_RESET_SUPPORT_FALSE);
}

// The commit actions a drive's path offers, in table order.
bool ActionOffered(const Common::shared_ptr<Core::Device>& drive, bool systemPath,
                   NVMeCommitAction action) {
    const bool systemAction =
        action == NVMeCommitAction::Activate || action == NVMeCommitAction::ReplaceActivate;
    if (systemAction != systemPath) return false;
    return action != NVMeCommitAction::ActivateWithoutReset || OffersActivationWithoutReset(drive);
}

// The first and last slot offered: slot 1 is left out when it is read-only and others exist.
std::pair<unsigned, unsigned> OfferedSlots(const Common::shared_ptr<Core::Device>& drive) {
    unsigned last = 1;
    unsigned first = 1;
    if (drive->HasAttribute(ATTR_NAME_NVME_FW_SLOT_COUNT)) {
        const std::string count = drive->GetAttributeString(ATTR_NAME_NVME_FW_SLOT_COUNT);
        last =
            DecimalValue(count).value_or(1) > 0 ? static_cast<unsigned>(*DecimalValue(count)) : 1;
        if (count != "1" && drive->AttributeEquals(ATTR_NAME_NVME_FW_SLOT_1_READ_ONLY,
                                                   ATTR_VALUE_NVME_FW_SLOT_1_READ_ONLY_TRUE))
            first = 2;
    }
    return {first, last};
}

Common::shared_ptr<Core::Capability> BuildNVMeFlashCapability(
    const Common::shared_ptr<Core::Device>& drive) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const bool systemPath = ThroughOperatingSystem(Schema::FindOwningAdapter(drive));
    const NVMeCommitAction fallback = GetDefaultNVMeCommitAction(drive);
    Common::shared_ptr<Core::Capability> actions =
        DriveFlashClass(ATTR_NAME_NVME_FIRMWARE_COMMIT_ACTION, ATTR_VALUE_INSTANCE_TYPE_STRING,
                        ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    for (const CommitActionRow& row : kCommitActions) {
        if (!ActionOffered(drive, systemPath, row.action)) continue;
        Common::shared_ptr<Core::Capability> instance =
            DriveFlashInstance(row.text, row.action == fallback);
        if (CarriesImage(row.action)) {
            instance->ReceiveCapability(OpenNumber(ATTR_NAME_BUFFER_ADDRESS, ""));
            Common::shared_ptr<Core::Capability> size =
                OpenNumber(ATTR_NAME_BUFFER_SIZE, "4294967292");
            size->SetAttribute(ATTR_NAME_MINIMUM_VALUE, Core::AttributeValue(std::string("4")));
            instance->ReceiveCapability(size);
        }
        actions->ReceiveCapability(instance);
    }
    root->ReceiveCapability(actions);

    Common::shared_ptr<Core::Capability> slots =
        DriveFlashClass(ATTR_NAME_NVME_FIRMWARE_SLOT, ATTR_VALUE_INSTANCE_TYPE_STRING,
                        ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    const auto [first, last] = OfferedSlots(drive);
    for (unsigned slot = first; slot <= last && slot <= 7; ++slot)
        slots->ReceiveCapability(Common::shared_ptr<Core::Capability>(new Core::CapabilityInstance(
            Core::AttributeValue(std::to_string(slot)), slot == first, false)));
    root->ReceiveCapability(slots);
    return root;
}

// Runs an NVMe command unless the result already failed; a failure records the low-level status,
// or the completion status word as SCSI and NVMe command status, and ATTR_VALUE_STATUS_FAILURE.
// As ExecuteAndReport, the answer is the result's success afterwards.
bool ExecuteAndReportNvme(NVMECommand& command, NVMEDevice* device, Core::OperationReturn& result) {
    if (!result.IsSuccess()) return false;
    if (device != nullptr && command.Execute(*device)) return true;
    if (command.GetLowLevelStatus() != 0) {
        result.SetAttributeFromString(
            ATTR_NAME_LOW_LEVEL_STATUS,
            std::to_string(static_cast<std::int32_t>(command.GetLowLevelStatus())));
        NoteStayedBusy(command.GetLowLevelStatus(), result);
    } else if (device != nullptr) {
        const std::string word = std::to_string(command.GetCommandStatus());
        result.SetAttributeFromString(ATTR_NAME_SCSI_COMMAND_STATUS, word);
        result.SetAttributeFromString(ATTR_NAME_NVME_COMMAND_STATUS, word);
    }
    result.SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILURE);
    return false;
}

}  // namespace

std::uint32_t GetDriveMaxTransferSize(const Common::shared_ptr<Core::Device>& drive) {
    if (!drive ||
        drive->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE))
        return kWriteBufferFieldMax;
    const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(drive);
    if (controller && (controller->AttributeEquals(ATTR_NAME_DRIVER_NAME, "dravhba.sys") ||
                       controller->AttributeEquals(ATTR_NAME_DRIVER_NAME, "ostraid")))
        return 0x3F000;
    return kWriteBufferFieldMax;
}

std::uint64_t LargestWriteBufferImage(int mode, std::uint32_t segmentBytes) {
    if (mode == 5) return kWriteBufferFieldMax;
    if ((mode != 7 && mode != 14 && mode != kTwoStepMode) || segmentBytes == 0) return 0;
    return (std::uint64_t{kWriteBufferFieldMax} / segmentBytes + 1) * segmentBytes;
}

NVMeCommitAction NVMeCommitActionFromText(const std::string& text) {
    for (const CommitActionRow& row : kCommitActions)
        if (text == row.text) return row.action;
    return NVMeCommitAction::ReplaceNoActivate;
}

const char* NVMeCommitActionToText(NVMeCommitAction action) {
    for (const CommitActionRow& row : kCommitActions)
        if (row.action == action) return row.text;
    return kCommitActions[0].text;
}

NVMeCommitAction GetDefaultNVMeCommitAction(const Common::shared_ptr<Core::Device>& drive) {
    return ThroughOperatingSystem(Schema::FindOwningAdapter(drive))
               ? NVMeCommitAction::ReplaceActivate
               : NVMeCommitAction::ReplaceNoActivate;
}

WriteFlashPhysicalDrive::WriteFlashPhysicalDrive() : Core::DeviceOperation(7) {}

WriteFlashPhysicalDrive::~WriteFlashPhysicalDrive() = default;

Common::shared_ptr<Core::Filter> WriteFlashPhysicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteFlashPhysicalDriveFilter());
}

Common::shared_ptr<Core::Capability> WriteFlashPhysicalDrive::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    if (!device) return Common::shared_ptr<Core::Capability>(new Core::Capability());
    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE) &&
        device->AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_NVME))
        return BuildNVMeFlashCapability(device);
    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) ||
        device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE))
        return BuildDriveFlashCapability(device);
    return Common::shared_ptr<Core::Capability>(new Core::Capability());
}

void WriteFlashPhysicalDrive::WaitUntilReadyIfAsked(SCSIDevice* transport) const {
    if (transport == nullptr ||
        !AttributeEquals(ATTR_NAME_WAIT_UNTIL_READY, ATTR_VALUE_WAIT_UNTIL_READY_TRUE))
        return;
    Platform::Clock& clock = Platform::Services::GetClock();
    for (std::uint32_t waited = kReadyPollMilliseconds;;) {
        TestUnitReady ready;
        ready.SetBypassCache(true);
        if (ready.Execute(*transport)) break;
        clock.SleepMilliseconds(kReadyPollMilliseconds);
        waited += kReadyPollMilliseconds;
        if (waited >= kReadyWaitLimitMilliseconds) break;
    }
    clock.SleepMilliseconds(kReadyPollMilliseconds);
}

void WriteFlashPhysicalDrive::ReadFirmwareAfter(const Common::shared_ptr<Core::Device>& drive,
                                                Core::OperationReturn& result) const {
    if (!drive || !result.HasAttribute(ATTR_NAME_DRIVE_FIRMWARE_BEFORE)) return;
    const std::string before = result.GetAttributeString(ATTR_NAME_DRIVE_FIRMWARE_BEFORE);
    // A read that does not reach the drive publishes no revision: then it is not known.
    drive->RemoveAttribute(ATTR_NAME_FIRMWARE_REVISION);
    drive->Refresh();
    const bool read = drive->HasAttribute(ATTR_NAME_FIRMWARE_REVISION);
    const std::string after = Common::Trim(drive->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION));
    const bool deferred = result.HasAttribute(ATTR_NAME_DRIVE_FIRMWARE_DEFERRED);
    // A drive that runs the image reports its revision: one still reporting the revision it had
    // did not take the image (cut short, damaged or not firmware at all), whatever the commands
    // answered; one that cannot be read is not known to have taken it.
    if (result.IsSuccess() && !deferred && (!read || after == before)) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        if (read)
            result.SetAttributeFromString(ATTR_NAME_OPERATION_FAILURE_REASON,
                                          ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_FIRMWARE);
        result.SetAttributeFromString(ATTR_NAME_DRIVE_FIRMWARE_BEFORE, before);
    }
    if (read) result.SetAttributeFromString(ATTR_NAME_DRIVE_FIRMWARE_AFTER, after);
}

Core::OperationReturn WriteFlashPhysicalDrive::visit(Schema::PhysicalDrive& device) {
    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    Core::OperationReturn result = FlashSCSIOrATADrive(self, &device);
    WaitUntilReadyIfAsked(&device);
    ReadFirmwareAfter(self, result);
    result.SetAttributeFromString(ATTR_NAME_UNIQUE_ID,
                                  device.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    return result;
}

Core::OperationReturn WriteFlashPhysicalDrive::visit(Schema::NonQuorvexPhysicalDrive& device) {
    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    Core::OperationReturn result =
        device.AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_NVME)
            ? FlashNVMeDrive(self, &device)
            : FlashSCSIOrATADrive(self, &device);
    WaitUntilReadyIfAsked(&device);
    ReadFirmwareAfter(self, result);
    result.SetAttributeFromString(ATTR_NAME_UNIQUE_ID,
                                  device.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    return result;
}

Core::OperationReturn WriteFlashPhysicalDrive::FlashSCSIOrATADrive(
    const Common::shared_ptr<Core::Device>& drive, SCSIDevice* transport) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const bool ata = HasAttribute(ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_SUBCOMMAND);
    if (transport == nullptr) return Core::OperationReturn(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);

    const char* modeName = ata ? ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_SUBCOMMAND
                               : ATTR_NAME_SCSI_WRITE_BUFFER_MODE;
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
    } else if (length > LargestWriteBufferImage(single ? 5 : 7, segment)) {
        return refuse(ATTR_NAME_BUFFER_SIZE);
    }

    const std::uint8_t* image = lent->data();
    const auto transferMode = static_cast<std::uint32_t>(mode == kTwoStepMode ? 14 : mode);
    const std::string revisionBefore =
        Common::Trim(drive->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION));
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
    // Every mode but the deferred one runs the image at once: what the drive runs afterwards is
    // read once it is ready again (ReadFirmwareAfter), whatever the commands answered.
    if (!revisionBefore.empty()) {
        result.SetAttributeFromString(ATTR_NAME_DRIVE_FIRMWARE_BEFORE, revisionBefore);
        if (transferMode == 14 && mode != kTwoStepMode)
            result.SetAttributeFromString(ATTR_NAME_DRIVE_FIRMWARE_DEFERRED, "true");
    }
    return finish();
}

Core::OperationReturn WriteFlashPhysicalDrive::FlashNVMeDrive(
    const Common::shared_ptr<Core::Device>& drive, NVMEDevice* transport) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Common::shared_ptr<Core::Device> adapter = Schema::FindOwningAdapter(drive);
    if (!adapter) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    const bool systemPath = ThroughOperatingSystem(adapter);
    if (systemPath && !drive->HasAttribute(ATTR_NAME_DEVICE_NODE_NAME))
        return Core::OperationReturn(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
    if (transport == nullptr) return Core::OperationReturn(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);

    NVMeCommitAction action = GetDefaultNVMeCommitAction(drive);
    if (HasAttribute(ATTR_NAME_NVME_FIRMWARE_COMMIT_ACTION)) {
        const std::string text = GetAttributeString(ATTR_NAME_NVME_FIRMWARE_COMMIT_ACTION);
        action = NVMeCommitActionFromText(text);
        if (text != NVMeCommitActionToText(action) || !ActionOffered(drive, systemPath, action)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                     ATTR_NAME_NVME_FIRMWARE_COMMIT_ACTION);
            return result;
        }
    }
    const std::string devicePath =
        systemPath ? drive->GetAttributeString(ATTR_NAME_DEVICE_NODE_NAME) : std::string();

    unsigned slot = systemPath ? 1 : 0;  // 0: the drive chooses
    if (HasAttribute(ATTR_NAME_NVME_FIRMWARE_SLOT)) {
        const std::optional<long long> asked =
            DecimalValue(GetAttributeString(ATTR_NAME_NVME_FIRMWARE_SLOT));
        if (!asked || *asked < 0 || *asked > 7) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                     ATTR_NAME_NVME_FIRMWARE_SLOT);
            return result;
        }
        slot = static_cast<unsigned>(*asked);
    }

    if (CarriesImage(action)) {
        for (const char* name : {ATTR_NAME_BUFFER_ADDRESS, ATTR_NAME_BUFFER_SIZE}) {
            if (!HasAttribute(name)) {
                result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name);
                return result;
            }
        }
        const std::optional<std::span<const std::uint8_t>> lent =
            FirmwareImageRegistry::Find(GetAttributeString(ATTR_NAME_BUFFER_ADDRESS));
        if (!lent) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS);
            return result;
        }
        const std::optional<long long> size =
            DecimalValue(GetAttributeString(ATTR_NAME_BUFFER_SIZE));
        if (!size || *size < 4 || *size % 4 != 0 ||
            static_cast<unsigned long long>(*size) > lent->size()) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE);
            return result;
        }
        Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                                 "NVMe Download transfer size = %u B", 4096u);
        const auto dwords = static_cast<std::uint32_t>(*size / 4);
        if (systemPath) {
            WindowsSDK10NVMEFirmwareDownload download(devicePath, lent->data(), dwords, 1024);
            ExecuteAndReportNvme(download, transport, result);
        } else {
            NVMEFirmwareDownload download(lent->data(), dwords, 1024);
            ExecuteAndReportNvme(download, transport, result);
        }
    }
    if (!result.IsSuccess()) return result;

    const auto number = static_cast<std::uint32_t>(action);
    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                             "NVMe Commit action = %u, slot = %u", number, slot);
    std::unique_ptr<NVMEFirmwareCommit> commit;
    if (systemPath)
        commit = std::make_unique<WindowsSDK10NVMEFirmwareCommit>(devicePath, slot, 60);
    else
        commit = std::make_unique<NVMEFirmwareCommit>(number, slot, 60);
    const bool committed = ExecuteAndReportNvme(*commit, transport, result);
    if (committed) {
        if (action == NVMeCommitAction::ReplaceActivateOnReset ||
            action == NVMeCommitAction::ActivateOnReset)
            result.SetAttributeFromString(ATTR_NAME_NVME_RESET_REQUIRED_TO_ACTIVATE_FW,
                                          ATTR_VALUE_NVME_RESET_REQUIRED_TO_ACTIVATE_FW_RESET);
        else if (action == NVMeCommitAction::ActivateWithoutReset)
            result.SetAttributeFromString(ATTR_NAME_NVME_RESET_REQUIRED_TO_ACTIVATE_FW,
                                          ATTR_VALUE_NVME_RESET_REQUIRED_TO_ACTIVATE_FW_NONE);
    } else if ((commit->GetCommandStatus() & 0xFF00) == 0x0100 &&
               commit->GetLowLevelStatus() == 0) {
        switch (commit->GetCommandStatus() & 0xFF) {
            case 0x0B:
                result.SetAttributeFromString(
                    ATTR_NAME_NVME_RESET_REQUIRED_TO_ACTIVATE_FW,
                    ATTR_VALUE_NVME_RESET_REQUIRED_TO_ACTIVATE_FW_CONVENTIONAL);
                break;
            case 0x10:
                result.SetAttributeFromString(
                    ATTR_NAME_NVME_RESET_REQUIRED_TO_ACTIVATE_FW,
                    ATTR_VALUE_NVME_RESET_REQUIRED_TO_ACTIVATE_FW_NVM_SUBSYSTEM);
                break;
            case 0x11:
                result.SetAttributeFromString(ATTR_NAME_NVME_RESET_REQUIRED_TO_ACTIVATE_FW,
                                              ATTR_VALUE_NVME_RESET_REQUIRED_TO_ACTIVATE_FW_RESET);
                break;
            default:
                break;
        }
    }
    return result;
}

}  // namespace Operations
