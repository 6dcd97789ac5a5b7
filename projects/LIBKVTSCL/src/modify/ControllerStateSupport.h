// What the modify command's controller-state handlers share.
// - RunFirstTarget: the command's first target, empty for an empty list. WordOptions: "Available
//   options are:" and "\n   word" per word (no final line end).
// - RefuseWordValue: for "?" the WordOptions line (no error); otherwise the error "Invalid
//   parameters. <parameter>\n" + WordOptions (code 1).
// - OfferedOperation: the device's operation of that name; empty, after the unavailable report,
//   when not offered. PerformWithPairs: that operation through the shared perform frame
//   (PerformChosenOperation) with each pair as an argument (action 8, in order, names may repeat);
//   the outcome unprinted; the object keeps no argument; not offered answers the frame's failure.
//   Thread-safety: the executor's thread.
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
