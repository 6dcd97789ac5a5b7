/*
 * Builds a physical drive's display texts, each a message key followed by parameters separated by
 * "|", from the drive's attributes. GetPhysicalDriveLabelParts composes the location and bay
 * labels into the full label and hands the pieces back beside it. The short label drops those
 * pieces, the sanitize label reuses them under its own key, and the spare text embeds another
 * drive's short label. Parameter order and number belong to the chosen key, so both have to change
 * together. Nothing is kept between calls, and the tree mutex is not taken here.
 */
#include "LIBKVTCOMMON/src/services/DriveLabels.h"

#include <cstdint>

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/CapacityTexts.h"
#include "LIBKVTCOMMON/src/services/EscapedText.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace KVTSAL {

namespace {

std::string DriveText(const Core::DevicePtr& drive, const char* name) {
    return drive->GetAttributeString(name);
}

bool IsMultiActuatorDrive(const Core::DevicePtr& drive) {
    return drive->IsAttributeTrue(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE);
}

// The LUN counted from 1; 64-bit so that the largest 32-bit LUN cannot overflow.
std::string DriveLunArgument(const Core::DevicePtr& drive) {
    // LUN 0 of a multi-actuator drive gives "1" and LUN 1 gives "2"; other drives count as having
    // one LUN.
    if (!IsMultiActuatorDrive(drive)) return "1";
    const std::int64_t lun = Common::StringToInt(DriveText(drive, ATTR_NAME_LUN_NUMBER));
    return std::to_string(lun + 1);
}

// Wraps a composed text so that it stands as one parameter inside another. Its inner "|" stay as
// they are; Param has already replaced brackets within port, box and bay, so those values cannot
// end the wrapping early.
std::string BracketedLabel(const std::string& text) {
    return "[" + text + "]";
}

}  // namespace

// Picks the key by what is known, then appends the values in the key's order. Port 1I, box 1, bay
// 3 gives "STR_PORT_BOX_BAY|1I|1|3"; on a multi-actuator drive with LUN 0 it is
// "STR_PORT_BOX_BAY_LUN|1I|1|3|1".
std::string GetPhysicalDriveLocationLabel(Core::DevicePtr drive) {
    if (!drive || !drive->HasAttribute(ATTR_NAME_BOX) || !drive->HasAttribute(ATTR_NAME_PORT))
        return std::string();
    const std::string portText = DriveText(drive, ATTR_NAME_PORT);
    // The unknown markers for port and box are compared with the raw text, before Param could
    // alter it.
    if (portText == ATTR_VALUE_PORT_UNKNOWN) return std::string();
    const std::string boxText = DriveText(drive, ATTR_NAME_BOX);
    const std::string port = Param(portText);
    const std::string bay = Param(DriveText(drive, ATTR_NAME_BAY));
    const bool multi = IsMultiActuatorDrive(drive);
    // Carries its own leading "|", so the returns below can append it unconditionally: empty, it
    // adds no parameter.
    KVT_GCC12_BOGUS_RESTRICT(const std::string lun =
                                 multi ? "|" + DriveLunArgument(drive) : std::string();)
    if (boxText != "0" && boxText != ATTR_VALUE_BOX_UNKNOWN)
        return std::string(multi ? "STR_PORT_BOX_BAY_LUN" : "STR_PORT_BOX_BAY") + "|" + port + "|" +
               Param(boxText) + "|" + bay + lun;
    // Reached with box "0" or an unknown box; the box is then left out instead of being shown as a
    // number.
    if (drive->HasAttribute(ATTR_NAME_BAY))
        return std::string(multi ? "STR_PORT_NOBOX_BAY_LUN" : "STR_PORT_NOBOX_BAY") + "|" + port +
               "|" + bay + lun;
    return std::string(multi ? "STR_PORT_NOBOX_NOBAY_LUN" : "STR_PORT_NOBOX_NOBAY") + "|" + port +
           lun;
}

std::string GetPhysicalDriveBayLabel(Core::DevicePtr drive) {
    if (!drive || !drive->HasAttribute(ATTR_NAME_BAY)) return std::string();
    // Bay 3 gives "STR_BAY_NUMBER|3", and with LUN 1 of a multi-actuator drive
    // "STR_BAY_LUN_NUMBER|3|2".
    const std::string bay = Param(DriveText(drive, ATTR_NAME_BAY));
    if (IsMultiActuatorDrive(drive))
        return "STR_BAY_LUN_NUMBER|" + bay + "|" + DriveLunArgument(drive);
    return "STR_BAY_NUMBER|" + bay;
}

std::string GetPhysicalDriveLabelParts(Core::DevicePtr drive, std::string& location,
                                       std::string& bay, std::string& size,
                                       std::string& interfaceType, std::string& protocol,
                                       std::string& mediaType, std::string& sectorSuffix,
                                       std::string& smrSuffix, std::string& sedSuffix) {
    // The outputs are set before the null check, so a caller can use them even for an empty
    // handle. The three suffixes are not reset: text passed in stays in front of what is appended.
    size = "0 GB";
    location.clear();
    bay.clear();
    interfaceType.clear();
    protocol.clear();
    mediaType.clear();
    // The five separators keep the empty parameters in place, so this key has six parameters here
    // as well.
    if (!drive) return "STR_PDRIVE_LABEL|" + size + "|||||";
    interfaceType = DriveText(drive, ATTR_NAME_INTERFACE);
    protocol = DriveText(drive, ATTR_NAME_PROTOCOL);
    mediaType = DriveText(drive, ATTR_NAME_MEDIA_TYPE);
    const std::string blockSize =
        drive->HasAttribute(ATTR_NAME_BLOCK_SIZE) ? DriveText(drive, ATTR_NAME_BLOCK_SIZE) : "512";
    const std::string nativeSize = drive->HasAttribute(ATTR_NAME_NATIVE_BLOCK_SIZE)
                                       ? DriveText(drive, ATTR_NAME_NATIVE_BLOCK_SIZE)
                                       : "512";
    if (drive->HasAttribute(ATTR_NAME_TOTAL_KB)) {
        std::uint64_t kib = 0;
        Common::ParseUInt64(kib, DriveText(drive, ATTR_NAME_TOTAL_KB));
        // A count beyond 2^54 KiB would wrap; no drive is that large, so cap it.
        constexpr std::uint64_t kLargest = ~std::uint64_t(0);
        // The attribute counts KiB and the formatter takes bytes: 586061784 KiB become
        // 600127266816 bytes, about 600 GB in decimal units.
        size = FormatDecimalCapacity(kib > kLargest / 1024 ? kLargest : kib * 1024);
    }
    location = GetPhysicalDriveLocationLabel(drive);
    bay = GetPhysicalDriveBayLabel(drive);

    // Block size 4096 gives " 4Kn"; 512 over a native 4096 gives " 512e"; 512 over 512 gives
    // nothing, which is also the result when both attributes are missing.
    if (blockSize == "4096")
        sectorSuffix += " 4Kn";
    else if (blockSize == "512" && nativeSize != "512")
        sectorSuffix += " 512e";

    // A value that is none of the four known ones still marks the drive as " SMR"; only a missing
    // attribute or the NONE value leaves the suffix empty.
    if (drive->HasAttribute(ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT)) {
        const std::string smr = DriveText(drive, ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT);
        if (smr == ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_DM)
            smrSuffix += " SMR-DM";
        else if (smr == ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HM)
            smrSuffix += " SMR-HM";
        else if (smr == ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HA)
            smrSuffix += " SMR-HA";
        else if (smr != ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE)
            smrSuffix += " SMR";
    }
    if (drive->IsAttributeTrue(ATTR_NAME_DRIVE_FEATURE_SED)) sedSuffix += " SED";

    const std::string arguments = "|" + size + "|" + protocol + "|" + sectorSuffix + "|" +
                                  smrSuffix + "|" + sedSuffix + "|" + mediaType;
    // The location wins over the serial number. It goes in bracketed and not through Param, which
    // would turn its separators into character references.
    if (!location.empty())
        return "STR_PDRIVE_LABEL_WITH_LOCATION" + arguments + "|" + BracketedLabel(location);
    if (drive->HasAttribute(ATTR_NAME_SERIAL_NUMBER))
        return "STR_PDRIVE_LABEL_WITH_SN" + arguments + "|" +
               Param(DriveText(drive, ATTR_NAME_SERIAL_NUMBER));
    return "STR_PDRIVE_LABEL" + arguments;
}

std::string GetPhysicalDriveLabel(Core::DevicePtr drive) {
    // Fresh empty strings are required here because the suffixes are appended to.
    std::string location, bay, size, interfaceType, protocol, media, sector, smr, sed;
    return GetPhysicalDriveLabelParts(drive, location, bay, size, interfaceType, protocol, media,
                                      sector, smr, sed);
}

// Composes a second text from the same pieces when the pattern is known and its time attribute is
// present and not zero; otherwise the plain label is returned. Unlike that label, this text has no
// serial number when the location is empty.
std::string GetPhysicalDriveSanitizeLabel(Core::DevicePtr drive, const std::string& erasePattern) {
    std::string location, bay, size, interfaceType, protocol, media, sector, smr, sed;
    const std::string label = GetPhysicalDriveLabelParts(drive, location, bay, size, interfaceType,
                                                         protocol, media, sector, smr, sed);
    if (!drive) return label;
    const char* key = nullptr;
    const char* timeName = ATTR_NAME_SANITIZE_ESTIMATED_TIME;
    // The time is split into quotient and remainder as the last two parameters: 135 with divisor
    // 60 gives "2|15", and 2500 with the crypto scramble divisor 1000 gives "2|500".
    int divisor = 60;
    if (erasePattern == ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE) {
        key = "STR_PDRIVE_LABEL_WITH_SANITIZE_TIME_BLOCK";
    } else if (erasePattern == ATTR_VALUE_ERASE_PATTERN_OVERWRITE) {
        key = "STR_PDRIVE_LABEL_WITH_SANITIZE_TIME_OVERWRITE";
    } else if (erasePattern == ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE) {
        key = "STR_PDRIVE_LABEL_WITH_SANITIZE_TIME_CRYPTO_SCRAMBLE";
        timeName = ATTR_NAME_SANITIZE_CRYPTO_SCRAMBLE_ESTIMATED_TIME;
        divisor = 1000;
    }
    if (!key || !drive->HasAttribute(timeName)) return label;
    const int time = Common::StringToInt(DriveText(drive, timeName));
    if (time == 0) return label;
    std::string text = key;
    // The key's ending and the bracketed location parameter below depend on the same test and must
    // stay in step.
    if (!location.empty()) text += "_WITH_LOCATION";
    text += "|" + size + "|" + protocol + "|" + sector + "|" + smr + "|" + sed + "|" + media;
    KVT_GCC12_BOGUS_RESTRICT(if (!location.empty()) text += "|" + BracketedLabel(location);)
    return text + "|" + std::to_string(time / divisor) + "|" + std::to_string(time % divisor);
}

std::string GetMappedActiveSpareText(Core::DevicePtr drive) {
    if (!drive || !drive->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA) ||
        !drive->HasAssociation(ASSOCIATION_ACTIVE_SPARE))
        return std::string();
    const Common::shared_ptr<Core::DeviceAssociation> spares =
        drive->GetAssociation(ASSOCIATION_ACTIVE_SPARE);
    // The count is checked first because the begin iterator of an empty association must not be
    // dereferenced.
    if (!spares || spares->DeviceCount() == 0) return std::string();
    const Core::DevicePtr spare = *spares->DevicesBegin();
    if (!spare) return std::string();
    return GetPhysicalDriveLabel(spare) + "|" + Param(DriveText(spare, ATTR_NAME_UNIQUE_ID));
}

std::string GetPhysicalDriveTotalSizeText(Core::DevicePtr drive) {
    std::uint64_t kib = 0;
    // An empty handle leaves the count at 0 and is formatted as zero capacity.
    if (drive) Common::ParseUInt64(kib, DriveText(drive, ATTR_NAME_TOTAL_KB));
    constexpr std::uint64_t kLargest = ~std::uint64_t(0);
    return FormatCapacityText(kib > kLargest / 1024 ? kLargest : kib * 1024);
}

}  // namespace KVTSAL
