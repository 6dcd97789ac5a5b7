// The two publishers of an NVMe drive's health logs as its RAID controller returns them (BMIC AAh,
// the 1,024-byte NVME_LOG_PAGE): the standard SMART / health page (bytes 0-511) as the
// ATTR_NAME_LOG1_* attributes and the extended health page (bytes 512-1023) as the
// ATTR_NAME_LOG2_* attributes, in the order of their tables, unscaled (temperatures in kelvins).
// 1-, 2-, 4- and 8-byte fields are numbers of their width; 16-byte counters (and the log page GUID)
// the decimal text of their 128-bit little-endian value; the 7-byte refresh count a 64-bit number.
// A reply shorter than the structure reads as zero-filled past its end.
//
// Thread-safety: no state; runs inside the physical drive read.
#pragma once

#include "COMMANDMOD/core/src/bmic/BmicBuffers.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/inc/CopyPtr.h"
#include "VELDMOD/core/src/AttributeSource.h"

namespace Operations {

using NVMeLogPageData = Common::copy_ptr<ReadNVMELogPagesTrait::Structure>;

void PublishNVMeHealthLog(Core::AttributeSource& drive, NVMeLogPageData page);
void PublishNVMeExtendedHealthLog(Core::AttributeSource& drive, NVMeLogPageData page);

}  // namespace Operations
