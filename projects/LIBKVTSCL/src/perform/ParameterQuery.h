// AnswerParameterQuery(facade, device, operation, parameters, continueOnError): checks the typed
// (name, value) parameters of one operation against its capability, in order, before anything is
// performed, rewriting each value into what the operation takes ("5" under ATTR_NAME_RAID becomes
// ATTR_VALUE_RAID_5, MiB become KiB, "max" the bound); a matched value narrows the classes after
// it. True when the operation may be performed (a value still "default" is left out).
// False, nothing to perform, after it printed: two "?", why the device does not offer the
// operation, the options of the one "?", a refused cache ratio, threshold, parity method or heal
// drive, or "\"word=value\" is not a valid option for <heading>" (with continueOnError a plain
// line, else an error). Errors set code 1; with a code already set nothing is checked (false).
// typed: the values as typed, for a refusal to quote; titled: named in place of the device.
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
