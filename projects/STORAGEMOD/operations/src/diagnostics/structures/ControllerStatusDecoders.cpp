// Plain controller structures in the diagnostic data tree: MNP status (72h), subsystem parameters
// (66h) with its two revision texts, sensor information (78h), and the maintenance operation
// (17h) with its per-drive flags tied to their drives.
#include <cstdint>
#include <span>
#include <string>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/structures/MemberAnnotations.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

using StatusNode = ReadDeviceDiagnosticInfo::Node;
using StatusBytes = std::span<const std::uint8_t>;

// Serves both as the structure name at run time and as a template argument of CatalogueField, so
// it has to stay usable in a constant expression.
constexpr char kMaintenanceStructure[] = "MAINTENANCE_OPERATION";

// Cross-casts the transport to its device side. A transport that is not a Core::Device gives an
// empty pointer, and the decode then goes ahead without a device.
Core::DevicePtr StatusDeviceOf(BMICDevice& transport) {
    auto* device = dynamic_cast<Core::Device*>(&transport);
    return device != nullptr ? device->GetSelf() : Core::DevicePtr();
}

// Sends the structure's sense command and hangs the decoded structure under parent (or the
// refused command's record); answers the structure node, empty after a refusal.
template <class Trait>
StatusNode SenseAndDecode(ReadDeviceDiagnosticInfo& read, BMICDevice& transport,
                          const StatusNode& parent, const char* name,
                          SenseControllerCommand<Trait>& command) {
    // A refusal leaves only the command's status record under parent. The empty node returned is
    // what callers test before they read the reply.
    if (!command.Execute(transport)) {
        ReadDeviceDiagnosticInfo::AddCommandStatus(command, name, parent);
        return StatusNode();
    }
    Core::AttributeMap map;
    map[ATTR_NAME_NAME].Assign(name);
    // The structure node has to exist before the decode, which hangs the members under it.
    const StatusNode structure =
        ReadDeviceDiagnosticInfo::AddNode(parent, ATTR_NAME_STRUCTURE, map);
    // The bytes belong to the caller's command object, which is why it comes in by reference:
    // callers go on reading the same reply after this returns.
    read.DecodeStructure(name, command.GetBytes(), command.GetBufferSize(), structure,
                         StatusDeviceOf(transport));
    return structure;
}

struct MaintenanceBit {
    std::uint8_t bit;
    const char* text;
};
// Bits 3 to 7 have no row, so a flag byte of 0x08 still gives its drive an index entry, but one
// with no bit entries below it.
constexpr MaintenanceBit kMaintenanceBits[] = {
    {0, "ATTR_VALUE_MAINTENANCE_FLAGS_BLINKING"},
    {1, "ATTR_VALUE_MAINTENANCE_FLAGS_POWER_SUPPLY_LOAD_TEST_A_RUNNING"},
    {2, "ATTR_VALUE_MAINTENANCE_FLAGS_POWER_SUPPLY_LOAD_TEST_B_RUNNING"},
};

// An index entry per drive whose flag byte is not 0, with a bit entry per named flag set.
void AddMaintenanceEntries(const StatusNode& member, StatusBytes flags) {
    // The position in flags is the drive number, so the span must begin at the flag byte of drive
    // 0.
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (flags[i] == 0) continue;
        const auto drive = static_cast<unsigned short>(i);
        Core::AttributeMap map;
        map[ATTR_NAME_VALUE].Assign(drive);
        // The association holds the device number key built from the same index, which ties the
        // entry to its drive.
        map[ATTR_NAME_ASSOCIATION] =
            Core::AttributeValue(ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(drive));
        const StatusNode index = ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_INDEX, map);
        // A flag byte of 0x05 has bits 0 and 2 set, giving the blinking entry and the load test B
        // entry.
        for (const MaintenanceBit& row : kMaintenanceBits)
            if ((flags[i] >> row.bit) & 1u)
                MemberAnnotations::AddBitMeaning(index, row.bit, "ATTR_NAME_MAINTENANCE_FLAGS",
                                                 row.text);
    }
}

}  // namespace

// The returned node is ignored because this structure gets no annotations beyond the plain decode.
void ReadDeviceDiagnosticInfo::DecodeMNPStatus(BMICDevice& transport, Node parent) {
    SenseControllerCommand<SenseMNPStatusTrait> command;
    SenseAndDecode(*this, transport, parent, "MNP_STATUS", command);
}

void ReadDeviceDiagnosticInfo::DecodeSensorInfo(BMICDevice& transport, Node parent) {
    SenseControllerCommand<SenseSensorInfoTrait> command;
    SenseAndDecode(*this, transport, parent, "SENSOR_INFO", command);
}

void ReadDeviceDiagnosticInfo::DecodeSubsystemParameters(BMICDevice& transport, Node parent) {
    SenseControllerCommand<SenseSubsystemInformationTrait> command;
    const Node structure =
        SenseAndDecode(*this, transport, parent, "SUBSYSTEM_PARAMETERS", command);
    // After a refusal there is no reply to take the revision texts from.
    if (!structure) return;
    const StatusBytes bytes(command.GetBytes(), command.GetBufferSize());
    const std::pair<const char*, const char*> revisions[] = {
        {"sHBAFirmwareRev", "ATTR_NAME_QUELLAN_HBA_FIRMWARE_REV"},
        {"sHBAModeOptionROMRev", "ATTR_NAME_QUELLAN_HBA_MODE_OPTION_ROM_REV"}};
    // Each pair joins a member name of the structure to the meta attribute that shows its bytes as
    // text.
    for (const auto& [member, metaName] : revisions) {
        // The member name is a loop variable here, so the field is located by a run-time lookup
        // instead of the CatalogueField template used for the maintenance structure.
        const StructureCatalogue::FieldPlace place =
            StructureCatalogue::LocateField("SUBSYSTEM_PARAMETERS", member);
        // The decode in SenseAndDecode has already made the member node, so this finds it by name
        // and adds the text. The text ends at the first NUL or at the end of the field.
        MemberAnnotations::SetMemberMeta(
            FindChildByName(structure, member), metaName,
            Core::AttributeValue(MemberAnnotations::CharsUpToNul(bytes, place.offset, place.size)));
    }
}

void ReadDeviceDiagnosticInfo::DecodeMaintenanceOperation(BMICDevice& transport, Node parent) {
    SenseControllerCommand<SenseMaintenanceTrait> command;
    const Node structure = SenseAndDecode(*this, transport, parent, kMaintenanceStructure, command);
    if (!structure) return;
    // A view without ownership: command must outlive it and every span cut from it.
    const StatusBytes bytes(command.GetBytes(), command.GetBufferSize());
    // The 256 legacy bytes, whatever the controller's drive count.
    const StructureCatalogue::FieldPlace legacy =
        StructureCatalogue::CatalogueField<kMaintenanceStructure, "pbMaintenanceFlags">();
    // The offset test comes first because the subtraction below is unsigned and would wrap for a
    // field that starts past the reply. The smaller of field size and remaining bytes is then
    // used: with a 256-byte field at offset 100 of a 300-byte reply, 200 flags are read.
    if (legacy.Found() && legacy.offset < bytes.size())
        AddMaintenanceEntries(FindChildByName(structure, "pbMaintenanceFlags"),
                              bytes.subspan(static_cast<std::size_t>(legacy.offset),
                                            static_cast<std::size_t>(std::min<std::uint64_t>(
                                                legacy.size, bytes.size() - legacy.offset))));
    const std::uint64_t drives = transport.GetMaxPhysicalDrives();
    // The extended array is read only from 129 drives upward; at 128 or fewer the legacy flags are
    // all that is shown.
    if (drives <= 128) return;
    // The position of the extended flags is not fixed by the catalogue: the reply states it in a
    // field of its own.
    const auto offset = static_cast<std::uint16_t>(StructureCatalogue::ReadField(
        bytes, StructureCatalogue::CatalogueField<kMaintenanceStructure,
                                                  "wOffsetToExtendedMaintenanceFlags">()));
    Node extended;
    // One call gives both halves of the next step: the flag bytes as the return value and the new
    // member node through extended.
    const StatusBytes flags = MemberAnnotations::AddArrayMember(
        structure, "BYTE []", 1, offset, drives, Core::AttributeValue(offset),
        "bExtendedMaintenanceFlags", bytes, &extended);
    // Numbering starts again at drive 0, so a drive flagged in both arrays gets an entry under
    // each member.
    AddMaintenanceEntries(extended, flags);
}

}  // namespace Operations
