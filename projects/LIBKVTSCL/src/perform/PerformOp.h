// CPerformOp: the base of the command-line objects that act on one target device (create,
// delete, status, show). A command handler builds one with the command's printer and applies it
// to its targets with Run (a device it holds) or RunForTarget (a target-list entry, left as it
// is).
//
// Run(device, note): Perform (the derived class) decides what to do with the device and may hand
// back one of the device's own operations, answering true; Run then performs it through
// PerformChosenOperation, lets note (when given) add to the outcome what the caller knows of it,
// and prints the outcome through a CMFacade copied from this object's printer (for a success
// only what it did besides what was asked). When Perform answers false nothing more happens:
// whatever it printed stands, and note is not called. The base's Perform answers false and
// leaves the operation empty.
//
// PerformChosenOperation(device, operation) is the one perform step of the command line: every
// write it makes on a device goes through the shared perform frame (KVTCOMMON::OperationPerformer:
// the owning controller's lock, a fresh operation object, the controller reenumerated after the
// run), the write the browser's pages perform too. The arguments set on operation (tag
// ACTION_ABSOLUTE as the frame's values, ACTION_SECOND_GROUP as its extra values, any other tag
// with its own kind) are moved to
// that run and cleared from operation first, so none outlives the call. A controller lock the
// command held before the call stays held; one taken for the call is freed after it. It answers
// the operation's result; ATTR_VALUE_STATUS_DEVICE_DELETED for a device gone; a failure (with
// ATTR_NAME_OPERATION_FAILURE_REASON when the device gives one) when the operation is not offered
// or the controller is locked by another process. A run refused before it reached the device
// (not offered, the device gone or changed, the controller locked or busy) has the owning
// controller read again.
//
// Objects are copyable; a copy shares the console stream. Thread-safety: the executor's thread.
#pragma once

#include <functional>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Core {
class Device;
class DeviceOperation;
}  // namespace Core

class CPerformOp {
public:
    explicit CPerformOp(const CLIPrinter& printer) : printer_(printer) {}
    virtual ~CPerformOp() = default;
    CPerformOp(const CPerformOp&) = default;
    CPerformOp& operator=(const CPerformOp&) = default;

    // True when operation was set to an operation of device that Run is to perform.
    virtual bool Perform(Common::shared_ptr<Core::Device> device,
                         Common::shared_ptr<Core::DeviceOperation>& operation);

    using OutcomeNote = std::function<void(Core::OperationReturn&)>;
    void Run(Common::shared_ptr<Core::Device> device, const OutcomeNote& note = OutcomeNote());
    void RunForTarget(const KVTSCL_PRIVATE::TargetEntry& entry);

protected:
    CLIPrinter printer_;
};

namespace KVTSCL_PRIVATE {

// Performs operation (one of device's own, with its arguments set) on device; see above.
Core::OperationReturn PerformChosenOperation(
    const Common::shared_ptr<Core::Device>& device,
    const Common::shared_ptr<Core::DeviceOperation>& operation);

}  // namespace KVTSCL_PRIVATE
