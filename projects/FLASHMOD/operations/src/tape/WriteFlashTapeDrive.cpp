#include "FLASHMOD/operations/src/tape/WriteFlashTapeDrive.h"

#include <optional>
#include <span>
#include <string>

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/FirmwareDownload.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "FLASHMOD/operations/src/drive/DriveFlashArguments.h"
#include "FLASHMOD/operations/src/ses/WriteFlashSESFirmware.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

constexpr std::uint32_t kTapeDefaultSegment = 32768;

class WriteFlashTapeDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer = FilterControllerStatus().Apply(device);
        if (answer.IsAvailable()) answer = FilterOFAStatus(1).Apply(device);
        return answer;
    }
};

void DumpTapeStatus(const FlashPhysicalDriveFirmware& command) {
    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                             "\nLowLevelStatus...%d\nCommandStatus....0x%X\nScsiStatus.......0x%"
                             "02X\nSenseKey.........0x%"
                             "02X\nASC..............0x%02X\nASCQ.............0x%02X\n",
                             static_cast<int>(command.GetLowLevelStatus()),
                             unsigned{command.GetCommandStatus()}, unsigned{command.ScsiStatus()},
                             unsigned{command.SenseKey()}, unsigned{command.AdditionalSenseCode()},
                             unsigned{command.AdditionalSenseCodeQualifier()});
}

}  // namespace

WriteFlashTapeDrive::WriteFlashTapeDrive() : Core::DeviceOperation(7) {}
WriteFlashTapeDrive::~WriteFlashTapeDrive() = default;

Common::shared_ptr<Core::Filter> WriteFlashTapeDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteFlashTapeDriveFilter());
}

Common::shared_ptr<Core::Capability> WriteFlashTapeDrive::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    return BuildWriteBufferCapability(device, {4, 5, 6, 7, 14, 239}, {4, 5}, -1);
}

Core::OperationReturn WriteFlashTapeDrive::visit(Schema::TapeDrive& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const std::uint8_t mode =
        HasAttribute(ATTR_NAME_SCSI_WRITE_BUFFER_MODE)
            ? Common::ParseUInt8Value(GetAttributeString(ATTR_NAME_SCSI_WRITE_BUFFER_MODE))
            : 7;
    const std::uint8_t bufferId =
        Common::ParseUInt8Value(GetAttributeString(ATTR_NAME_SCSI_WRITE_BUFFER_ID));
    if (mode != 15)
        for (const char* name : {ATTR_NAME_BUFFER_ADDRESS, ATTR_NAME_BUFFER_SIZE})
            if (!HasAttribute(name))
                result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name);
    if (!result.IsSuccess()) return result;

    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                             "Flash started SCSI WRITE BUFFER - mode:0x%02X id:0x%02X",
                             unsigned{mode}, unsigned{bufferId});
    const auto finish = [&]() {
        Common::DebugLog::Printf(Common::DebugLog::CategoryProgress, "%s",
                                 result.IsSuccess() ? "Flash succeeded" : "Flash failed");
        const std::string unique = device.GetAttributeString(ATTR_NAME_UNIQUE_ID);
        if (!unique.empty()) result.SetAttributeFromString(ATTR_NAME_UNIQUE_ID, unique);
        return result;
    };
    const bool whole = mode == 4 || mode == 5;
    if (!whole && mode != 6 && mode != 7 && mode != 14 && mode != 239) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_ARGUMENT_INVALID);
        return finish();
    }
    // The image: a lent one, as many of its bytes as the size asks, no more than one WRITE
    // BUFFER length can carry; segments that advance.
    const auto refuse = [&](const char* name) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, name);
        return finish();
    };
    const auto lent = FirmwareImageRegistry::Find(GetAttributeString(ATTR_NAME_BUFFER_ADDRESS));
    if (!lent) return refuse(ATTR_NAME_BUFFER_ADDRESS);
    const std::optional<long long> size = DecimalValue(GetAttributeString(ATTR_NAME_BUFFER_SIZE));
    if (!size || *size < 1 || static_cast<unsigned long long>(*size) > lent->size() ||
        *size > kWriteBufferLengthLimit)
        return refuse(ATTR_NAME_BUFFER_SIZE);
    const std::span<const std::uint8_t> image = lent->first(static_cast<std::size_t>(*size));
    const auto length = static_cast<std::uint32_t>(image.size());
    const int segment =
        HasAttribute(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE)
            ? Common::StringToInt(GetAttributeString(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE))
            : static_cast<int>(kTapeDefaultSegment);
    if (!whole && (segment <= 0 || static_cast<std::uint32_t>(segment) > kWriteBufferLengthLimit))
        return refuse(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE);

    auto* scsi = static_cast<SCSIDevice*>(&device);
    FlashPhysicalDriveFirmware download(mode == 239 ? 14 : mode, image.data(), length,
                                        whole ? length : static_cast<std::uint32_t>(segment),
                                        bufferId);
    // One dump per command that went out (each segment), or one for a command refused unsent.
    const auto run = [&](FlashPhysicalDriveFirmware& command) {
        bool dumped = false;
        command.AfterEachCommand([&dumped](const FlashPhysicalDriveFirmware& sent) {
            DumpTapeStatus(sent);
            dumped = true;
        });
        ExecuteAndReport(command, scsi, result);
        if (!dumped) DumpTapeStatus(command);
    };
    run(download);
    if (mode == 239 && result.IsSuccess()) {
        Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                                 "Activating firmware SCSI WRITE BUFFER");
        FlashPhysicalDriveFirmware activate(15, nullptr, 0, 0, bufferId);
        run(activate);
    }
    return finish();
}

}  // namespace Operations
