#include "STORAGEMOD/operations/src/reads/ReadPhysicalDriveInfo.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMANDMOD/core/src/transport/SendJournal.h"
#include "COMMON/src/ReuseFields.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/maintenance/RISReader.h"
#include "STORAGEMOD/operations/src/maintenance/Sanitize.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/RereadState.h"
#include "STORAGEMOD/operations/src/reads/physical/DriveDetails.h"
#include "STORAGEMOD/operations/src/reads/physical/DriveStatistics.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalReadSupport.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ControllerValueTexts.h"
#include "STORAGEMOD/schema/src/drive/DriveIdentityHelpers.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/SubtreeText.h"

namespace Operations {

namespace {

using PhysicalRead::IdentifyText;
using PhysicalRead::Set;
using PhysicalRead::SetAlways;
using PhysicalRead::SetBoolean;
namespace Steps = PhysicalDriveSteps;

constexpr std::uint8_t kFailedDueToPsa = 55;
constexpr std::uint64_t kAllBlocks32 = 0xFFFFFFFF;

// The maker's one drive model whose listed firmware revisions need a newer one even when the
// drive names no minimum.
constexpr char kMinimumFirmwareModel[] = "ATA     ZK0480GFJTE";
constexpr const char* kMinimumFirmwareOld[] = {"ZK01", "ZK02", "ZK03"};
constexpr char kMinimumFirmwareNew[] = "ZK04";

bool PdTrue(const Core::DevicePtr& device, const char* name) {
    return device && device->IsAttributeTrue(name);
}

const char* DriveFailedStatus(const PhysicalDriveIdentify& identify) {
    return IdentifyField<"bLastFailureReason">(identify) == kFailedDueToPsa
               ? ATTR_VALUE_STATUS_FAILED_DUE_TO_PSA
               : ATTR_VALUE_STATUS_FAILED;
}

std::string TrimmedIdentifyField(const PhysicalDriveIdentify& identify,
                                 const StructureCatalogue::FieldPlace& field) {
    return Common::Trim(PhysicalRead::IdentifyChars(identify, field));
}

void PublishInterfaceAndKind(PhysicalDriveReadContext& c) {
    Schema::PhysicalDrive& drive = c.drive;
    c.interfaceText = DriveInterfaceText(c.identify);
    Set(drive, ATTR_NAME_INTERFACE, Core::AttributeValue(c.interfaceText));
    if (c.interfaceText == ATTR_VALUE_INTERFACE_UNKNOWN)
        Set(drive, ATTR_NAME_DRIVE_TYPE,
            Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID));
    const auto luns =
        static_cast<std::uint8_t>(IdentifyField<"bMultiLUNDeviceLUNCount">(c.identify));
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(IS_MULTI_ACTUATOR_DRIVE), luns >= 2);
    if (luns >= 2) Set(drive, ATTR_NAME_MULTI_ACTUATOR_LUN_COUNT, Core::AttributeValue(luns));
    Set(drive, ATTR_NAME_LUN_COUNT, Core::AttributeValue(luns));
    c.protocolText = DriveProtocolText(c.identify);
    Set(drive, ATTR_NAME_PROTOCOL, Core::AttributeValue(c.protocolText));
    Set(drive, ATTR_NAME_MEDIA_TYPE, Core::AttributeValue(DriveMediaTypeText(c.identify)));
    c.smrText = DriveSMRSupportText(c.identify);
    Set(drive, ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT, Core::AttributeValue(c.smrText));
}

void PublishDriveLocation(PhysicalDriveReadContext& c) {
    std::string name;
    if (PdTrue(c.adapter, ATTR_NAME_LONG_BOX_CONNECTOR_NAME_SUPPORTED)) {
        name = TrimmedIdentifyField(c.identify,
                                    Schema::Field::PhysicalDriveStatus<"bLongBoxConnectorName">());
    } else if (PdTrue(c.adapter, ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED)) {
        // Only the eight names the field holds: an active path of 8 or more names none.
        const std::uint64_t active = IdentifyField<"bActivePathNumber">(c.identify);
        if (active < 8)
            name = TrimmedIdentifyField(
                c.identify,
                Schema::Field::PhysicalDriveStatus<"bLongConnectorName">().Element(active, 8));
    }
    if (name.empty() || name == "  ") name = IdentifyText<"sPhysicalPort">(c.identify);
    Set(c.drive, ATTR_NAME_PORT,
        Core::AttributeValue(name == "??" ? std::string(ATTR_VALUE_PORT_UNKNOWN) : name));
    const std::uint64_t box = IdentifyField<"bPhysicalBox">(c.identify);
    const std::uint64_t bay = IdentifyField<"bPhysicalBay">(c.identify);
    Set(c.drive, ATTR_NAME_BOX,
        Core::AttributeValue(box == 255 ? std::string(ATTR_VALUE_BOX_UNKNOWN)
                                        : Common::UInt64ToDecimal(box)));
    Set(c.drive, ATTR_NAME_BAY,
        Core::AttributeValue(bay == 255 ? std::string(ATTR_VALUE_BAY_UNKNOWN)
                                        : Common::UInt64ToDecimal(bay)));
}

std::uint64_t DriveTotalBlocks(const PhysicalDriveReadContext& c, bool largeDrives) {
    const std::uint64_t blocks = IdentifyField<"dwTotalBlocks">(c.identify);
    return largeDrives && blocks == kAllBlocks32 ? IdentifyField<"qwBIGTotalBlockCount">(c.identify)
                                                 : blocks;
}

void DriveStatusDecision(PhysicalDriveReadContext& c, Sanitize& engine, bool largeDrives) {
    Schema::PhysicalDrive& drive = c.drive;
    const PhysicalDriveIdentify& id = c.identify;
    drive.RemoveAttribute(ATTR_NAME_SANITIZE_ERASE_RUNNING);
    bool eraseRunning = false;
    const std::string interfaceNow = drive.GetAttributeString(ATTR_NAME_INTERFACE);
    if (!(c.controller &&
          c.controller->AttributeEquals(ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED,
                                        ATTR_VALUE_CONTROLLER_SANITIZE_SUPPORTED_TRUE)) &&
        (interfaceNow == ATTR_VALUE_INTERFACE_SAS_SSD ||
         interfaceNow == ATTR_VALUE_INTERFACE_SATA_SSD ||
         interfaceNow == ATTR_VALUE_INTERFACE_SAS || interfaceNow == ATTR_VALUE_INTERFACE_SATA) &&
        engine.directAccess) {
        std::string status, eraseStatus, pattern;
        std::uint16_t percent = 0;
        engine.ReadProgress(status, eraseStatus, pattern, percent);
        if (status == ATTR_VALUE_STATUS_ERASE_IN_PROGRESS) {
            eraseRunning = true;
            Set(drive, ATTR_NAME_SANITIZE_ERASE_RUNNING,
                Core::AttributeValue(ATTR_VALUE_SANITIZE_ERASE_RUNNING_TRUE));
            Set(drive, ATTR_NAME_STATUS, Core::AttributeValue(status));
            Set(drive, ATTR_NAME_ERASE_STATUS, Core::AttributeValue(eraseStatus));
            Set(drive, ATTR_NAME_ERASE_PATTERN, Core::AttributeValue(pattern));
            Set(drive, ATTR_NAME_ERASE_PERCENT_COMPLETE, Core::AttributeValue(percent));
        }
    }
    const std::uint64_t d = IdentifyField<"bDeviceFlags">(id);
    const std::uint64_t m = IdentifyField<"bMoreDeviceFlags">(id);
    const std::uint64_t x = IdentifyField<"wExtraDeviceFlags">(id);
    const auto q = static_cast<std::uint8_t>(IdentifyField<"bQBXSupport">(id));
    const auto setStatus = [&](const char* status) {
        Set(drive, ATTR_NAME_STATUS, Core::AttributeValue(status));
    };
    if (!(d & 0x01) && !(d & 0x02) && !(x & 0x10)) {
        setStatus(DriveFailedStatus(id));
    } else if ((x & 0x200) && (x & 0x400)) {
        setStatus(ATTR_VALUE_STATUS_PREDICTIVE_FAILURE);
    } else if ((q >= 2 && q <= 5) || q >= 8) {
        setStatus(ATTR_VALUE_STATUS_NOT_SUPPORTED);
        Set(drive, ATTR_NAME_QBX_SUPPORT, Core::AttributeValue(ExternalArraySupportText(&q)));
    } else if (drive.AttributeEquals(ATTR_NAME_TRANSIENT_DATA_DRIVE,
                                     ATTR_VALUE_TRANSIENT_DATA_DRIVE_TRUE)) {
        setStatus(ATTR_VALUE_STATUS_TRANSIENT_DATA_DRIVE);
    } else if (x & 0x10) {
        if (!eraseRunning) {
            std::string status, eraseStatus, pattern;
            std::uint16_t percent = 0;
            Sanitize progress(c.self);
            progress.ReadEraseProgress(status, eraseStatus, pattern, percent);
            Set(drive, ATTR_NAME_STATUS, Core::AttributeValue(status));
            Set(drive, ATTR_NAME_ERASE_STATUS, Core::AttributeValue(eraseStatus));
            Set(drive, ATTR_NAME_ERASE_PATTERN, Core::AttributeValue(pattern));
            Set(drive, ATTR_NAME_ERASE_PERCENT_COMPLETE, Core::AttributeValue(percent));
        }
    } else if (eraseRunning) {
    } else if ((m & 0x01) && (m & 0x04) && ((m & 0x02) || (m & 0x08))) {
        setStatus(ATTR_VALUE_STATUS_PREDICTIVE_FAILURE);
    } else if (DriveTotalBlocks(c, largeDrives) == 0) {
        setStatus(ATTR_VALUE_STATUS_SIZE_NOT_VALID);
    } else {
        PublishMNPStatistics(c.adapter, drive, id);
        setStatus(ATTR_VALUE_STATUS_OK);
    }
    if (q == 6 || q == 7) {
        Set(drive, ATTR_NAME_DRIVE_TYPE,
            Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID));
        Set(drive, ATTR_NAME_QBX_SUPPORT, Core::AttributeValue(ExternalArraySupportText(&q)));
    }
}

void PublishSerialAndFirmwareChecks(PhysicalDriveReadContext& c) {
    Schema::PhysicalDrive& drive = c.drive;
    if (!drive.HasAttribute(ATTR_NAME_SERIAL_NUMBER)) return;
    PublishVPD80SerialNumber(c.self);
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(SERIAL_NUMBER_MISMATCH),
               drive.GetAttributeString(ATTR_NAME_SERIAL_NUMBER) !=
                   drive.GetAttributeString(ATTR_NAME_VPD80_SERIAL_NUMBER));
    const std::string model =
        TrimmedIdentifyField(c.identify, Schema::Field::PhysicalDriveStatus<"sDriveModel">());
    const std::string firmware = TrimmedIdentifyField(
        c.identify, Schema::Field::PhysicalDriveStatus<"sDriveFirmwareRevision">());
    std::string minimum = TrimmedIdentifyField(
        c.identify, Schema::Field::PhysicalDriveStatus<"sMinimumGoodFirmwareRevision">());
    if (minimum.empty() && model == kMinimumFirmwareModel)
        for (const char* old : kMinimumFirmwareOld)
            if (firmware == old) minimum = kMinimumFirmwareNew;
    bool requiresUpdate = false;
    if (!minimum.empty()) {
        Set(drive, ATTR_NAME_MIN_GOOD_FIRMWARE_REVISION, Core::AttributeValue(minimum));
        requiresUpdate = firmware < minimum;
    }
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(DRIVE_REQUIRES_FW_UPDATE), requiresUpdate);
}

void PublishReservedInformationSector(PhysicalDriveReadContext& c) {
    if (!WriteSetCapabilityMask::ReadPhysicalDriveControllerInfo.load()) return;
    RISReader reader(&c.drive);
    if (reader.IsValid()) {
        SetAlways(c.drive, ATTR_NAME_CREATING_CONTROLLER_SERIAL_NUMBER,
                  Core::AttributeValue(reader.GetCreatingControllerSerialNumber()));
        SetAlways(c.drive, ATTR_NAME_CREATING_CONTROLLER_DRIVE_BOX,
                  Core::AttributeValue(reader.GetDriveBox()));
        SetAlways(c.drive, ATTR_NAME_CREATING_CONTROLLER_DRIVE_BAY,
                  Core::AttributeValue(reader.GetDriveBay()));
        SetAlways(c.drive, ATTR_NAME_CREATING_CONTROLLER_DRIVE_INDEX,
                  Core::AttributeValue(reader.GetDriveEntry()));
        SetAlways(c.drive, ATTR_NAME_RIS_VALID, Core::AttributeValue(ATTR_VALUE_RIS_VALID_TRUE));
    } else {
        SetAlways(c.drive, ATTR_NAME_RIS_VALID, Core::AttributeValue(ATTR_VALUE_RIS_VALID_FALSE));
    }
}

void PublishDriveTypeRestrictions(PhysicalDriveReadContext& c) {
    if (!(IdentifyField<"bDeviceFlags">(c.identify) & 0x01)) return;
    const std::uint64_t q = IdentifyField<"bQBXSupport">(c.identify);
    const std::string& i = c.interfaceText;
    const bool nvme = i == ATTR_VALUE_INTERFACE_NVME_HDD || i == ATTR_VALUE_INTERFACE_NVME_HDD_4K ||
                      i == ATTR_VALUE_INTERFACE_NVME_SSD || i == ATTR_VALUE_INTERFACE_NVME_SSD_4K;
    const bool unsupported =
        (q == 0 && c.smrText != ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE) ||
        (q == 0 && !PdTrue(c.controller, ATTR_NAME_4K_RAID_SUPPORTED) &&
         IdentifyField<"wLogicalBlockSize">(c.identify) == 4096) ||
        (nvme && !PdTrue(c.controller, ATTR_NAME_CONTROLLER_SUPPORTS_NVME_CONFIGURATION));
    if (unsupported)
        SetAlways(c.drive, ATTR_NAME_DRIVE_TYPE,
                  Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID));
}

void PublishGeometryAndIdentity(PhysicalDriveReadContext& c, bool largeDrives) {
    Schema::PhysicalDrive& drive = c.drive;
    const PhysicalDriveIdentify& id = c.identify;
    const std::uint64_t blockSize = IdentifyField<"wLogicalBlockSize">(id);
    const std::uint64_t reserved = IdentifyField<"dwReservedBlocks">(id);
    const std::uint64_t blocks = DriveTotalBlocks(c, largeDrives);
    Set(drive, ATTR_NAME_RIS_BLOCKS, Core::AttributeValue(Common::UInt64ToDecimal(reserved)));
    Set(drive, ATTR_NAME_RIS_KB, Core::AttributeValue((blockSize * reserved) >> 10));
    Set(drive, ATTR_NAME_BLOCK_SIZE, Core::AttributeValue(blockSize));
    Set(drive, ATTR_NAME_TOTAL_BLOCKS, Core::AttributeValue(Common::UInt64ToDecimal(blocks)));
    Set(drive, ATTR_NAME_TOTAL_KB, Core::AttributeValue((blocks * blockSize) >> 10));
    Set(drive, ATTR_NAME_MARKETING_BLOCKS, Core::AttributeValue(MarketingCapacityText(drive)));
    Set(drive, ATTR_NAME_LOCATION_HINT, Core::AttributeValue(DriveLocationHint(c.adapter, drive)));
    const std::uint64_t exponent = IdentifyField<"bLogicalBlocksPerPhysicalBlockExponent">(id);
    Set(drive, ATTR_NAME_NATIVE_BLOCK_SIZE,
        Core::AttributeValue(Common::UInt32ToString(
            static_cast<std::uint32_t>(blockSize << std::min<std::uint64_t>(exponent, 63)))));
    Set(drive, ATTR_NAME_SERIAL_NUMBER,
        Core::AttributeValue(IdentifyText<"sDriveSerialNumber">(id)));
    Set(drive, ATTR_NAME_DRIVE_MODEL,
        Core::AttributeValue(PdTrue(c.arrayController, ATTR_NAME_DRIVE_LONG_PRODUCT_ID_SUPPORT)
                                 ? IdentifyText<"bLongProductID">(id)
                                 : IdentifyText<"sDriveModel">(id)));
    PublishSerialAndFirmwareChecks(c);
    std::uint8_t wwid[8];
    for (std::uint64_t k = 0; k < 8; ++k) wwid[k] = PhysicalRead::IdentifyFieldByte<"bWWID">(id, k);
    const std::string wwidText = FormatHexBytes(wwid, 8, "");
    if (wwidText != std::string(16, '0'))
        Set(drive, ATTR_NAME_WWID, Core::AttributeValue(wwidText));
    Set(drive, ATTR_NAME_FIRMWARE_REVISION,
        Core::AttributeValue(IdentifyText<"sDriveFirmwareRevision">(id)));
    Set(drive, ATTR_NAME_STAMPED,
        Core::AttributeValue(IdentifyField<"bDriveStamped">(id) != 0 ? ATTR_VALUE_STAMPED_YES
                                                                     : ATTR_VALUE_STAMPED_NO));
    Set(drive, ATTR_NAME_LAST_FAILURE_REASON,
        Core::AttributeValue(DriveLastFailureReasonText(
            static_cast<std::uint8_t>(IdentifyField<"bLastFailureReason">(id)))));
    Set(drive, ATTR_NAME_PHY_COUNT,
        Core::AttributeValue(Common::UInt64ToDecimal(IdentifyField<"wPHYCount">(id))));
    const auto rpm = static_cast<std::uint32_t>(IdentifyField<"dwRPM">(id));
    const std::uint64_t type = IdentifyField<"bDeviceType">(id);
    if (rpm > 1 && (type == 0 || type == 1 || type == 2 || type == 10))
        Set(drive, ATTR_NAME_ROTATIONAL_SPEED,
            Core::AttributeValue(Common::UInt32ToString((rpm + 50) / 100 * 100)));
    const std::uint64_t even = IdentifyField<"bEvenMoreDeviceFlags">(id);
    if (type == 1) {
        SetAlways(drive, ATTR_NAME_NCQ_CAPABLE,
                  Core::AttributeValue((even & 0x40) ? ATTR_VALUE_NCQ_CAPABLE_TRUE
                                                     : ATTR_VALUE_NCQ_CAPABLE_FALSE));
        if (even & 0x40)
            SetAlways(drive, ATTR_NAME_NCQ_ENABLED,
                      Core::AttributeValue((even & 0x80) ? ATTR_VALUE_NCQ_ENABLED_TRUE
                                                         : ATTR_VALUE_NCQ_ENABLED_FALSE));
    }
    if (IdentifyField<"bRedundantPathPresentMap">(id) != 0)
        SetAlways(drive, ATTR_NAME_MULTI_DOMAIN_STATUS,
                  Core::AttributeValue(IdentifyField<"bRedundantPathFailureMap">(id) != 0
                                           ? ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE
                                           : ATTR_VALUE_MULTI_DOMAIN_STATUS_OK));
    SetAlways(drive, ATTR_NAME_UNSUPPORTED_CONFIG_MEMBER,
              Core::AttributeValue((IdentifyField<"wExtraDeviceFlags">(id) & 0x40)
                                       ? ATTR_VALUE_UNSUPPORTED_CONFIG_MEMBER_TRUE
                                       : ATTR_VALUE_UNSUPPORTED_CONFIG_MEMBER_FALSE));
    const std::uint64_t length = id.Bytes() ? id.ByteSize() : 0;
    const auto current = static_cast<std::uint8_t>(IdentifyField<"bCurrentTemperature">(id));
    if (length > 1792 && current >= 1 && current <= 254)
        SetAlways(drive, ATTR_NAME_CURRENT_TEMPERATURE, Core::AttributeValue(current));
    const auto threshold = static_cast<std::uint8_t>(IdentifyField<"bTemperatureThreshold">(id));
    if (length > 1793 && threshold != 0)
        SetAlways(drive, ATTR_NAME_TEMPERATURE_THRESHOLD, Core::AttributeValue(threshold));
    const auto maximum = static_cast<std::uint8_t>(IdentifyField<"bMaximumTemperature">(id));
    if (length > 1794 && maximum != 0 &&
        !(c.controller && c.controller->AttributeEquals(ATTR_NAME_CONTROLLER_VENDOR_ID, "Lantor")))
        SetAlways(drive, ATTR_NAME_MAXIMUM_TEMPERATURE, Core::AttributeValue(maximum));
    if (c.controller &&
        c.controller->AttributeEquals(ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED,
                                      ATTR_VALUE_RAPID_PARITY_INITIALIZATION_SUPPORTED_TRUE))
        SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(RPI_CAPABLE),
                   (IdentifyField<"wExtraDeviceFlags">(id) & 0x4000) != 0);
    PublishReservedInformationSector(c);
    PublishDriveTypeRestrictions(c);
}

void PublishDriveBootTarget(PhysicalDriveReadContext& c) {
    if (!c.controller || !c.controller->HasAttribute(ATTR_NAME_BOOT_VOLUME_PRIMARY) ||
        !c.drive.HasAttribute(ATTR_NAME_DRIVE_UNIQUE_ID_LONG))
        return;
    const std::string id = c.drive.GetAttributeString(ATTR_NAME_DRIVE_UNIQUE_ID_LONG);
    if (id == c.controller->GetAttributeString(ATTR_NAME_BOOT_VOLUME_PRIMARY) ||
        id == c.controller->GetAttributeString(ATTR_NAME_BOOT_VOLUME_SECONDARY))
        Set(c.drive, ATTR_NAME_BOOT_TARGET, Core::AttributeValue(ATTR_VALUE_BOOT_TARGET_TRUE));
}

// The lookups one decoding made of the devices around its drive. The drives of one controller
// mostly look up the same names of the same contents (each source's stamp at the lookup): they
// share one, so that whether the lookups still hold is asked once per content of the sources.
struct DecodedReads {
    std::vector<Core::AttributeReadLog::Read> reads;
    std::vector<const Core::AttributeSource*> sources;  // those of reads, each once
};

// Same source, name and stamp: the same content, so the same lookup found the same.
bool SameReads(const std::vector<Core::AttributeReadLog::Read>& a,
               const std::vector<Core::AttributeReadLog::Read>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.source == y.source && x.name == y.name && x.stamp == y.stamp &&
               x.present == y.present;
    });
}

// reads as a set shared with the last drive decoded on this thread when that one read the same.
std::shared_ptr<const DecodedReads> ShareReads(
    const std::vector<Core::AttributeReadLog::Read>& reads) {
    thread_local std::weak_ptr<const DecodedReads> t_last;
    if (auto last = t_last.lock(); last && SameReads(last->reads, reads)) return last;
    auto made = std::make_shared<DecodedReads>();
    made->reads = reads;
    for (const auto& read : made->reads)
        if (std::find(made->sources.begin(), made->sources.end(), read.source) ==
            made->sources.end())
            made->sources.push_back(read.source);
    t_last = made;
    return made;
}

// Every lookup of set finds now what it found (its sources are alive): asked of the lookups once
// per set and content of its sources on this thread. A stamp names one content of one source, so
// stamps as the last answer's give that answer.
bool ReadsHold(const std::shared_ptr<const DecodedReads>& set) {
    struct Answer {
        std::shared_ptr<const DecodedReads> set;  // kept alive: its address names it alone
        std::vector<std::uint64_t> stamps;        // of set->sources then
        bool holds = false;
    };
    thread_local Answer t_answer;
    Answer& answer = t_answer;
    bool same = answer.set == set;
    if (!same) {
        answer.set = set;
        answer.stamps.assign(set->sources.size(), 0);
    }
    for (std::size_t k = 0; k < set->sources.size(); ++k) {
        const std::uint64_t stamp = set->sources[k]->ContentStamp();
        if (answer.stamps[k] != stamp) {
            answer.stamps[k] = stamp;
            same = false;
        }
    }
    if (!same)
        answer.holds =
            std::all_of(set->reads.begin(), set->reads.end(), Core::AttributeReadLog::Holds);
    return answer.holds;
}

}  // namespace

// What one read of a drive decoded, and all it was decoded from: the drive as discovery left it,
// the devices above it and the controller, the attributes of theirs the decoding looked up, the
// switches it consults and the commands it sent with their answers. When a later read finds the
// same inputs and the commands, sent again, answer byte for byte as before, decoding again would
// give the same attributes: they are taken from here instead.
struct DecodedDrive {
    Core::AttributeSource before;
    std::uint32_t deviceNumber = 0;
    std::uint32_t driveMapIndex = 0;
    std::uint32_t driveType = 0;
    std::uint8_t lun = 0;
    bool flag = false;
    std::vector<const Core::Device*> around;
    std::array<bool, 3> switches{};
    std::shared_ptr<const DecodedReads> reads;
    SendJournal::Journal journal;
    Core::AttributeSource after;
    // What the verify mode excuses in it: a planted fault's answer it was decoded from.
    Common::Reuse::Made made;
};

namespace {

std::array<bool, 3> Switches() {
    return {WriteSetCapabilityMask::ReadPhysicalDriveControllerInfo.load(),
            WriteSetCapabilityMask::SanitizeSupport.load(),
            WriteSetCapabilityMask::DirectAccessSanitizeSupport.load()};
}

void TakeInputs(DecodedDrive& d, const Schema::PhysicalDrive& drive, const Core::DevicePtr& parent,
                const Core::DevicePtr& arrayController) {
    d.before = drive;
    d.deviceNumber = drive.GetDeviceNumber();
    d.driveMapIndex = drive.GetDriveMapIndex();
    d.driveType = drive.GetDriveType();
    d.lun = drive.GetLunNumber();
    d.flag = drive.GetFlag();
    for (Core::DevicePtr at = parent; at; at = at->GetParent()) d.around.push_back(at.Get());
    d.around.push_back(arrayController.Get());
    d.switches = Switches();
}

bool SameDrive(const DecodedDrive& d, const Schema::PhysicalDrive& drive) {
    return d.deviceNumber == drive.GetDeviceNumber() &&
           d.driveMapIndex == drive.GetDriveMapIndex() && d.driveType == drive.GetDriveType() &&
           d.lun == drive.GetLunNumber() && d.flag == drive.GetFlag();
}

bool SameAround(const DecodedDrive& d, const Core::DevicePtr& parent,
                const Core::DevicePtr& arrayController) {
    std::size_t at = 0;
    for (Core::DevicePtr up = parent; up; up = up->GetParent())
        if (at == d.around.size() || d.around[at++] != up.Get()) return false;
    return at + 1 == d.around.size() && d.around[at] == arrayController.Get();
}

// Every lookup went to a device around the drive: those a later read can look up again.
bool ReadsAround(const DecodedDrive& d) {
    for (const Core::AttributeSource* source : d.reads->sources)
        if (std::none_of(d.around.begin(), d.around.end(), [&](const Core::Device* device) {
                return static_cast<const Core::AttributeSource*>(device) == source;
            }))
            return false;
    return true;
}

// The inputs of the decoding kept in last hold for the drive now.
bool SameInputs(const DecodedDrive& last, const Schema::PhysicalDrive& drive,
                const Core::DevicePtr& parent, const Core::DevicePtr& arrayController) {
    if (!SameDrive(last, drive) || last.switches != Switches() ||
        !SameAround(last, parent, arrayController) || !drive.SameAttributes(last.before))
        return false;
    // The sources are devices of around, alive and the same as then.
    return ReadsHold(last.reads);
}

// The decoding: every step of the read, on inputs found by the caller.
void Decode(Schema::PhysicalDrive& device, PhysicalDriveReadContext& c) {
    c.self = device.GetSelf();
    // Discovery gives a multi-actuator unit the drive's index: a device number of 500 and more is
    // an ordinary drive on a controller of that many drives.
    c.driveIndex = static_cast<std::uint16_t>(device.GetDriveMapIndex());
    const bool largeDrives =
        c.controller->AttributeEquals(ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED,
                                      ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_TRUE);

    Core::OperationReturn identifyResult;
    ReadPhysicalDriveIdentify(identifyResult, c.controller, device, c.driveIndex, c.identify,
                              device.GetLunNumber());
    const bool identified = identifyResult.IsSuccess();

    PublishExtendedDriveData(device, c.identify, c.controller);
    PublishInterfaceAndKind(c);
    Steps::NVMeData(c);
    Steps::WriteCache(c);
    Steps::CarrierAuthentication(c);
    Steps::SsdWear(c);
    Steps::Encryption(c);
    Steps::WriteBufferModes(c);
    PublishDriveHostExposure(c.identify, c.controller, device);
    Steps::UniqueIds(c);
    if (c.controller->AttributeEquals(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED,
                                      ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE))
        Steps::Connectors(c);
    Sanitize engine(device);
    Steps::SanitizeCapabilities(c, engine);
    PublishDriveLocation(c);
    Steps::MultiPath(c);
    if (identified) {
        DriveStatusDecision(c, engine, largeDrives);
        PublishGeometryAndIdentity(c, largeDrives);
    } else {
        Set(device, ATTR_NAME_STATUS, Core::AttributeValue(DriveFailedStatus(c.identify)));
    }
    PublishDriveBootTarget(c);
    Steps::SelfEncryptingDrive(c);
    Steps::UnsupportedReasons(c);
    device.SetAttributeFromString(ATTR_NAME_ARRAY_DRIVE, DriveTypeKey(c.self));
}

// The read's result: a copy of one made once costs less than making its status entry again for
// each of a thousand drives.
Core::OperationReturn Succeeded() {
    static const Core::OperationReturn* const success =
        new Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    return *success;
}

// Lets the room the drive's entries grew into while decoding go: they stay for the drive's life;
// and has them take memory once with the same drive's in another tree, before the decoding kept
// shares them. Its entries and values stay as they are, so the tree sees no change. A decoding
// that changed nothing (the stamp taken before it still stands) inserted nothing either: left as
// it is.
void ReleaseSpareEntries(Schema::PhysicalDrive& device, std::uint64_t stampBefore) {
    if (device.ContentStamp() == stampBefore) return;
    device.ShareEqualEntries();
}

void RemoveRereadAttributes(Schema::PhysicalDrive& device) {
    for (const char* name :
         {ATTR_NAME_ERASE_STATUS, ATTR_NAME_ERASE_PATTERN, ATTR_NAME_ERASE_PERCENT_COMPLETE,
          ATTR_NAME_SANITIZE_ESTIMATED_TIME, ATTR_NAME_SANITIZE_CRYPTO_SCRAMBLE_ESTIMATED_TIME,
          ATTR_NAME_QBX_SUPPORT, ATTR_NAME_CURRENT_TEMPERATURE, ATTR_NAME_TEMPERATURE_THRESHOLD,
          ATTR_NAME_MAXIMUM_TEMPERATURE, ATTR_NAME_BOOT_TARGET})
        device.RemoveAttribute(name);
}

}  // namespace

ReadPhysicalDriveInfo::ReadPhysicalDriveInfo() : Core::DeviceOperation(7) {}

ReadPhysicalDriveInfo::~ReadPhysicalDriveInfo() = default;

Core::OperationReturn ReadPhysicalDriveInfo::visit(Schema::PhysicalDrive& device) {
    const Core::DevicePtr parent = device.GetParent();
    Core::DevicePtr controller = Schema::FindOwningController(parent);
    // An array controller found ends the adapter search too (its first type): no second walk.
    Core::DevicePtr adapter =
        controller && controller->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)
            ? controller
            : Schema::FindOwningAdapter(parent);
    // Every step reads the controller's attributes and sends through it: a drive outside one
    // cannot be read.
    if (!adapter || !controller) {
        RemoveRereadAttributes(device);
        return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    }
    std::shared_ptr<const DecodedDrive>& kept = RereadState::Drive(device).decoded;
    std::shared_ptr<const DecodedDrive> last = std::move(kept);
    kept.reset();
    // The adapter is mostly the array controller itself: the search's first step, without a finder.
    Core::DevicePtr arrayController;
    if (adapter->IsValid() &&
        adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        arrayController = adapter;
    } else {
        Core::DeviceFinder finder(adapter);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
        arrayController = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    }

    // The last decoding stands while its inputs are the same and its commands, sent again, answer
    // the same. No change counter: every answer it was decoded from is asked again (the command
    // cache answers only while the controller's counter stands), and the same inputs and answers
    // decode the same, whatever was written in between.
    SendJournal::Entries fetched;
    const Common::Reuse::Making making;
    const bool reused = last && SameInputs(*last, device, parent, arrayController) &&
                        SendJournal::Resend(last->journal, fetched);
    std::optional<Common::Reuse::Use> use;
    if (reused) {
        use.emplace(Common::Reuse::Kind::DriveRead, last->made,
                    [&] { return device.GetAttributeString(ATTR_NAME_UNIQUE_ID); });
        if (use->Serves()) {
            device.ReplaceAttributes(last->after);
            kept = last;
            return Succeeded();
        }
        Common::Reuse::PlantInCopy(*use, Core::kAttributeFields, last, &DecodedDrive::after);
    }
    // The decoding's context (with its identify buffer) is made for a decoding only.
    PhysicalDriveReadContext c(device);
    c.controller = std::move(controller);
    c.adapter = std::move(adapter);
    c.arrayController = std::move(arrayController);
    // Decoding kept for a later read only where rereads come again soon.
    if (!Core::DecodedReadsKept::Open() && fetched.empty()) {
        const std::uint64_t stamp = device.ContentStamp();
        RemoveRereadAttributes(device);
        Decode(device, c);
        ReleaseSpareEntries(device, stamp);
        return Succeeded();
    }
    auto now = std::make_shared<DecodedDrive>();
    TakeInputs(*now, device, parent, c.arrayController);
    const std::uint64_t stamp = device.ContentStamp();
    bool complete = false;
    {
        // The commands fetched above are handed out again, not sent a second time.
        SendJournal::Recording recording(now->journal, std::move(fetched));
        Core::AttributeReadLog log(&device);
        RemoveRereadAttributes(device);
        Decode(device, c);
        complete = log.Complete();
        if (complete && Core::DecodedReadsKept::Open()) now->reads = ShareReads(log.Reads());
    }
    ReleaseSpareEntries(device, stamp);
    if (use)
        Common::Reuse::Judge(*use, Core::kAttributeFields, last->after,
                             static_cast<const Core::AttributeSource&>(device));
    if (Core::DecodedReadsKept::Open() && complete && now->journal.fit && ReadsAround(*now) &&
        SameDrive(*now, device) && SameAround(*now, parent, c.arrayController)) {
        now->after = device;
        now->made = making.Done();
        kept = now;
    }
    return Succeeded();
}

}  // namespace Operations
