// What the controller-setting operations share.
// - ParseArgumentNumber: decimal text, blanks around and one leading "+" allowed, saturating at 64
//   bits; empty for "-", no digits or another character, so "-1" never wraps into a valid value.
// - ParseLeadingNumber: the number a text begins with ("12s" is 12, "65.000000" 65); empty without
//   digits there.
// - NumericArgument / LeadingNumericArgument: a refused text, or a value above `maximum` without
//   `clamp`, makes the result ARGUMENT_INVALID naming it; with clamp it becomes maximum.
// - SenseParameters: CONTROLLER_PARAMETERS read in the write (Held::ReadInWrite), its failure in
//   result; false when nothing usable was read. No state; the caller holds the controller.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/inc/SharedPtr.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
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
// The same for a block changed only in fields the controller alone shows
// (SetControllerOwnParametersTrait: a read of the controller alone then finds all it changed).
void SetOwnParameters(Schema::ArrayController& controller, const ParametersBuffer& parameters,
                      Core::OperationReturn& result);

// Why a write sent nothing (Core::NothingChanged): the controller has the settings asked for, the
// port has, every port has.
inline constexpr const char* kSettingsKept = STR_NOTE_NOTHING_CHANGED_SETTINGS;
inline constexpr const char* kPortSettingKept = STR_NOTE_NOTHING_CHANGED_PORT;
inline constexpr const char* kPortsSettingKept = STR_NOTE_NOTHING_CHANGED_PORTS;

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
