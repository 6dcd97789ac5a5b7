// The controller's rebuild mode and a rebuild started by hand: the disable-automatic-rebuild bit of
// CONTROLLER_PARAMETERS and START_REBUILD (13h). Both are offered where the raw controller
// pass-through is, so a controller takes them whenever it takes raw commands.

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/operations/src/maintenance/PassThroughFilters.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace RebuildModeDetail {

namespace {

using namespace Settings;
namespace Place = Schema::Field;

// Set: the controller leaves failed drives to a rebuild started by hand.
constexpr std::uint64_t kAutomaticRebuildDisabled = 0x04;

// START_REBUILD carries no data, yet goes out with the trait's zeroed buffer attached: the
// command the console has always sent, byte for byte.
class StartRebuildCommand : public NoTransferControllerCommand<StartRebuildTrait> {
public:
    bool Send(BMICDevice& device) override {
        auto& r = this->request_;
        r.opcode = StartRebuildTrait::kOpcode;
        r.direction = Interface::SysMod::Command::kDirectionNone;
        this->AttachBuffer();
        return this->SendFilled(device);
    }
};

Common::shared_ptr<Core::Filter> PassThroughAvailability() {
    return Common::shared_ptr<Core::Filter>(new PassThroughFilter(PassThroughFilter::Kind::Bmic));
}

}  // namespace

}  // namespace RebuildModeDetail

// ---- WriteSetRebuildMode

WriteSetRebuildMode::WriteSetRebuildMode() : Core::DeviceOperation(7) {}
WriteSetRebuildMode::~WriteSetRebuildMode() = default;

Common::shared_ptr<Core::Filter> WriteSetRebuildMode::pFilterImpl() const {
    return RebuildModeDetail::PassThroughAvailability();
}

Core::OperationReturn WriteSetRebuildMode::visit(Schema::ArrayController& controller) {
    using namespace RebuildModeDetail;
    Core::OperationReturn result;
    if (!HasAttribute(ATTR_NAME_CURRENT_REBUILD_MODE))
        return Core::OperationReturn::ArgumentMissing(ATTR_NAME_CURRENT_REBUILD_MODE);
    const std::string mode = GetAttributeString(ATTR_NAME_CURRENT_REBUILD_MODE);
    const bool manual = mode == ATTR_VALUE_CURRENT_REBUILD_MODE_MANUAL;
    if (!manual && mode != ATTR_VALUE_CURRENT_REBUILD_MODE_AUTOMATIC)
        return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_CURRENT_REBUILD_MODE);

    ParametersBuffer parameters;
    if (!SenseParameters(controller, parameters, result)) return result;
    // The controller keeps the flag word only when its block reaches past the word.
    const auto& flags = Place::ControllerParameters<"dwMoreConfigFlags">();
    if (ReadField(parameters, Place::ControllerParameters<"dwTotalStructureLength">()) <=
            flags.offset ||
        !flags.Inside(parameters.ByteSize()))
        return Core::OperationReturn::WithReason(
            ATTR_VALUE_STATUS_FAILED, ATTR_VALUE_OPERATION_FAILURE_REASON_REBUILD_MODE_FIXED);
    const ParametersBuffer sensed = parameters;
    WriteBits(parameters, flags, kAutomaticRebuildDisabled, manual);
    if (auto kept = Held::Unchanged(parameters, sensed, kSettingsKept)) return *kept;
    SetParameters(controller, parameters, result);
    return result;
}

// ---- WriteStartRebuild

WriteStartRebuild::WriteStartRebuild() : Core::DeviceOperation(7) {}
WriteStartRebuild::~WriteStartRebuild() = default;

Common::shared_ptr<Core::Filter> WriteStartRebuild::pFilterImpl() const {
    return RebuildModeDetail::PassThroughAvailability();
}

Core::OperationReturn WriteStartRebuild::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result;
    RebuildModeDetail::StartRebuildCommand start;
    ExecuteAndReport(start, &controller, result);
    return result;
}

}  // namespace Operations
