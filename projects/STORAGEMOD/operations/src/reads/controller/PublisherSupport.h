// Small writers and readers that the mode, firmware, encryption and power publishers share:
// yes/no attributes (ATTR_NAME_<X> holding ATTR_VALUE_<X>_TRUE or _FALSE), rows of them taken
// from the bits of one number, the set-unless-empty form, and single bytes of catalogued array
// fields.
//
// Thread-safety: as the publishers (the reenumeration thread, under the tree mutex).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeSource.h"

namespace Operations {

// A yes/no attribute and its two values.
struct BooleanAttribute {
    const char* name;
    const char* trueValue;
    const char* falseValue;
};

// The attribute ATTR_NAME_<X> with ATTR_VALUE_<X>_TRUE and ATTR_VALUE_<X>_FALSE.
#define KVT_BOOLEAN_ATTRIBUTE(X)                                     \
    ::Operations::BooleanAttribute {                                 \
        ATTR_NAME_##X, ATTR_VALUE_##X##_TRUE, ATTR_VALUE_##X##_FALSE \
    }

// A yes/no attribute that follows the bits of mask in some number (any of them set: true).
struct BitAttribute {
    BooleanAttribute attribute;
    std::uint64_t mask;
};

inline void PublishBoolean(Schema::ArrayController& controller, const BooleanAttribute& attribute,
                           bool value) {
    controller.SetAttributeFromString(attribute.name,
                                      value ? attribute.trueValue : attribute.falseValue);
}

// Each row in order, true when any bit of its mask is set in bits.
inline void PublishBits(Schema::ArrayController& controller, std::uint64_t bits,
                        std::initializer_list<BitAttribute> rows) {
    for (const BitAttribute& row : rows)
        PublishBoolean(controller, row.attribute, (bits & row.mask) != 0);
}

// Sets the attribute unless the value's text is empty (SetAttributeUnlessEmpty) for a name the
// code names: the name is interned and a held text tested in place, so a read publishing hundreds
// of attributes per device copies no text.
inline void SetNamedUnlessEmpty(Core::AttributeSubscriber& target, const char* name,
                                const Core::AttributeValue& value) {
    if (value.HasEmptyText()) return;
    target.SetAttribute(Core::InternAttributeName(name), value);
}

// Sets the attribute unless the value's text is empty.
inline void PublishUnlessEmpty(Schema::ArrayController& controller, const char* name,
                               const Core::AttributeValue& value) {
    SetNamedUnlessEmpty(controller, name, value);
}

// Byte k of a catalogued field (an element of a byte array); 0 beyond the field or the buffer.
template <class T>
std::uint8_t FieldByte(const FieldPlace& field, const Common::copy_ptr<T>& buffer,
                       std::uint64_t k) {
    const std::uint64_t at = field.offset + k;
    if (k >= field.size || at >= buffer.ByteSize()) return 0;
    return buffer.Bytes()[at];
}

}  // namespace Operations
