/*
 * Translates raw controller setting bytes into the attribute value texts the schema publishes, and
 * builds the key text that classifies a drive. Values arrive as untyped pointers; a null one
 * becomes a number too large for its type, so it takes the same fallback path as an unknown code.
 * Most translations are a prefix plus a table lookup, while the priorities compare ranges. The
 * drive key is assembled from the drive's own attributes, with the owning controller deciding
 * whether encryption is part of it.
 */
#include "STORAGEMOD/schema/src/controller/ControllerValueTexts.h"

#include <cstring>
#include <iterator>

#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/schema/src/common/LibraryConstants.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Device.h"

namespace {

// The raw value, or a value beyond every table when there is none.
std::uint32_t RawValueByte(const void* value) {
    // One more than a byte can hold, so null stays distinct from every real value; the priority
    // functions detect it with value > 0xFF.
    return value ? *static_cast<const std::uint8_t*>(value) : 0x100;
}
// A non-null pointer must have two readable bytes, low byte first: 0x02 0x01 gives 0x0102. Null
// gives a number no 16-bit code can equal.
std::uint32_t RawValueWord(const void* value) {
    if (value == nullptr) return 0x10000;
    return Common::GetLe16({static_cast<const std::uint8_t*>(value), 2}, 0);
}

// prefix + table[value], or fallback beyond the table.
template <std::size_t N>
std::string FromTable(const char* prefix, const char* const (&table)[N], std::uint32_t value,
                      const char* fallback) {
    // N comes from the array itself, so the bound follows the table when entries are added. The
    // raw value is the index, which makes entry order part of the meaning: inserting in the middle
    // would shift every later text.
    return std::string(prefix) + (value < N ? table[value] : fallback);
}

constexpr const char* kPathSelection[] = {
    "AUTOMATIC", "ACTIVE_STANDBY_SHORTEST_PATH", "ACTIVE_STANDBY_LOAD_BALANCED",
    "ACTIVE_STANDBY_LONGEST_PATH", "ACTIVE_ACTIVE_LOAD_BALANCED"};
constexpr const char* kForcedTransferMode[] = {
    "AUTOMATIC_DETECTION", "ASYNCHRONOUS",      "AUTOMATIC_DETECTION", "ULTRA_SCSI_DISABLE",
    "ULTRA_SCSI_ENABLE",   "ULTRA_2_DISABLE",   "ULTRA_2_ENABLE",      "ULTRA_3_DISABLE",
    "ULTRA_3_ENABLE",      "ULTRA_320_DISABLE", "ULTRA_320_ENABLE"};
constexpr const char* kForcedTransferWidth[] = {"AUTOMATIC_DETECTION", "NARROW"};
constexpr const char* kExternalArraySupport[] = {
    "DRIVE_SUPPORTED",          "SINGLE_PORTED_DRIVE_NOT_SUPPORTED",
    "SATA_DRIVE_NOT_SUPPORTED", "SMALLER_CAPACITY_DRIVE_NOT_SUPPORTED",
    "UNRECOGNIZED_DRIVE",       "UNSUPPORTED_CONFIGURATION_DATA_ON_DRIVE",
    "UNSUPPORTED_BLOCK_SIZE",   "UNSUPPORTED_SMR_DRIVE"};
// The empty first entry only keeps the indexes aligned, since RedundancyFailureText returns before
// looking up 0. Codes 7 and 8 deliberately share one text.
constexpr const char* kRedundancyFailure[] = {"",
                                              "NOT_INSTALLED",
                                              "MODEL_MISMATCH",
                                              "ICL_NOT_ESTABLISHED",
                                              "FIRMWARE_MISMATCH",
                                              "CACHE_SIZE_MISMATCH",
                                              "CACHE_FAILURE",
                                              "DRIVE_DISPARITY",
                                              "DRIVE_DISPARITY",
                                              "INVALID_DRIVE_FOR_REDUNDANCY",
                                              "EXPANSION_IN_PROGRESS"};
constexpr const char* kDriveTypeMixing[] = {
    "NOT_ALLOWED",  "NO_RESTRICTION", "SAS_HDD_ONLY", "SATA_HDD_ONLY", "SSD_ONLY",
    "SAS_SSD_ONLY", "SATA_SSD_ONLY",  "SAS_ONLY",     "SATA_ONLY",     "NVME_ONLY"};

}  // namespace

std::string CacheDisableCodeText(const void* code) {
    return CacheStateDisableCodeText(RawValueWord(code));
}

std::string PathSelectionMethodText(const void* method) {
    return FromTable("ATTR_VALUE_DEVICE_PATH_SELECTION_METHOD_", kPathSelection,
                     RawValueByte(method), "UNKNOWN");
}

std::string ForcedTransferModeText(const void* mode) {
    return FromTable("ATTR_VALUE_FORCED_TRANSFER_MODE_", kForcedTransferMode, RawValueByte(mode),
                     "AUTOMATIC_DETECTION");
}

std::string ForcedTransferWidthText(const void* width) {
    return FromTable("ATTR_VALUE_FORCED_TRANSFER_WIDTH_", kForcedTransferWidth, RawValueByte(width),
                     "AUTOMATIC_DETECTION");
}

// Without configured logical drives the byte is ignored and the result is MEDIUM, as for null.
// Otherwise 0 is LOW, 1 to 0x75 MEDIUM, and 0x76 upwards HIGH.
std::string ExpandPriorityText(std::uint16_t configuredLogicalDrives, const void* priority) {
    const std::uint32_t value = RawValueByte(priority);
    if (configuredLogicalDrives == 0 || value > 0xFF) return "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM";
    if (value == 0) return "ATTR_VALUE_EXPAND_PRIORITY_LOW";
    if (value >= 0x76) return "ATTR_VALUE_EXPAND_PRIORITY_HIGH";
    return "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM";
}

// The two modes differ in their default as well as their scale: without usable input the normal
// one answers MEDIUM, the rapid one RAPID_HIGH.
std::string RebuildPriorityText(bool rapid, std::uint16_t configuredLogicalDrives,
                                const void* priority) {
    const std::uint32_t value = RawValueByte(priority);
    if (!rapid) {
        if (configuredLogicalDrives == 0 || value > 0xFF)
            return "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM";
        if (value == 0) return "ATTR_VALUE_REBUILD_PRIORITY_LOW";
        if (value >= 0x76) return "ATTR_VALUE_REBUILD_PRIORITY_HIGH";
        return "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM";
    }
    if (configuredLogicalDrives == 0 || value > 0xFF)
        return "ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH";
    if (value <= 0x40) return "ATTR_VALUE_REBUILD_PRIORITY_RAPID_LOW";
    if (value >= 0x76) return "ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH";
    // Between 0x41 and 0x75 only exact codes are recognised: 0x48 is RAPID_MEDIUM and 0x4C
    // RAPID_MEDIUM_HIGH, but 0x50 falls through to RAPID_HIGH.
    if (value == 0x44 || value == 0x48) return "ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM";
    if (value == 0x4C) return "ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM_HIGH";
    return "ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH";
}

std::string ExternalArraySupportText(const void* support) {
    return FromTable("ATTR_VALUE_QBX_SUPPORT_", kExternalArraySupport, RawValueByte(support),
                     "UNKNOWN");
}

std::string RedundancyFailureText(const void* reason) {
    const std::uint32_t value = RawValueByte(reason);
    // Zero means there is no failure to name, so the text is empty instead of a bare prefix. A
    // null reason is not zero here and ends as UNKNOWN_REASON.
    if (value == 0) return std::string();
    return FromTable("ATTR_VALUE_REDUNDANCY_STATE_FAIL_", kRedundancyFailure, value,
                     "UNKNOWN_REASON");
}

std::string DriveTypeMixingText(const void* flag) {
    return FromTable("ATTR_VALUE_DRIVE_TYPE_MIXING_", kDriveTypeMixing, RawValueByte(flag),
                     "NOT_ALLOWED");
}

// Parts are appended in a fixed order: interface, medium, encryption, shingled recording, block
// size. An interface text containing SAS and SSD with a block size of 4096 and no other feature
// gives ATTR_VALUE_ARRAY_DRIVE_SAS_SSD_4K. Keys are plain text, so changing the order would change
// every combined key.
std::string DriveTypeKeyOf(const Core::Device& drive, bool withSedPart) {
    std::string key = "ATTR_VALUE_ARRAY_DRIVE_";
    const std::string interface = drive.GetAttributeString(ATTR_NAME_INTERFACE);
    if (interface.find("NVME") != std::string::npos)
        key += "NVME";
    else if (interface.find("SAS") != std::string::npos)
        key += "SAS";
    else if (interface.find("SATA") != std::string::npos)
        key += "SATA";
    key += interface.find("SSD") != std::string::npos ? "_SSD" : "_HDD";
    if (withSedPart) {
        // Opal is tested first, so a drive flagged as both gets only the Opal part.
        if (drive.IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL))
            key += "_OPAL_SED";
        else if (drive.IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_ENTERPRISE))
            key += "_ENTERPRISE_SED";
    }
    if (drive.AttributeEquals(ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT,
                              ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_DM))
        key += "_SMR_DM";
    if (drive.HasAttribute(ATTR_NAME_BLOCK_SIZE) &&
        drive.GetAttributeString(ATTR_NAME_BLOCK_SIZE).find("4096") != std::string::npos)
        key += "_4K";
    return key;
}

// A null drive gives an empty key. The encryption part is added only when an owning controller is
// found and has managed encryption enabled; otherwise encrypting and plain drives of the same kind
// share one key.
std::string DriveTypeKey(Common::shared_ptr<Core::Device> drive) {
    if (!drive) return std::string();
    const Core::DevicePtr controller = Schema::FindOwningController(drive);
    return DriveTypeKeyOf(*drive, controller && controller->IsAttributeTrue(
                                                    ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED));
}
