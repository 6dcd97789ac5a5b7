// A drive's mode pages (MODE SENSE(10), every page) and its NVMe health log page (AAh through the
// controller), laid out in the diagnostic data tree.
#include <cstdint>
#include <string>
#include <utility>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

constexpr char kModeSenseStructure[] = "MODE_SENSE_10";
constexpr char kNvmeLogStructure[] = "NVME_LOG_PAGE";
// Bits 16-23 of the AAh parameter: the health log page.
constexpr std::uint8_t kNvmeHealthLogSelector = 1;

// A member built by the decoder itself: {TYPE, SIZE, NAME, VALUE}, no offset; type and name are
// literals.
void AddModeSenseMember(const ReadDeviceDiagnosticInfo::Node& parent, const char* type,
                        unsigned char size, const char* name, const std::string& value) {
    const Core::AttributeValue& shared =
        ReadDeviceDiagnosticInfo::SharedMemberEntries({type, size, name}, [&] {
            Core::AttributeMap map;
            map[ATTR_NAME_TYPE].Assign(type);
            map[ATTR_NAME_SIZE].Assign(size);
            map[ATTR_NAME_NAME].Assign(name);
            return map;
        });
    ReadDeviceDiagnosticInfo::AddMemberLeaf(parent, shared, value);
}

}  // namespace

void ReadDeviceDiagnosticInfo::DecodeModeSense10(SCSIDevice& drive, Node parent) {
    // The command splits the answer itself and fails when its header (8 bytes and the block
    // descriptors it announces) does not end before the data it states within the reply, so
    // nothing here reads past what came back.
    ModeSense10 command;
    if (!command.Execute(drive)) {
        AddCommandStatus(command, kModeSenseStructure, parent);
        return;
    }
    Core::AttributeMap map;
    map[ATTR_NAME_NAME].Assign(static_cast<const char*>(kModeSenseStructure));
    const Node structure = AddNode(parent, ATTR_NAME_STRUCTURE, std::move(map));
    const std::string header = command.GetHeader();
    AddModeSenseMember(structure, "BYTE []", 0, "bHeader",
                       FormatNumber<unsigned char>(header.data(), header.size()));
    Core::AttributeMap pagesMap;
    pagesMap[ATTR_NAME_TYPE].Assign("MODE_SENSE_PAGE []");
    pagesMap[ATTR_NAME_NAME].Assign("ModePage");
    const Node pages = AddNode(structure, ATTR_NAME_MEMBER_STRUCTURE, std::move(pagesMap));
    for (auto it = command.PagesBegin(); it != command.PagesEnd(); ++it) {
        Core::AttributeMap instanceMap;
        instanceMap[ATTR_NAME_OFFSET].Assign(std::uint64_t{0});
        const Node instance =
            AddNode(pages, ATTR_NAME_MEMBER_STRUCTURE_INSTANCE, std::move(instanceMap));
        const unsigned char code = it->first;
        AddModeSenseMember(instance, "BYTE", 1, "bPageNumber", FormatByte(&code));
        AddModeSenseMember(instance, "BYTE []", 0, "bPageData",
                           FormatNumber<unsigned char>(it->second.data(), it->second.size()));
    }
}

void ReadDeviceDiagnosticInfo::DecodeNVMeLogPage(Core::Device& drive, Node parent,
                                                 unsigned short driveNumber) {
    if (!drive.IsAttributeTrue(ATTR_NAME_DRIVE_HEALTH_LOG_SUPPORT)) return;
    auto* transport = dynamic_cast<BMICDevice*>(&drive);
    if (transport == nullptr) return;
    SensePhysicalDriveCommand<ReadNVMELogPagesTrait, 1> command(driveNumber,
                                                                kNvmeHealthLogSelector);
    if (!command.Execute(*transport)) {
        AddCommandStatus(command, kNvmeLogStructure, parent);
        return;
    }
    Core::AttributeMap map;
    map[ATTR_NAME_NAME].Assign(static_cast<const char*>(kNvmeLogStructure));
    const Node structure = AddNode(parent, ATTR_NAME_STRUCTURE, std::move(map));
    DecodeStructureAside(kNvmeLogStructure, command.GetBytes(), command.GetBufferSize(), structure,
                         drive.GetSelf());
}

}  // namespace Operations
