// Whether the last read of each controller read it, as both roads learn it: the command line's
// rereads (ControllerRereads.h) and the page's reenumerations note their outcomes here, and the
// one frame of every write (OperationPerformer) asks before it sends anything. A controller is
// read when its own reads answered (Core::ReadsAnswered: an optional read that failed leaves it
// read); one never noted counts as read. Kept besides: the read of its own that failed first, and
// when a reread of it last answered (what the tree shows of it is from then). Thread-safety: any
// thread; one mutex guards the record, held for its own work only.
#pragma once

#include <optional>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace KVTCOMMON {

// The failure reason of a write refused for a controller whose last read did not read it.
inline constexpr char kControllerNotReadFailureReason[] =
    "ATTR_VALUE_OPERATION_FAILURE_REASON_CONTROLLER_NOT_READ";

// Notes, for every device the outcomes of one reenumeration name, whether its own reads answered;
// for the device the reenumeration read (its last outcome's), when it answered.
void NoteReadOutcomes(const Core::OperationReturnList& outcomes);

// The controller's last noted read answered (true without a note).
bool LastReadAnswered(const Common::shared_ptr<Core::Device>& controller);

// Why a controller's last read did not read it.
struct UnreadController {
    // The OPERATION_* name of the first of its own reads that failed.
    std::string failedRead;
    // The local time ("YYYY-MM-DD HH:MM:SS") a reread of it last answered; empty when none did.
    std::string lastAnswered;
};
// Empty while the controller's last read answered.
std::optional<UnreadController> LastReadFailure(const Common::shared_ptr<Core::Device>& controller);

// The display texts of an unread controller: when what is shown of it was read (the time, or that
// no read of it answered), and the refusal of a write (kControllerNotReadFailureReason with the
// read that failed and that time).
std::string LastAnsweredText(const UnreadController& unread);
std::string NotReadRefusal(const UnreadController& unread);

// Forgets every note (tests).
void ForgetReadOutcomes();

}  // namespace KVTCOMMON
