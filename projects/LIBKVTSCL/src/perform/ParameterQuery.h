// AnswerParameterQuery(facade, device, operation, parameters, continueOnError): checks the typed
// parameters (attribute name, value) of one operation of the device against the operation's
// capability, in order, before anything is performed, and rewrites each value in place into the
// value the operation takes ("5" under ATTR_NAME_RAID becomes ATTR_VALUE_RAID_5, a size of MiB
// its KiB, "max" the class's bound, a cache ratio "25/75" its read share "25.000000", a bypass
// threshold of KiB its units of 16 KiB). A matched value narrows the classes of the parameters
// after it (the RAID level chooses the strip sizes offered). Answers true when the operation may
// be performed with the rewritten values (a value still "default" is to be left out).
//
// It answers false, and the operation is not to be performed, after it printed:
// - "Only one query can be issued at a time." for two "?" values;
// - why the device does not offer the operation (the maximum number of logical drives, the
//   device's reason, or the not-supported text);
// - the options of the one "?" parameter (the walk still checks the parameters before it);
// - "Invalid cache ratio.", "Invalid write cache bypass threshold.", a refused parity
//   initialisation method, a refused heal drive;
// - for any other value the class does not accept, "\"word=value\" is not a valid option for
//   <heading>" with the options; with continueOnError as a plain line ending in "Execution will
//   continue ...", otherwise as an error.
// Errors set the command's code to 1; when a code is already set on entry nothing is checked and
// the answer is false (an earlier step failed). Values after the one that stopped the walk stay
// as typed. typed (when given): values as the user typed them, by attribute name, for a value the
// caller cut before the walk (a size's fraction): a refusal quotes what was typed. titled (when
// given) is named in place of the device in "is not a valid option for" (the create names the
// controller for an array it made a moment ago and takes back on a refusal).
//
// Thread-safety: the executor's thread, one command at a time.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"

namespace Core {
class Device;
}

class CMFacade;

namespace KVTSCL_PRIVATE {

bool AnswerParameterQuery(const CMFacade& facade, Common::shared_ptr<Core::Device> device,
                          const std::string& operationName, AttributePairs& parameters,
                          bool continueOnError, const StringMap* typed = nullptr,
                          const Common::shared_ptr<Core::Device>& titled = {});

}  // namespace KVTSCL_PRIVATE
