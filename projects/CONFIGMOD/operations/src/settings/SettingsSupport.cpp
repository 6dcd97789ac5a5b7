#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"

#include <cctype>
#include <cstdlib>
#include <limits>
#include <map>

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"

namespace Operations::Settings {

namespace {

// The digits at text[at] on (saturating), moving at past them; digits gets their count.
std::uint64_t ArgumentDigits(const std::string& text, std::size_t& at, std::size_t& digits) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    digits = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at, ++digits) {
        const auto digit = static_cast<std::uint64_t>(text[at] - '0');
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
}

bool ArgumentBlankAt(const std::string& text, std::size_t at) {
    return std::isspace(static_cast<unsigned char>(text[at])) != 0;
}

// Past the leading blanks and one "+".
std::size_t ArgumentNumberStart(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && ArgumentBlankAt(text, at)) ++at;
    if (at < text.size() && text[at] == '+') ++at;
    return at;
}

std::optional<std::uint64_t> CheckedNumericArgument(std::optional<std::uint64_t> value,
                                                    const char* name, std::uint64_t maximum,
                                                    bool clamp, Core::OperationReturn& result) {
    if (value && *value > maximum) {
        if (clamp)
            value = maximum;
        else
            value.reset();
    }
    if (!value) result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, name);
    return value;
}

}  // namespace

std::optional<std::uint64_t> ParseArgumentNumber(const std::string& text) {
    std::size_t at = ArgumentNumberStart(text);
    std::size_t digits = 0;
    const std::uint64_t value = ArgumentDigits(text, at, digits);
    while (at < text.size() && ArgumentBlankAt(text, at)) ++at;
    if (digits == 0 || at != text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> ParseLeadingNumber(const std::string& text) {
    std::size_t at = ArgumentNumberStart(text);
    std::size_t digits = 0;
    const std::uint64_t value = ArgumentDigits(text, at, digits);
    if (digits == 0) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> NumericArgument(const Core::DeviceOperation& operation,
                                             const char* name, std::uint64_t maximum, bool clamp,
                                             Core::OperationReturn& result) {
    return CheckedNumericArgument(ParseArgumentNumber(operation.GetAttributeString(name)), name,
                                  maximum, clamp, result);
}

std::optional<std::uint64_t> LeadingNumericArgument(const Core::DeviceOperation& operation,
                                                    const char* name, std::uint64_t maximum,
                                                    bool clamp, Core::OperationReturn& result) {
    return CheckedNumericArgument(ParseLeadingNumber(operation.GetAttributeString(name)), name,
                                  maximum, clamp, result);
}

Common::shared_ptr<Core::Capability> NewClass(const char* name, const char* instanceType,
                                              const char* range) {
    return Common::shared_ptr<Core::Capability>(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(instanceType),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE), Core::AttributeValue(range)));
}

void AddInstance(const Common::shared_ptr<Core::Capability>& parent,
                 const Core::AttributeValue& value, bool isDefault, bool isCurrent) {
    Core::CapabilitySubscriber::AddCapability(
        parent, Common::shared_ptr<Core::Capability>(
                    new Core::CapabilityInstance(value, isDefault, isCurrent)));
}

void SetLimits(const Common::shared_ptr<Core::Capability>& node, const std::string& maximum,
               const std::string& minimum) {
    node->SetAttributeFromString(ATTR_NAME_MAXIMUM_VALUE, maximum);
    node->SetAttributeFromString(ATTR_NAME_MINIMUM_VALUE, minimum);
}

bool CheckHBAFirmware(const Core::Device& c, Core::FilterReturn& answer) {
    static const char* const kFamilies[] = {
        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_FENWARD,
        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL,
        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN,
        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN,
        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OEM1,
        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH,
    };
    bool family = false;
    for (const char* value : kFamilies)
        family = family || c.AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, value);
    if (!family) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
        answer.SetUnavailableComment(
            "The operation is only supported on ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY: GALVISH and "
            "newer");
        return false;
    }
    std::map<std::string, float> minimum;
    minimum[ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH] = 4.86f;
    const auto row = minimum.find(c.GetAttributeString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY));
    const float version =
        c.HasAttribute(ATTR_NAME_FIRMWARE_VERSION)
            ? static_cast<float>(
                  std::strtod(c.GetAttributeString(ATTR_NAME_FIRMWARE_VERSION).c_str(), nullptr))
            : 0.0f;
    if (row != minimum.end() && row->second != 0.0f && row->second > version) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
        answer.SetUnavailableComment("This Galvish controller does not support HBA mode");
        answer.SetFixAdvice("Upgrade the FW to 4.86 or later");
        return false;
    }
    return true;
}

bool SenseParameters(Schema::ArrayController& controller, ParametersBuffer& parameters,
                     Core::OperationReturn& result) {
    if (!result.IsSuccess()) return false;
    ParametersSense sense;
    if (!Held::ReadInWrite(sense, controller, result)) return false;
    parameters = sense.GetBuffer();
    return true;
}

void SetParameters(Schema::ArrayController& controller, const ParametersBuffer& parameters,
                   Core::OperationReturn& result) {
    ParametersSet set(parameters);
    ExecuteAndReport(set, &controller, result);
}

void SetOwnParameters(Schema::ArrayController& controller, const ParametersBuffer& parameters,
                      Core::OperationReturn& result) {
    SetControllerCommand<SetControllerOwnParametersTrait> set(parameters);
    ExecuteAndReport(set, &controller, result);
}

std::uint64_t ReadField(const ParametersBuffer& parameters,
                        const StructureCatalogue::FieldPlace& field) {
    return Schema::Field::Read(parameters.Bytes(), parameters.ByteSize(), field);
}

void WriteField(ParametersBuffer& parameters, const StructureCatalogue::FieldPlace& field,
                std::uint64_t value) {
    Schema::Field::Write(parameters.Bytes(), parameters.ByteSize(), field, value);
}

void WriteBits(ParametersBuffer& parameters, const StructureCatalogue::FieldPlace& field,
               std::uint64_t mask, bool on) {
    const std::uint64_t old = ReadField(parameters, field);
    WriteField(parameters, field, on ? (old | mask) : (old & ~mask));
}

}  // namespace Operations::Settings
