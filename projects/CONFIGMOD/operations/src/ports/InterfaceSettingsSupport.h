// What the hardware-interface settings share: closed sets of argument texts mapped to firmware
// codes (Choice), ChooseCode (the argument's code; an argument outside the set, empty included,
// becomes ARGUMENT_INVALID naming it, so a misspelt text takes no branch) and ChoiceClass (a closed
// single-choice class in order, an instance current when its counterpart equals current, default
// when it equals defaultText).
// No state; the caller holds the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations::InterfaceSettings {

struct Choice {
    const char* text;
    std::uint8_t code;
    const char* currentText = nullptr;  // the device attribute's text that marks it current
};

template <std::size_t N>
std::optional<std::uint8_t> ChooseCode(const Choice (&choices)[N],
                                       const Core::DeviceOperation& operation, const char* name,
                                       Core::OperationReturn& result) {
    const std::string text = operation.GetAttributeString(name);
    for (const Choice& choice : choices)
        if (text == choice.text) return choice.code;
    result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, name);
    return std::nullopt;
}

template <std::size_t N>
Common::shared_ptr<Core::Capability> ChoiceClass(const char* name, const Choice (&choices)[N],
                                                 const std::string& current,
                                                 const char* defaultText) {
    const auto node =
        Settings::NewClass(name, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    for (const Choice& choice : choices) {
        const char* mark = choice.currentText ? choice.currentText : choice.text;
        Settings::AddInstance(node, Core::AttributeValue(choice.text),
                              defaultText && std::string(defaultText) == choice.text,
                              !current.empty() && current == mark);
    }
    return node;
}

}  // namespace Operations::InterfaceSettings
