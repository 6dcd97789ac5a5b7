// The controller's firmware-flash commands: pause and resume (98h, 99h), the collect buffer (D3h
// free, D2h collect), the hardware security query (E3h), the flash (F7h), the ROM bank toggle
// (FCh), the soft reset (40h), the online activation's writes (D4h: 02h initiate, 04h abort, 05h
// soft reset) and the activation's run on the platform clock. Collect: CDB bytes 2-5 carry count
// high, segment high, count low, segment low; segment 1 sets the count, later ones follow in order
// with it (else CHECK CONDITION 5/2Ch). F7h takes the image only when every segment came and the
// bytes form a kind 'C' image (FirmwareImage.h) for this model, written to the bank that does not
// boot, which boots next. An initiate with a delay of d minutes runs INITIATE_DELAYING d minutes,
// INITIATE_PENDING 10 s, the running states 5 s each, and ends NOT_RUNNING on the booting bank's
// version. Thread-safety: none of its own; called under the machine's lock.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/src/controller/ControllerFirmware.h"

namespace sim {

void PauseBackgroundActivity(BmicCall& call);   // 98h
void ResumeBackgroundActivity(BmicCall& call);  // 99h
void FreeCollectBuffer(BmicCall& call);         // D3h
void CollectBuffer(BmicCall& call);             // D2h
void FlashControllerFirmware(BmicCall& call);   // F7h
// 6Ch: the component flash. Parameter byte 3 the target (0; a carrier's device number low byte,
// its high byte in the index byte; a backplane's box index), byte 2 the component (0 cache
// module, 1 drive carrier, 2 backplane PIC); the image as data, or for a backplane without data
// the whole component collect buffer. A simulator image sets the component's version.
void FlashComponent(BmicCall& call);
// 46h: the I2C NVRAM pass-through. Parameter byte 3 the I2C id, byte 2 1 to write (26h reads with
// 0); a write replaces the page with the data, a read answers it, bounded by the data length.
void NvramPassThrough(BmicCall& call);
void ToggleActiveRom(BmicCall& call);                // FCh
void SoftResetController(BmicCall& call);            // 40h
void WriteOnlineFirmwareActivation(BmicCall& call);  // D4h writes (02h, 04h, 05h)

// E3h byte 0 for what the collect buffer holds: 2 for an image of another model or kind, 1 for
// one carrying a security update, else 0.
std::uint8_t CollectedImageSecurityVerdict(const Controller& controller);

// OFA_RESPONSE_DATA as validate, initiate and soft reset answer it: the configured code and
// reason bytes 1 and 2.
std::vector<std::uint8_t> EncodeOfaResponse(const Controller& controller);

// Moves an initiated activation on to where the platform clock says it is.
void AdvanceActivation(Controller& controller);

}  // namespace sim
