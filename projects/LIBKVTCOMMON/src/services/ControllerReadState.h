// Whether the last read of each controller read it, as both roads learn it: the command line's
// rereads (ControllerRereads.h) and the page's reenumerations note their outcomes here, and the
// one frame of every write (OperationPerformer) asks before it sends anything. A controller is
// read when its own reads answered (Core::ReadsAnswered: an optional read that failed leaves it
// read); one never noted counts as read. Thread-safety: any thread; one mutex guards the record,
// held for its own work only.
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace KVTCOMMON {

// The failure reason of a write refused for a controller whose last read did not read it.
inline constexpr char kControllerNotReadFailureReason[] =
    "ATTR_VALUE_OPERATION_FAILURE_REASON_CONTROLLER_NOT_READ";

// Notes, for every device the outcomes of one reenumeration name, whether its own reads answered.
void NoteReadOutcomes(const Core::OperationReturnList& outcomes);

// The controller's last noted read answered (true without a note).
bool LastReadAnswered(const Common::shared_ptr<Core::Device>& controller);

// Forgets every note (tests).
void ForgetReadOutcomes();

}  // namespace KVTCOMMON
