// The SSD wear gauge (from the drive's published wear attributes) and the two INQUIRY vital product
// data pages (unit serial number, device identification) of a device's diagnostic data.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

using PageNode = ReadDeviceDiagnosticInfo::Node;

// One wear row: the member, the attribute it shows and the value prefix cut from the text (null:
// the whole text).
struct WearRow {
    const char* member;
    const char* attribute;
    const char* prefix;
};

// The word after prefix; the whole text when it does not begin with it.
std::string WordAfter(const std::string& text, const char* prefix) {
    // The null test has to come first, since building a std::string from a null pointer is
    // undefined.
    if (prefix == nullptr) return text;
    const std::string head(prefix);
    // Searching backwards from position 0 can match only at the start of the text. With the prefix
    // "ATTR_VALUE_STATUS_", the text "ATTR_VALUE_STATUS_OK" becomes "OK", while a text without
    // that prefix is returned whole.
    return text.rfind(head, 0) == 0 ? text.substr(head.size()) : text;
}

void AddWearRows(Core::Device& drive, const PageNode& node, const WearRow* begin,
                 const WearRow* end) {
    // Rows appear in table order, and an attribute the drive does not publish leaves its row out
    // instead of showing an empty value.
    for (const WearRow* row = begin; row != end; ++row)
        if (drive.HasAttribute(row->attribute))
            ReadDeviceDiagnosticInfo::AddTextMember(
                node, row->member,
                WordAfter(drive.GetAttributeString(row->attribute), row->prefix));
}

// Shown for every drive that reports support. Rows with a null prefix show the attribute's text
// unchanged; the others are cut down to the word after the prefix.
constexpr WearRow kWearUsageRows[] = {
    {"LogFull", ATTR_NAME_EXINFO_LOG_FULL, "ATTR_VALUE_EXINFO_LOG_FULL_"},
    {"Utilization", ATTR_NAME_EXINFO_SSD_UTILIZATION, nullptr},
    {"PowerOnHours", ATTR_NAME_EXINFO_POWER_ON_HOURS, nullptr},
    {"PowerCycles", ATTR_NAME_EXINFO_POWER_CYCLES, nullptr},
    {"HasSmartTripSSDWearout", ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT,
     "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_"},
};
// Shown only while the wear-out trip attribute does not read true.
constexpr WearRow kWearOutlookRows[] = {
    {"RemainingDaysUntilWearout", ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT, nullptr},
    {"Has56DayWarning", ATTR_NAME_EXINFO_HAS_56DAY_WARNING, "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_"},
    {"HasUtilizationWarning", ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING,
     "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_"},
};
// Shown for every supported drive, tripped or not.
constexpr WearRow kWearWarningRows[] = {
    {"HasAvailableSpareSpaceBelowThresholdWarning",
     ATTR_NAME_WARNING_AVAILABLE_SPARE_SPACE_BELOW_THRESHOLD,
     "ATTR_VALUE_WARNING_AVAILABLE_SPARE_SPACE_BELOW_THRESHOLD_"},
    {"HasTemperatureExceededCriticalThresholdWarning",
     ATTR_NAME_WARNING_TEMPERATURE_EXCEEDED_CRITICAL_THRESHOLD,
     "ATTR_VALUE_WARNING_TEMPERATURE_EXCEEDED_CRITICAL_THRESHOLD_"},
    {"HasDeviceReliabilityWarning", ATTR_NAME_WARNING_DEVICE_RELIABILITY_DEGRADED,
     "ATTR_VALUE_WARNING_DEVICE_RELIABILITY_DEGRADED_"},
    {"HasMediaInReadOnlyModeWarning", ATTR_NAME_WARNING_MEDIA_IN_READ_ONLY_MODE,
     "ATTR_VALUE_WARNING_MEDIA_IN_READ_ONLY_MODE_"},
    {"HasVolatileMemoryBackupDeviceFailedWarning",
     ATTR_NAME_WARNING_VOLATILE_MEMORY_BACKUP_DEVICE_FAILED,
     "ATTR_VALUE_WARNING_VOLATILE_MEMORY_BACKUP_DEVICE_FAILED_"},
};

// The texts of the designator fields; a value past the last row reads the last row.
template <std::size_t N>
const char* RowText(const char* const (&rows)[N], unsigned value) {
    // With the eight protocol rows, value 6 reads "SAS" and value 12 is held to index 7,
    // "Reserved". The last row of each table is therefore its fallback and must stay last.
    return rows[std::min<std::size_t>(value, N - 1)];
}
// The index is the code set value itself, so the order of the rows carries the meaning; the same
// holds for the three tables below.
constexpr const char* kCodeSetTexts[] = {"Reserved", "Binary", "ASCII", "Reserved"};
constexpr const char* kProtocolTexts[] = {"FC",   "Obs",   "SSA", "IEEE1394",
                                          "RDMA", "iSCSI", "SAS", "Reserved"};
// Types 4 and 5 share one text, so the output does not tell them apart.
constexpr const char* kDesignatorTypeTexts[] = {
    "Vendor Specific", "Vendor ID",     "IEEE EUID", "Name Identifier",
    "Port Relative",   "Port Relative", "MD5",       "Reserved"};
constexpr const char* kAssociationTexts[] = {"Physical/Logical Device", "Port", "SCSI Target",
                                             "Reserved"};

// A designator member: {TYPE, SIZE (unsigned char), NAME, VALUE}.
void AddDesignatorMember(const PageNode& parent, const char* type, unsigned char size,
                         const char* name, const std::string& value) {
    // The size is whatever the caller states; it is not measured from value.
    Core::AttributeMap map;
    map[ATTR_NAME_TYPE].Assign(type);
    map[ATTR_NAME_SIZE].Assign(size);
    map[ATTR_NAME_NAME].Assign(name);
    map[ATTR_NAME_VALUE] = Core::AttributeValue(value);
    ReadDeviceDiagnosticInfo::AddNode(parent, ATTR_NAME_MEMBER, map);
}

std::string HexByte(unsigned value) {
    // The mask keeps the number to two digits, so the text is four characters and a NUL, which
    // fits the buffer. A value of 10 gives "0x0A".
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

}  // namespace

void ReadDeviceDiagnosticInfo::DecodeWearGauge(Core::Device& drive, Node parent) {
    // The node is made before support is known, so an unsupported drive still shows the structure
    // with its Supported member, and Status if published.
    const Node node = ReadDeviceDiagnosticInfo::AddStructureNode(parent, "ORVEX_WEAR_GAUGE");
    if (drive.HasAttribute(ATTR_NAME_STATUS))
        ReadDeviceDiagnosticInfo::AddTextMember(
            node, "Status",
            WordAfter(drive.GetAttributeString(ATTR_NAME_STATUS), "ATTR_VALUE_STATUS_"));
    // A drive that does not publish the attribute counts as unsupported and is shown as "FALSE".
    const std::string supported =
        drive.HasAttribute(ATTR_NAME_EXINFO_SUPPORTED)
            ? WordAfter(drive.GetAttributeString(ATTR_NAME_EXINFO_SUPPORTED),
                        "ATTR_VALUE_EXINFO_SUPPORTED_")
            : std::string("FALSE");
    ReadDeviceDiagnosticInfo::AddTextMember(node, "Supported", supported);
    // The comparison works on the word left after the prefix is cut, so any text other than
    // exactly "TRUE" ends the structure here.
    if (supported != "TRUE") return;
    AddWearRows(drive, node, std::begin(kWearUsageRows), std::end(kWearUsageRows));
    // A drive whose wear-out has tripped has no outlook left to show.
    if (!drive.AttributeEquals(ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT,
                               ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE))
        AddWearRows(drive, node, std::begin(kWearOutlookRows), std::end(kWearOutlookRows));
    AddWearRows(drive, node, std::begin(kWearWarningRows), std::end(kWearWarningRows));
}

void ReadDeviceDiagnosticInfo::DecodeVPDPage80(SCSIDevice& device, Node parent) {
    constexpr std::size_t kPageBytes = 255;
    // Zeroed first, so bytes the device does not fill read as 0. The command works on this buffer,
    // which has to outlive it.
    std::uint8_t page[kPageBytes] = {};
    VPDPage80 command(page);
    if (!command.Execute(device)) {
        AddCommandStatus(command, "VPD_PAGE_80", parent);
        return;
    }
    const Node node = ReadDeviceDiagnosticInfo::AddStructureNode(parent, "VPD_PAGE_80");
    // The stated length, bounded by the page's bytes.
    const std::size_t length = std::min<std::size_t>(page[3], kPageBytes - 4);
    Core::AttributeMap map;
    map[ATTR_NAME_TYPE].Assign("char []");
    // The bound above is 255 - 4 = 251, so the cast to unsigned char loses nothing. A stated
    // length of 255 is shown as 251.
    map[ATTR_NAME_SIZE].Assign(static_cast<unsigned char>(length));
    map[ATTR_NAME_NAME].Assign("bProductSerialNumber");
    // The serial number starts after the four-byte page header, whose last byte is the length read
    // above.
    map[ATTR_NAME_VALUE] = Core::AttributeValue(CharFieldText(page + 4, length));
    AddNode(node, ATTR_NAME_MEMBER, map);
}

void ReadDeviceDiagnosticInfo::DecodeVPDPage83(SCSIDevice& device, Node parent) {
    VPDPage83 command;
    // A refused command leaves its status record and no page structure.
    if (!command.Execute(device)) {
        AddCommandStatus(command, "VPD_PAGE_83", parent);
        return;
    }
    const Node node = ReadDeviceDiagnosticInfo::AddStructureNode(parent, "VPD_PAGE_83");
    Core::AttributeMap listMap;
    listMap[ATTR_NAME_TYPE].Assign("DEVICE_IDENTIFICATION []");
    listMap[ATTR_NAME_NAME].Assign("Device Identification Entries");
    // The list node is added before the loop, so a page without designators shows an empty list.
    const Node list = AddNode(node, ATTR_NAME_MEMBER_STRUCTURE, listMap);
    for (const VPDPage83::Designator& entry : command.Designators()) {
        Core::AttributeMap instanceMap;
        // Every instance carries offset 0; the entries are told apart by their order in the list,
        // not by position in the page.
        instanceMap[ATTR_NAME_OFFSET] = Core::AttributeValue(std::uint64_t{0});
        const Node instance = AddNode(list, ATTR_NAME_MEMBER_STRUCTURE_INSTANCE, instanceMap);
        // The protocol identifier has meaning only when the PIV bit is set and the association is
        // a port (1) or a SCSI target (2). In other cases the field is shown as "N/A", even if its
        // bits would match a row.
        const bool protocolValid =
            entry.piv == 1 && (entry.association == 1 || entry.association == 2);
        std::string hexList;
        std::string printable;
        // Both renderings are built in one pass, so they cover the same bytes in the same order.
        // The bytes 41h 00h 42h give "0x41 0x00 0x42" and "A.B".
        for (const char c : entry.designator) {
            // Where char is signed, bytes from 80h up would be negative; the cast brings them into
            // 128 to 255 before the range test.
            const auto byte = static_cast<unsigned char>(c);
            if (!hexList.empty()) hexList += ' ';
            hexList += HexByte(byte);
            printable += byte >= 32 && byte <= 126 ? static_cast<char>(byte) : '.';
        }
        AddDesignatorMember(instance, "BYTE", 1, "bCodeSet", RowText(kCodeSetTexts, entry.codeSet));
        // The type and size given for these members are fixed labels, so a size of 1 does not
        // describe the length of the text shown.
        AddDesignatorMember(
            instance, "char []", 1, "bProtocolIdentifier",
            protocolValid ? RowText(kProtocolTexts, entry.protocolIdentifier) : "N/A");
        AddDesignatorMember(instance, "char []", 1, "bIdentifierType",
                            RowText(kDesignatorTypeTexts, entry.designatorType));
        AddDesignatorMember(instance, "char []", 1, "bAssociation",
                            RowText(kAssociationTexts, entry.association));
        // The length byte as the entry states it, not a count of the bytes gathered in the loop.
        AddDesignatorMember(instance, "BYTE", 1, "bIdentifierLength", HexByte(entry.length));
        AddDesignatorMember(instance, "char []", 1, "bIdentifier", entry.designatorHex);
        // The size is the constant 124 whatever the designator's length; the bytes shown are those
        // the entry holds.
        AddDesignatorMember(instance, "BYTE []", 124, "bIdentifier (Hex)", hexList);
        // The designator's bytes as text, non-printable bytes as '.'.
        AddDesignatorMember(instance, "char []", 1, "bIdentifier (as String)", printable);
    }
}

}  // namespace Operations
