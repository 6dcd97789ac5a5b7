// The erase progress (E5h ERASE_STATE) and the expansion ability (59h SENSE_EXPANSION_ABILITY) of
// an array controller in the diagnostic data tree, each array tied to the drives it describes.
#include <cstdint>
#include <span>
#include <string>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/structures/MemberAnnotations.h"
#include "STORAGEMOD/schema/src/array/LogicalDriveAttributes.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

using EraseNode = ReadDeviceDiagnosticInfo::Node;
using EraseBytes = std::span<const std::uint8_t>;

constexpr char kEraseStructure[] = "ERASE_STATE";
constexpr char kExpansionStructure[] = "SENSE_EXPANSION_ABILITY";

// Looks the member up by name in the catalogue's ERASE_STATE layout on each call and widens its
// value to 64 bits, so lengths and counts of different widths can be compared without casts.
std::uint64_t EraseField(EraseBytes bytes, const char* member) {
    return StructureCatalogue::ReadField(bytes,
                                         StructureCatalogue::LocateField(kEraseStructure, member));
}

// Takes the nibbles from the top down, with shifts 12, 8, 4 and 0, so the text always has four
// digits after the prefix: 0x1A2F gives "0x1A2F" and 5 gives "0x0005".
std::string EraseStatusText(std::uint16_t value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) text.push_back(kHex[(value >> shift) & 0xF]);
    return text;
}

// One erase-state array: its added member, then an index entry per drive whose state is not 0.
void AddEraseArray(const EraseNode& structure, EraseBytes bytes, const char* offsetMember,
                   const char* countMember, const char* name, bool logical) {
    // The whole place is kept, not just the value read through it, because the offset member's own
    // position decides below whether the array exists.
    const StructureCatalogue::FieldPlace offsetField =
        StructureCatalogue::LocateField(kEraseStructure, offsetMember);
    const auto place =
        static_cast<std::uint32_t>(StructureCatalogue::ReadField(bytes, offsetField));
    // The array exists when the fixed part reaches past its offset member.
    const bool present = EraseField(bytes, "dwFixedStructureLength") > offsetField.offset;
    // An absent array gets count 0 and still goes through AddArrayMember, so the tree shows the
    // member with SIZE 0 and no index entries. The count member is read only when the array is
    // present.
    const std::uint64_t count = present ? EraseField(bytes, countMember) : 0;
    EraseNode member;
    const EraseBytes elements = MemberAnnotations::AddArrayMember(
        structure, "WORD []", 2, place, count, Core::AttributeValue(place), name, bytes, &member);
    // Two bytes per drive, low byte first: bytes 34 12 at i = 6 give state 0x1234 for index 3. The
    // bound keeps elements[i + 1] inside the span, and an empty span skips the loop altogether.
    for (std::size_t i = 0; i + 2 <= elements.size(); i += 2) {
        const auto state = static_cast<std::uint16_t>(elements[i] | (elements[i + 1] << 8));
        if (state == 0) continue;
        const auto index = static_cast<unsigned short>(i / 2);
        Core::AttributeMap map;
        map[ATTR_NAME_VALUE].Assign(index);
        map[ATTR_NAME_META_VALUE] = MemberAnnotations::MetaPair(
            "ATTR_NAME_ERASE_STATUS", Core::AttributeValue(EraseStatusText(state)));
        // The position in the array is the drive number itself, so the link is built straight from
        // the index. The flag picks the kind of key: a logical drive key, or a device number key
        // for the physical array.
        map[ATTR_NAME_ASSOCIATION] =
            Core::AttributeValue(logical ? ReadDeviceDiagnosticInfo::MakeLogicalDriveKey(index)
                                         : ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(index));
        ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_INDEX, map);
    }
}

// Every support flag is reported in both states; the first four are a note while unsupported.
struct SupportFlagRow {
    // Position within the low byte of dwSupportFlags. It must stay below 8, because
    // DecodeExpansionAbility masks the word to that byte before testing the rows.
    std::uint8_t bit;
    const char* set;
    const char* clear;
    // When true, a clear bit is given the informational status; a set bit gets no status whatever
    // this says.
    bool noteWhenClear;
};
// The rows are walked in this order, which is the order of the bit nodes in the tree. Bits 6 and 7
// have no row and so are not reported even when set.
constexpr SupportFlagRow kSupportFlagRows[] = {
    {0, "ATTR_VALUE_SUPPORT_FLAG_VOLUME_EXPANSION_SUPPORTED",
     "ATTR_VALUE_SUPPORT_FLAG_VOLUME_EXPANSION_NOT_SUPPORTED", true},
    {1, "ATTR_VALUE_SUPPORT_FLAG_STRIPE_SIZE_MIGRATION_SUPPORTED",
     "ATTR_VALUE_SUPPORT_FLAG_STRIPE_SIZE_MIGRATION_NOT_SUPPORTED", true},
    {2, "ATTR_VALUE_SUPPORT_FLAG_RAID_LEVEL_MIGRATION_SUPPORTED",
     "ATTR_VALUE_SUPPORT_FLAG_RAID_LEVEL_MIGRATION_NOT_SUPPORTED", true},
    {3, "ATTR_VALUE_SUPPORT_FLAG_LOGICAL_DRIVE_EXTENSION_SUPPORTED",
     "ATTR_VALUE_SUPPORT_FLAG_LOGICAL_DRIVE_EXTENSION_NOT_SUPPORTED", true},
    {4, "ATTR_VALUE_SUPPORT_FLAG_EXPANSION_MEMORY_SIZE_FIELD_APPLICABLE",
     "ATTR_VALUE_SUPPORT_FLAG_EXPANSION_MEMORY_SIZE_FIELD_NOT_APPLICABLE", false},
    {5, "ATTR_VALUE_SUPPORT_FLAG_TRANSFORMATION_USING_DRIVES_SUPPORTED",
     "ATTR_VALUE_SUPPORT_FLAG_TRANSFORMATION_USING_DRIVES_NOT_SUPPORTED", false},
};

// Shared by the legacy and the extended array, so both produce the same index node: the drive
// number, the text of its status byte and a link to the logical drive.
void AddTransformationEntry(const EraseNode& member, std::uint16_t drive, std::uint8_t status) {
    Core::AttributeMap map;
    map[ATTR_NAME_VALUE].Assign(static_cast<unsigned short>(drive));
    map[ATTR_NAME_META_VALUE] = MemberAnnotations::MetaPair(
        "ATTR_NAME_TRANSFORMATION_CAPABILITY_STATUS",
        Core::AttributeValue(TransformationCapabilityStatusText(status)));
    // Statuses 0 and 1 leave the entry without a status attribute; 2 and above mark it
    // informational.
    if (status > 1) map[ATTR_NAME_STATUS].Assign("ATTR_VALUE_STATUS_INFORMATIONAL");
    map[ATTR_NAME_ASSOCIATION] =
        Core::AttributeValue(ReadDeviceDiagnosticInfo::MakeLogicalDriveKey(drive));
    ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_INDEX, map);
}

// The transport interface and the tree device are separate types, so this asks at run time whether
// the object is both. The pointer form of the cast gives null instead of throwing, and a transport
// that is no device then yields an empty handle.
Core::DevicePtr DeviceOfTransport(BMICDevice& transport) {
    auto* device = dynamic_cast<Core::Device*>(&transport);
    return device != nullptr ? device->GetSelf() : Core::DevicePtr();
}

}  // namespace

// A failed command leaves only a command status under parent. After a successful one, the
// catalogued members are laid out first and the two variable arrays are appended behind them, each
// located through its own offset member in the reply.
void ReadDeviceDiagnosticInfo::DecodeEraseState(BMICDevice& transport, Node parent) {
    SenseControllerCommand<SenseDriveEraseProgressTrait> command;
    if (!command.Execute(transport)) {
        AddCommandStatus(command, kEraseStructure, parent);
        return;
    }
    // Only a view of the command's buffer: the command must stay alive until both arrays have been
    // added.
    const EraseBytes bytes(command.GetBytes(), command.GetBufferSize());
    Core::AttributeMap map;
    map[ATTR_NAME_NAME].Assign(kEraseStructure);
    const Node structure = AddNode(parent, ATTR_NAME_STRUCTURE, map);
    DecodeStructure(kEraseStructure, bytes.data(), bytes.size(), structure,
                    DeviceOfTransport(transport));
    // The last argument tells the two calls apart: false links the entries by device number, true
    // by logical drive number.
    AddEraseArray(structure, bytes, "wOffsetToPhysicalDriveEraseState",
                  "wMaximumPhysicalDevicesSupported", "wPhysicalDriveEraseState", false);
    AddEraseArray(structure, bytes, "wOffsetToLogicalDriveEraseState",
                  "wMaximumLogicalDevicesSupported", "wLogicalDriveEraseState", true);
}

// drives holds the existing logical drive numbers as decimal texts, such as "0" or "12". It
// filters the per-drive entries of both capability arrays, so slots of drives that do not exist
// add no index node; the support flags do not depend on it.
void ReadDeviceDiagnosticInfo::DecodeExpansionAbility(BMICDevice& transport, Node parent,
                                                      const Common::set<std::string>& drives) {
    SenseControllerCommand<SenseExpansionAbilityTrait> command;
    if (!command.Execute(transport)) {
        AddCommandStatus(command, kExpansionStructure, parent);
        return;
    }
    const EraseBytes bytes(command.GetBytes(), command.GetBufferSize());
    Core::AttributeMap map;
    map[ATTR_NAME_NAME].Assign(kExpansionStructure);
    const Node structure = AddNode(parent, ATTR_NAME_STRUCTURE, map);
    DecodeStructure(kExpansionStructure, bytes.data(), bytes.size(), structure,
                    DeviceOfTransport(transport));
    // Reads a member of this reply by name. It captures by reference, so it is only usable while
    // bytes, and the command behind it, are alive.
    const auto field = [&](const char* member) {
        return StructureCatalogue::ReadField(
            bytes, StructureCatalogue::LocateField(kExpansionStructure, member));
    };

    // The lookup has to follow DecodeStructure, which puts the member under the structure node.
    const Node flags = FindChildByName(structure, "dwSupportFlags");
    const std::uint64_t support = field("dwSupportFlags") & 0xFF;
    for (const SupportFlagRow& row : kSupportFlagRows) {
        // Example: 0x05 reports volume expansion and RAID level migration as supported, stripe
        // size migration and logical drive extension as unsupported with the informational status,
        // and the last two rows as clear without a status.
        const bool set = ((support >> row.bit) & 1u) != 0;
        MemberAnnotations::AddBitMeaning(
            flags, row.bit, "ATTR_NAME_SUPPORT_FLAG", set ? row.set : row.clear,
            !set && row.noteWhenClear ? "ATTR_VALUE_STATUS_INFORMATIONAL" : nullptr);
    }

    const StructureCatalogue::FieldPlace legacy =
        StructureCatalogue::CatalogueField<kExpansionStructure,
                                           "pbTransformationCapabilityStatus">();
    const Node legacyMember = FindChildByName(structure, "pbTransformationCapabilityStatus");
    // This array serves logical drives 0 to 31 only, one element each; higher numbers are left to
    // the extended array below.
    for (std::uint16_t i = 0; i < 32; ++i) {
        const StructureCatalogue::FieldPlace element = legacy.Element(i);
        // The second test skips an element that starts at or past the end of the reply, so a short
        // reply gives fewer entries rather than a status for bytes that were not received.
        if (!drives.Contains(std::to_string(i)) || element.offset >= bytes.size()) continue;
        AddTransformationEntry(
            legacyMember, i,
            static_cast<std::uint8_t>(StructureCatalogue::ReadField(bytes, element)));
    }

    // Beyond 32 logical drives the extended array, when the structure places it within itself.
    const std::uint64_t maximum = transport.GetMaxLogicalDrives();
    const std::uint64_t offset = field("wOffsetToExtendedTransformationCapabilityStatus");
    // An offset of 0 counts as no extended array. Otherwise offset plus the structure's own drive
    // count may at most equal its total length: offset 200 with 64 drives needs a total of at
    // least 264. The sum is made in 64 bits, so it cannot wrap.
    if (maximum <= 32 || offset == 0 ||
        offset + field("wMaximumLogicalDevicesSupported") > field("dwTotalStructureLength"))
        return;
    Node extended;
    // The controller's maximum sets the element count here, and AddArrayMember checks that range
    // again against the bytes received. The offset is passed twice: in 64 bits for that check, and
    // narrowed to 16 bits for display.
    const EraseBytes elements = MemberAnnotations::AddArrayMember(
        structure, "BYTE []", 1, offset, maximum,
        Core::AttributeValue(static_cast<std::uint16_t>(offset)),
        "bExtendedTransformationCapabilityStatus", bytes, &extended);
    // One byte per drive, with j as the logical drive number. If the array did not fit the reply,
    // elements is empty and nothing is added.
    for (std::size_t j = 0; j < elements.size(); ++j)
        if (drives.Contains(std::to_string(j)))
            AddTransformationEntry(extended, static_cast<std::uint16_t>(j), elements[j]);
}

}  // namespace Operations
