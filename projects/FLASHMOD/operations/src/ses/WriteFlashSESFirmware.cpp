#include "FLASHMOD/operations/src/ses/WriteFlashSESFirmware.h"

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
#include "FLASHMOD/operations/src/sep/DeviceWaiter.h"
#include "FLASHMOD/operations/src/sep/SEPControllerFirmware.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

constexpr std::uint32_t kSESDefaultSegment = 4096;
constexpr std::uint32_t kLimitedDriverTransfer = 0x3F000;

class WriteFlashSESFirmwareFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            return answer;
        }
        const Core::DevicePtr adapter = Schema::FindOwningAdapter(device);
        const bool isHba = adapter && adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA);
        if (isHba) {
            if (!adapter->AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA))
                answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            return answer;
        }
        if (adapter && adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            answer = FilterOFAStatus(1).Apply(adapter);
            if (answer.IsAvailable()) answer = FilterControllerStatus().Apply(adapter);
        }
        if (answer.IsAvailable() && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_SEP) &&
            !ControllerFirmwareAllows(SEPArrayController(adapter), SEPFlashFirmware()))
            answer.SetUnavailableReason(
                ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE);
        return answer;
    }
};

// What a mode sends, as FlashSESFirmware takes it.
struct SESCommand {
    std::uint32_t mode;
    bool image;
};

std::optional<SESCommand> SESDownloadFor(std::uint8_t mode) {
    switch (mode) {
        case 1:
        case 5:
        case 7:
        case 14:
            return SESCommand{mode, true};
        case 239:
            return SESCommand{14, true};
        case 15:
            return SESCommand{15, false};
        default:
            return std::nullopt;
    }
}

}  // namespace

std::uint32_t GetWriteBufferMaxTransferSize(const Common::shared_ptr<Core::Device>& device) {
    const Core::DevicePtr controller =
        device ? Schema::FindOwningController(device) : Core::DevicePtr();
    if (controller && (controller->AttributeEquals(ATTR_NAME_DRIVER_NAME, "dravhba.sys") ||
                       controller->AttributeEquals(ATTR_NAME_DRIVER_NAME, "ostraid")))
        return kLimitedDriverTransfer;
    return kWriteBufferLengthLimit;
}

Common::shared_ptr<Core::Capability> BuildWriteBufferTransferSizeClass(
    const Common::shared_ptr<Core::Device>& device) {
    Common::shared_ptr<Core::Capability> c =
        DriveFlashClass(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, ATTR_VALUE_INSTANCE_TYPE_NUMERIC,
                        ATTR_VALUE_INSTANCE_RANGE_OPEN);
    c->SetAttribute(ATTR_NAME_MAXIMUM_VALUE,
                    Core::AttributeValue(std::to_string(GetWriteBufferMaxTransferSize(device))));
    c->ReceiveCapability(DriveFlashInstance(std::to_string(kSESDefaultSegment), true));
    return c;
}

WriteFlashSESFirmware::WriteFlashSESFirmware() : Core::DeviceOperation(7) {}
WriteFlashSESFirmware::~WriteFlashSESFirmware() = default;

Common::shared_ptr<Core::Filter> WriteFlashSESFirmware::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteFlashSESFirmwareFilter());
}

Common::shared_ptr<Core::Capability> BuildWriteBufferCapability(
    const Common::shared_ptr<Core::Device>& device, std::initializer_list<int> modes,
    std::initializer_list<int> wholeImageModes, int noImageMode) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> id =
        DriveFlashClass(ATTR_NAME_SCSI_WRITE_BUFFER_ID, ATTR_VALUE_INSTANCE_TYPE_NUMERIC,
                        ATTR_VALUE_INSTANCE_RANGE_OPEN);
    id->SetAttribute(ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue("255"));
    id->ReceiveCapability(DriveFlashInstance("0", true));
    root->ReceiveCapability(id);

    const std::uint32_t maximum = GetWriteBufferMaxTransferSize(device);
    Common::shared_ptr<Core::Capability> modeClass =
        DriveFlashClass(ATTR_NAME_SCSI_WRITE_BUFFER_MODE, ATTR_VALUE_INSTANCE_TYPE_STRING,
                        ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    const Common::shared_ptr<Core::Capability> address =
        OpenNumber(ATTR_NAME_BUFFER_ADDRESS, std::string());
    for (const int mode : modes) {
        Common::shared_ptr<Core::Capability> instance =
            DriveFlashInstance(std::to_string(mode), false);
        if (mode != noImageMode) {
            bool whole = false;
            for (const int w : wholeImageModes) whole = whole || w == mode;
            if (!whole) instance->ReceiveCapability(BuildWriteBufferTransferSizeClass(device));
            instance->ReceiveCapability(address);
            instance->ReceiveCapability(
                OpenNumber(ATTR_NAME_BUFFER_SIZE, whole ? std::to_string(maximum) : "4294967295"));
        }
        modeClass->ReceiveCapability(instance);
    }
    root->ReceiveCapability(modeClass);
    return root;
}

Common::shared_ptr<Core::Capability> WriteFlashSESFirmware::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    return BuildWriteBufferCapability(device, {1, 5, 7, 14, 239, 15}, {5}, 15);
}

Core::OperationReturn WriteFlashSESFirmware::visit(Schema::SEP& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_SCSI_WRITE_BUFFER_MODE))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
                                 ATTR_NAME_SCSI_WRITE_BUFFER_MODE);
    const std::uint8_t mode =
        Common::ParseUInt8Value(GetAttributeString(ATTR_NAME_SCSI_WRITE_BUFFER_MODE));
    if (mode != 15)
        for (const char* name : {ATTR_NAME_BUFFER_ADDRESS, ATTR_NAME_BUFFER_SIZE})
            if (!HasAttribute(name))
                result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name);
    const Core::DevicePtr self = device.GetSelf();
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(self);
    const bool behindArray =
        adapter && !adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA);
    DeviceWaiter waiter(self);
    if (!result.IsSuccess()) return result;

    const std::uint32_t segment = HasAttribute(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE)
                                      ? static_cast<std::uint32_t>(Common::StringToInt(
                                            GetAttributeString(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE)))
                                      : kSESDefaultSegment;
    const std::uint8_t bufferId =
        Common::ParseUInt8Value(GetAttributeString(ATTR_NAME_SCSI_WRITE_BUFFER_ID));
    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                             "Flash started SCSI WRITE BUFFER - mode:0x%02X,ts:%d",
                             static_cast<unsigned>(mode), static_cast<int>(segment));
    const auto finish = [&]() {
        Common::DebugLog::Printf(Common::DebugLog::CategoryProgress, "%s",
                                 result.IsSuccess() ? "Flash succeeded" : "Flash failed");
        const std::string unique = device.GetAttributeString(ATTR_NAME_UNIQUE_ID);
        if (!unique.empty()) result.SetAttributeFromString(ATTR_NAME_UNIQUE_ID, unique);
        return result;
    };
    const auto refuse = [&](const char* name) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, name);
        return finish();
    };

    const std::optional<SESCommand> command = SESDownloadFor(mode);
    if (!command) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_ARGUMENT_INVALID);
        return finish();
    }
    // The image: a lent one, as many of its bytes as the size asks, and no more than one WRITE
    // BUFFER length can carry; the segments must advance.
    std::span<const std::uint8_t> image;
    if (command->image) {
        const auto lent = FirmwareImageRegistry::Find(GetAttributeString(ATTR_NAME_BUFFER_ADDRESS));
        if (!lent) return refuse(ATTR_NAME_BUFFER_ADDRESS);
        const std::optional<long long> size =
            DecimalValue(GetAttributeString(ATTR_NAME_BUFFER_SIZE));
        if (!size || *size < 1 || static_cast<unsigned long long>(*size) > lent->size() ||
            *size > kWriteBufferLengthLimit)
            return refuse(ATTR_NAME_BUFFER_SIZE);
        if (mode != 5 && (static_cast<int>(segment) <= 0 || segment > kWriteBufferLengthLimit))
            return refuse(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE);
        image = lent->first(static_cast<std::size_t>(*size));
    }

    auto* scsi = static_cast<SCSIDevice*>(&device);
    FlashSESFirmware download(command->mode, image.data(), static_cast<std::uint32_t>(image.size()),
                              command->image ? segment : 0, command->image ? bufferId : 0);
    ExecuteAndReport(download, scsi, result);
    if (mode == 239) {
        if (result.GetStatus() == std::string(ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR)) {
            result.SetAttributeFromString(ATTR_NAME_ADDITIONAL_STATUS,
                                          std::to_string(download.GetSenseInformation()));
            Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                                     "ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR");
        }
        if (result.IsSuccess()) {
            FlashSESFirmware activate(15, nullptr, 0, 0, 0);
            ExecuteAndReport(activate, scsi, result);
        }
    }
    if (result.IsSuccess() && behindArray) {
        Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                                 "Waiting for device (max %d seconds)", kDeviceWaitSeconds);
        WaitForDeviceAfterReset([&waiter] { return waiter.Ping(); });
    }
    return finish();
}

}  // namespace Operations
