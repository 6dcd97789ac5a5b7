// The unit serial number (INQUIRY VPD 80h) and device identification (83h) pages of a device in
// its diagnostic data tree, built by hand: neither page is a catalogued structure.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

namespace {

using VpdNode = ReadDeviceDiagnosticInfo::Node;

// In these four tables the row position is the code read from the page, so rows that repeat a text
// have to stay.
constexpr const char* kVpdCodeSets[] = {"Reserved", "Binary", "ASCII", "Reserved"};
// Codes 0 to 6 have a name here; 7 and anything above it read "Reserved".
constexpr const char* kVpdProtocols[] = {"FC",   "Obs",   "SSA", "IEEE1394",
                                         "RDMA", "iSCSI", "SAS", "Reserved"};
constexpr const char* kVpdDesignatorTypes[] = {
    "Vendor Specific", "Vendor ID",     "IEEE EUID", "Name Identifier",
    "Port Relative",   "Port Relative", "MD5",       "Reserved"};
constexpr const char* kVpdAssociations[] = {"Physical/Logical Device", "Port", "SCSI Target",
                                            "Reserved"};

// A value beyond the table's last row takes the last row.
template <std::size_t N>
const char* VpdText(const char* const (&table)[N], std::uint8_t value) {
    // For a four-row table, value 6 becomes index 3, so an out-of-range code cannot read past the
    // table.
    return table[std::min<std::size_t>(value, N - 1)];
}

// A member {TYPE, SIZE, NAME, VALUE}; type and name are literals.
void AddVpdMember(const VpdNode& parent, const char* type, std::uint8_t size, const char* name,
                  const std::string& value) {
    // The shared entries are identified by type, size and name alone. The value differs from
    // device to device, so it is passed separately below and must not go into this map.
    const Core::AttributeValue& shared =
        ReadDeviceDiagnosticInfo::SharedMemberEntries({type, size, name}, [&] {
            Core::AttributeMap map;
            map[ATTR_NAME_TYPE] = Core::AttributeValue(std::string(type));
            map[ATTR_NAME_SIZE].Assign(size);
            map[ATTR_NAME_NAME].Assign(name);
            return map;
        });
    ReadDeviceDiagnosticInfo::AddMemberLeaf(parent, shared, value);
}

// The bytes 1F A0 become "0x1F 0xA0"; an empty input gives an empty text.
std::string VpdHexGroups(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        // Plain char may be signed. Without this cast a byte such as A0 could shift to a negative
        // index into kHex.
        const auto b = static_cast<std::uint8_t>(c);
        if (!text.empty()) text.push_back(' ');
        text += "0x";
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 0xF]);
    }
    return text;
}

// The designator as text, each byte that is not printable shown as '.'.
std::string VpdPrintable(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // The range kept is 0x20 to 0x7E, so the bytes 41 00 42 read "A.B". One character is
        // written per byte, which keeps positions and length the same as in the designator.
        text.push_back(b >= 0x20 && b < 0x7F ? c : '.');
    }
    return text;
}

// Returns the new structure node so that the caller can hang its members under it.
VpdNode AddVpdStructure(const VpdNode& parent, const char* name) {
    Core::AttributeMap map;
    map[ATTR_NAME_NAME].Assign(name);
    return ReadDeviceDiagnosticInfo::AddNode(parent, ATTR_NAME_STRUCTURE, std::move(map));
}

}  // namespace

void ReadDeviceDiagnosticInfo::DecodeVPDPage80(SCSIDevice& transport, Node parent) {
    // Cleared first, so bytes the device does not fill read as zero.
    std::uint8_t page[255] = {};
    VPDPage80 command(page);
    // Both page decoders report a failed command as a status entry and add no structure.
    if (!command.Execute(transport)) {
        AddCommandStatus(command, "VPD_PAGE_80", parent);
        return;
    }
    const Node structure = AddVpdStructure(parent, "VPD_PAGE_80");
    // The serial number never runs past the bytes that came back.
    const std::uint32_t received = std::min<std::uint32_t>(command.GetRequest()->length, 255);
    // The smaller of the length the page states and the bytes after its 4-byte header is used. A
    // stated 20 with 16 bytes received gives 12. The test for more than 4 keeps the unsigned
    // subtraction from wrapping and gives 0 for a reply with no payload. The result is at most
    // 251, so it fits the 8-bit type.
    const std::uint8_t length = static_cast<std::uint8_t>(
        std::min<std::uint32_t>(page[3], received > 4 ? received - 4 : 0));
    // The text is built with an explicit length because the serial number has no terminator;
    // padding and zero bytes inside that length are kept.
    AddVpdMember(structure, "char []", length, "bProductSerialNumber",
                 std::string(reinterpret_cast<const char*>(page + 4), length));
}

void ReadDeviceDiagnosticInfo::DecodeVPDPage83(SCSIDevice& transport, Node parent) {
    VPDPage83 command;
    if (!command.Execute(transport)) {
        AddCommandStatus(command, "VPD_PAGE_83", parent);
        return;
    }
    const Node structure = AddVpdStructure(parent, "VPD_PAGE_83");
    Core::AttributeMap entriesMap;
    entriesMap[ATTR_NAME_TYPE] = Core::AttributeValue(std::string("DEVICE_IDENTIFICATION []"));
    entriesMap[ATTR_NAME_NAME].Assign("Device Identification Entries");
    // All designators go under this one node, each as its own instance. A page without designators
    // leaves it empty.
    const Node entries = AddNode(structure, ATTR_NAME_MEMBER_STRUCTURE, std::move(entriesMap));
    for (auto it = command.DesignatorsBegin(); it != command.DesignatorsEnd(); ++it) {
        const VPDPage83::Designator& d = *it;
        Core::AttributeMap instanceMap;
        instanceMap[ATTR_NAME_OFFSET] = Core::AttributeValue(std::uint64_t{0});
        const Node instance =
            AddNode(entries, ATTR_NAME_MEMBER_STRUCTURE_INSTANCE, std::move(instanceMap));
        // The protocol code carries meaning only when the PIV bit is set and the designator
        // belongs to a port (1) or a target (2). With piv 1 and association 0 the member therefore
        // reads "N/A" whatever the code holds.
        const bool protocolApplies = d.piv == 1 && (d.association == 1 || d.association == 2);
        static constexpr char kHex[] = "0123456789ABCDEF";
        // Two digits, high half first: a length of 16 reads "0x10".
        const std::string lengthText =
            std::string("0x") + kHex[d.length >> 4] + kHex[d.length & 0xF];
        AddVpdMember(instance, "BYTE", 1, "bCodeSet", VpdText(kVpdCodeSets, d.codeSet));
        AddVpdMember(instance, "char []", 1, "bProtocolIdentifier",
                     protocolApplies ? VpdText(kVpdProtocols, d.protocolIdentifier) : "N/A");
        AddVpdMember(instance, "char []", 1, "bIdentifierType",
                     VpdText(kVpdDesignatorTypes, d.designatorType));
        AddVpdMember(instance, "char []", 1, "bAssociation",
                     VpdText(kVpdAssociations, d.association));
        AddVpdMember(instance, "BYTE", 1, "bIdentifierLength", lengthText);
        // This and the next two members show the same designator in three forms: the command's own
        // hex text, separated bytes, and printable characters.
        AddVpdMember(instance, "char []", 1, "bIdentifier", d.designatorHex);
        AddVpdMember(instance, "BYTE []", 124, "bIdentifier (Hex)", VpdHexGroups(d.designator));
        AddVpdMember(instance, "char []", 1, "bIdentifier (as String)", VpdPrintable(d.designator));
    }
}

}  // namespace Operations
