#include "LIBKVTSCL/src/modify/ControllerStateSupport.h"

#include <string>

#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace KVTSCL_PRIVATE {

Common::shared_ptr<Core::Device> RunFirstTarget(const ModifyRun& run) {
    return run.context.targets.Empty() ? Common::shared_ptr<Core::Device>()
                                       : run.context.targets[0].first;
}

std::string WordOptions(std::initializer_list<const char*> words) {
    std::string text = LookupText(STR_CLI_AVAILABLE_OPTIONS);
    for (const char* word : words) text += std::string("\n   ") + word;
    return text;
}

void RefuseWordValue(const CLIPrinter& printer, const std::string& parameter,
                     const std::string& value, std::initializer_list<const char*> words) {
    const std::string options = WordOptions(words);
    if (value == "?")
        printer.PrintLine(options);
    else
        printer.PrintError(LookupText(STR_CLI_INVALID_PARAMETERS) + parameter + "\n" + options,
                           std::string(), 1);
}

Common::shared_ptr<Core::DeviceOperation> OfferedOperation(
    const CLIPrinter& printer, const Common::shared_ptr<Core::Device>& device,
    const std::string& operationName) {
    if (!device->HasOperation(operationName)) {
        printer.PrintOperationUnavailable(device, operationName);
        return Common::shared_ptr<Core::DeviceOperation>();
    }
    return device->GetOperation(operationName);
}

Core::OperationReturn PerformWithPairs(const Common::shared_ptr<Core::Device>& device,
                                       const std::string& operationName,
                                       const AttributePairs& pairs) {
    const Common::shared_ptr<Core::DeviceOperation> operation =
        device && device->HasOperation(operationName) ? device->GetOperation(operationName)
                                                      : Common::shared_ptr<Core::DeviceOperation>();
    if (!operation) return PerformChosenOperation(device, operation);
    operation->ClearAttributes();
    for (const auto& pair : pairs)
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, pair.first,
                                Core::AttributeValue(pair.second));
    // The frame moves the arguments to its own run and clears them here.
    return PerformChosenOperation(device, operation);
}

}  // namespace KVTSCL_PRIVATE
