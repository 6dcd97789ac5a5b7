/*
 * Sends one Perform Device Management command that asks the controller to look again at one device
 * or at all of them. The four visit overloads differ only in the specifier they choose;
 * SendRequery builds the buffer, sends it and returns the outcome. The filter decides beforehand
 * whether the command can be offered, from the state and attributes of the owning adapter, and
 * SendRequery does not repeat those checks.
 */
#include "STORAGEMOD/operations/src/reads/RequeryPhysicalDevice.h"

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/Expander.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

constexpr std::uint32_t kRequeryDetail = 1;
// All 32 bits set: the specifier that addresses every device instead of one device number.
constexpr std::uint32_t kEveryDevice = 0xFFFFFFFFu;

class RequeryPhysicalDeviceFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        const auto adapter = Schema::FindOwningAdapter(device);
        // No adapter owns the device: there is no controller to ask.
        if (!adapter) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_COMMAND_UNSUPPORTED);
            return answer;
        }
        if (adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            // The activation filter is applied to the adapter, not to the device asked about,
            // because the state it tests belongs to the controller.
            FilterOFAStatus activation(1);
            answer = activation.Apply(adapter);
        }
        // Availability is tested first so that a reason already set by the activation filter is
        // kept and not overwritten by this one. Below other adapter types the answer is still
        // untouched here, and the attribute alone decides.
        if (answer.IsAvailable() && !adapter->IsAttributeTrue(ATTR_NAME_REQUERY_COMMAND_SUPPORTED))
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_COMMAND_UNSUPPORTED);
        return answer;
    }
};

// Turns the device number text into the command's specifier: "12" gives 12, while a device without
// the attribute gives FFFFFFFFh, which widens the request to every device.
std::uint32_t DeviceSpecifier(const Core::Device& device) {
    if (!device.HasAttribute(ATTR_NAME_DEVICE_NUMBER)) return kEveryDevice;
    return static_cast<std::uint32_t>(
        Common::StringToInt(device.GetAttributeString(ATTR_NAME_DEVICE_NUMBER)));
}

}  // namespace

RequeryPhysicalDevice::RequeryPhysicalDevice() : Core::DeviceOperation(7) {}

RequeryPhysicalDevice::~RequeryPhysicalDevice() = default;

Common::shared_ptr<Core::Filter> RequeryPhysicalDevice::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new RequeryPhysicalDeviceFilter());
}

Core::OperationReturn RequeryPhysicalDevice::SendRequery(Core::Device& device,
                                                         std::uint32_t specifier) {
    using StructureCatalogue::CatalogueField;
    Core::OperationReturn result;
    // The transport is found at run time from the device object itself, so a drive, SEP or
    // expander sends through its own BMIC interface and not through a controller looked up here.
    auto* transport = dynamic_cast<BMICDevice*>(&device);
    if (transport == nullptr) return result;
    Common::copy_ptr<PerformDeviceManagementTrait::Structure> buffer(
        std::uint64_t{PerformDeviceManagementTrait::kSize});
    // The span is a view of the buffer's own bytes, so the two field writes below change the
    // buffer directly; both must be done before the command is built from it.
    const std::span<std::uint8_t> bytes(buffer.Bytes(), buffer.ByteSize());
    StructureCatalogue::WriteField(
        bytes, CatalogueField<"PERFORM_DEVICE_MANAGEMENT_BUFFER", "dwDetail">(), kRequeryDetail);
    StructureCatalogue::WriteField(
        bytes, CatalogueField<"PERFORM_DEVICE_MANAGEMENT_BUFFER", "dwDeviceSpecifier">(),
        specifier);
    SetControllerCommand<PerformDeviceManagementTrait> command(buffer);
    // The outcome comes back through result, which is passed by reference and still holds its
    // default until this call.
    ExecuteAndReport(command, transport, result);
    return result;
}

Core::OperationReturn RequeryPhysicalDevice::visit(Schema::ArrayController& device) {
    // The controller's request covers every device by constant; no device number attribute is
    // consulted, unlike in the overloads below.
    return SendRequery(device, kEveryDevice);
}

Core::OperationReturn RequeryPhysicalDevice::visit(Schema::SEP& device) {
    return SendRequery(device, DeviceSpecifier(device));
}

Core::OperationReturn RequeryPhysicalDevice::visit(Schema::Expander& device) {
    return SendRequery(device, DeviceSpecifier(device));
}

Core::OperationReturn RequeryPhysicalDevice::visit(Schema::PhysicalDrive& device) {
    return SendRequery(device, DeviceSpecifier(device));
}

}  // namespace Operations
