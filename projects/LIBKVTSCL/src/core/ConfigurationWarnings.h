// Warnings before a configuration change on a controller that runs a configuration it refuses.
//
// - ReportUnsupportedConfigurations(printer, controller, printStatus): true when the controller's
//   disabled-configuration status is not OK or one of its physical drives belongs to an
//   unsupported logical drive. The status message ("Controller: <name> <message>") prints only
//   with printStatus; the drives (their port:box:bay locations on one line) print always. Given
//   a survey of the controller, it takes those drives from it.
// - SurveyController(controller): one walk below the controller (as a device search goes, past
//   devices marked deleted) for what the checks before a command ask: its physical drives that
//   belong to an unsupported logical drive, in the walk's order, whether a logical drive is
//   locked by its self-encrypting drives, and whether a self-encrypting drive is there at all.
// - HasSEDDataOrSpareDrive(device): a self-encrypting drive is among its data drives or, failing
//   that, its spare drives.
// - FindEnclosingController(device): the nearest array controller at or above the device, else the
//   nearest failed array controller, else an empty handle.
//
// Thread-safety: the executor's thread.
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSCL_PRIVATE {

struct ControllerSurvey {
    Core::DeviceList unsupportedMembers;
    bool lockedVolume = false;
    bool selfEncryptingDrive = false;
};

ControllerSurvey SurveyController(const Common::shared_ptr<Core::Device>& controller);
bool ReportUnsupportedConfigurations(const CLIPrinter& printer,
                                     Common::shared_ptr<Core::Device> controller, bool printStatus);
bool ReportUnsupportedConfigurations(const CLIPrinter& printer,
                                     const Common::shared_ptr<Core::Device>& controller,
                                     bool printStatus, const ControllerSurvey& survey);
bool HasSEDDataOrSpareDrive(Common::shared_ptr<Core::Device> device);
Common::shared_ptr<Core::Device> FindEnclosingController(Common::shared_ptr<Core::Device> device);

}  // namespace KVTSCL_PRIVATE
