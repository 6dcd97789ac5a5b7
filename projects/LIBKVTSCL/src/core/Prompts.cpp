#include "LIBKVTSCL/src/core/Prompts.h"

#include <algorithm>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/src/core/ConsoleState.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/TargetResolver.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSCL_PRIVATE {

std::string TakeParameter(ParameterList& parameters, const std::string& name,
                          const std::string& fallback) {
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        if (it->first != name) continue;
        std::string value = it->second;
        parameters.Erase(it);
        return value;
    }
    return fallback;
}

bool TakeFlag(ParameterList& parameters, const std::string& name) {
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        if (it->first != name || !it->second.empty()) continue;
        parameters.Erase(it);
        return true;
    }
    return false;
}

bool IsYesAnswer(const std::string& answer) {
    const std::string word = Common::ToLower(Common::Trim(answer));
    return word == "y" || word == "yes";
}

namespace {

// One of the command's targets as a question found it: the device, its controller, its title and
// its pick (the perform frame's identity of a device).
struct AskedTarget {
    Common::shared_ptr<Core::Device> device;
    Common::shared_ptr<Core::Device> controller;
    std::string title;
    KVTCOMMON::PickedDevice pick;
};

std::vector<AskedTarget> TargetsAsAsked() {
    std::vector<AskedTarget> asked;
    if (!g_cliContext) return asked;
    for (const TargetEntry& entry : g_cliContext->targets)
        if (entry.first && entry.first->IsValid())
            asked.push_back({entry.first, KVTCOMMON::FindOwningController(entry.first),
                             GetDeviceTitle(entry.first, 0), KVTCOMMON::PickOf(entry.first)});
    return asked;
}

// The answer acts on the devices the question named: once the user said yes, their controllers
// are read again (the page, or anyone, may have changed them while the question was open), and a
// target that has gone, or is another device now (a logical drive deleted and its number given
// to a new one), refuses the answer with the reason: nothing more runs.
bool TargetsStillAsAsked(const std::vector<AskedTarget>& asked) {
    std::vector<Core::Device*> read;
    for (const AskedTarget& target : asked) {
        const Common::shared_ptr<Core::Device>& root =
            target.controller ? target.controller : target.device;
        if (std::find(read.begin(), read.end(), root.Get()) != read.end()) continue;
        read.push_back(root.Get());
        RefreshTargetDevice(root);
    }
    using Kind = KVTCOMMON::OperationAvailability::Kind;
    for (const AskedTarget& target : asked) {
        const Kind now = KVTCOMMON::CheckPickedDevice(target.device, target.pick);
        if (now == Kind::Offered) continue;
        if (g_cliContext)
            g_cliContext->printer.PrintError(
                FormatString(now == Kind::DeviceGone ? STR_CLI_QUESTION_TARGET_GONE
                                                     : STR_CLI_QUESTION_TARGET_CHANGED,
                             {target.title}),
                std::string(), 1);
        return false;
    }
    return true;
}

// The question wrapped at 79 columns, then the answer's label on a line of its own.
std::string RecoveryAnswerPrompt(const std::string& question) {
    return WrapText(question, std::string(), kMessageWidth) + "\n" +
           LookupText("ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER") + ": ";
}

}  // namespace

bool AskUser(const std::string& question, bool yesNo, std::string& answer) {
    std::int32_t code = 0;
    if (yesNo) {
        const std::vector<AskedTarget> asked = TargetsAsAsked();
        std::string text = WrapText(question, LookupText(STR_CLI_WARNING_PREFIX), kMessageWidth);
        return PromptUser(kQuestionYesNo, text, code) && IsYesAnswer(text) &&
               TargetsStillAsAsked(asked);
    }
    std::string text = RecoveryAnswerPrompt(question);
    if (PromptUser(kQuestionText, text, code)) answer = text;
    return false;
}

std::string AskSecretAnswer(const std::string& question) {
    return AskPassword(RecoveryAnswerPrompt(question));
}

std::string AskPassword(const std::string& prompt) {
    std::string text = prompt;
    std::int32_t code = 0;
    if (!PromptUser(kQuestionPassword, text, code)) return std::string();
    return text;
}

}  // namespace KVTSCL_PRIVATE
