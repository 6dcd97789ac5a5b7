// The array controller's diagnostic spine: IDENTIFY_CONTROLLER first, then each structure the
// controller answers in a fixed order, a failure record wherever it refused.
#include <algorithm>
#include <cstdint>
#include <string>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/core/src/bmic/BmicCommand.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/operations/src/diagnostics/DiagnosticCommandTraits.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/structures/MemberAnnotations.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

namespace {

using CollectorNode = ReadDeviceDiagnosticInfo::Node;

// The boards whose local NVRAM keeps the 1 KiB layout: the maker's vendor id above, the board
// number below (dwBoardID with its halves exchanged).
constexpr std::uint32_t kGantrelBoards[] = {
    0x1E2B0101, 0x1E2B0102, 0x1E2B0103, 0x1E2B0110, 0x1E2B0111,
    0x1E2B0112, 0x1E2B0120, 0x1E2B0121, 0x1E2B0130, 0x1E2B0131,
};

// Identity members the spine reads itself (offsets in the 1 KiB reply).
constexpr std::size_t kBoardIdAt = 26;
// Offsets of 32-bit little-endian members, counted from the start of the reply. They are read
// directly because the spine branches on them.
constexpr std::size_t kYetMoreControllerFlagsAt = 184;
constexpr std::size_t kFixedStructureLengthAt = 240;
constexpr std::size_t kEvenMoreControllerFlagsAt = 268;

std::uint32_t IdentityDword(const std::uint8_t* bytes, std::uint64_t size, std::size_t at) {
    return Common::GetLe32({bytes, static_cast<std::size_t>(size)}, at);
}

// The feature pages exist when the identity data says so: bit 20 of dwYetMoreControllerFlags,
// a fixed part that reaches past dwEvenMoreControllerFlags, and its bit 31.
bool KeepsFeaturePages(const std::uint8_t* bytes, std::uint64_t size) {
    // The tests run in this order because the third field exists only if the fixed part reaches
    // it. A fixed length of 268 ends just before that field, so the answer is no and bit 31 is
    // never looked at; a length of 272 covers it.
    return (IdentityDword(bytes, size, kYetMoreControllerFlagsAt) & (1u << 20)) != 0 &&
           IdentityDword(bytes, size, kFixedStructureLengthAt) > kEvenMoreControllerFlagsAt &&
           (IdentityDword(bytes, size, kEvenMoreControllerFlagsAt) & (1u << 31)) != 0;
}

// The returned node is the parent for the structure's members, so it is created only once the
// command has succeeded.
CollectorNode AddCollectorStructure(const CollectorNode& parent, const char* name) {
    Core::AttributeMap map;
    map[ATTR_NAME_NAME].Assign(name);
    return ReadDeviceDiagnosticInfo::AddNode(parent, ATTR_NAME_STRUCTURE, map);
}

// The bytes of every field the catalogue flags secret, zeroed: a raw dump never shows them.
void ZeroSecretFields(const char* structure, std::uint8_t* bytes, std::uint64_t size) {
    const StructureCatalogue::Catalogue& catalogue = StructureCatalogue::Global();
    const auto index = catalogue.FindStructure(structure);
    if (!index) return;
    for (const std::string& name : catalogue.FieldNames(*index)) {
        const StructureCatalogue::FieldInfo* field = catalogue.FieldEntry(*index, name);
        // Skipping fields that start at or beyond the end also keeps size - offset below from
        // wrapping, since both are unsigned.
        if (field == nullptr || !field->IsSecret() || field->offset >= size) continue;
        // A field that straddles the end is cleared only as far as the buffer goes: offset 1020
        // and size 8 in 1024 bytes clears four.
        std::fill_n(bytes + field->offset, std::min(field->size, size - field->offset),
                    std::uint8_t{0});
    }
}

// One local NVRAM read: its structure node, the catalogue's members and, when asked, the raw
// dump of the trait's bytes; its failure record when refused.
template <class Command>
void DumpOneNVRAM(ReadDeviceDiagnosticInfo& read, Schema::ArrayController& controller,
                  const char* structure, bool rawDump, const CollectorNode& root) {
    Command command;
    // A refusal leaves a status record under the root in place of the structure node, and the
    // caller carries on with its next step.
    if (!command.Execute(controller)) {
        ReadDeviceDiagnosticInfo::AddCommandStatus(command, structure, root);
        return;
    }
    const CollectorNode node = AddCollectorStructure(root, structure);
    // The command's buffer may be larger than the structure, so decoding, clearing and dumping all
    // stop at the smaller of the two sizes.
    const std::uint64_t size =
        std::min<std::uint64_t>(command.GetBufferSize(), sizeof(typename Command::Structure));
    read.DecodeStructure(structure, command.GetBytes(), size, node, controller.GetSelf());
    if (!rawDump) return;
    // This overwrites the command's own buffer, so it must come after DecodeStructure, which needs
    // the real bytes, and before the dump is formatted.
    ZeroSecretFields(structure, command.GetBytes(), size);
    // The dump is added as one more member of the structure, starting at offset 0 and as long as
    // all the bytes decoded.
    Core::AttributeMap member;
    member[ATTR_NAME_TYPE] = Core::AttributeValue(std::string("BYTE []"));
    member[ATTR_NAME_SIZE] = Core::AttributeValue(std::uint64_t{size});
    member[ATTR_NAME_OFFSET] = Core::AttributeValue(std::uint8_t{0});
    member[ATTR_NAME_NAME].Assign("bNVRAMRawHexDump");
    member[ATTR_NAME_VALUE] = Core::AttributeValue(
        ReadDeviceDiagnosticInfo::FormatNumber<unsigned char>(command.GetBytes(), size));
    ReadDeviceDiagnosticInfo::AddNode(node, ATTR_NAME_MEMBER, member);
}

// The drive-number texts of the logical drives below the controller, each once.
Common::set<std::string> LogicalDriveNumbers(Schema::ArrayController& controller) {
    Common::set<std::string> numbers;
    // The search starts at the owning adapter, and the set drops a number that turns up more than
    // once.
    for (const std::string& number :
         MemberAnnotations::NumberTextsBelow(Schema::FindOwningAdapter(controller.GetSelf()),
                                             ATTR_VALUE_TYPE_LOGICAL_DRIVE, ATTR_NAME_DRIVE_NUMBER))
        numbers.Insert(number);
    return numbers;
}

}  // namespace

// Expects the board id with its halves already exchanged: a stored 0x01011E2B has to arrive as
// 0x1E2B0101 to match the first entry. Zero is not in the list.
bool ReadDeviceDiagnosticInfo::IsGantrelBoard(std::uint32_t boardId) {
    return std::find(std::begin(kGantrelBoards), std::end(kGantrelBoards), boardId) !=
           std::end(kGantrelBoards);
}

void ReadDeviceDiagnosticInfo::DumpLocalNVRAM(Schema::ArrayController& controller,
                                              std::uint32_t boardId, const Node& root) {
    // The order of the tests matters. The Skeldor family sends no NVRAM command whatever its
    // board, a listed board then wins over the family, and the family decides for the rest.
    const std::string family = controller.GetAttributeString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY);
    if (family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR) return;
    if (IsGantrelBoard(boardId)) {
        DumpOneNVRAM<DiagnosticReads::GantrelLocalNVRAMCommand>(*this, controller,
                                                                "GANTREL_LOCAL_NVRAM", true, root);
    } else if (family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIRTOK ||
               family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH ||
               family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_FENWARD) {
        DumpOneNVRAM<DiagnosticReads::MirtokLocalNVRAMCommand>(*this, controller,
                                                               "MIRTOK_LOCAL_NVRAM", true, root);
    } else {
        // The fallback for every other family, including an empty one. It decodes the members but
        // adds no raw dump.
        DumpOneNVRAM<DiagnosticReads::PervanLocalNVRAMCommand>(*this, controller,
                                                               "PERVAN_LOCAL_NVRAM", false, root);
    }
}

// Runs each step against the same root node, so a refused structure costs only its own part of the
// tree. The retry budget is a named local because it has to last until the method returns.
Core::OperationReturn ReadDeviceDiagnosticInfo::VisitArrayController(
    Schema::ArrayController& controller) {
    // A controller that keeps answering "not ready" would hold each of the visit's commands for
    // two minutes of retries: the whole visit shares one budget, then commands go once.
    const BmicRetryBudget retries(kVisitRetryBudgetMilliseconds);
    // Only PublishRoot is given this result. A refused command is recorded in the tree and leaves
    // the status as it was.
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Node root = PublishRoot(controller, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, result);

    // Identity first; the board it names picks the NVRAM layout later.
    std::uint32_t boardId = 0;
    SenseControllerCommand<IdentifyControllerTrait> identify;
    if (identify.Execute(controller)) {
        const Node node = AddCollectorStructure(root, "IDENTIFY_CONTROLLER");
        // Only the first 1024 bytes are decoded, and the same limit bounds the board id and flag
        // reads below.
        const std::uint64_t size = std::min<std::uint64_t>(identify.GetBufferSize(), 1024);
        DecodeStructure("IDENTIFY_CONTROLLER", identify.GetBytes(), size, node,
                        controller.GetSelf());
        // The halves are exchanged to get the form used in the board list. If identify fails the
        // id stays 0, and DumpLocalNVRAM then chooses by firmware family alone.
        boardId = SwapHalfWords(IdentityDword(identify.GetBytes(), size, kBoardIdAt));
        ExplainIdentityFlags(identify.GetBuffer(), node);
        ExplainIdentityExtended(controller, identify.GetBuffer(), node);
        // This depends on flags in the identity reply, so it stays inside the success branch. The
        // pages hang from the root, beside the identity structure and not below it.
        if (KeepsFeaturePages(identify.GetBytes(), size))
            DecodeFeaturePages(controller, controller, root);
    } else {
        AddCommandStatus(identify, "IDENTIFY_CONTROLLER", root);
    }
    // From here on the steps run even when identify was refused.
    DecodeCacheConfigStatus(controller, root);
    DecodeControllerParameters(controller, controller, root);
    DecodeMaintenanceOperation(controller, root);
    // Skeldor controllers skip this step, as they do the local NVRAM read further down.
    if (controller.GetAttributeString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY) !=
        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR)
        DecodeMNPStatus(controller, root);
    DecodeSubsystemParameters(controller, root);
    DecodeSurfaceStatus(controller, root);
    // The drive numbers are collected from the device tree at this point and handed over complete.
    DecodeExpansionAbility(controller, root, LogicalDriveNumbers(controller));
    // Both kinds of erase support must be reported. As with the other attribute tests below, a
    // controller that lacks one is passed over without a failure record, because nothing was asked
    // of it.
    if (controller.AttributeEquals(ATTR_NAME_DRIVE_ERASE_SUPPORTED,
                                   "ATTR_VALUE_DRIVE_ERASE_SUPPORTED_TRUE") &&
        controller.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ERASE_SUPPORTED,
                                   "ATTR_VALUE_LOGICAL_DRIVE_ERASE_SUPPORTED_TRUE"))
        DecodeEraseState(controller, root);
    DecodeVPDPage80(controller, root);
    DecodeVPDPage83(controller, root);
    // Has to come after identify, which supplies the board id.
    DumpLocalNVRAM(controller, boardId, root);
    if (controller.AttributeEquals(ATTR_NAME_POWER_MODE_SUPPORTED,
                                   ATTR_VALUE_POWER_MODE_SUPPORTED_TRUE))
        DecodePowerMode(controller, root);
    if (controller.AttributeEquals(ATTR_NAME_BMIC_SENSOR_SUPPORTED,
                                   "ATTR_VALUE_BMIC_SENSOR_SUPPORTED_TRUE"))
        DecodeSensorInfo(controller, root);
    // One attribute governs both reads: the initiate status comes first, then the response.
    if (controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_OFA_ENABLED)) {
        DecodeOFAInitiateStatus(controller, root);
        DecodeOFAResponse(controller, root);
    }
    if (controller.IsAttributeTrue(ATTR_NAME_OOB_MESSAGING_INTERFACE_SUPPORTED))
        DecodeOOBMessageInterface(controller, root);
    if (controller.AttributeEquals(
            ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CONFIG,
            "ATTR_VALUE_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CONFIG_TRUE"))
        ReadBackplaneDiscoveryProtocol(controller, root);
    // Only the OEM1 format is decoded here; a controller reporting another format gets no
    // manufacturing structure from this visit.
    if (controller.AttributeEquals(ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT,
                                   ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_OEM1))
        DecodeControllerManufacturingData(controller, root);
    return result;
}

Core::OperationReturn ReadDeviceDiagnosticInfo::visit(Schema::ArrayController& device) {
    return VisitArrayController(device);
}

}  // namespace Operations
