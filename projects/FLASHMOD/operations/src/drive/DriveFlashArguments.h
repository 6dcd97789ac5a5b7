// What the drive firmware flashes share in their capabilities and arguments: single-choice
// classes and instances, a numeric class with one empty instance, and decimal argument texts.
//
// Thread-safety: pure functions.
#pragma once

#include <optional>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"

namespace Operations {

// A class of one absolute value.
inline Common::shared_ptr<Core::Capability> DriveFlashClass(const char* name,
                                                            const char* instanceType,
                                                            const char* range) {
    return Common::shared_ptr<Core::Capability>(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(instanceType),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE), Core::AttributeValue(range)));
}

// An instance; a marked one is both current and default.
inline Common::shared_ptr<Core::Capability> DriveFlashInstance(const std::string& value,
                                                               bool marked) {
    return Common::shared_ptr<Core::Capability>(
        new Core::CapabilityInstance(Core::AttributeValue(value), marked, marked));
}

// A numeric class with one empty instance, and a maximum when one is given.
inline Common::shared_ptr<Core::Capability> OpenNumber(const char* name,
                                                       const std::string& maximum) {
    Common::shared_ptr<Core::Capability> c =
        DriveFlashClass(name, ATTR_VALUE_INSTANCE_TYPE_NUMERIC, ATTR_VALUE_INSTANCE_RANGE_OPEN);
    if (!maximum.empty()) c->SetAttribute(ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue(maximum));
    c->ReceiveCapability(DriveFlashInstance(std::string(), false));
    return c;
}

// A decimal text as a signed 64-bit number; none when it is not one.
inline std::optional<long long> DecimalValue(const std::string& text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::size_t start = text[0] == '-' ? 1 : 0;
    if (start == text.size()) return std::nullopt;
    long long value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return start ? -value : value;
}

}  // namespace Operations
