// The "Errors" section of a device in the report: one "Message" node per finding of the device
// and of every device below it, flat, in depth-first pre-order, each device's findings sorted by
// text. A message node carries "id" (when the device has a unique id), "marketingName",
// "severity" and "message".
//
// Thread-safety: runs on the thread that builds the report; no lock of its own.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSDL/src/ReportTree.h"

namespace Core {
class Device;
}

namespace KVTSDL_PRIVATE {

void AddErrorMessages(Common::shared_ptr<Core::Device> device, PropertyHandle errors);
// A new "Message" node about device, already attached to parent.
PropertyHandle MakeErrorMessageNode(Common::shared_ptr<Core::Device> device, PropertyHandle parent,
                                    const std::string& message, const std::string& severity);

}  // namespace KVTSDL_PRIVATE
