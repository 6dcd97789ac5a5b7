#include "LIBKVTSCL/src/core/Prompts.h"

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/src/core/Printer.h"
#include "LIBKVTSCL/src/core/TextWrap.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"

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

// The question wrapped at 79 columns, then the answer's label on a line of its own.
std::string RecoveryAnswerPrompt(const std::string& question) {
    return WrapText(question, std::string(), kMessageWidth) + "\n" +
           LookupText("ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER") + ": ";
}

}  // namespace

bool AskUser(const std::string& question, bool yesNo, std::string& answer) {
    std::int32_t code = 0;
    if (yesNo) {
        std::string text = WrapText(question, LookupText(STR_CLI_WARNING_PREFIX), kMessageWidth);
        return PromptUser(kQuestionYesNo, text, code) && IsYesAnswer(text);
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
