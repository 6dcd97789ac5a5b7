// CPerformOp: the base of the command-line objects acting on one target device (create, delete,
// status, show). Run(device, note): Perform (the derived class) may hand back one of the device's
// own operations (true); Run performs it through PerformChosenOperation, lets note add what the
// caller knows, and prints the outcome through a CMFacade (for a success only what it did besides
// what was asked). On false nothing more happens and note is not called; the base's Perform answers
// false. RunForTarget does the same for a target-list entry, left as it is.
// Objects are copyable; a copy shares the console stream. Thread-safety: the executor's thread.
#pragma once

#include <functional>
#include <string>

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

// Performs operation (one of device's own, its arguments set) on device: the command line's one
// perform step: every write goes through the shared perform frame (KVTCOMMON::OperationPerformer:
// controller lock, a fresh operation object, the reread after the run), as the pages' writes do.
// The arguments set on operation (ACTION_ABSOLUTE as values, ACTION_SECOND_GROUP as extra values,
// others with their own kind) move to that run and are cleared first, so none outlives the call. A
// lock held before stays held; one taken for the call is freed. Answers the operation's result,
// ATTR_VALUE_STATUS_DEVICE_DELETED for a device gone, or a failure (with the device's reason) when
// not offered or locked by another process; a run refused before it reached the device has the
// controller read again.
Core::OperationReturn PerformChosenOperation(
    const Common::shared_ptr<Core::Device>& device,
    const Common::shared_ptr<Core::DeviceOperation>& operation);
// The same for the operation of that name with these values, whether or not device lists it (the
// frame decides what it may run: a logout on a controller whose read failed).
Core::OperationReturn PerformOperationNamed(const Common::shared_ptr<Core::Device>& device,
                                            const std::string& operationName,
                                            const AttributePairs& values);

}  // namespace KVTSCL_PRIVATE
