// Taking a command's parameters and asking its questions.
//
// TakeParameter(parameters, name, fallback): the value of the first entry named exactly name,
// which leaves the list (an entry without a value gives the empty text); fallback when none.
// TakeFlag(parameters, name): true, and the entry leaves the list, when an entry named exactly
// name has no value; an entry of that name with a value ("forced=yes") stays.
// Neither interprets the value ("?", quotes and numbers come back as typed) nor prints.
//
// The questions go through the executor's prompt hand-over to the console page that sent the
// command (CommandExecutor.h):
// - AskUser(question, true, answer): a yes/no warning, wrapped at 79 columns behind "Warning: "
//   (continuation lines behind nine blanks), kind 6; true for an answer "y" or "yes" (letter
//   case ignored, surrounding blanks dropped); every other answer, a declined question and a stop
//   are no. A yes acts on the command's targets as the question found them: their controllers
//   are read again, and a target that has gone or is another device by then (its number taken by
//   a new one; the perform frame's KVTCOMMON::CheckPickedDevice on its pick when asked) turns the
//   yes into a refusal (an error naming the device, code 1).
// - AskUser(question, false, answer): a question wrapped at 79 columns, a line end and the
//   catalogue's text of ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER followed by ": ", kind 7; answer is
//   set only when the browser answered; false.
// - AskPassword(prompt): the prompt as it is, kind 8; the text typed, or empty when the question
//   was declined or not answered. The answer is never kept: it lives in the caller's text only.
// - AskSecretAnswer(question): the question and its answer label laid out as AskUser's text
//   form, asked as a password (kind 8: typed into a password field, never echoed); the text typed
//   or empty, as AskPassword.
//
// Thread-safety: on the executor's thread.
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
