// Texts made of a physical drive's own attributes (its sort title, its entry), kept by drive with
// the lookups they were made from, since large listings are typed again while the drives keep what
// the texts read. A text is kept only when every lookup of its making went to the drive itself. It
// is handed out again while the drive's controller has the change counter it was made under
// (KVTCOMMON::ControllerCounter) and each lookup finds what it found: at once while the drive
// answers the content stamp of the last check, else by looking each up again. In the verify mode
// (Common::Reuse) a kept text is made again and compared, and the fresh one is handed out.
// Thread-safety: any thread (one mutex); the drive is read as a listing reads it.
#pragma once

#include <string>

#include "VELDMOD/core/src/CallRef.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSCL_PRIVATE {

enum class KeptDriveText : unsigned char {
    kSortTitle,  // GetPhysicalDriveTitle(drive, sort key pad, with its prefix)
    kEntryHead,  // a show's one-line entry from its address up to its status
    kCount
};

// Appends the text `which` of drive to out: the kept one when it stands, else what make appends
// to out (the making, kept for the next time).
void AppendDriveText(std::string& out, Core::Device& drive, KeptDriveText which,
                     Core::CallRef<void(std::string&)> make);

}  // namespace KVTSCL_PRIVATE
