// One run of a storage operation on a device, as the browser's operation pages and the command
// line both perform it, so that a write has one frame whoever asks for it.
//
// Perform, in order:
// 1. an empty device: not run (DeviceGone);
// 2. the device's controller must not be in another run of this process (the page's and the
//    console's writes each work on a tree of their own, side by side, and one controller's
//    commands must not interleave): else Failed with kControllerBusyFailureReason, nothing sent;
//    the run holds the controller until it returns, or while a ControllerHold of its thread
//    lives until the hold ends (a run inside a run, or held, on the same thread is let through);
//    LockController: this process must be allowed to change the device's controller (the lock
//    other processes see); refused: not run (ControllerLocked);
// 3. ReenumerateBefore (the caller's pending reenumeration, if any);
// 4. a device that is no longer valid: not run (DeviceGone); one that is no longer the device the
//    caller picked (CheckPickedDevice): not run (DeviceChanged);
// 5. CheckOperationOffered: refreshes the device's operation lists; an operation it does not
//    offer is not run, with the reason decided there;
// 6. a fresh operation object (Core::Device::NewOperation: arguments another caller set on the
//    device's own object stay out of this run), the values set on it in order with
//    ACTION_ABSOLUTE, then the extra values with ACTION_SECOND_GROUP, then the tagged values with
//    their own action kinds; it runs on the device;
// 7. ReenumerateAfter, always after a run (the result texts read the state after it; the default
//    skips the reread where the run wrote its controller nothing, see below);
// 8. the facts: no ATTR_NAME_STATUS (NoStatus); success (Succeeded); else Failed with the failure
//    reason: the result's ATTR_NAME_OPERATION_FAILURE_REASON, else kCommandRefusedFailureReason
//    when the status is the controller's decoded refusal of a command (the result carries its
//    sense figures: the sense text names a field, not why), else its status when that is not
//    ATTR_VALUE_STATUS_FAILURE (an argument status), else kUnknownFailureReason; but
//    kDeviceBusyFailureReason when the result says an I/O control of the run ran out of its busy
//    retries (Core::DeviceStayedBusy).
//
// CheckOperationOffered decides once whether an operation is offered, for the page's build and
// run and the console alike: when not, the device's unavailable-operation record says why (what a
// caller's own pages make of a reason, such as a login to give first, is theirs).
//
// CheckPickedDevice: a caller picks a device by its unique id and acts on it later, after
// reenumerations that may re-letter devices (an array deleted, the next one takes its letter) or
// replace their objects. The pick holds the id and the object's instance number
// (InstanceNumberOf) as they were; a device whose object is another, or that no
// longer carries that id, is not the one picked (a controller's manager entries ":CM", ":CC",
// ":EM" name the controller itself). An empty pick is not checked. A reenumeration keeps the
// object of a logical drive whose number another volume has taken meanwhile (deleted and made
// again): the pick also holds the volumes' identity (VolumeIdentityOf), and a device whose
// volumes are others is not the one picked either.
//
// The hooks' defaults are the command line's: the lock of the device's owning controller
// (KVTCOMMON::AcquireControllerLock, held until released), nothing before the run, and after it
// the owning controller reenumerated with everything below it (write operations evaluated when
// first looked up) and noted as written outside the page's tree (WritesElsewhere.h); neither after
// a run whose result says it wrote its controller nothing (Core::WroteNothing: an array made in
// this tree alone, a check that only asks), where a reread finds nothing new. The browser layer
// replaces them with its device manager's. Values are never logged (they may carry passwords).
//
// ControllerHold: a caller whose one request is several runs (a console line: its steps, their
// take-back) holds the controllers its runs take for the whole request. While a hold lives on a
// thread, each controller a Perform on that thread takes stays taken by the thread when the run
// returns, until the hold ends: another thread's run for it is refused busy, nothing sent, and
// the holder's next runs go on. Nobody waits for a held controller. A hold inside a hold on the
// same thread keeps nothing of its own: the outer one keeps everything until it ends. Before the
// outermost hold gives its controllers back, each array without a logical drive on a controller
// where one of its runs succeeded writing nothing (an array made in the tree alone and never given
// a logical drive) is dropped from that tree (ForgetArrayMadeInTreeAlone, the controller read
// again): the controller never held it.
//
// Thread-safety: one Perform at a time per performer; the device model takes its own locks, and
// one mutex guards the controllers in a run, held only to look at them. A hold belongs to the
// thread that made it, and ends on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace KVTCOMMON {

inline constexpr char kUnknownFailureReason[] = "ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR";
inline constexpr char kDeviceBusyFailureReason[] =
    "ATTR_VALUE_OPERATION_FAILURE_REASON_DEVICE_BUSY";
inline constexpr char kCommandRefusedFailureReason[] =
    "ATTR_VALUE_OPERATION_FAILURE_REASON_CONTROLLER_REFUSED_COMMAND";
inline constexpr char kControllerBusyFailureReason[] =
    "ATTR_VALUE_OPERATION_FAILURE_REASON_CONTROLLER_BUSY";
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

OperationAvailability CheckOperationOffered(const Common::shared_ptr<Core::Device>& device,
                                            const std::string& operationName);

// The device as the caller picked it; empty id and 0: not checked; empty volumes: not compared.
struct PickedDevice {
    std::string id;
    std::uint64_t instance = 0;
    std::string volumes{};
};

// A number no other device object of the process has had (0 for none): the object's identity
// while reenumerations find it again, when its unique id may change and another object may take
// its old id. Numbers are given on first asking; a copy of a device is another object.
std::uint64_t InstanceNumberOf(const Common::shared_ptr<Core::Device>& device);
// The volumes a device holds, as their unique identifiers: a logical drive's (or a storage
// volume's) own, an array's those of its logical drives in order; empty for other devices.
std::string VolumeIdentityOf(const Common::shared_ptr<Core::Device>& device);
// The pick of device as it is now.
PickedDevice PickOf(const Common::shared_ptr<Core::Device>& device);
// Offered (still the device picked), DeviceGone or DeviceChanged.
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
};

struct PerformResult {
    enum class Outcome { NotRun, ControllerLocked, NoStatus, Succeeded, Failed };
    Outcome outcome = Outcome::NotRun;
    // The operation ran on the device (false: refused before, nothing sent: not run, the
    // controller locked or busy).
    bool ran = false;
    // NotRun: why.
    OperationAvailability availability;
    // What the operation answered (when it ran).
    Core::OperationReturn result;
    // Failed: see step 8 above.
    std::string failureReason;
};

// An array that holds no logical drive lives in its tree alone (the controller holds an array only
// through its logical drives): marked so that the next reread of its controller drops it. True
// when it is such an array (marked now).
bool ForgetArrayMadeInTreeAlone(const Common::shared_ptr<Core::Device>& array);

class ControllerHold {
public:
    ControllerHold();
    ~ControllerHold();
    ControllerHold(const ControllerHold&) = delete;
    ControllerHold& operator=(const ControllerHold&) = delete;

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

    PerformResult Perform(const PerformRequest& request);

protected:
    virtual bool LockController(const Common::shared_ptr<Core::Device>& device);
    virtual void ReenumerateBefore(const Common::shared_ptr<Core::Device>& device);
    virtual void ReenumerateAfter(const Common::shared_ptr<Core::Device>& device,
                                  const std::string& operationName,
                                  const Core::OperationReturn& result);
};

}  // namespace KVTCOMMON
