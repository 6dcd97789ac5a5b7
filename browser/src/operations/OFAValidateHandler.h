// The controller firmware page and its online activation check.
//
// - SALOFAValidateHandler: the page of OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE is a
//   read-only report: no controls whatever the capability offers, one default "STR_CLOSE" button
//   that dismisses it, so the browser cannot start a flash from it.
// - CheckFirmwareActivation: asks the master device (the selection's controller) whether new
//   firmware could be activated without a reboot and puts the answer on the page: ReturnAttributes
//   become the pending version (when the controller has one) and the findings
//   ("STR_CONTROLLER_OFA_VALIDATE_RESULT_<n>", reason key) in order; Status becomes
//   "DisplayValidateDetails" and Notes the one note "STR_NOTE_OFA_VALIDATE_FIRMWARE". Every
//   obstacle (no master device, activation not supported or not enabled, one under way, the
//   operation gone, a failed validation) is a finding; the validation itself only reads.
//
// Thread-safety: none; one request at a time (the run takes the device's own mutex).
#pragma once

#include "browser/src/operations/OperationHandler.h"

namespace KVTSAL {

inline constexpr char kControllerFirmwareFlash[] =
    "OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE";
inline constexpr char kValidateResultPrefix[] = "STR_CONTROLLER_OFA_VALIDATE_RESULT_";

class SALOFAValidateHandler : public SALOperationHandler {
public:
    SALOFAValidateHandler() : SALOperationHandler(kControllerFirmwareFlash) {}
    OperationControlList GetControls(CapabilityHandle capability) override;
    Common::vector<OperationButton> GetButtons() override;
};

void CheckFirmwareActivation(OperationDetails& page);

}  // namespace KVTSAL
