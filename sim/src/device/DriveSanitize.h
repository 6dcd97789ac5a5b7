// What a simulated drive answers about sanitize and the sanitize it runs: its vendor sanitize page
// (VPD D0h, ATA log D0h), the SANITIZE service actions and IDENTIFY word 59 methods it reports, the
// state of its last SANITIZE. Tests change it through Machine::Modify; ScsiDisk.h reads and changes
// it. A started sanitize runs until a test moves it on: REQUEST SENSE answers 2/04/1B with
// progress, 3/31/03 once failed (until EXIT FAILURE MODE, which a restricted failure refuses,
// 5/24/00); SANITIZE STATUS EXT answers in progress, completed or ABORT, refusing CLEAR SANITIZE
// OPERATION FAILED after a restricted failure.
// The machine's lock guards it.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

struct DriveSanitize {
    enum class Phase : std::uint8_t { Idle, Running, Completed, Failed };
    // The vendor page as answered (60 bytes; bytes 0-1 become the drive's own); empty: the drive's
    // plain vendor page, whose sanitize fields are all 0 (SAS), or no log D0h (SATA).
    std::vector<std::uint8_t> vendorPage;
    // VPD page 00h lists page D0h.
    bool listsVendorPage = true;
    // SANITIZE service actions that REPORT SUPPORTED OPERATION CODES reports (1 overwrite, 2
    // block erase, 3 crypto erase), and whether their usage data allows AUSE.
    std::vector<std::uint8_t> serviceActions;
    bool allowsAuse = true;
    // IDENTIFY DEVICE word 59: bit 12 sanitize, 13 crypto scramble, 14 overwrite, 15 block erase.
    std::uint16_t identifyWord59 = 0xF000;

    Phase phase = Phase::Idle;
    std::uint16_t progress = 0;  // fraction of 65536
    // The last sanitize taken: SCSI service action (1-3) or ATA feature (11h, 12h, 14h), and
    // whether it asked for an unrestricted completion (AUSE, ATA failure mode).
    std::uint8_t method = 0;
    bool unrestricted = false;
    std::uint32_t started = 0;  // sanitize commands taken
};

}  // namespace sim
