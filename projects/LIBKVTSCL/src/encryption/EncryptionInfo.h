// The library-wide capability-mask switches as the command line sets and reads them, through
// OPERATION_WRITE_SET_CAPABILITY_MASK on the model root (the one the device manager holds too).
// PerformSetCapabilityMask(maskAttribute, word) sets the switch to the value the word stands for
// (CLIValueToAttributeValue); it prints nothing, also on failure, and does nothing when the root
// lacks the operation. CapabilityMaskWord(maskAttribute): "on" or "off" as the capability marks the
// current value; empty when none.
// The "show pdctrlinfo" and "show masterkeyidentifier" handlers and GetNumberOfTargetsOptions are
// declared in StorageCLI.h.
// Thread-safety: the executor's thread; the switches are process-wide.
#pragma once

#include <string>

namespace KVTSCL_PRIVATE {

void PerformSetCapabilityMask(const std::string& maskAttribute, const std::string& word);
std::string CapabilityMaskWord(const std::string& maskAttribute);

}  // namespace KVTSCL_PRIVATE
