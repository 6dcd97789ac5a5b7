// What the modify command's controller-state handlers share (ConfigurationClearing.cpp,
// RebuildMode.cpp, AdvancedParameterSwitches.cpp, DriverNotification.cpp, ControllerLockup.cpp,
// OutOfBandInterface.cpp):
//
// - RunFirstTarget(run): the command's first target; empty when the list is empty.
// - WordOptions(words): "Available options are:" followed by "\n   word" for each word, in order
//   (no line end after the last).
// - RefuseWordValue(printer, parameter, value, words): for a value "?" the WordOptions line
//   (printed, no error); for any other the error "Invalid parameters. <parameter>\n" + WordOptions
//   (code 1).
// - OfferedOperation(printer, device, operationName): the device's operation of that name; empty,
//   after the unavailable-operation report, when the device does not offer it.
// - PerformWithPairs(device, operationName, pairs): the device's operation of that name performed
//   through the shared perform frame (PerformChosenOperation) with each pair set as an argument
//   (action kind 8, in order; a name may repeat); the outcome, printed by nobody. The operation
//   object keeps no argument afterwards. A device that does not offer the operation answers the
//   frame's failure.
//
// Thread-safety: the executor's thread.
#pragma once

#include <initializer_list>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "VELDMOD/core/src/OperationReturn.h"

class CLIPrinter;

namespace Core {
class Device;
class DeviceOperation;
}  // namespace Core

namespace KVTSCL_PRIVATE {

Common::shared_ptr<Core::Device> RunFirstTarget(const ModifyRun& run);
std::string WordOptions(std::initializer_list<const char*> words);
void RefuseWordValue(const CLIPrinter& printer, const std::string& parameter,
                     const std::string& value, std::initializer_list<const char*> words);
Common::shared_ptr<Core::DeviceOperation> OfferedOperation(
    const CLIPrinter& printer, const Common::shared_ptr<Core::Device>& device,
    const std::string& operationName);
Core::OperationReturn PerformWithPairs(const Common::shared_ptr<Core::Device>& device,
                                       const std::string& operationName,
                                       const AttributePairs& pairs);

}  // namespace KVTSCL_PRIVATE
