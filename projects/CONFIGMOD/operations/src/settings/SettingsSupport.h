// What the controller-setting operations share: the parse of their numeric arguments, the
// capability nodes they build, and the parameter block read and written whole.
//
//   ParseArgumentNumber  decimal text, read wide: blanks around it and one leading "+" allowed,
//       nothing else; a value too large for 64 bits saturates. Empty for a sign "-", no digits or
//       any other character, so "-1" or "300" never wrap into a small valid value.
//   ParseLeadingNumber   the decimal number a text begins with: leading blanks and one "+"
//       allowed, then at least one digit; what follows the digits is not read ("12s" is 12,
//       "65.000000" 65); saturating like ParseArgumentNumber. Empty for a text without digits
//       there (a "?" or an empty text is no 0).
//   NumericArgument      the operation's argument through ParseArgumentNumber; on a text it
//       refuses, or a value above `maximum` when `clamp` is false, the result becomes
//       ATTR_VALUE_STATUS_ARGUMENT_INVALID naming it. With clamp a larger value becomes maximum.
//   LeadingNumericArgument  the same through ParseLeadingNumber, for the arguments whose number
//       the command line passes with text behind it (as typed, or written with "%f").
//   NewClass / AddInstance  a single-choice, absolute capability class and its instances.
//   SenseParameters      the 512-byte CONTROLLER_PARAMETERS read fresh (the command cache is
//       bypassed), its failure recorded in result; false when nothing usable was read.
//   SetParameters        the block written back whole (63h).
//   SendSurfaceDelay     the surface analysis delay and parallel scan count (60h).
//
// Thread-safety: no state; the caller holds the controller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/inc/SharedPtr.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Schema {
class ArrayController;
}

namespace Operations::Settings {

using ParametersSense = SenseControllerCommand<SenseControllerParametersTrait>;
using ParametersSet = SetControllerCommand<SetControllerParametersTrait>;
using ParametersBuffer = ParametersSet::Buffer;

std::optional<std::uint64_t> ParseArgumentNumber(const std::string& text);

std::optional<std::uint64_t> ParseLeadingNumber(const std::string& text);

std::optional<std::uint64_t> NumericArgument(const Core::DeviceOperation& operation,
                                             const char* name, std::uint64_t maximum, bool clamp,
                                             Core::OperationReturn& result);
std::optional<std::uint64_t> LeadingNumericArgument(const Core::DeviceOperation& operation,
                                                    const char* name, std::uint64_t maximum,
                                                    bool clamp, Core::OperationReturn& result);

Common::shared_ptr<Core::Capability> NewClass(const char* name, const char* instanceType,
                                              const char* range);
void AddInstance(const Common::shared_ptr<Core::Capability>& parent,
                 const Core::AttributeValue& value, bool isDefault, bool isCurrent);
// Sets ATTR_NAME_MAXIMUM_VALUE and ATTR_NAME_MINIMUM_VALUE of a class.
void SetLimits(const Common::shared_ptr<Core::Capability>& node, const std::string& maximum,
               const std::string& minimum);

// The firmware tests of a switch to HBA mode: a family that may use it, and for Galvish firmware
// 4.86 or later (single precision; an absent version reads 0). The answer becomes unavailable with
// the reason, comment and advice of the first that fails; false then.
bool CheckHBAFirmware(const Core::Device& controller, Core::FilterReturn& answer);

bool SenseParameters(Schema::ArrayController& controller, ParametersBuffer& parameters,
                     Core::OperationReturn& result);
void SetParameters(Schema::ArrayController& controller, const ParametersBuffer& parameters,
                   Core::OperationReturn& result);

// The byte of a catalogued CONTROLLER_PARAMETERS field (0 outside the buffer) and its write.
std::uint64_t ReadField(const ParametersBuffer& parameters,
                        const StructureCatalogue::FieldPlace& field);
void WriteField(ParametersBuffer& parameters, const StructureCatalogue::FieldPlace& field,
                std::uint64_t value);
// Sets or clears mask in the field.
void WriteBits(ParametersBuffer& parameters, const StructureCatalogue::FieldPlace& field,
               std::uint64_t mask, bool on);

// Sends SURFACE_DELAY (60h) with the delay in tenths of a second and the parallel scan count (0:
// not changed) to device's controller.
template <class Device>
void SendSurfaceDelay(Device& device, std::uint16_t delay, std::uint8_t parallel,
                      Core::OperationReturn& result) {
    using DelaySet = SetControllerCommand<SetSurfaceAnalysisDelayTrait>;
    DelaySet::Buffer buffer(std::uint64_t{SetSurfaceAnalysisDelayTrait::kSize});
    Schema::Field::Write(buffer.Bytes(), buffer.ByteSize(),
                         StructureCatalogue::CatalogueField<"SURFACE_DELAY", "wDelay">(), delay);
    Schema::Field::Write(
        buffer.Bytes(), buffer.ByteSize(),
        StructureCatalogue::CatalogueField<"SURFACE_DELAY", "bParallelScanCount">(), parallel);
    DelaySet set(buffer);
    ExecuteAndReport(set, &device, result);
}

}  // namespace Operations::Settings
