// A controller's manufacturing data (OEM1 layout) in the diagnostic data tree, taken from the
// result of the controller's own manufacturing data read.
#include <cstdint>
#include <cstring>
#include <string>

#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/structures/StructureAnnotations.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

namespace {

using namespace StructureAnnotations;

constexpr char kManufacturingStructure[] = "CONTROLLER_MANUFACTURING_DATA";
constexpr char kManufacturingRead[] = "OPERATION_READ_ARRAY_CONTROLLER_MANUFACTURING_DATA";

// Pairs an attribute key of the read's result with the member name shown in the tree.
struct ManufacturingLabel {
    const char* attribute;
    const char* label;
};
// This table is also the filter: an attribute of the result without a row here is left out of the
// tree.
constexpr ManufacturingLabel kManufacturingLabels[] = {
    {"ATTR_NAME_MANUFACTURING_1_CARD_NAME", "Card Name"},
    {"ATTR_NAME_MANUFACTURING_1_CARD_SKU", "Card SKU"},
    {"ATTR_NAME_MANUFACTURING_1_DATA_WIDTH", "Data Width"},
    {"ATTR_NAME_MANUFACTURING_1_MANUFACTURER", "Manufacturer"},
    {"ATTR_NAME_MANUFACTURING_1_MODEL", "Model"},
    {"ATTR_NAME_MANUFACTURING_1_PART_NUMBER", "Part Number"},
    {"ATTR_NAME_MANUFACTURING_1_SERIAL_NUMBER", "Serial Number"},
    {"ATTR_NAME_MANUFACTURING_1_WWID", "WWID"},
};

// Exact, case-sensitive match. Null means the attribute is not to be shown, which the caller uses
// to skip it.
const char* ManufacturingLabelOf(const std::string& attribute) {
    for (const ManufacturingLabel& row : kManufacturingLabels)
        if (attribute == row.attribute) return row.label;
    return nullptr;
}

}  // namespace

// Unlike the decoders that send a command themselves, this one runs an operation the controller
// offers. Every early return comes before the structure node is made, so parent stays unchanged
// when the operation is missing, fails or yields another format.
void ReadDeviceDiagnosticInfo::DecodeControllerManufacturingData(Core::Device& controller,
                                                                 Node parent) {
    if (!controller.HasOperation(kManufacturingRead)) return;
    const Common::shared_ptr<Core::DeviceOperation> read =
        controller.GetOperation(kManufacturingRead);
    if (!read) return;
    const Core::OperationReturn result = controller.PerformOperation(read);
    // The format is asked of the controller, not of the result, and only after the read has been
    // performed. The labels below apply to the OEM1 format alone.
    if (!result.IsSuccess() ||
        !controller.AttributeEquals("ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT",
                                    "ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_OEM1"))
        return;

    const Node structure = AddStructureNode(parent, kManufacturingStructure);
    // Members appear in the order of the result's attributes, not in that of the label table.
    for (auto it = result.AttributesBegin(); it != result.AttributesEnd(); ++it) {
        const char* label = ManufacturingLabelOf(it->first);
        if (label == nullptr) continue;
        std::string text = it->second.ToString();
        // SIZE is taken after this cut, so it matches the text shown: "ABC" followed by two NULs
        // becomes length 3, not 5. c_str() always ends in a NUL, so strlen stays inside the
        // string.
        text.resize(std::strlen(text.c_str()));  // up to the first NUL
        Core::AttributeMap map;
        map[ATTR_NAME_TYPE].Assign(static_cast<const char*>("char []"));
        map[ATTR_NAME_SIZE].Assign(static_cast<std::uint64_t>(text.size()));
        map[ATTR_NAME_NAME].Assign(label);
        map[ATTR_NAME_VALUE].Assign(text);
        AddNode(structure, ATTR_NAME_MEMBER, map);
    }
}

}  // namespace Operations
