// The security debug token command: "<controller> securitydebugtoken info|validate|invalidate
// [file=<path>] [forced]". info shows whether the controller can invalidate its debug token and
// how many invalidations remain; validate checks a token file against the controller; invalidate
// invalidates the controller's token with a token file, asked first unless forced. The file only
// has to hold at least one byte here: the controller's operation reads it from the path.

#include <string>

#include "LIBKVTSCL/src/config/MaintenanceKeys.h"
#include "LIBKVTSCL/src/core/FileImage.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace {

constexpr char kValidateTokenOperation[] = "OPERATION_WRITE_VALIDATE_DEBUG_TOKEN";
constexpr char kInvalidateTokenOperation[] = "OPERATION_WRITE_INVALIDATE_DEBUG_TOKEN";

}  // namespace

void StorageCLI::HandleSecurityDebugToken() {
    using KVTSCL_PRIVATE::LookupText;
    StorageUTILS& context = *context_;
    KVTSCL_PRIVATE::ParameterList& parameters = context.parameters;
    const auto refuse = [this](const char* key, bool usage) {
        printer_.PrintError(LookupText(key), std::string(), 1);
        if (usage) printer_.PrintLine(LookupText(KVTSCL_PRIVATE::STR_CLI_TOKEN_USAGE));
    };
    const Common::shared_ptr<Core::Device> target =
        context.targets.Empty() ? Common::shared_ptr<Core::Device>() : context.targets[0].first;

    // The first action word decides; a later one stays behind as an extra parameter.
    const bool forced = KVTSCL_PRIVATE::TakeFlag(parameters, "forced");
    std::string operationName;
    bool info = false;
    if (KVTSCL_PRIVATE::TakeFlag(parameters, "validate"))
        operationName = kValidateTokenOperation;
    else if (KVTSCL_PRIVATE::TakeFlag(parameters, "invalidate"))
        operationName = kInvalidateTokenOperation;
    else
        info = KVTSCL_PRIVATE::TakeFlag(parameters, "info");
    if (operationName.empty() && !info) {
        refuse(KVTSCL_PRIVATE::STR_CLI_TOKEN_ACTION_REQUIRED, true);
        return;
    }
    if (context.targets.Size() != 1 || !target) {
        refuse(KVTSCL_PRIVATE::STR_CLI_ONLY_ONE_DEVICE, false);
        return;
    }

    if (info) {
        if (!parameters.Empty()) {
            refuse(KVTSCL_PRIVATE::STR_CLI_TOKEN_EXTRA_PARAMETERS, true);
            return;
        }
        for (const char* name : {ATTR_NAME_DEBUG_TOKEN_INVALIDATION_SUPPORTED,
                                 ATTR_NAME_DEBUG_TOKEN_INVALIDATION_REMAINING}) {
            if (name == ATTR_NAME_DEBUG_TOKEN_INVALIDATION_REMAINING &&
                !target->IsAttributeTrue(ATTR_NAME_DEBUG_TOKEN_INVALIDATION_SUPPORTED))
                break;
            printer_.Print(LookupText(name) + ": ");
            printer_.PrintIndentedLines(KVTSCL_PRIVATE::FormatAttributeForDisplay(target, name),
                                        std::string(), "\n");
        }
        printer_.PrintLine(std::string());
        return;
    }

    const std::string fileName = KVTSCL_PRIVATE::TakeParameter(parameters, "file", std::string());
    if (fileName.empty()) {
        refuse(KVTSCL_PRIVATE::STR_CLI_FILE_MUST_BE_SPECIFIED, true);
        return;
    }
    if (!parameters.Empty()) {
        refuse(KVTSCL_PRIVATE::STR_CLI_TOKEN_EXTRA_PARAMETERS, true);
        return;
    }
    const KVTSCL_PRIVATE::FileImage token(fileName);
    if (!token.IsValid()) {
        refuse(KVTSCL_PRIVATE::NamesNonFolder(fileName)
                   ? KVTSCL_PRIVATE::STR_CLI_TOKEN_FILE_CANNOT_BE_OPENED
                   : KVTSCL_PRIVATE::STR_CLI_TOKEN_FILE_DOES_NOT_EXIST,
               false);
        return;
    }
    if (operationName == kInvalidateTokenOperation && !forced) {
        std::string answer;
        if (!KVTSCL_PRIVATE::AskUser(LookupText(KVTSCL_PRIVATE::STR_CLI_TOKEN_INVALIDATE_QUESTION),
                                     true, answer))
            return;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation = target->GetOperation(operationName);
    if (!operation) {
        printer_.PrintOperationUnavailable(target, operationName);
        return;
    }
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                            "ATTR_NAME_DEBUG_TOKEN_FILE_NAME", Core::AttributeValue(fileName));
    const Core::OperationReturn outcome = KVTSCL_PRIVATE::PerformChosenOperation(target, operation);
    if (outcome.IsSuccess()) {
        printer_.PrintLine(LookupText(operationName == kValidateTokenOperation
                                          ? KVTSCL_PRIVATE::STR_CLI_TOKEN_VALID
                                          : KVTSCL_PRIVATE::STR_CLI_TOKEN_INVALIDATED));
        return;
    }
    const std::string reason = outcome.GetAttributeString("ATTR_NAME_OPERATION_FAILURE_REASON");
    if (reason.empty())
        CMFacade(printer_).PrintOperationReturn(outcome);
    else
        printer_.PrintError(LookupText(LookupText(reason)), std::string(), 1);
}
