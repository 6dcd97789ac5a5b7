// The controller firmware page and its online activation check. SALOFAValidateHandler: the page of
// OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE is a read-only report, no controls and one
// default "STR_CLOSE" button, so the browser cannot start a flash from it. CheckFirmwareActivation
// asks the selection's controller whether new firmware could be activated without a reboot:
// ReturnAttributes get the pending version and the findings in order, Status
// "DisplayValidateDetails", Notes "STR_NOTE_OFA_VALIDATE_FIRMWARE". Every obstacle (no controller,
// not supported or enabled, one under way, a failed validation) is a finding; the validation only
// reads.
// Thread-safety: none; one request at a time (the run takes the device's mutex).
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
