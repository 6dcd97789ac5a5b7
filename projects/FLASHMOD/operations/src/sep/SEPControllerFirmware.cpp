#include "FLASHMOD/operations/src/sep/SEPControllerFirmware.h"

#include <cstdlib>
#include <string>

#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

constexpr const char* kSepGateByFamily = ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY;
constexpr const char* kSepGateByName = ATTR_NAME_CONTROLLER_NAME;

// By controller model or family, in this order; the reset takes the rows from QBX_SKELDOR on.
// The two model rows name placeholder models of the identity table.
constexpr SEPFirmwareRow kSEPFirmwareRows[] = {
    {kSepGateByName, "ATTR_VALUE_CONTROLLER_NAME_DOSKER_001", 1.72f},
    {kSepGateByFamily, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_VORTANE, 1.94f},
    {kSepGateByFamily, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIRTOK, 1.54f},
    {kSepGateByName, "ATTR_VALUE_CONTROLLER_NAME_DOSKER_002", 2.49f},
    {kSepGateByFamily, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR, 1.54f},
    {kSepGateByFamily, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH, 0.02f},
    {kSepGateByFamily, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_FENWARD, 0.01f},
    {kSepGateByFamily, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL, 0.0f},
    {kSepGateByFamily, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN, 0.0f},
    {kSepGateByFamily, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OEM1, 0.0f},
    {kSepGateByFamily, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN, 0.0f},
};
constexpr std::size_t kFlashOnlyRows = 4;

}  // namespace

std::span<const SEPFirmwareRow> SEPFlashFirmware() {
    return kSEPFirmwareRows;
}

std::span<const SEPFirmwareRow> SEPResetFirmware() {
    return std::span<const SEPFirmwareRow>(kSEPFirmwareRows).subspan(kFlashOnlyRows);
}

bool ControllerFirmwareAllows(const Common::shared_ptr<Core::Device>& controller,
                              std::span<const SEPFirmwareRow> rows) {
    if (!controller) return false;
    const float version =
        controller->HasAttribute(ATTR_NAME_FIRMWARE_VERSION)
            ? std::strtof(controller->GetAttributeString(ATTR_NAME_FIRMWARE_VERSION).c_str(),
                          nullptr)
            : 0.0f;
    for (const SEPFirmwareRow& row : rows)
        if (controller->AttributeEquals(row.attribute, row.value) && version >= row.minimum)
            return true;
    return false;
}

Common::shared_ptr<Core::Device> SEPArrayController(
    const Common::shared_ptr<Core::Device>& adapter) {
    if (!adapter) return Common::shared_ptr<Core::Device>();
    Core::DeviceFinder finder(adapter);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

}  // namespace Operations
