// modify rebuildmode=automatic|manual|? and startrebuild: the controller's disable-automatic-
// rebuild flag and the start of a rebuild by hand, both as raw controller commands through the
// controller's OPERATION_WRITE_BMIC_COMMAND, on the first target only.
//
// rebuildmode reads the 512-byte parameter block (64h), sets or clears bit 2 of its
// dwMoreConfigFlags (a word the controller keeps only when dwTotalStructureLength reaches past the
// word's offset) and writes the block back (63h) with every other byte as read; a controller
// already in the requested mode gets nothing. startrebuild sends 13h (no data) to a controller in
// manual mode. Both field offsets come from the structure catalogue. A command the controller
// refuses is reported and nothing further is sent. The written controller is noted for the page's
// tree, which reads it again.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "LIBKVTCOMMON/src/services/WritesElsewhere.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ControllerStateKeys.h"
#include "LIBKVTSCL/src/modify/ControllerStateSupport.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using RebuildDevicePtr = Common::shared_ptr<Core::Device>;
using Interface::SysMod::Command::BMICRequest;

constexpr char kBmicOperation[] = "OPERATION_WRITE_BMIC_COMMAND";
constexpr char kRebuildControllerType[] = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER";
constexpr char kCurrentRebuildMode[] = "ATTR_NAME_CURRENT_REBUILD_MODE";
constexpr std::uint8_t kSenseParameters = 0x64;
constexpr std::uint8_t kSetParameters = 0x63;
constexpr std::uint8_t kStartRebuild = 0x13;
constexpr std::uint32_t kParameterBlockBytes = 512;
constexpr std::uint32_t kRebuildSenseBytes = 32;
constexpr std::uint32_t kAutomaticRebuildDisabled = 0x04;

// The data and sense buffers of one handler run, zero-filled.
struct RebuildBuffers {
    std::vector<std::uint8_t> data = std::vector<std::uint8_t>(kParameterBlockBytes, 0);
    std::vector<std::uint8_t> sense = std::vector<std::uint8_t>(kRebuildSenseBytes, 0);
};

// One raw command on the controller through operation (a fresh object of its own); the outcome
// is printed (nothing on success). The request record lives for the send only.
bool SendRebuildCommand(KVTSCL_PRIVATE::ModifyRun& run, const RebuildDevicePtr& controller,
                        const Common::shared_ptr<Core::DeviceOperation>& operation,
                        std::uint32_t direction, std::uint8_t opcode, RebuildBuffers& buffers) {
    BMICRequest request;
    request.direction = direction;
    request.opcode = opcode;
    request.buffer = buffers.data.data();
    request.length = kParameterBlockBytes;
    request.sense = buffers.sense.data();
    request.senseLength = kRebuildSenseBytes;
    operation->ClearAttributes();
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_BMIC_REQUEST",
                            Core::AttributeValue(&request));
    const Core::OperationReturn result = controller->PerformOperation(operation);
    // The record's address never outlives this call on the object.
    operation->ClearAttributes();
    run.context.facade.PrintOperationReturn(result);
    if (result.IsSuccess() && direction != Interface::SysMod::Command::kDirectionIn)
        KVTCOMMON::NoteControllerWrittenElsewhere(
            controller->GetAttributeString("ATTR_NAME_UNIQUE_ID"));
    return result.IsSuccess();
}

// The controller's pass-through operation as a fresh object; reported unavailable (empty) when
// the controller does not offer it.
Common::shared_ptr<Core::DeviceOperation> RebuildPassThrough(KVTSCL_PRIVATE::ModifyRun& run,
                                                             const RebuildDevicePtr& controller) {
    if (!controller->HasOperation(kBmicOperation)) {
        run.context.printer.PrintOperationUnavailable(controller, kBmicOperation);
        return Common::shared_ptr<Core::DeviceOperation>();
    }
    return controller->NewOperation(kBmicOperation);
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyRebuildMode(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    const std::string value = TakeParameter(context.parameters, "rebuildmode", std::string());
    bool failed = context.ReportUnknownParameter();
    context.RequireTargetType(failed, kRebuildControllerType, STR_CLI_TARGET_MUST_BE_CONTROLLER);
    // A wrong word is refused also after a wrong target; an empty one only when nothing else was.
    const bool known = value == "automatic" || value == "manual";
    if ((!failed && value.empty()) || (!value.empty() && !known)) {
        RefuseWordValue(printer, "rebuildmode", value, {"automatic", "manual"});
        failed = true;
    }
    const RebuildDevicePtr controller = RunFirstTarget(run);
    if (failed || !controller) return;
    if (!controller->IsAttributeTrue("ATTR_NAME_MODIFY_REBUILD_MODE_SUPPORTED")) {
        printer.PrintError(LookupText(STR_CLI_REBUILD_FLAG_NOT_CHANGEABLE), std::string(), 1);
        return;
    }
    const bool toManual =
        value == "manual" && controller->AttributeEquals(
                                 kCurrentRebuildMode, "ATTR_VALUE_CURRENT_REBUILD_MODE_AUTOMATIC");
    const bool toAutomatic =
        value == "automatic" &&
        controller->AttributeEquals(kCurrentRebuildMode, "ATTR_VALUE_CURRENT_REBUILD_MODE_MANUAL");
    if (!toManual && !toAutomatic) return;
    const Common::shared_ptr<Core::DeviceOperation> operation = RebuildPassThrough(run, controller);
    if (!operation) return;

    RebuildBuffers buffers;
    if (!SendRebuildCommand(run, controller, operation, Interface::SysMod::Command::kDirectionIn,
                            kSenseParameters, buffers))
        return;
    const auto& length =
        StructureCatalogue::CatalogueField<"CONTROLLER_PARAMETERS", "dwTotalStructureLength">();
    const auto& flags =
        StructureCatalogue::CatalogueField<"CONTROLLER_PARAMETERS", "dwMoreConfigFlags">();
    const std::span<std::uint8_t> block(buffers.data.data(), buffers.data.size());
    if (StructureCatalogue::ReadField(block, length) <= flags.offset ||
        !flags.Inside(block.size())) {
        printer.PrintError(LookupText(STR_CLI_REBUILD_FLAG_NOT_CHANGEABLE), std::string(), 1);
        return;
    }
    std::uint64_t word = StructureCatalogue::ReadField(block, flags);
    word = toManual ? (word | kAutomaticRebuildDisabled)
                    : (word & ~std::uint64_t{kAutomaticRebuildDisabled});
    StructureCatalogue::WriteField(block, flags, word);
    buffers.sense.assign(kRebuildSenseBytes, 0);
    SendRebuildCommand(run, controller, operation, Interface::SysMod::Command::kDirectionOut,
                       kSetParameters, buffers);
}

void ModifyStartRebuild(ModifyRun& run) {
    StorageUTILS& context = run.context;
    TakeParameter(context.parameters, "startrebuild", std::string());
    if (context.ReportUnknownParameter()) return;
    bool failed = false;
    context.RequireTargetType(failed, kRebuildControllerType, STR_CLI_TARGET_MUST_BE_CONTROLLER);
    const RebuildDevicePtr controller = RunFirstTarget(run);
    if (failed || !controller) return;
    if (!controller->AttributeEquals(kCurrentRebuildMode,
                                     "ATTR_VALUE_CURRENT_REBUILD_MODE_MANUAL")) {
        context.printer.PrintError(LookupText(STR_CLI_NOT_IN_MANUAL_REBUILD_MODE), std::string(),
                                   1);
        return;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation = RebuildPassThrough(run, controller);
    if (!operation) return;
    RebuildBuffers buffers;
    SendRebuildCommand(run, controller, operation, Interface::SysMod::Command::kDirectionNone,
                       kStartRebuild, buffers);
}

}  // namespace KVTSCL_PRIVATE
