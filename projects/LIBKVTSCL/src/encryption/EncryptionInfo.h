// The library-wide capability-mask switches as the command line sets and reads them, through
// OPERATION_WRITE_SET_CAPABILITY_MASK on the device model root (Core::DeviceFactory's root, the
// one the browser layer's device manager holds too).
//
// - PerformSetCapabilityMask(maskAttribute, word): sets the switch maskAttribute (an
//   ATTR_NAME_CAPABILITY_MASK_* class) to the attribute value the typed word stands for
//   (CLIValueToAttributeValue: "on"/"off" for the known switches, any other word passed on as it
//   is). Prints nothing, also when the operation fails; nothing happens when the root does not
//   offer it.
// - CapabilityMaskWord(maskAttribute): "on" or "off" as the operation's capability marks the
//   switch's current value; empty when the root does not offer the operation or marks none.
//
// The handlers of "show pdctrlinfo" and "show masterkeyidentifier" and
// StorageCLI::GetNumberOfTargetsOptions are declared in StorageCLI.h (EncryptionInfo.cpp).
//
// Thread-safety: the executor's thread; the switches themselves are process-wide.
#pragma once

#include <string>

namespace KVTSCL_PRIVATE {

void PerformSetCapabilityMask(const std::string& maskAttribute, const std::string& word);
std::string CapabilityMaskWord(const std::string& maskAttribute);

}  // namespace KVTSCL_PRIVATE
