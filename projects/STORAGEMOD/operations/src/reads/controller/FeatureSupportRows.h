// What the feature-support publishers of the controller read share beyond ControllerRows.h (whose
// Rows::SetYesNo writes one ATTR_NAME_<X> as ATTR_VALUE_<X>_TRUE or _FALSE): rows written in a
// given order, removals, and the identify-data fields several of them read.
//
//   SetFlags(controller, {{ATTR_NAME_NCQ_SUPPORTED, (flags & 0x01) != 0}, ...});
//
// Feature-page fields are read with FeaturePageView::NumberInPage (ControllerReadInputs.h), so a
// field never reaches past its page or the buffer.
//
// Thread-safety: the field lookups are once-only; the rest works on the caller's controller.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerRows.h"
#include "VELDMOD/core/src/AttributeSource.h"

namespace Operations {

struct FlagRow {
    const char* name;
    bool on;
};
// Sets the yes/no rows in the order given.
void SetFlags(Core::AttributeSource& device, std::initializer_list<FlagRow> rows);

// Removes each named attribute, in the order given.
void RemoveAttributes(Core::AttributeSource& device, std::initializer_list<const char*> names);

// IDENTIFY_CONTROLLER fields that more than one feature publisher reads.
std::uint32_t YetMoreControllerFlags(const IdentifyData& identify);
// Byte n of pbFeaturesSupported; 0 beyond the field or the buffer.
std::uint8_t FeaturesSupportedByte(const IdentifyData& identify, std::uint64_t n);

}  // namespace Operations
