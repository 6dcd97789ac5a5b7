#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Device.h"

namespace Schema {

PhysicalDrive::PhysicalDrive(const std::string& address, std::uint32_t deviceNumber,
                             std::uint32_t driveType, std::uint8_t lunNumber)
    : ConcreteSCSIDevice(address),
      ConcreteATADevice(address),
      deviceNumber_(deviceNumber),
      driveMapIndex_(deviceNumber),
      lunNumber_(lunNumber),
      driveType_(driveType) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    SetAttribute(ATTR_NAME_DEVICE_NUMBER,
                 Core::AttributeValue(Common::UInt32ToDecimal(deviceNumber_)));
    SetAttribute(ATTR_NAME_LUN_NUMBER, Core::AttributeValue(Common::UInt8ToString(lunNumber_)));
    if (const char* type = PhysicalDriveTypeText(driveType_))
        SetAttribute(ATTR_NAME_DRIVE_TYPE, Core::AttributeValue(type));
}

PhysicalDrive::PhysicalDrive(const PhysicalDrive& other)
    : CloneableInherit(other),
      BMICForwardDevice(),
      ConcreteSCSIDevice(other.ConcreteSCSIDevice::GetDevicePath()),
      ConcreteATADevice(other.ConcreteATADevice::GetDevicePath()),
      DeviceOperationRegistry<PhysicalDrive>(),
      flag_(other.flag_),
      deviceNumber_(other.deviceNumber_),
      driveMapIndex_(other.driveMapIndex_),
      lunNumber_(other.lunNumber_),
      driveType_(other.driveType_) {}

PhysicalDrive::~PhysicalDrive() = default;

bool PhysicalDrive::IsSameDevice(Core::Device& other) {
    auto* drive = dynamic_cast<PhysicalDrive*>(&other);
    return drive && drive->deviceNumber_ == deviceNumber_;
}

bool PhysicalDrive::GetIdentityKey(std::string& key) {
    key = "PD\n" + std::to_string(deviceNumber_);
    return true;
}

void PhysicalDrive::UpdateFrom(Common::shared_ptr<Core::Device> rediscovered) {
    if (rediscovered.Get() == this) return;
    ClearAttributes();
    if (auto* drive = dynamic_cast<PhysicalDrive*>(rediscovered.Get()))
        driveType_ = drive->driveType_;
}

std::string PhysicalDrive::GetIdText() {
    static const std::uint64_t numberKey = Core::AttributeNameKey(ATTR_NAME_DEVICE_NUMBER);
    const Common::shared_ptr<Core::Device> adapter = IdAdapterOf(*this);
    const Core::AttributeValue* number = FindAttribute(ATTR_NAME_DEVICE_NUMBER, numberKey);
    const std::string* numberText = number ? number->Get<std::string>() : nullptr;
    const std::uint64_t adapterStamp = adapter ? adapter->ContentStamp() : 0;
    KeptId& kept = keptId_;
    if (adapter && numberText && kept.adapter == adapter.Get() &&
        kept.adapterStamp == adapterStamp &&
        std::string_view(kept.text).substr(kept.numberAt, kept.numberSize) == *numberText)
        return kept.text;
    std::string id = adapter ? adapter->GetUniqueId() : std::string();
    id.append(adapter ? ",PD:" : "PD:");
    const std::size_t numberAt = id.size();
    if (numberText)
        id.append(*numberText);
    else if (number)
        id.append(number->ToString());
    const std::size_t numberSize = id.size() - numberAt;
    id.append(".").append(std::to_string(static_cast<unsigned>(lunNumber_)));
    if (adapter && numberText) {
        kept.text = id;
        kept.adapter = adapter.Get();
        kept.adapterStamp = adapterStamp;
        kept.numberAt = static_cast<std::uint32_t>(numberAt);
        kept.numberSize = static_cast<std::uint32_t>(numberSize);
    } else {
        kept = KeptId();
    }
    return id;
}

bool PhysicalDrive::HoldsIdText(const Core::AttributeSource& attributes,
                                const std::string* adapterId) const {
    const Core::AttributeValue* held = attributes.FindAttribute(ATTR_NAME_UNIQUE_ID);
    const Core::AttributeValue* number = attributes.FindAttribute(ATTR_NAME_DEVICE_NUMBER);
    const std::string* id = held ? held->Get<std::string>() : nullptr;
    const std::string* numberText = number ? number->Get<std::string>() : nullptr;
    if (id == nullptr || numberText == nullptr) return false;
    // The parts GetIdText appends, in its order.
    std::string_view rest(*id);
    const auto take = [&rest](std::string_view part) {
        if (rest.substr(0, part.size()) != part) return false;
        rest.remove_prefix(part.size());
        return true;
    };
    char lun[4];
    const auto lunEnd = std::to_chars(lun, lun + sizeof lun, unsigned{lunNumber_}).ptr;
    return (adapterId ? take(*adapterId) && take(",PD:") : take("PD:")) && take(*numberText) &&
           take(".") && take(std::string_view(lun, static_cast<std::size_t>(lunEnd - lun))) &&
           rest.empty();
}

Core::OperationReturn PhysicalDrive::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorPhysicalDrive>(*this, visitor);
}

}  // namespace Schema

const char* PhysicalDriveTypeText(std::uint32_t driveType) {
    switch (driveType) {
        case PhysicalDriveType::Data:
        case PhysicalDriveType::ArrayData:
            return ATTR_VALUE_DRIVE_TYPE_DATA;
        case PhysicalDriveType::Spare:
        case PhysicalDriveType::ArraySpare:
            return ATTR_VALUE_DRIVE_TYPE_SPARE;
        case PhysicalDriveType::Unassigned:
            return ATTR_VALUE_DRIVE_TYPE_UNASSIGNED;
        case PhysicalDriveType::HbaMode:
            return ATTR_VALUE_DRIVE_TYPE_HBA_MODE;
        case PhysicalDriveType::HbaModePending:
            return ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING;
        case PhysicalDriveType::UnsupportedForRaid:
            return ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID;
        default:
            return nullptr;
    }
}

Core::OperationReturn& ReadPhysicalDriveIdentify(Core::OperationReturn& result,
                                                 Common::shared_ptr<Core::Device> controller,
                                                 BMICDevice& transport, std::uint16_t driveIndex,
                                                 PhysicalDriveIdentify& identify,
                                                 std::uint8_t lun) {
    (void)controller;  // held by the caller's handle for the duration of the send
    // A result holding the success status text alone is what the read starts from: not made
    // again (a discovery pass reads each of a thousand drives into one result).
    const Core::AttributeValue* status =
        result.AttributeCount() == 1 ? result.FindAttribute(ATTR_NAME_STATUS) : nullptr;
    const std::string* text = status ? status->Get<std::string>() : nullptr;
    if (text == nullptr || *text != ATTR_VALUE_STATUS_SUCCESS)
        result = Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    // The caller's buffer serves the command when it is of the command's form (what an earlier
    // read left there): a reader of many drives allocates none.
    SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> command(driveIndex, lun, identify);
    ExecuteAndReport(command, &transport, result);
    command.TakeBuffer(identify);
    return result;
}

std::uint32_t MultiActuatorDeviceNumber(std::uint32_t driveIndex, std::uint8_t lun) {
    return driveIndex * 100 + lun + 500;
}

std::uint32_t MultiActuatorDriveIndex(std::uint32_t deviceNumber) {
    return (deviceNumber - 500) / 100;
}

bool IsMultiActuatorDeviceNumber(std::uint32_t deviceNumber) {
    return deviceNumber >= 500;
}

std::string InterfaceCodeText(std::uint8_t interfaceCode) {
    switch (interfaceCode) {
        case 1:
            return ATTR_VALUE_INTERFACE_SATA;
        case 2:
            return ATTR_VALUE_INTERFACE_SAS;
        case 5:
            return ATTR_VALUE_INTERFACE_EXPANDER;
        case 6:
            return ATTR_VALUE_INTERFACE_SEP;
        case 7:
            return ATTR_VALUE_INTERFACE_CONTROLLER;
        case 8:
            return ATTR_VALUE_INTERFACE_SMP;
        case 9:
            return ATTR_VALUE_INTERFACE_NVME_HDD;
        case 255:
            return ATTR_VALUE_INTERFACE_PHY_NOT_CONNECTED;
        default:
            return ATTR_VALUE_INTERFACE_UNKNOWN;
    }
}

namespace {

bool ReportsSolidState(const PhysicalDriveIdentify& identify) {
    return IdentifyField<"dwRPM">(identify) == 1 ||
           (IdentifyField<"wExtraDeviceFlags">(identify) & 0x20) != 0;
}

// SATA, SAS and NVMe (disk) interfaces; the others carry no media type.
bool IsDiskInterface(const std::string& text) {
    return text == ATTR_VALUE_INTERFACE_SATA || text == ATTR_VALUE_INTERFACE_SAS ||
           text == ATTR_VALUE_INTERFACE_NVME_HDD;
}

}  // namespace

std::string DriveInterfaceText(const PhysicalDriveIdentify& identify) {
    std::string text =
        InterfaceCodeText(static_cast<std::uint8_t>(IdentifyField<"bDeviceType">(identify)));
    if (IsDiskInterface(text)) {
        const bool diskPresent = (IdentifyField<"bDeviceFlags">(identify) & 0x01) != 0;
        if (ReportsSolidState(identify)) {
            text = text == ATTR_VALUE_INTERFACE_SATA  ? ATTR_VALUE_INTERFACE_SATA_SSD
                   : text == ATTR_VALUE_INTERFACE_SAS ? ATTR_VALUE_INTERFACE_SAS_SSD
                                                      : ATTR_VALUE_INTERFACE_NVME_SSD;
        } else if (!diskPresent && IdentifyField<"dwRPM">(identify) == 0) {
            text = text == ATTR_VALUE_INTERFACE_SATA  ? ATTR_VALUE_INTERFACE_SATA_UNKNOWN
                   : text == ATTR_VALUE_INTERFACE_SAS ? ATTR_VALUE_INTERFACE_SAS_UNKNOWN
                                                      : ATTR_VALUE_INTERFACE_NVME_UNKNOWN;
        }
    }
    if (IdentifyField<"wLogicalBlockSize">(identify) == 4096) text += "_4K";
    return text;
}

std::string DriveMediaTypeText(const PhysicalDriveIdentify& identify) {
    if (!IsDiskInterface(
            InterfaceCodeText(static_cast<std::uint8_t>(IdentifyField<"bDeviceType">(identify)))))
        return ATTR_VALUE_MEDIA_TYPE_OTHER;
    if (ReportsSolidState(identify)) return ATTR_VALUE_MEDIA_TYPE_SSD;
    if ((IdentifyField<"bDeviceFlags">(identify) & 0x01) != 0 ||
        IdentifyField<"dwRPM">(identify) != 0)
        return ATTR_VALUE_MEDIA_TYPE_HDD;
    return ATTR_VALUE_MEDIA_TYPE_OTHER;
}

std::string DriveProtocolText(const PhysicalDriveIdentify& identify) {
    switch (IdentifyField<"bDeviceType">(identify)) {
        case 1:
            return ATTR_VALUE_PROTOCOL_SATA;
        case 2:
            return ATTR_VALUE_PROTOCOL_SAS;
        case 9:
            return ATTR_VALUE_PROTOCOL_NVME;
        default:
            return ATTR_VALUE_PROTOCOL_OTHER;
    }
}

std::string DriveSMRSupportText(const PhysicalDriveIdentify& identify) {
    const std::uint64_t flags = IdentifyField<"dwMiscDriveFlags">(identify);
    if (flags & 0x800) return ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HA;
    if (flags & 0x1000) return ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HM;
    if (flags & 0x2000) return ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_DM;
    return ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE;
}

namespace {

// The name part of a link-rate text, shared by the three prefixes.
const char* LinkRateName(std::uint8_t rate, bool pcie) {
    switch (rate) {
        case 1:
            return pcie ? "UNKNOWN" : "PHY_DISABLED";
        case 2:
            return pcie ? "UNKNOWN" : "NEGOTIATION_FAILED";
        case 3:
            return pcie ? "UNKNOWN" : "SATA_SPIN_UP_HOLD";
        case 8:
            return pcie ? "PCIE_GEN1" : "1_5_GBPS";
        case 9:
            return pcie ? "PCIE_GEN2" : "3_0_GBPS";
        case 10:
            return pcie ? "PCIE_GEN3" : "6_0_GBPS";
        case 11:
            return pcie ? "PCIE_GEN4" : "12_0_GBPS";
        case 12:
            return pcie ? "PCIE_GEN5" : "22_5_GBPS";
        default:
            return "UNKNOWN";
    }
}

// The controller's failure codes 0 to 131; an empty entry reads UNKNOWN.
constexpr std::array<const char*, 132> kFailureReasons = {
    "NO_FAILURE",
    "INIT_REPLACEMENT_TOO_SMALL",
    "ERROR_ERASING_RIS",
    "ERROR_SAVING_RIS",
    "FAIL_DRIVE_COMMAND",
    "MARK_BAD_FAILED",
    "MARK_BAD_FAILED_IN_FINISH_REMAP",
    "TIMEOUT",
    "AUTOSENSE_FAILED",
    "MEDIUM_ERROR_1",
    "MEDIUM_ERROR_2",
    "NOT_READY_BAD_SENSE",
    "NOT_READY",
    "HARDWARE_ERROR",
    "ABORTED_COMMAND",
    "WRITE_PROTECTED",
    "SPIN_UP_FAILURE_IN_RECOVER",
    "REBUILD_WRITE_ERROR",
    "HOT_PLUG_REPLACEMENT_TOO_SMALL",
    "BUS_RESET_RECOVERY_ABORTED",
    "HOT_REMOVED",
    "INIT_REQUEST_SENSE_FAILED",
    "INIT_START_UNIT_FAILED",
    "INQUIRY_FAILED",
    "NON_DISK_DEVICE",
    "READ_CAPACITY_FAILED",
    "INVALID_BLOCK_SIZE",
    "HOT_PLUG_REQUEST_SENSE_FAILED",
    "HOT_PLUG_START_UNIT_FAILED",
    "WRITE_ERROR_AFTER_REMAP",
    "INIT_RESET_RECOVERY_ABORTED",
    "DEFERRED_WRITE_ERROR",
    "MISSING_IN_SAVE_RIS",
    "WRONG_REPLACE",
    "GDP_VPD_INQUIRY_FAILED",
    "GDP_MODE_SENSE_FAILED",
    "DRIVE_NOT_IN_48BIT_MODE",
    "HOT_PLUG_DRIVE_TYPE_MIX",
    "INIT_DRIVE_TYPE_MIX",
    "PROTOCOL_ADAPTER_FAILED",
    "FAULTY_ID_BAY_EMPTY",
    "FAULTY_ID_BAY_OCCUPIED",
    "FAULTY_ID_INVALID_BAY",
    "WRITE_RETRIES_FAILED",
    "",
    "",
    "",
    "",  // 44-47
    "INVALID_TARGET_TSH",
    "CHIM_HUNG_BUS",
    "HOT_PLUG_DOMAIN_VALIDATION_FAILED",
    "INIT_DOMAIN_VALIDATION_FAILED",
    "INIT_HOT_PLUG_PROBE_FAILED",
    "CHIM_SCAN_FAILED",
    "QUEUE_FULL_ON_ZERO",
    "SMART_ERROR_REPORTED",
    "PHY_RESET_FAILED",
    "",
    "",
    "",
    "",
    "",
    "",
    "",  // 57-63
    "ONLY_ONE_CTLR_CAN_SEE_DRIVE",
    "KC_VOLUME_FAILED",
    "UNEXPECTED_REPLACEMENT",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",  // 67-75
    "PD_SED_QUAL_FAILED",
    "PD_SED_CMD_FAILED",
    "",
    "",
    "",
    "",  // 78-81
    "PD_SED_LOCKOUT",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",  // 83-105
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",  // 106-127
    "OFFLINE_ERASE",
    "OFFLINE_TOO_SMALL",
    "OFFLINE_DRIVE_TYPE_MIX",
    "OFFLINE_ERASE_COMPLETE",
};
static_assert(kFailureReasons[131] != nullptr, "every code up to 131 has an entry");

}  // namespace

std::string MaximumLinkRateText(std::uint8_t rate, bool pcie) {
    return std::string("ATTR_VALUE_MAXIMUM_LINK_RATE_") + LinkRateName(rate, pcie);
}

std::string NegotiatedLinkRateText(std::uint8_t rate, bool pcie) {
    return std::string("ATTR_VALUE_NEGOTIATED_LINK_RATE_") + LinkRateName(rate, pcie);
}

std::string NegotiatedPhysicalLinkRateText(std::uint8_t rate, bool pcie) {
    return std::string("ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_") + LinkRateName(rate, pcie);
}

std::string DriveLastFailureReasonText(std::uint8_t reason) {
    const char* name = reason < kFailureReasons.size() ? kFailureReasons[reason] : "";
    return std::string("ATTR_VALUE_LAST_FAILURE_REASON_") + (*name ? name : "UNKNOWN");
}
