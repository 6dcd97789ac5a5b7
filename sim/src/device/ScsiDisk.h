// A SCSI block device as the simulated drives, logical drives and NVMe namespaces answer it: TEST
// UNIT READY, REQUEST SENSE (a CHECK CONDITION's sense once, right after it, fixed or descriptor as
// DESC asks), INQUIRY and its VPD pages, READ CAPACITY, REPORT LUNS, READ and WRITE, SYNCHRONIZE
// CACHE, START STOP UNIT, MODE SENSE (10), LOG SENSE, REPORT SUPPORTED OPERATION CODES (exactly
// what the unit answers), SANITIZE (DriveSanitize.h), WRITE BUFFER (reassembled in the firmware
// image), and on SATA drives ATA PASS-THROUGH (16) as SAT translates it.
// Replies are built whole; CDB allocation lengths, then the transport, cut them. Block transfers
// are bounded by the capacity (else LBA OUT OF RANGE) and by the bytes the host sent or can take.
// Thread-safety: none of its own; called under the machine's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/src/device/BlockStore.h"
#include "sim/src/device/DriveSanitize.h"
#include "sim/src/device/Exchange.h"

namespace sim {

// A command REPORT SUPPORTED OPERATION CODES lists.
struct OpCode {
    std::uint8_t opcode;
    std::uint16_t serviceAction;
    bool hasServiceAction;
    std::uint8_t cdbLength;
};

struct DiskProfile {
    std::uint8_t peripheralType = 0x00;  // 00h disk, 0Ch array controller, 0Dh enclosure services
    std::string vendor;                  // INQUIRY vendor identification (8)
    std::string product;                 // INQUIRY product identification (16); ATA model for SATA
    std::string revision;                // INQUIRY revision (4); ATA firmware for SATA
    std::string serial;                  // VPD 80h; ATA serial number for SATA
    std::vector<std::uint8_t> naa;       // VPD 83h logical-unit designator (8 or 16 bytes)
    std::string designators = "naa";     // what VPD 83h carries (Drive::designators; "raw":
                                         // rawDesignators as they are)
    std::vector<std::uint8_t> rawDesignators;
    std::uint64_t blocks = 0;  // 0 for devices without media
    std::uint32_t blockSize = 512;
    std::uint32_t rpm = 0;  // 0: solid state
    bool sata = false;      // answers ATA PASS-THROUGH
    bool nvme = false;      // an NVMe device behind a translation layer
    std::uint8_t temperature = 30;
    std::uint32_t powerOnHours = 1200;
    std::uint32_t extraPowerOnMinutes = 0;
    std::uint8_t percentageUsed = 0;     // solid state: endurance used
    std::uint32_t powerCycles = 42;      // start-stop cycles (log page 2Fh parameter 0004h)
    bool smartTrip = false;              // informational exception 5Dh/73h (wear-out trip)
    std::uint8_t inquiryVersion = 6;     // standard INQUIRY byte 2 (6: SPC-4)
    std::uint8_t activateMicrocode = 0;  // VPD 86h byte 4 bits 7-6
    bool modePagesDescending = false;    // every-page MODE SENSE answers the highest code first
    bool modePagesSavable = false;       // mode pages carry the parameters-savable bit
    std::vector<std::uint8_t>* firmwareImage =
        nullptr;  // where microcode downloads go; null: none taken
    // The revision a drive runs, which an activated image replaces; null: downloads are only
    // stored (enclosures). A drive then checks its downloads: modes 5, 7, 0Eh and 0Fh only, the
    // pieces in order (a gap: 5/2Ch with the piece's offset in INFORMATION), and an image in the
    // simulator's format must name the drive's model (else 5/26h). Activation (mode 5, the last
    // piece of mode 7, mode 0Fh; ATA 07h, the last piece of 03h, 0Fh) runs its version. Bytes not
    // in that format are stored and never run.
    std::string* activeRevision = nullptr;
    // Where a CHECK CONDITION's sense waits for REQUEST SENSE until the next command; null: none.
    std::vector<std::uint8_t>* pendingSense = nullptr;
    // The drive's sanitize answers and state (SANITIZE, its REQUEST SENSE progress, VPD and log
    // D0h, SANITIZE DEVICE); null: a drive without sanitize.
    DriveSanitize* sanitize = nullptr;
    // Commands the unit's owner answers before handing the rest here (an enclosure's diagnostic
    // pages, a controller's own commands): REPORT SUPPORTED OPERATION CODES lists them too.
    std::vector<OpCode> ownOpCodes;
};

// Largest microcode image a device takes (offset plus length).
inline constexpr std::uint32_t kMaxFirmwareImage = 8u << 20;

// Executes one CDB against the device; `media` may be null for devices without media.
void ExecuteDisk(const DiskProfile& profile, BlockStore* media, Exchange& x);

// The 512-byte ATA IDENTIFY DEVICE data of a SATA drive.
std::vector<std::uint8_t> AtaIdentifyData(const DiskProfile& profile);

// Runs one ATA command (task-file registers as in ATA_PASS_THROUGH: features, count, LBA low,
// mid, high, device, command; `previous` holds the high bytes of a 48-bit command) against a
// SATA drive. `registers` receives the output task file (error, count, LBA low, mid, high,
// device, status), `high` the high bytes (features, count 15:8, LBA 31:24, 39:32, 47:40) of a
// 48-bit answer; `dataIn` the data read. False when the drive aborted the command.
bool ExecuteAta(const DiskProfile& profile, const std::uint8_t previous[8],
                const std::uint8_t current[8], const std::vector<std::uint8_t>& dataOut,
                std::vector<std::uint8_t>& dataIn, std::uint8_t registers[8], std::uint8_t high[8]);

}  // namespace sim
