// Warnings before a configuration change on a controller that runs a configuration it refuses.
// - ReportUnsupportedConfigurations(printer, controller, printStatus): true when the
//   disabled-configuration status is not OK or a drive belongs to an unsupported logical drive; the
//   status line prints only with printStatus, the drives' locations always (from a survey when
//   given).
// - SurveyController: one walk below the controller (past deleted marks) for what the checks ask:
//   drives of unsupported logical drives in walk order, an SED-locked logical drive, any
//   self-encrypting drive. HasSEDDataOrSpareDrive: an SED among the data drives, else the spares.
//   FindEnclosingController: the nearest array controller at or above, else the nearest failed one.
//   Thread-safety: the executor's thread.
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
