// Taking a command's parameters and asking its questions. TakeParameter(parameters, name,
// fallback): the first exact name's value, which leaves the list (no value: empty text). TakeFlag:
// true, and the entry leaves, when an entry of that name has no value ("forced=yes" stays). Neither
// interprets nor prints. Questions go through the executor's hand-over to the page that sent the
// line (CommandExecutor.h): AskUser(question, true, answer): a yes/no warning behind "Warning: "
// (79 columns), kind 6; yes for "y" or "yes" (any case, trimmed), all else no. A yes rereads the
// targets' controllers, and a target that went or is another device by then (CheckPickedDevice)
// turns it into a refusal (code 1). AskUser(question, false, answer): with the recovery answer
// label, kind 7; answer set only when answered. AskPassword, AskSecretAnswer: kind 8 (a password
// field, never echoed); the text typed, or empty when declined; never kept.
#pragma once

#include <string>

#include "LIBKVTSCL/src/base/CLIContainers.h"

namespace KVTSCL_PRIVATE {

std::string TakeParameter(ParameterList& parameters, const std::string& name,
                          const std::string& fallback);
bool TakeFlag(ParameterList& parameters, const std::string& name);

bool AskUser(const std::string& question, bool yesNo, std::string& answer);
std::string AskPassword(const std::string& prompt);
std::string AskSecretAnswer(const std::string& question);

// The answer to a yes/no question means yes.
bool IsYesAnswer(const std::string& answer);

}  // namespace KVTSCL_PRIVATE
