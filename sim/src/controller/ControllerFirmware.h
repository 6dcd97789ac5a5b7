// The RAID controller's firmware: its BMIC commands (kBmicTable, keyed by opcode, direction and,
// where one opcode means several things, parameter), its LUN reports, and the encoders of the
// controller's state into the catalogue's structures (little-endian, by the catalogue's offsets).
// A new BMIC command is one handler `void Name(BmicCall&)` in ControllerFirmware.cpp and one row in
// kBmicTable. A read fills `call.exchange.dataIn` with the whole structure (the transport truncates
// it); a write reads `call.exchange.dataOut` and changes the controller. A read row names its reply
// structure, so the field overrides (ReplyOverrides) reach it.
// Thread-safety: none of its own; called under the machine's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/src/Model.h"
#include "sim/src/device/Exchange.h"

namespace sim {

// A decoded BMIC CDB (26h read / 27h write) with the controller it was sent to.
struct BmicCall {
    Controller& controller;
    Exchange& exchange;
    std::uint8_t opcode = 0;
    bool write = false;                // CDB byte 0 is 27h
    std::uint32_t parameter = 0;       // CDB bytes 2-5
    std::uint16_t unit = 0;            // CDB byte 1 (low) and byte 9 (high)
    std::uint32_t transferLength = 0;  // CDB bytes 7-8 (and 14-15 of a 16-byte CDB)
    std::uint64_t blockAddress = 0;    // logical-drive transfers: bytes 2-5 and 10-13

    // Drive index of a physical-drive command: parameter bits 24-31 low, CDB byte 9 high.
    std::uint16_t DriveIndex() const {
        return static_cast<std::uint16_t>((parameter >> 24) |
                                          (static_cast<std::uint16_t>(unit >> 8) << 8));
    }
};

using BmicHandler = void (*)(BmicCall&);

struct BmicRow {
    std::uint8_t opcode;
    bool write;                              // matches CDB 27h (true) or 26h (false)
    std::optional<std::uint32_t> parameter;  // set: only this parameter value
    const char* name;
    BmicHandler handler;
    // The catalogue structure every reply of the row is laid out as: the controller's field
    // overrides of it apply after the handler (null: none, or the handler applies them itself).
    const char* reply = nullptr;
};

// The row that answers a BMIC command; null when the firmware does not know it.
const BmicRow* FindBmicRow(std::uint8_t opcode, bool write, std::uint32_t parameter);
// All rows (for tests and the command log's names).
const std::vector<BmicRow>& BmicTable();

// Decodes a BMIC CDB (10 or 16 bytes).
BmicCall DecodeBmic(Controller& controller, Exchange& exchange);

// Executes a command addressed to the controller itself (LUN address zero): BMIC, the LUN
// reports (C2h, C3h, C4h) and the few SCSI commands a controller LUN answers.
void ExecuteControllerLun(Controller& controller, Exchange& exchange);

// ---- encoders and the logical-drive configuration -------------------------------------------

// The RAID level table: fault-tolerance mode, distribution mode and drive counts by level text
// ("0", "1", "10", "5", "50", "6", "60", "1tvl", "10tvl", "4").
struct RaidLayout {
    std::uint8_t faultTolerance = 0;
    std::uint8_t distribution = 0;
    std::uint16_t consumed = 0;  // wDrivesConsumedForFaultTolerance
    std::uint16_t dataDrives = 0;
};
// The layout of `level` over n drives in g parity groups; empty text in `why` when valid.
std::optional<RaidLayout> PlanRaid(const std::string& level, std::uint16_t drives,
                                   std::uint16_t groups, std::string& why);

// What the configuration asks for one logical drive.
struct LogicalDriveSpec {
    std::uint16_t number = 0;
    RaidLayout layout;
    std::uint16_t groups = 0;
    std::vector<std::uint16_t> dataDrives;
    std::vector<std::uint16_t> spareDrives;
    std::uint64_t blocks = 0;
    std::uint32_t blockSize = 512;
    std::uint16_t stripBlocks = 0;
    std::uint64_t dataOffset = 0;
    std::uint64_t blocksPerDrive = 0;
    std::uint32_t signature = 0;
    // The configuration-module major version the scratch pad records (who wrote the drive).
    std::uint8_t configModMajorVersion = 0;
    // bConfigurationFlags (bit 1: a transformation is under way).
    std::uint8_t configurationFlags = 0;
    // bMoreUnitFlags (bit 0 roaming spare rebuild, bit 3 accelerated I/O path).
    std::uint8_t moreUnitFlags = 0;
    // bKVTScratchPadVolumeAlignExponent: the volume aligns to 2^(value + 9) bytes.
    std::uint8_t alignExponent = 0;
    // bKVTScratchPadLogicalDriveProperty (bit 2: an SSD cache logical drive).
    std::uint8_t property = 0;
};

// Builds a LOGICAL_DRIVE_CONFIG image (1024 bytes, plus the extended maps for more than 128
// drives) for the controller.
std::vector<std::uint8_t> BuildLogicalDriveConfig(const Controller& controller,
                                                  const LogicalDriveSpec& spec);

// Decodes a LOGICAL_DRIVE_CONFIG image; false with a reason when it is unusable (too short,
// a drive map naming drives the controller does not have, a zero size).
// Bit 0x02 of bBIOSDisableFlag: the volume is kept from the host.
bool HiddenFromHost(const std::vector<std::uint8_t>& config);
bool DecodeLogicalDriveConfig(const Controller& controller, const std::uint8_t* data,
                              std::size_t size, LogicalGeometry& out, std::string& why);

// Logical drive `number` of the controller, or null (also for an external volume, which the
// controller only lists).
LogicalDrive* FindLogical(Controller& controller, std::uint16_t number);
// Ends every SSD-cache pair the volume belongs to (as cache or as primary).
void EndSsdCachePairs(Controller& controller, std::uint16_t number);

// Places logical drive `number` of RAID `level` on the drives (indexes) in the controller's state,
// 1 GiB per drive at an offset of its own, as the firmware would hold it; an existing drive of that
// number is replaced. Unlike the loader and 51h it does not check how drive sets are shared, so
// tests can set up what those refuse. Null, with a reason, when the level does not fit the drives
// or the image does not decode.
LogicalDrive* PlaceLogicalDrive(Controller& controller, std::uint16_t number,
                                const std::string& level, const std::vector<std::uint16_t>& drives,
                                std::string& why, std::uint16_t groups = 0);

// Initial CONTROLLER_PARAMETERS image.
struct ControllerParameterSpec {
    std::uint8_t rebuildPriority = 0;
    std::uint8_t expandPriority = 0;
    std::uint16_t queueDepth = 0;
    std::uint8_t postPromptTimeout = 0;
    std::uint8_t surfaceScanDelay = 3;
    std::vector<std::uint8_t> connectorModes;    // pending mode per connection number (16 at most)
    bool predictiveSpareRebuild = false;         // bDriveConfigurationFlags bit 7
    std::uint8_t pathSelection = 0;              // bDevicePathSelectionMethod
    std::uint8_t driveConfigurationFlags = 0;    // bDriveConfigurationFlags bits 0-6
    std::uint8_t sanitizePolicy = 0;             // bSanitizePolicy
    std::vector<std::uint8_t> writeCachePolicy;  // bDriveWriteCachePolicy by drive kind (6 at most)
};
std::vector<std::uint8_t> BuildControllerParameters(const ControllerParameterSpec& spec);
// The controller starts again: what its parameters hold as pending becomes current (the sanitize
// lock of bSanitizePolicy, the HBA mode of bNVRAMFlags, the port modes of bConnectorMode, the
// pending PCIe limits and the next-boot backplane discovery protocols).
void RebootController(Controller& controller);
// The port fields the parameter block sets (bConnectorMaxPhyRateLimit, the pending PCIe limit and,
// with modes, bConnectorMode) copied to each port with a connection number below 16.
void ApplyPortParameters(Controller& controller, bool modes);

// Structure encoders (whole structures; callers truncate).
std::vector<std::uint8_t> EncodeIdentifyController(const Controller& controller);
std::vector<std::uint8_t> EncodeLogicalDriveConfigReply(const Controller& controller,
                                                        const LogicalDrive& ld);
std::vector<std::uint8_t> EncodeIdentifyLogicalDrive(const Controller& controller,
                                                     const LogicalDrive& ld);
std::vector<std::uint8_t> EncodeLogicalDriveStatus(const Controller& controller,
                                                   const LogicalDrive& ld);
std::vector<std::uint8_t> EncodeIdentifyPhysicalDrive(const Controller& controller,
                                                      const Drive& drive);
// The same answer, kept with the drive (Drive::keptIdentify) while everything it is built from
// stays as it was.
void KeptIdentifyPhysicalDrive(const Controller& controller, Drive& drive,
                               std::vector<std::uint8_t>& answer);
std::vector<std::uint8_t> KeptIdentifyPhysicalDrive(const Controller& controller, Drive& drive);
// The same structure for a tape drive: its location (port "??" when unknown), identity and WWID.
std::vector<std::uint8_t> EncodeIdentifyTape(const ReportedDevice& tape);
std::vector<std::uint8_t> EncodeSubsystemParameters(const Controller& controller);
class Encoder;
// The path fields of a box (SENSE_BUS_PARAMETERS: bMultiPathBox1 to 8) or a device
// (PHYSICAL_DRIVE_STATUS: the bMultiPathBox array): present and failure maps (only with more than
// one path), the active path, each path's short and long connector name and box.
void EncodePaths(Encoder& e, const std::vector<DevicePath>& paths, std::uint8_t active,
                 bool numberedBoxFields);

// The 8-byte LUN addresses the controller reports and accepts.
Bytes8 LogicalDriveLun(std::uint16_t number);
// The unique volume identifier (NAA 6) the firmware gives a logical drive: its fixed prefix, two
// bytes that tell the drives of different controllers (or configurations) apart, and the number.
Bytes16 VolumeIdentifier(std::uint8_t first, std::uint8_t second, std::uint16_t number);
Bytes8 PhysicalDeviceLun(std::uint16_t index);

// Number of field writes that named a field the catalogue does not have or that did not fit
// (a transcription error in an encoder); tests expect 0.
std::uint64_t EncodingFaultCount();
// Takes back `count` faults a test made on purpose (a refused write), so that the tests after it
// still expect 0.
void DiscountEncodingFaults(std::uint64_t count);

}  // namespace sim
