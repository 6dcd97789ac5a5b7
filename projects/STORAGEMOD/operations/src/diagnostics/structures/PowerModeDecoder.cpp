// A controller's power modes (EEh 1 and 3) in the diagnostic data tree, with the meaning of every
// set bit of the mode, warning and threshold members.
#include <cstdint>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/structures/StructureAnnotations.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

using namespace StructureAnnotations;

constexpr char kPowerModeStructure[] = "GET_POWER_MODE";
constexpr char kDefaultPowerModeStructure[] = "GET_DEFAULT_POWER_MODE";
constexpr char kWarningLabel[] = "Power Mode Warning Map";

// The mode codes are bit positions: 1 low, 2 low-automated, 4 performant.
constexpr const char* kPowerModeTexts[3] = {"ATTR_VALUE_POWER_MODE_LOW",
                                            "ATTR_VALUE_POWER_MODE_LOW_AUTOMATED",
                                            "ATTR_VALUE_POWER_MODE_PERFORMANT"};
constexpr const char* kThresholdTexts[3] = {"sThresholdsEnabled", "sWarningThresholdEnabled",
                                            "sCriticalThresholdEnabled"};

void AnnotateModeBits(const ReadDeviceDiagnosticInfo::Node& member, std::uint64_t value,
                      const char* label, const char* const (&texts)[3]) {
    for (unsigned char bit = 0; bit < 3; ++bit)
        if (((value >> bit) & 1u) != 0) AddSetBit(member, bit, label, texts[bit]);
}

// Bit 6 (cold boot) picks the wording of bits 0, 4 and 5; bit 7 comes before 4 and 5.
void AnnotateWarnings(const ReadDeviceDiagnosticInfo::Node& member, std::uint64_t map) {
    const bool cold = ((map >> 6) & 1u) != 0;
    const auto set = [&](unsigned bit) { return ((map >> bit) & 1u) != 0; };
    const auto add = [&](unsigned char bit, const char* text, const char* status = nullptr) {
        if (set(bit)) AddSetBit(member, bit, kWarningLabel, text, status);
    };
    add(0, cold ? "ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_NO_REASON"
                : "ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_NO_REASON");
    add(1, "ATTR_VALUE_POWER_MODE_WARNING_TEMPERATURE_TRUE", "ATTR_VALUE_STATUS_WARNING");
    add(2, "ATTR_VALUE_POWER_MODE_WARNING_CHANGED_MODE_TRUE");
    add(3, "ATTR_VALUE_POWER_MODE_WARNING_CHANGED_DRIVE_TRUE");
    add(7, "ATTR_VALUE_POWER_MODE_WARNING_CHANGED_LOW_MODE_TRUE");
    add(4, cold ? "ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_POWER_SAVINGS"
                : "ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_POWER_SAVINGS");
    add(5, cold ? "ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_PERFORMANCE"
                : "ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_PERFORMANCE");
}

}  // namespace

void ReadDeviceDiagnosticInfo::DecodePowerMode(BMICDevice& transport, Node parent) {
    auto* controller = dynamic_cast<Core::Device*>(&transport);
    const Core::DevicePtr self = controller != nullptr ? controller->GetSelf() : Core::DevicePtr();
    GetPowerMode mode;
    GetDefaultPowerMode defaults;

    if (!mode.Execute(transport)) {
        AddCommandStatus(mode, kPowerModeStructure, parent);
    } else {
        const std::uint8_t* bytes = mode.GetBytes();
        const std::uint64_t size = mode.GetBufferSize();
        const Node structure = AddStructureNode(parent, kPowerModeStructure);
        DecodeStructure(kPowerModeStructure, bytes, size, structure, self);
        AnnotateModeBits(FindChildByName(structure, "dwPowerModeOperational"),
                         ReadLe(bytes, size, 0, 4), "Pending Power Mode", kPowerModeTexts);
        AnnotateModeBits(FindChildByName(structure, "dwPowerModeConfigured"),
                         ReadLe(bytes, size, 4, 4), "Current Power Mode", kPowerModeTexts);
        AnnotateWarnings(FindChildByName(structure, "dwWarningMap"), ReadLe(bytes, size, 8, 4));
        AnnotateModeBits(FindChildByName(structure, "dwSurvivalModeThresholds"),
                         ReadLe(bytes, size, 12, 4), "Survival Mode Thresholds", kThresholdTexts);
    }

    if (!defaults.Execute(transport)) {
        AddCommandStatus(defaults, kDefaultPowerModeStructure, parent);
        return;
    }
    const std::uint8_t* bytes = defaults.GetBytes();
    const std::uint64_t size = defaults.GetBufferSize();
    const Node structure = AddStructureNode(parent, kDefaultPowerModeStructure);
    DecodeStructure(kDefaultPowerModeStructure, bytes, size, structure, self);
    AnnotateModeBits(FindChildByName(structure, "bDefaultPowerMode"), ReadLe(bytes, size, 0, 1),
                     "Default Power Mode", kPowerModeTexts);
}

}  // namespace Operations
