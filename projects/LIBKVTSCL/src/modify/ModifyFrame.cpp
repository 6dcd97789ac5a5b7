// StorageCLI::HandleModify: the steps every modify runs through before the handler of its first
// parameter word (ModifyFrame.h).

#include "LIBKVTSCL/src/modify/ModifyFrame.h"

#include <string>

#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ModifyKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"

namespace {

// The words whose handlers judge a cache volume themselves.
bool SkipsCacheVolumeCheck(const std::string& word) {
    return word == "writepolicy" || word == "led" || word == "logicaldrivelabel" ||
           word == "reenable";
}

}  // namespace

void StorageCLI::HandleModify() {
    StorageUTILS& context = *context_;
    const bool forced = KVTSCL_PRIVATE::TakeFlag(context.parameters, "forced");
    if (context.parameters.Empty()) {
        printer_.PrintError(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_MODIFY_EXPECTING),
                            std::string(), 1);
        return;
    }
    if (context.targets.Empty()) return;
    const Common::shared_ptr<Core::Device> first = context.targets[0].first;

    // The drives of an unsupported configuration are listed whether or not forced.
    if (KVTSCL_PRIVATE::ReportUnsupportedConfigurations(printer_, first, false)) {
        bool declined = false;
        context.ConfirmUnlessForced(
            declined, forced,
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_MODIFY_UNSUPPORTED_CONFIG_QUESTION));
        if (declined) return;
    }

    const std::string word = context.parameters.begin()->first;
    if (!SkipsCacheVolumeCheck(word) && RejectCacheVolumeTarget(first)) return;

    const KVTSCL_PRIVATE::ModifyWordRow* row = KVTSCL_PRIVATE::FindModifyWordRow(word);
    if (row == nullptr || row->handler == nullptr) {
        printer_.PrintError(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_INVALID_PARAMETERS_ONLY),
            std::string(), 1);
        return;
    }
    KVTSCL_PRIVATE::ModifyRun run{*this, context, word, forced};
    row->handler(run);
}
