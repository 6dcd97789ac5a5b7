// A controller's power mode (EEh parameter 0, in force after the next start) and survival mode
// (EEh parameter 2).

#include <iterator>
#include <optional>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/ports/InterfaceKeys.h"
#include "CONFIGMOD/operations/src/ports/InterfaceSettingsSupport.h"
#include "CONFIGMOD/operations/src/ports/PortOperations.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace PowerModeDetail {

namespace {

using InterfaceSettings::Choice;

constexpr Choice kPowerModes[] = {
    {ATTR_VALUE_POWER_MODE_LOW, 1},
    {ATTR_VALUE_POWER_MODE_LOW_AUTOMATED, 2},
    {ATTR_VALUE_POWER_MODE_PERFORMANT, 4},
};
// The controller's support flag of each mode, in the order above.
constexpr const char* kModeSupport[] = {
    ATTR_NAME_POWER_MODE_LOW_SUPPORTED,
    ATTR_NAME_POWER_MODE_LOW_AUTOMATED_SUPPORTED,
    ATTR_NAME_POWER_MODE_PERFORMANT_SUPPORTED,
};
// The bit of GET_POWER_MODE's thresholds that says survival mode is on.
constexpr std::uint64_t kSurvivalOnBit = 0x02;
constexpr Choice kSurvivalModes[] = {
    {ATTR_VALUE_SURVIVAL_MODE_ENABLED_TRUE, 1},
    {ATTR_VALUE_SURVIVAL_MODE_ENABLED_FALSE, 0},
};

class WriteSetPowerModeFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        ConfigFilterShape::Chain(answer, FilterOFAStatus(1), device);
        if (answer.IsAvailable() && device &&
            !device->AttributeEquals(ATTR_NAME_POWER_MODE_SUPPORTED,
                                     ATTR_VALUE_POWER_MODE_SUPPORTED_TRUE))
            ConfigFilterShape::Fail(
                answer, ATTR_VALUE_UNAVAILABLE_REASON_POWER_MODE_NOT_SUPPORTED,
                "The controller reports it does not support setting the power mode - "
                "(pIDControllerBuffer->pbFeaturesSupported[10] & (BIT0 | BIT1 | BIT2))");
        return answer;
    }
};

}  // namespace

}  // namespace PowerModeDetail

WriteSetPowerMode::WriteSetPowerMode() : Core::DeviceOperation(7) {}
WriteSetPowerMode::~WriteSetPowerMode() = default;

Common::shared_ptr<Core::Filter> WriteSetPowerMode::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new PowerModeDetail::WriteSetPowerModeFilter());
}

Common::shared_ptr<Core::Capability> WriteSetPowerMode::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    using namespace PowerModeDetail;
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device) return root;
    if (device->HasAttribute(ATTR_NAME_POWER_MODE_OPERATIONAL)) {
        const std::string current = device->GetAttributeString(ATTR_NAME_POWER_MODE_OPERATIONAL);
        const std::string defaultMode =
            device->HasAttribute(ATTR_NAME_POWER_MODE_DEFAULT)
                ? device->GetAttributeString(ATTR_NAME_POWER_MODE_DEFAULT)
                : std::string(ATTR_VALUE_POWER_MODE_LOW_AUTOMATED);
        const auto node = Settings::NewClass(ATTR_NAME_POWER_MODE, ATTR_VALUE_INSTANCE_TYPE_STRING,
                                             ATTR_VALUE_INSTANCE_RANGE_CLOSED);
        for (std::size_t i = 0; i < std::size(kPowerModes); ++i) {
            if (!device->IsAttributeTrue(kModeSupport[i])) continue;
            const std::string mode = kPowerModes[i].text;
            Settings::AddInstance(node, Core::AttributeValue(mode), mode == defaultMode,
                                  mode == current);
        }
        Core::CapabilitySubscriber::AddCapability(root, node);
    }
    if (device->AttributeEquals(ATTR_NAME_SURVIVAL_MODE_SUPPORTED,
                                ATTR_VALUE_SURVIVAL_MODE_SUPPORTED_TRUE) &&
        device->AttributeEquals(ATTR_NAME_SURVIVAL_MODE_CONFIGURABLE,
                                ATTR_VALUE_SURVIVAL_MODE_CONFIGURABLE_TRUE))
        Core::CapabilitySubscriber::AddCapability(
            root, InterfaceSettings::ChoiceClass(
                      ATTR_NAME_SURVIVAL_MODE_ENABLED, kSurvivalModes,
                      device->GetAttributeString(ATTR_NAME_SURVIVAL_MODE_ENABLED),
                      ATTR_VALUE_SURVIVAL_MODE_ENABLED_TRUE));
    return root;
}

Core::OperationReturn WriteSetPowerMode::visit(Schema::ArrayController& controller) {
    using namespace PowerModeDetail;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // Both arguments are checked before the power command goes, so that a bad survival text
    // never follows a power mode already sent.
    // Each setting is a flag and a code, not an optional: GCC at -O3 misjudges an optional's byte
    // as possibly uninitialised, one file at a time as in unity batches.
    bool setMode = false;
    std::uint8_t mode = 0;
    bool setSurvival = false;
    std::uint8_t survival = 0;
    if (HasAttribute(ATTR_NAME_POWER_MODE)) {
        const auto code =
            InterfaceSettings::ChooseCode(kPowerModes, *this, ATTR_NAME_POWER_MODE, result);
        setMode = code.has_value();
        mode = code.value_or(0);
    }
    if (result.IsSuccess() && HasAttribute(ATTR_NAME_SURVIVAL_MODE_ENABLED)) {
        const auto code = InterfaceSettings::ChooseCode(kSurvivalModes, *this,
                                                        ATTR_NAME_SURVIVAL_MODE_ENABLED, result);
        setSurvival = code.has_value();
        survival = code.value_or(0);
    }
    if (!result.IsSuccess()) return result;
    // The mode set for the next start and the survival mode the controller holds, read fresh
    // (the tree may not show one set since it was read), are not sent again.
    if (!setMode && !setSurvival) return Core::NothingChanged(Settings::kSettingsKept);
    GetPowerMode held;
    held.SetBypassCache(true);
    held.SetDoNotCache(true);
    if (!ExecuteAndReport(held, &controller, result)) return result;
    const auto& reply = held.GetBuffer();
    const auto number = [&](const StructureCatalogue::FieldPlace& field) {
        return Schema::Field::Read(reply.Bytes(), reply.ByteSize(), field);
    };
    if (setMode &&
        mode ==
            number(StructureCatalogue::CatalogueField<"GET_POWER_MODE", "dwPowerModeConfigured">()))
        setMode = false;
    const bool survivalOn =
        (number(
             StructureCatalogue::CatalogueField<"GET_POWER_MODE", "dwSurvivalModeThresholds">()) &
         kSurvivalOnBit) != 0;
    if (setSurvival && (survival != 0) == survivalOn) setSurvival = false;
    if (!setMode && !setSurvival) return Core::NothingChanged(Settings::kSettingsKept);

    if (setMode) {
        using PowerSet = SetControllerCommand<SetPowerModeTrait>;
        PowerSet::Buffer buffer(std::uint64_t{SetPowerModeTrait::kSize});
        Schema::Field::Write(buffer.Bytes(), buffer.ByteSize(),
                             StructureCatalogue::CatalogueField<"SET_POWER_MODE", "dwPowerMode">(),
                             mode);
        PowerSet set(buffer);
        ExecuteAndReport(set, &controller, result);
    }
    // A failed power command leaves survival mode as it was.
    if (setSurvival && result.IsSuccess()) {
        SetSurvivalMode::Buffer buffer(std::uint64_t{SetSurvivalModeTrait::kSize});
        Schema::Field::Write(
            buffer.Bytes(), buffer.ByteSize(),
            StructureCatalogue::CatalogueField<"SET_SURVIVAL_MODE", "bSurvivalMode">(), survival);
        SetSurvivalMode set(buffer);
        ExecuteAndReport(set, &controller, result);
    }
    return result;
}

}  // namespace Operations
