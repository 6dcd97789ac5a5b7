// The SAS link-rate cap of a port (or of every port of a controller) and the PCIe generation cap
// of a port, kept per connector in CONTROLLER_PARAMETERS (bConnectorMaxPhyRateLimit,
// bConnectorMaxPCIePhyRateLimit).

#include <string>

#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/ports/PortKeys.h"
#include "CONFIGMOD/operations/src/ports/PortOperations.h"
#include "CONFIGMOD/operations/src/ports/PortSettingsSupport.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/link/Port.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace PortRateDetail {

namespace {

using namespace Settings;
namespace Place = Schema::Field;

struct RateRow {
    const char* value;         // the parameter text
    std::uint8_t code;         // the byte written
    std::uint8_t bit;          // the controller bitmap bit that permits it (0xFF: always)
    const char* defaultValue;  // the controller's default text that marks it default (PCIe)
    const char* currentValue;  // the port's present text that marks it current
};

constexpr RateRow kSasRates[] = {
    {ATTR_VALUE_PORT_PHY_LIMIT_DISABLE, 0, 0xFF, nullptr,
     ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_DISABLE},
    {ATTR_VALUE_PORT_PHY_LIMIT_6GB, 10, 2, nullptr, ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_6GB},
    {ATTR_VALUE_PORT_PHY_LIMIT_12GB, 11, 3, nullptr, ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_12GB},
    {ATTR_VALUE_PORT_PHY_LIMIT_24GB, 12, 4, nullptr, ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_24GB},
};

constexpr RateRow kPcieRates[] = {
    {ATTR_VALUE_PCIE_PORT_PHY_LIMIT_GEN_3, 3, 3,
     ATTR_VALUE_CONTROLLER_PORT_INTERNAL_PCIE_RATE_LIMIT_DEFAULT_GEN_3,
     ATTR_VALUE_PORT_PCIE_CURRENT_PHY_RATE_MAX_LIMIT_GEN_3},
    {ATTR_VALUE_PCIE_PORT_PHY_LIMIT_GEN_4, 4, 4,
     ATTR_VALUE_CONTROLLER_PORT_INTERNAL_PCIE_RATE_LIMIT_DEFAULT_GEN_4,
     ATTR_VALUE_PORT_PCIE_CURRENT_PHY_RATE_MAX_LIMIT_GEN_4},
    {ATTR_VALUE_PCIE_PORT_PHY_LIMIT_GEN_5, 5, 5,
     ATTR_VALUE_CONTROLLER_PORT_INTERNAL_PCIE_RATE_LIMIT_DEFAULT_GEN_5,
     ATTR_VALUE_PORT_PCIE_CURRENT_PHY_RATE_MAX_LIMIT_GEN_5},
};

struct RateKind {
    const RateRow* rows;
    std::size_t count;
    const char* parameter;    // the argument and capability class
    const char* supported;    // the controller's support flag
    const char* bitmap;       // the controller's bitmap of permitted rates
    const char* unsupported;  // the filter's comment
    StructureCatalogue::FieldPlace (*field)(std::uint64_t connector);
};

StructureCatalogue::FieldPlace SasField(std::uint64_t connector) {
    return Place::ControllerParameters<"bConnectorMaxPhyRateLimit">().Element(connector);
}
StructureCatalogue::FieldPlace PcieField(std::uint64_t connector) {
    return Place::ControllerParameters<"bConnectorMaxPCIePhyRateLimit">().Element(connector);
}

const RateKind kSas{kSasRates,
                    std::size(kSasRates),
                    ATTR_NAME_PORT_PHY_LIMIT,
                    ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_SUPPORTED,
                    ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_BITMAP,
                    "Controller does not support setting the port rate limit",
                    &SasField};
const RateKind kPcie{kPcieRates,
                     std::size(kPcieRates),
                     ATTR_NAME_PCIE_PORT_PHY_LIMIT,
                     ATTR_NAME_CONTROLLER_PORT_PCIE_RATE_LIMIT_SUPPORTED,
                     ATTR_NAME_CONTROLLER_PORT_INTERNAL_PCIE_RATE_LIMIT_BITMAP,
                     "Controller does not support setting the PCIe port rate limit",
                     &PcieField};

std::uint64_t Bitmap(const Core::Device* controller, const RateKind& kind) {
    if (!controller) return 0;
    return ParseArgumentNumber(controller->GetAttributeString(kind.bitmap)).value_or(0);
}

bool Permitted(const RateRow& row, std::uint64_t bitmap) {
    return row.bit == 0xFF || ((bitmap >> row.bit) & 1u) != 0;
}

class RateLimitFilter : public Core::Filter {
public:
    explicit RateLimitFilter(const RateKind& kind) : kind_(kind) {}
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(device);
        ConfigFilterShape::Chain(answer, FilterOFAStatus(1), device);
        if (answer.IsAvailable() && (!controller || !controller->IsAttributeTrue(kind_.supported)))
            ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                                    kind_.unsupported);
        return answer;
    }

private:
    const RateKind& kind_;
};

class WriteSetPortPhyRateLimitFilter final : public RateLimitFilter {
public:
    WriteSetPortPhyRateLimitFilter() : RateLimitFilter(kSas) {}
};

class WriteSetPCIePortPhyRateLimitFilter final : public RateLimitFilter {
public:
    WriteSetPCIePortPhyRateLimitFilter() : RateLimitFilter(kPcie) {}
};

Common::shared_ptr<Core::Capability> PhyRateCapability(
    const Common::shared_ptr<Core::Device>& device, const RateKind& kind) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device) return root;
    const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(device);
    const bool port = device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PORT);
    const char* currentName = &kind == &kSas ? ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT
                                             : ATTR_NAME_PORT_PCIE_CURRENT_PHY_RATE_MAX_LIMIT;
    const std::string current = port ? device->GetAttributeString(currentName) : std::string();
    const std::string controllerDefault =
        controller ? controller->GetAttributeString(
                         ATTR_NAME_CONTROLLER_PORT_INTERNAL_PCIE_RATE_LIMIT_DEFAULT)
                   : std::string();
    const std::uint64_t bitmap = Bitmap(controller.Get(), kind);
    const auto node =
        NewClass(kind.parameter, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    for (std::size_t i = 0; i < kind.count; ++i) {
        const RateRow& row = kind.rows[i];
        if (!Permitted(row, bitmap)) continue;
        // The SAS "no limit" is the default; a PCIe generation is when the controller says so.
        const bool isDefault =
            row.defaultValue ? controllerDefault == row.defaultValue : row.bit == 0xFF;
        AddInstance(node, Core::AttributeValue(row.value), isDefault,
                    !current.empty() && current == row.currentValue);
    }
    Core::CapabilitySubscriber::AddCapability(root, node);
    return root;
}

// The requested rate, refused (no command sent) when missing, unknown or not in the bitmap.
const RateRow* RequestedRate(const Core::DeviceOperation& operation, const RateKind& kind,
                             const Core::Device* controller, Core::OperationReturn& result) {
    if (!operation.HasAttribute(kind.parameter)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, kind.parameter);
        return nullptr;
    }
    const std::string text = operation.GetAttributeString(kind.parameter);
    const std::uint64_t bitmap = Bitmap(controller, kind);
    for (std::size_t i = 0; i < kind.count; ++i)
        if (text == kind.rows[i].value && Permitted(kind.rows[i], bitmap)) return &kind.rows[i];
    result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, kind.parameter);
    return nullptr;
}

// One port: the rate at its connector. A port without a connector slot (no number, or 16 and
// above) is refused before anything is sent: its byte would land in the neighbouring field.
Core::OperationReturn SetPortRate(const Core::DeviceOperation& operation, Schema::Port& port,
                                  const RateKind& kind) {
    Core::OperationReturn result;
    Schema::ArrayController* controller = PortSettings::OwningArrayController(port.GetSelf());
    const RateRow* rate = RequestedRate(operation, kind, controller, result);
    if (!rate) return result;
    const auto connector = PortSettings::ConnectorIndex(port);
    if (!controller || !connector) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    ParametersBuffer parameters;
    if (!SenseParameters(*controller, parameters, result)) return result;
    const ParametersBuffer sensed = parameters;
    WriteField(parameters, kind.field(*connector), rate->code);
    if (auto kept = Held::Unchanged(parameters, sensed, kPortSettingKept)) return *kept;
    SetParameters(*controller, parameters, result);
    return result;
}

}  // namespace

}  // namespace PortRateDetail

// ---- WriteSetPortPhyRateLimit

WriteSetPortPhyRateLimit::WriteSetPortPhyRateLimit() : Core::DeviceOperation(7) {}
WriteSetPortPhyRateLimit::~WriteSetPortPhyRateLimit() = default;

Common::shared_ptr<Core::Filter> WriteSetPortPhyRateLimit::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new PortRateDetail::WriteSetPortPhyRateLimitFilter());
}

Common::shared_ptr<Core::Capability> WriteSetPortPhyRateLimit::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    return PortRateDetail::PhyRateCapability(device, PortRateDetail::kSas);
}

Core::OperationReturn WriteSetPortPhyRateLimit::visit(Schema::Port& port) {
    return PortRateDetail::SetPortRate(*this, port, PortRateDetail::kSas);
}

// Every port of the controller at once, in one write; ports without a connector slot are passed
// over (their limit has no place in the block).
Core::OperationReturn WriteSetPortPhyRateLimit::visit(Schema::ArrayController& controller) {
    using namespace PortRateDetail;
    Core::OperationReturn result;
    const RateRow* rate = RequestedRate(*this, kSas, &controller, result);
    if (!rate) return result;
    ParametersBuffer parameters;
    if (!SenseParameters(controller, parameters, result)) return result;
    const ParametersBuffer sensed = parameters;
    for (const auto& port : Schema::FindPorts(controller.GetSelf()))
        if (const auto connector = port ? PortSettings::ConnectorIndex(*port) : std::nullopt)
            WriteField(parameters, SasField(*connector), rate->code);
    if (auto kept = Held::Unchanged(parameters, sensed, kPortsSettingKept)) return *kept;
    SetParameters(controller, parameters, result);
    return result;
}

// ---- WriteSetPCIePortPhyRateLimit

WriteSetPCIePortPhyRateLimit::WriteSetPCIePortPhyRateLimit() : Core::DeviceOperation(7) {}
WriteSetPCIePortPhyRateLimit::~WriteSetPCIePortPhyRateLimit() = default;

Common::shared_ptr<Core::Filter> WriteSetPCIePortPhyRateLimit::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new PortRateDetail::WriteSetPCIePortPhyRateLimitFilter());
}

Common::shared_ptr<Core::Capability> WriteSetPCIePortPhyRateLimit::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    return PortRateDetail::PhyRateCapability(device, PortRateDetail::kPcie);
}

Core::OperationReturn WriteSetPCIePortPhyRateLimit::visit(Schema::Port& port) {
    return PortRateDetail::SetPortRate(*this, port, PortRateDetail::kPcie);
}

}  // namespace Operations
