// The surface analysis state of an array controller (70h SURFACE_STATUS) in the diagnostic data
// tree: every array element whose drive or logical drive exists below the controller tied to it,
// the current volume tied to its logical drive where the controller keeps extended drive maps,
// and the extended arrays that the structure's fixed length says it holds.
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "STORAGEMOD/operations/src/diagnostics/DiagnosticCommandTraits.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/structures/MemberAnnotations.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

using SurfaceNode = ReadDeviceDiagnosticInfo::Node;
using SurfaceBytes = std::span<const std::uint8_t>;

constexpr char kSurfaceStructure[] = "SURFACE_STATUS";

// Which devices an array's elements stand for.
enum class SurfaceKey { None, LogicalDrive, DeviceNumber, LegacyDriveIndex };

// One row for each array in the fixed part. The count is set here and not read from the reply, so
// it bounds how many index entries are tried for that member.
struct SurfaceFixedArray {
    const char* member;
    std::uint16_t count;
    SurfaceKey key;
};
// Two members hold current blocks but are keyed differently: an element of pdwCurrentBlock is
// first translated from a legacy index, while an element of pdwBigCurrentBlock is the device
// number itself. Element 5 of one therefore need not name the same drive as element 5 of the
// other.
constexpr SurfaceFixedArray kSurfaceFixedArrays[] = {
    {"pdwCurrentBlock", 32, SurfaceKey::LegacyDriveIndex},
    {"pdwInconsistentBlock", 8, SurfaceKey::LogicalDrive},
    {"pdwSurfaceAnalysisPassTime", 32, SurfaceKey::LogicalDrive},
    {"pdwSurfaceAnalysisPassCount", 32, SurfaceKey::LogicalDrive},
    {"pwControllerResets", 32, SurfaceKey::LogicalDrive},
    {"pdwBlocksReassigned", 32, SurfaceKey::LogicalDrive},
    {"pdwBigCurrentBlock", 128, SurfaceKey::DeviceNumber},
    {"pdwBigInconsistentBlock", 32, SurfaceKey::LogicalDrive},
};

// Where an extended array's element count comes from.
enum class SurfaceCount { LogicalMaximum, PhysicalMaximum, ControllerLogicalMaximum };

// One row for each array outside the fixed part. The width is the element size in bytes and has to
// agree with the type text; it also divides the returned byte count, so it must not be zero.
struct SurfaceExtendedArray {
    const char* name;
    const char* type;
    unsigned width;
    const char* offsetField;  // its place in the fixed part is also the array's threshold
    SurfaceCount count;
    SurfaceKey key;
};
// Rows are handled in this order. The three rows with SurfaceKey::None still become array members,
// but their elements get no index entries.
constexpr SurfaceExtendedArray kSurfaceExtendedArrays[] = {
    {"wExtendedSurfaceAnalysisStatus", "WORD []", 2, "dwOffsetToExtendedSurfaceAnalysisStatus",
     SurfaceCount::LogicalMaximum, SurfaceKey::None},
    {"dwExtendedSurfaceAnalysisPassTime", "DWORD []", 4,
     "dwOffsetToExtendedSurfaceAnalysisPassTime", SurfaceCount::LogicalMaximum,
     SurfaceKey::LogicalDrive},
    {"dwExtendedSurfaceAnalysisPassCount", "DWORD []", 4,
     "dwOffsetToExtendedSurfaceAnalysisPassCount", SurfaceCount::LogicalMaximum,
     SurfaceKey::LogicalDrive},
    {"wExtendedControllerResets", "WORD []", 2, "dwOffsetToExtendedControllerResets",
     SurfaceCount::LogicalMaximum, SurfaceKey::LogicalDrive},
    {"dwExtendedBlocksReassigned", "DWORD []", 4, "dwOffsetToExtendedBlocksReassigned",
     SurfaceCount::LogicalMaximum, SurfaceKey::LogicalDrive},
    {"qwExtendedInconsistentBlock", "QWORD []", 8, "dwOffsetToExtendedInconsistentBlock",
     SurfaceCount::LogicalMaximum, SurfaceKey::LogicalDrive},
    {"qwExtendedCurrentBlock", "QWORD []", 8, "dwOffsetToExtendedCurrentBlock",
     SurfaceCount::PhysicalMaximum, SurfaceKey::DeviceNumber},
    {"dwVolumeParityInconsistenciesRepaired", "DWORD []", 4,
     "dwOffsetToVolumeParityInconsistenciesRepaired", SurfaceCount::LogicalMaximum,
     SurfaceKey::LogicalDrive},
    {"dwDriveParityInconsistenciesRepaired", "DWORD []", 4,
     "dwOffsetToDriveParityInconsistenciesRepaired", SurfaceCount::PhysicalMaximum,
     SurfaceKey::DeviceNumber},
    {"dwExtendedInitializationPercentComplete", "BYTE []", 1,
     "dwOffsetToExtendedInitializationPercentComplete", SurfaceCount::ControllerLogicalMaximum,
     SurfaceKey::LogicalDrive},
    {"dwSurfaceScanPassCompletionDateArray", "DWORD []", 4,
     "dwOffsetToSurfaceScanPassCompletionDateArray", SurfaceCount::LogicalMaximum,
     SurfaceKey::None},
    {"dwSurfaceScanPassCompletionTimeArray", "DWORD []", 4,
     "dwOffsetToSurfaceScanPassCompletionTimeArray", SurfaceCount::LogicalMaximum,
     SurfaceKey::None},
};

// Both sets hold device numbers as decimal text, because AddIndex looks them up with
// std::to_string. They have to be filled before the first AddIndex call: a number missing from its
// set yields no entry. The self pointer is used only to translate legacy drive indexes.
struct SurfaceDevices {
    std::set<std::string> logicalDrives, drives;
    Core::DevicePtr self;

    // The index entry of element i when its device exists, under member.
    void AddIndex(const SurfaceNode& member, std::uint16_t i, SurfaceKey key) const {
        Core::AttributeMap map;
        // The entry's value is the element's position in the array, even where the associated
        // device carries another number.
        map[ATTR_NAME_VALUE].Assign(static_cast<unsigned short>(i));
        switch (key) {
            case SurfaceKey::None:
                return;
            case SurfaceKey::LogicalDrive:
                // With logical drives "0" and "3" in the set, element 3 gets an entry and element
                // 4 returns before any node is added.
                if (logicalDrives.count(std::to_string(i)) == 0) return;
                map[ATTR_NAME_ASSOCIATION] =
                    Core::AttributeValue(ReadDeviceDiagnosticInfo::MakeLogicalDriveKey(i));
                break;
            case SurfaceKey::DeviceNumber:
                if (drives.count(std::to_string(i)) == 0) return;
                map[ATTR_NAME_ASSOCIATION] =
                    Core::AttributeValue(ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(i));
                break;
            case SurfaceKey::LegacyDriveIndex: {
                // The existence test and the association both use the translated number, while the
                // entry keeps i. If element 4 translates to device number 12, the entry reads 4,
                // is tied to device 12, and appears only when "12" is in the set.
                const unsigned short number =
                    ReadDeviceDiagnosticInfo::DeviceNumberFromDriveIndex(i, self);
                if (drives.count(std::to_string(number)) == 0) return;
                map[ATTR_NAME_ASSOCIATION] =
                    Core::AttributeValue(ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(number));
                break;
            }
        }
        ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_INDEX, std::move(map));
    }
};

}  // namespace

// Collects the known device numbers, reads the structure from the controller, lets the catalogue
// decode the fixed part, then adds index entries and extended arrays to the nodes this produced.
void ReadDeviceDiagnosticInfo::DecodeSurfaceStatus(BMICDevice& transport, Node parent) {
    SurfaceDevices devices;
    // BMICDevice is only the command interface, so the tree device is reached by a cast that may
    // give null. Then self and adapter stay empty and the drive map step below is skipped.
    auto* controller = dynamic_cast<Core::Device*>(&transport);
    devices.self = controller != nullptr ? controller->GetSelf() : Core::DevicePtr();
    const Core::DevicePtr adapter =
        devices.self ? Schema::FindOwningAdapter(devices.self) : Core::DevicePtr();
    // Which devices exist is taken from the device tree below the adapter, not from the
    // controller's reply.
    devices.logicalDrives = MemberAnnotations::NumberTextsBelow(
        adapter, ATTR_VALUE_TYPE_LOGICAL_DRIVE, ATTR_NAME_DRIVE_NUMBER);
    devices.drives = MemberAnnotations::NumberTextsBelow(adapter, ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                                                         ATTR_NAME_DEVICE_NUMBER);

    SenseControllerCommand<SenseSurfaceStatusTrait> command;
    // On failure the parent receives only the command's status; no structure node is created.
    if (!command.Execute(transport)) {
        AddCommandStatus(command, kSurfaceStructure, parent);
        return;
    }
    // This is a view of the command's own buffer, so command has to stay alive as long as bytes is
    // read.
    const SurfaceBytes bytes(command.GetBytes(), command.GetBufferSize());
    Core::AttributeMap map;
    map[ATTR_NAME_NAME].Assign(kSurfaceStructure);
    const Node structure = AddNode(parent, ATTR_NAME_STRUCTURE, std::move(map));
    // This has to come before the steps below, which look up by name the members it creates under
    // the structure.
    DecodeStructure(kSurfaceStructure, bytes.data(), bytes.size(), structure, devices.self);
    const auto field = [&](const char* member) {
        return StructureCatalogue::ReadField(
            bytes, StructureCatalogue::LocateField(kSurfaceStructure, member));
    };

    // Every position up to the row's count is tried, but only those with an existing device leave
    // an entry: with two logical drives, numbered 0 and 1, a 32-element array gets two.
    for (const SurfaceFixedArray& array : kSurfaceFixedArrays) {
        const Node member = FindChildByName(structure, array.member);
        for (std::uint16_t i = 0; i < array.count; ++i) devices.AddIndex(member, i, array.key);
    }

    // The adapter test comes first so that the filter is never applied to an empty pointer.
    if (adapter && FilterExtendedDrivemapController().Apply(adapter).IsAvailable()) {
        const Node volume = FindChildByName(structure, "wCurrentVolume");
        // The member's map is copied, extended and assigned back, so the entries the decoder put
        // there survive; assigning a new map would drop them.
        Core::AttributeMap volumeMap = volume->GetValue().ToAttributeMap();
        volumeMap[ATTR_NAME_ASSOCIATION] = Core::AttributeValue(
            MakeLogicalDriveKey(static_cast<unsigned short>(field("wCurrentVolume"))));
        volume->second.Assign(volumeMap);
    }

    const std::uint64_t fixedLength = field("dwFixedStructureLength");
    for (const SurfaceExtendedArray& array : kSurfaceExtendedArrays) {
        const StructureCatalogue::FieldPlace offsetField =
            StructureCatalogue::LocateField(kSurfaceStructure, array.offsetField);
        // An array counts as present only if its offset field starts inside the fixed length the
        // controller reports. With the field at byte 200, a fixed length of 200 skips the row and
        // 204 keeps it. This check keeps the code from taking an offset out of bytes the structure
        // does not claim.
        if (!offsetField.Found() || fixedLength <= offsetField.offset) continue;
        std::uint64_t count = 0;
        switch (array.count) {
            case SurfaceCount::LogicalMaximum:
                count = field("wMaximumLogicalDevicesSupported");
                break;
            case SurfaceCount::PhysicalMaximum:
                count = field("wMaximumPhysicalDevicesSupported");
                break;
            case SurfaceCount::ControllerLogicalMaximum:
                // This count comes from the transport; the other two are read from fields of the
                // reply.
                count = transport.GetMaxLogicalDrives();
                break;
        }
        // The array's position is the value stored in the offset field, not the position of that
        // field. It both locates the elements and is passed on as the member's attribute value.
        const auto place =
            static_cast<std::uint32_t>(StructureCatalogue::ReadField(bytes, offsetField));
        Node member;
        const SurfaceBytes elements = MemberAnnotations::AddArrayMember(
            structure, array.type, array.width, place, count, Core::AttributeValue(place),
            array.name, bytes, &member);
        // Index entries follow the bytes actually handed back rather than the claimed count: 40
        // bytes of a 4-byte type give 10 elements.
        const std::uint64_t present = elements.size() / array.width;
        // The upper bound keeps the narrowing cast exact; element 65536 would otherwise be
        // labelled 0 again.
        for (std::uint64_t i = 0; i < present && i <= 0xFFFF; ++i)
            devices.AddIndex(member, static_cast<std::uint16_t>(i), array.key);
    }
}

}  // namespace Operations
