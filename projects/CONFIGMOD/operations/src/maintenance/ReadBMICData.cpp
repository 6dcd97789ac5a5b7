#include <algorithm>
#include <cstdint>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceOperations.h"
#include "STORAGEMOD/operations/src/diagnostics/ControllerDiagnosticSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

namespace {

// The bytes of the reply the read returns.
constexpr std::size_t kBmicDataBytes = 512;

class ReadBMICDataFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        return FilterOFAStatus(0).Apply(device);
    }
};

}  // namespace

ReadBMICData::ReadBMICData() : Core::DeviceOperation(7) {}
ReadBMICData::~ReadBMICData() = default;

Common::shared_ptr<Core::Capability> ReadBMICData::GetCapability(Common::shared_ptr<Core::Device>) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    ControllerDiagnostics::AddClosedStringParameter(
        *root, ATTR_NAME_BMIC_COMMAND, {"ATTR_VALUE_BMIC_COMMAND_0X11_IDENTIFY_CONTROLLER"});
    return root;
}

Common::shared_ptr<Core::Filter> ReadBMICData::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadBMICDataFilter());
}

Core::OperationReturn ReadBMICData::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_BMIC_COMMAND)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BMIC_COMMAND);
        return result;
    }
    // Every value reads the identify data: it is the only command offered.
    SenseControllerCommand<IdentifyControllerTrait> identify;
    ExecuteAndReport(identify, &controller, result);
    if (!result.IsSuccess()) return result;
    std::uint8_t bytes[kBmicDataBytes] = {};
    std::copy_n(identify.GetBytes(),
                std::min<std::uint64_t>(identify.GetBufferSize(), kBmicDataBytes), bytes);
    result.SetAttributeFromString("ATTR_NAME_BMIC_DATA",
                                  ControllerDiagnostics::UpperHex(bytes, kBmicDataBytes));
    return result;
}

}  // namespace Operations
