// One run of a storage operation on a device: the one frame of every write the pages and the
// command line perform. Perform: an empty device is not run (DeviceGone); a controller in another
// run of this process is Failed with kControllerBusyFailureReason (or, that run waiting on its
// user, kControllerHeldByQuestionFailureReason), nothing sent (a run inside a run or a hold on the
// same thread passes); LockController refused: ControllerLocked; ReenumerateBefore; a device no
// longer valid (DeviceGone) or not the one picked (DeviceChanged) is not run; CheckOperationOffered
// refuses one not offered; a fresh operation runs with the values (ACTION_ABSOLUTE), extra values
// (ACTION_SECOND_GROUP) and tagged values in order; ReenumerateAfter always follows a run. No
// ATTR_NAME_STATUS is NoStatus, success Succeeded, else Failed (Core::DeviceStayedBusy: busy).
// Values are never logged. One Perform at a time per performer; one mutex guards the run records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTCOMMON/src/services/RereadAfterWrite.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace KVTCOMMON {

inline constexpr char kUnknownFailureReason[] = "ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR";
inline constexpr char kDeviceBusyFailureReason[] =
    "ATTR_VALUE_OPERATION_FAILURE_REASON_DEVICE_BUSY";
inline constexpr char kCommandRefusedFailureReason[] =
    "ATTR_VALUE_OPERATION_FAILURE_REASON_CONTROLLER_REFUSED_COMMAND";
inline constexpr char kControllerBusyFailureReason[] =
    "ATTR_VALUE_OPERATION_FAILURE_REASON_CONTROLLER_BUSY";
// The busy refusal when the run holding the controller waits on a question put to the user.
inline constexpr char kControllerHeldByQuestionFailureReason[] =
    "ATTR_VALUE_OPERATION_FAILURE_REASON_CONTROLLER_HELD_BY_QUESTION";
inline constexpr char kEncryptionLoginOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_LOGIN";
inline constexpr char kEncryptionLogoutOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_LOGOUT";

using PerformValues = Common::vector<Common::pair<std::string, std::string>>;

// Whether a device offers an operation, and why not.
struct OperationAvailability {
    enum class Kind {
        Offered,
        DeviceGone,     // no device (or, in Perform, one no longer valid)
        DeviceChanged,  // the id or object is no longer the one the caller picked
        NoRecord,       // not offered, and no record says why
        Reason,         // the record's reason
    };
    Kind kind = Kind::Offered;
    // The record's ATTR_NAME_UNAVAILABLE_REASON (empty without a record).
    std::string reason;
};

// What a run of the named operation needs of the controller owning device, as the operation
// says (Core::DeviceOperation::NeedOfController; an operation the device does not offer is asked
// too): Nothing for a read, and for a name no operation carries.
Core::DeviceOperation::ControllerNeed ControllerNeedOf(
    const Common::shared_ptr<Core::Device>& device, const std::string& operationName);

// An operation against the controller owning device when that controller's last read failed
// (LastReadFailure, ControllerReadState.h), as the operation's need says: refusal, the display
// text of why it is refused (ControllerNeed::LastRead: NotReadRefusal, naming the read), or
// runsAnyway (ControllerNeed::Answer: it runs whatever the device's lists say, their filters
// having judged what the failed read left). Neither while the last read answered. The frame and
// the page ask it alike.
struct UnreadVerdict {
    std::string refusal;
    bool runsAnyway = false;
};
UnreadVerdict JudgeAgainstUnreadController(const Common::shared_ptr<Core::Device>& device,
                                           const std::string& operationName);

// Decides once whether an operation is offered, for the page's build and run and the console alike
// (refreshing the device's operation lists): when not, the device's unavailable-operation record
// says why; what a caller's pages make of a reason (a login to give first) is theirs.
OperationAvailability CheckOperationOffered(const Common::shared_ptr<Core::Device>& device,
                                            const std::string& operationName);

// The device as the caller picked it; empty id and 0: not checked; empty volumes or drives: not
// compared.
struct PickedDevice {
    std::string id;
    std::uint64_t instance = 0;
    std::string volumes{};
    std::string drives{};
};

// A number no other device object of the process has had (0 for none): the object's identity
// while reenumerations find it again, when its unique id may change and another object may take
// its old id. Numbers are given on first asking; a copy of a device is another object.
std::uint64_t InstanceNumberOf(const Common::shared_ptr<Core::Device>& device);
// The volumes a device holds, as their unique identifiers: a logical drive's (or a storage
// volume's) own, an array's those of its logical drives in order; empty for other devices.
std::string VolumeIdentityOf(const Common::shared_ptr<Core::Device>& device);
// The drives a logical drive or an array lies on, as its array's data drive numbers ("3,4,5");
// empty for other devices.
std::string DriveIdentityOf(const Common::shared_ptr<Core::Device>& device);
// The pick of device as it is now.
PickedDevice PickOf(const Common::shared_ptr<Core::Device>& device);
// What makes device other than the one picked: nothing, gone (or no longer valid), another object
// or id, other volumes (a logical drive deleted and made again on the same drives), other drives.
enum class PickChange { None, Gone, Other, Volumes, Drives };
PickChange PickedDeviceChange(const Common::shared_ptr<Core::Device>& device,
                              const PickedDevice& picked);
// Offered (still the device picked), DeviceGone or DeviceChanged. A caller picks a device by its
// unique id and acts later, after reenumerations that may re-letter devices or replace their
// objects: a device whose object is another, that no longer carries the id, or whose volumes are
// others (a logical drive deleted and made again under its number) is not the one picked; a
// controller's manager entries ":CM", ":CC", ":EM" name the controller. An empty pick is not
// checked.
OperationAvailability::Kind CheckPickedDevice(const Common::shared_ptr<Core::Device>& device,
                                              const PickedDevice& picked);

struct PerformRequest {
    Common::shared_ptr<Core::Device> device;
    std::string operationName;
    PerformValues values;
    PerformValues extraValues;
    PickedDevice picked;
    // Values set last, each with its own action kind (a Core::DeviceOperation::EnAction such as
    // ACTION_RELATIVE_ON / ACTION_RELATIVE_OFF: a change relative to the device's state).
    struct TaggedValue {
        std::uint32_t action = 0;
        std::string name;
        std::string value;
    };
    std::vector<TaggedValue> taggedValues{};
    // What the caller showed of the device (a page's form) against the device as read in this
    // run: asked after the reread before the run and once the operation is offered; a non-empty
    // answer (the display text of what changed) refuses the run, DeviceChanged with that reason,
    // before anything is sent.
    std::function<std::string()> shownStillHolds{};
};

struct PerformResult {
    enum class Outcome { NotRun, ControllerLocked, NoStatus, Succeeded, Failed };
    Outcome outcome = Outcome::NotRun;
    // The operation ran on the device (false: refused before, nothing sent: not run, the
    // controller locked or busy).
    bool ran = false;
    // What the write did, the frame's verdict from what the run sent (stamped on result as well):
    // a run refused before it ran sent nothing either.
    Core::WriteEffect effect = Core::WriteEffect::RefusedBeforeSending;
    // NotRun: why.
    OperationAvailability availability;
    // What the operation answered (when it ran).
    Core::OperationReturn result;
    // Failed: the result's ATTR_NAME_OPERATION_FAILURE_REASON, else kCommandRefusedFailureReason
    // when the status is the controller's decoded refusal of a command (its sense names a field,
    // not why), else the status when it is not ATTR_VALUE_STATUS_FAILURE (an argument status), else
    // kUnknownFailureReason; kDeviceBusyFailureReason when an I/O control of the run ran out of its
    // busy retries.
    std::string failureReason;
};

// An array that holds no logical drive lives in its tree alone (the controller holds an array only
// through its logical drives): marked so that the next reread of its controller drops it. True
// when it is such an array (marked now).
bool ForgetArrayMadeInTreeAlone(const Common::shared_ptr<Core::Device>& array);

// A caller whose one request is several runs (a console line: its steps and their take-back) holds
// the controllers its runs take for the whole request: while a hold lives on a thread, each
// controller a Perform there takes stays taken until the hold ends; another thread's run for it is
// refused busy, nothing sent, nobody waits. A nested hold keeps nothing of its own. Before the
// outermost gives its controllers back, each array without a logical drive that a run there made
// writing nothing is dropped from its tree (ForgetArrayMadeInTreeAlone). A hold belongs to its
// thread and ends on it.
class ControllerHold {
public:
    ControllerHold();
    ~ControllerHold();
    ControllerHold(const ControllerHold&) = delete;
    ControllerHold& operator=(const ControllerHold&) = delete;

    // While one lives on a thread, that thread waits on a question put to its user: another
    // thread's run refused for a controller the thread holds is refused with
    // kControllerHeldByQuestionFailureReason, so the user learns that answering frees it.
    class AskingUser {
    public:
        AskingUser();
        ~AskingUser();
        AskingUser(const AskingUser&) = delete;
        AskingUser& operator=(const AskingUser&) = delete;
    };

private:
    // The unique ids of the controllers kept (the outermost hold of its thread only).
    std::vector<std::string> kept_;
    // The controllers on which a run of the hold wrote nothing and succeeded.
    std::vector<Common::weak_ptr<Core::Device>> wroteNothingOn_;
    bool outermost_ = false;
};

class OperationPerformer {
public:
    OperationPerformer() = default;
    virtual ~OperationPerformer() = default;
    OperationPerformer(const OperationPerformer&) = delete;
    OperationPerformer& operator=(const OperationPerformer&) = delete;

    // As the file's comment says; besides, an operation that needs its controller's last read
    // (ControllerNeed::LastRead) on a controller whose last read did not read it
    // (ControllerReadState.h) is Failed with NotReadRefusal before anything is sent. The effect
    // is judged from what the run sent (Core::JudgeWriteEffect); a debug build ends when the
    // result's words say nothing was sent and the run sent something. The reread follows it.
    PerformResult Perform(const PerformRequest& request);

protected:
    // The hooks' defaults are the command line's: the owning controller's lock
    // (AcquireControllerLock, held until released), nothing before the run, and after it the owning
    // controller read again as reread says (RereadAfterWrite, from what the run sent: in full with
    // writes evaluated when first looked up, or alone) and noted as written outside the page's tree
    // (WritesElsewhere.h); neither for Reread::Nothing nor TreeAlone. The browser layer replaces
    // them with its device manager's.
    virtual bool LockController(const Common::shared_ptr<Core::Device>& device);
    virtual void ReenumerateBefore(const Common::shared_ptr<Core::Device>& device);
    virtual void ReenumerateAfter(const Common::shared_ptr<Core::Device>& device,
                                  const std::string& operationName,
                                  const Core::OperationReturn& result, Reread reread);
};

}  // namespace KVTCOMMON
