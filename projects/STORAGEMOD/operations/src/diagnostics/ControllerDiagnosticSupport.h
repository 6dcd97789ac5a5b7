// Helpers the controller's diagnostic reads on request share: a closed string parameter of their
// capability, the upper-case hexadecimal text of reply bytes, and the firmware-family test of
// their filters.
//
// Thread-safety: stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations::ControllerDiagnostics {

// Adds to root the class of a string parameter of single cardinality, absolute action and closed
// range, with one instance per value in that order; the value at defaultIndex (when below the
// count) is the default one, none is current.
void AddClosedStringParameter(Core::Capability& root, const char* name,
                              const std::vector<const char*>& values,
                              std::size_t defaultIndex = static_cast<std::size_t>(-1));

// Two upper-case hexadecimal digits per byte, in order, no separator.
std::string UpperHex(const std::uint8_t* bytes, std::size_t count);

// The first test of the reads' filters: unless the device's ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY
// is one of families (an absent one is none), marks answer unavailable with reason and answers
// true.
bool RefuseOtherFamilies(const Core::Device& device, std::initializer_list<const char*> families,
                         const char* reason, Core::FilterReturn& answer);

}  // namespace Operations::ControllerDiagnostics
