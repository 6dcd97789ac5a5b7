// Request records the command objects fill and the transport carries (BMIC, SCSI, SMP, ATA, NVMe,
// logical-drive block I/O, the CSMI background switch), embedded by value and passed by reference.
// The transport writes the status fields and the caller's data, sense and response buffers only,
// never beyond the lengths given. Direction codes: 0 from the device, 2 to it, 4 both, 5 no data.
// `secret` says the data holds passwords, keys or other secrets (BmicTrait.h): the command cache
// never stores, looks up or serves such a request and packet dumps withhold its data; every layer
// reads this one answer. `changes` and `held` are carried from the trait the same way: what a write
// may change of its controller's answers, and a logical-drive read that a held scope keeps (the
// command cache's LogicalDriveReadScope).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Interface::SysMod::Command {

inline constexpr std::uint32_t kDirectionIn = 0;
inline constexpr std::uint32_t kDirectionOut = 2;
inline constexpr std::uint32_t kDirectionBoth = 4;
inline constexpr std::uint32_t kDirectionNone = 5;

// Transport status of a read that moved fewer bytes than the fields its caller goes on to read
// (ERROR_BAD_LENGTH): a zeroed or partial buffer must not pass for the device's answer.
inline constexpr std::uint32_t kShortTransfer = 24;

// What a write may change of what its controller and the devices behind it answer. Everything
// unless its trait declares less: the logical drive it addresses (the request's unit) alone, or
// the controller's own settings alone (no drive, array or logical drive answers otherwise):
// ControllerSettings when the devices below may show some of them as theirs (boot volumes, port
// modes), ControllerOwnSettings when only the controller shows them (a read of it alone sees all).
enum class Changes : std::uint8_t {
    Everything,
    OneLogicalDrive,
    ControllerSettings,
    ControllerOwnSettings
};

struct BMICRequest {
    std::uint32_t direction = 0;
    std::uint32_t timeout = 0;    // seconds
    std::uint8_t opcode = 0;      // CDB byte 6
    std::uint32_t parameter = 0;  // CDB bytes 2-5, most significant first
    std::uint16_t unit = 0;       // low byte: unit byte (CDB 1); high byte: index byte (CDB 9)
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;          // in: buffer size; a read's written: the bytes moved
    std::uint32_t lowLevelStatus = 0;  // written: 0 or the operating-system error
    std::uint16_t commandStatus = 0;   // written: controller command status
    std::uint8_t scsiStatus = 0;       // written
    std::uint8_t* sense = nullptr;
    std::uint32_t senseLength = 0;
    std::uint32_t blockCount = 0;  // when not 0 the CDB transfer length counts blocks
    bool secret = false;
    // A write's reach (for a read: none, whatever it holds).
    Changes changes = Changes::Everything;
    // A read of one logical drive (the unit) that a held scope keeps.
    bool held = false;
    // in: the buffer holds only zeros, so an answer from memory need write only its other bytes;
    // the command cache clears it on every send (a send may leave the buffer written).
    bool bufferZero = false;

    std::uint8_t UnitByte() const { return static_cast<std::uint8_t>(unit & 0xFF); }
    std::uint8_t IndexByte() const { return static_cast<std::uint8_t>(unit >> 8); }
};

struct SCSIRequest {
    std::uint32_t direction = 0;
    std::uint32_t timeout = 0;  // seconds
    const std::uint8_t* cdb = nullptr;
    std::uint8_t cdbLength = 0;
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;          // in: buffer size; a read's written: the bytes moved
    std::uint32_t lowLevelStatus = 0;  // written
    std::uint16_t commandStatus = 0;   // written: controller command status, 0 on other paths
    std::uint8_t scsiStatus = 0;       // written
    std::uint8_t* sense = nullptr;
    std::uint32_t senseLength = 0;  // in: sense buffer size; some paths lower it
    bool secret = false;
};

// One SMP frame to an expander: the four-byte request header (frameType, function,
// allocatedResponseLength, requestLength) and the bytes after it; the response header's
// function result and byte 3 and the bytes after the response header come back.
struct SMPRequest {
    std::uint8_t phyIdentifier = 0;
    std::uint8_t portIdentifier = 0;
    std::uint8_t destinationSasAddress[8] = {};
    std::uint8_t frameType = 0;                // in: request's; written: response's
    std::uint8_t function = 0;                 // in: request's; written: response's
    std::uint8_t allocatedResponseLength = 0;  // request byte 2
    std::uint8_t requestLength = 0;            // request byte 3
    const std::uint8_t* additionalRequest = nullptr;
    std::uint32_t additionalRequestLength = 0;
    std::uint8_t functionResult = 0;  // written
    std::uint8_t responseLength = 0;  // written: response byte 3
    std::uint8_t* response = nullptr;
    std::uint32_t responseCapacity = 0;  // at most this many (and 1016) bytes are written
    std::uint32_t lowLevelStatus = 0;    // written
};

// Positions of the eight task-file registers (previousTaskFile holds the high-order bytes of a
// 48-bit command, currentTaskFile the low-order ones).
inline constexpr std::size_t kTaskFeatures = 0;
inline constexpr std::size_t kTaskCount = 1;
inline constexpr std::size_t kTaskLbaLow = 2;
inline constexpr std::size_t kTaskLbaMid = 3;
inline constexpr std::size_t kTaskLbaHigh = 4;
inline constexpr std::size_t kTaskDevice = 5;
inline constexpr std::size_t kTaskCommand = 6;

// Positions of the returned registers, in the order of the ATA status return sense descriptor.
inline constexpr std::size_t kReturnError = 0;
inline constexpr std::size_t kReturnCount15_8 = 1;
inline constexpr std::size_t kReturnCount7_0 = 2;
inline constexpr std::size_t kReturnLba31_24 = 3;
inline constexpr std::size_t kReturnLba7_0 = 4;
inline constexpr std::size_t kReturnLba39_32 = 5;
inline constexpr std::size_t kReturnLba15_8 = 6;
inline constexpr std::size_t kReturnLba47_40 = 7;
inline constexpr std::size_t kReturnLba23_16 = 8;
inline constexpr std::size_t kReturnDevice = 9;
inline constexpr std::size_t kReturnStatus = 10;
inline constexpr std::size_t kReturnRegisterCount = 11;

struct ATARequest {
    std::uint32_t direction = 0;
    std::uint32_t timeout = 0;  // seconds; 0: 1 second on the direct path
    std::uint8_t previousTaskFile[8] = {};
    std::uint8_t currentTaskFile[8] = {};
    std::uint8_t returnRegisters[kReturnRegisterCount] = {};  // written on the SCSI-carried paths
    std::uint8_t senseResponseCode = 0;                       // written on the SCSI-carried paths
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;          // in: buffer size; a read's written: the bytes moved
    std::uint32_t lowLevelStatus = 0;  // written
    std::uint8_t scsiStatus = 0;       // written: status of the carrying exchange, 0 when direct
    // Optional: receives the returned task file (direct path, at most 8 bytes) or the sense data
    // (SCSI-carried paths, at most 64 bytes).
    std::uint8_t* outputBuffer = nullptr;
    std::uint32_t outputLength = 0;
};

struct NVMERequest {
    std::uint32_t direction = 0;
    std::uint32_t timeout = 0;      // seconds; 0: 1 second
    std::uint8_t command[64] = {};  // submission queue entry
    std::uint32_t queueId = 0;      // 0: admin queue
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;          // in: buffer size; a read's written: the bytes moved
    std::uint32_t lowLevelStatus = 0;  // written
    std::uint16_t status = 0;          // written when the completion reports an error
};

struct LogicalIORequest {
    std::uint32_t direction = 0;  // 0 read, any other value write
    std::uint64_t lba = 0;        // first block
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;     // bytes; length / blockSize blocks move
    std::uint32_t blockSize = 0;  // 0: 512
    std::uint32_t status = 0;     // written: 0 or the low-level status
};

// Pauses (1) or resumes (0) a device's background activity.
struct CSMIRequest {
    std::uint8_t pause = 0;
};

}  // namespace Interface::SysMod::Command
