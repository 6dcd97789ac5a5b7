// modify size=<MB>|max|min|maxmbr|default|? [forced] on logical drives: extension through
// OPERATION_WRITE_EXTEND_LOGICAL_DRIVE; and modify reenable [forced]: failed logical drives back in
// service through OPERATION_WRITE_REENABLE_LOGICAL_DRIVE.
//
// size: the first target decides. A logical drive that is not OK is refused (without the
// operation as unavailable, with it by its state); its own size in MB says nothing changed. Unless
// forced or "?", a size above what the controller's SSD caching can serve asks first, then the
// operating systems' support for extension is asked about; the common value routine answers "?",
// checks and converts the size and extends each target. reenable: asks whether data that may not be
// valid is acceptable (unless forced), then re-enables each target on its own; one refused target
// does not stop the next.

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/create/CacheableSize.h"
#include "LIBKVTSCL/src/modify/DriveModifyKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/modify/ModifyKeys.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

constexpr char kExtendOperation[] = "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE";

// A size typed as the drive's own (its size in whole MB, as sizes are typed and shown) asks for
// nothing: it goes to the operation as the drive's size, which says nothing changed, with no
// question asked and no range to refuse it.
bool PerformIfOwnSize(StorageUTILS& context, const Core::DevicePtr& logicalDrive,
                      const std::string& size) {
    const std::string own = logicalDrive->GetAttributeString("ATTR_NAME_VOLUME_SIZE_KB");
    if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos ||
        size.size() > 12 || own.empty() ||
        Common::ParseUInt64Value(size) != (Common::ParseUInt64Value(own) >> 10))
        return false;
    const Common::shared_ptr<Core::DeviceOperation> operation =
        logicalDrive->GetOperation(kExtendOperation);
    if (!operation) return false;
    operation->ClearAttributes();
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_VOLUME_SIZE_KB",
                            Core::AttributeValue(own));
    context.facade.PrintOperationReturn(
        KVTSCL_PRIVATE::PerformChosenOperation(logicalDrive, operation));
    operation->ClearAttributes();
    return true;
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyLogicalDriveSize(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    const std::string size = TakeParameter(context.parameters, "size", std::string());
    bool failed = false;
    context.CheckUnknownParameters(failed);
    context.RequireTargetType(failed, "ATTR_VALUE_TYPE_LOGICAL_DRIVE",
                              STR_CLI_TARGET_MUST_BE_LOGICAL_DRIVE);
    if (failed) return;
    const Common::shared_ptr<Core::Device> logicalDrive = context.targets[0].first;
    const bool offered = logicalDrive->HasOperation(kExtendOperation);

    if (!logicalDrive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) {
        if (offered)
            printer.PrintError(LookupText(STR_CLI_LOGICAL_DRIVE_STATE_PREVENTS_OPERATION),
                               std::string(), 1);
        else
            printer.PrintOperationUnavailable(logicalDrive, kExtendOperation);
        return;
    }
    if (offered && PerformIfOwnSize(context, logicalDrive, size)) return;
    if (size != "?" && !run.forced) {
        if (offered) {
            const Common::shared_ptr<Core::DeviceOperation> operation =
                logicalDrive->GetOperation(kExtendOperation);
            const std::uint64_t requested =
                operation
                    ? static_cast<std::uint64_t>(Common::ParseInt64Value(ResolveVolumeSizeKB(
                          operation->GetCapability(logicalDrive), std::string(), std::string(),
                          std::string(), std::string(), size, kExtendOperation)))
                    : 0;
            if (!CreateDetail::ConfirmCacheableSize(
                    logicalDrive, FindEnclosingController(logicalDrive), requested))
                return;
        }
        context.ConfirmUnlessForced(failed, run.forced, LookupText(STR_CLI_EXTEND_OS_QUESTION));
        if (failed) return;
    }
    AttributePairs values;
    values.PushBack(Common::pair<std::string, std::string>("ATTR_NAME_VOLUME_SIZE_KB", size));
    context.PerformWithAttributes(kExtendOperation, values, false);
}

void ModifyReenableLogicalDrive(ModifyRun& run) {
    StorageUTILS& context = run.context;
    bool failed = false;
    context.ConfirmUnlessForced(failed, run.forced,
                                LookupText(STR_CLI_MODIFY_UNSUPPORTED_CONFIG_QUESTION));
    if (failed) return;
    for (std::size_t i = 0; i < context.targets.Size(); ++i)
        context.ReenableLogicalDrive(context.targets[i].first);
}

}  // namespace KVTSCL_PRIVATE
