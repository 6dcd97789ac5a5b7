// Command status: what every executed command answers about its last execution. CommandStatus gives
// the transport status (0: the request reached the device), command status word, SCSI status byte
// and the ATTR_VALUE_STATUS_* text. SCSIStatus implements it from one exchange through two
// process-wide tables (low-level status -> text; command status, SCSI status, sense key, ASC, ASCQ
// -> text), first matching row winning, 0xFFFF / 0xFF matching any value; built-in rows first,
// modules add theirs at start-up (AddStatusMapping). An underrun or overrun (status 2 or 3) is
// success only with GOOD.
// Thread-safety: the tables are behind a reader-writer lock; a command and its status belong to one
// thread.
#pragma once

#include <cstdint>

#include "SYSMOD/core/src/routing/CommandRequests.h"

class CommandStatus {
public:
    // Transport status of the last execution; 0 when the request reached the device.
    virtual std::uint32_t GetLowLevelStatus() const = 0;
    // Command status word reported by the transport or controller.
    virtual std::uint16_t GetCommandStatus() const = 0;
    // SCSI status byte.
    virtual std::uint8_t GetScsiStatus() const = 0;
    // True when the outcome is covered by the translation tables.
    virtual bool IsKnownStatus() const = 0;
    // The ATTR_VALUE_STATUS_* text of the outcome (a constant, never owned by the caller).
    virtual const char* GetStatusText() const = 0;
    virtual ~CommandStatus() = default;
};

class SCSIStatus : public CommandStatus {
public:
    static constexpr std::uint16_t kAnyCommandStatus = 0xFFFF;
    static constexpr std::uint8_t kAnyByte = 0xFF;

    SCSIStatus() = default;
    ~SCSIStatus() override = default;

    std::uint32_t GetLowLevelStatus() const override { return lowLevelStatus_; }
    std::uint16_t GetCommandStatus() const override { return commandStatus_; }
    std::uint8_t GetScsiStatus() const override { return scsiStatus_; }
    bool IsKnownStatus() const override;
    const char* GetStatusText() const override;

    // The SCSI status byte.
    std::uint8_t ScsiStatus() const { return scsiStatus_; }
    // Sense key (low four bits of the sense data's key byte).
    std::uint8_t SenseKey() const { return senseKey_; }
    std::uint8_t AdditionalSenseCode() const { return asc_; }
    std::uint8_t AdditionalSenseCodeQualifier() const { return ascq_; }
    // The three sense-key-specific bytes.
    const std::uint8_t* SenseKeySpecific() const { return senseKeySpecific_; }
    // False after a transport failure.
    bool IsDelivered() const { return delivered_; }

    // Registers a status-table row; a row with the same five key values is replaced and moves to
    // the end. text must live as long as the process.
    static void AddStatusMapping(std::uint16_t commandStatus, std::uint8_t scsiStatus,
                                 std::uint8_t senseKey, std::uint8_t asc, std::uint8_t ascq,
                                 const char* text);
    // Registers a low-level-status row by the same rule.
    static void AddLowLevelStatusMapping(std::uint32_t code, const char* text);

protected:
    // Start of an execution: delivered, every figure 0.
    void ResetStatus();
    // The request did not reach the device.
    void SetTransportFailure(std::uint32_t lowLevelStatus);
    // The device's answer words.
    void SetDeviceStatus(std::uint16_t commandStatus, std::uint8_t scsiStatus);
    // Reads fixed-format sense: key (byte 2), ASC (12), ASCQ (13); bytes at or past length read 0.
    void DecodeFixedSense(const std::uint8_t* sense, std::uint32_t length);
    // Decodes fixed (0x70/0x71) or descriptor (0x72/0x73) sense by its response code, with the
    // sense-key-specific bytes; other response codes leave the figures 0.
    void DecodeSense(const std::uint8_t* sense, std::uint32_t length);
    // True when a data underrun or overrun came back with GOOD status (a short or long transfer
    // that the device otherwise completed).
    static bool IsCompletedTransfer(std::uint16_t commandStatus, std::uint8_t scsiStatus);

    // How a command's sense reads: fixed format only, or fixed and descriptor by response code.
    enum class SenseFormat { Fixed, Any };
    // Records the answer of one send and answers the command's success: a transport failure is
    // false; no command or SCSI status is the send's own result (sent); otherwise the device's
    // status words and sense (more than one byte of it) are kept, and only a completed short or
    // long transfer counts as success.
    bool RecordAnswer(bool sent, std::uint32_t lowLevelStatus, std::uint16_t commandStatus,
                      std::uint8_t scsiStatus, const std::uint8_t* sense, std::uint32_t senseLength,
                      SenseFormat format);

private:
    bool delivered_ = true;
    std::uint32_t lowLevelStatus_ = 0;
    std::uint16_t commandStatus_ = 0;
    std::uint8_t scsiStatus_ = 0;
    std::uint8_t senseKey_ = 0;
    std::uint8_t asc_ = 0;
    std::uint8_t ascq_ = 0;
    std::uint8_t senseKeySpecific_[3] = {0, 0, 0};
};

// Transport status of a command refused before sending, because its arguments cannot be
// expressed in its CDB (ERROR_INVALID_PARAMETER); it reads as not delivered, never as success.
inline constexpr std::uint32_t kCommandRefused = 87;

// Transport status of a read that moved fewer bytes than its caller reads (defined beside the
// request layouts, where the block transfers use it too).
using Interface::SysMod::Command::kShortTransfer;

// A read (data from the device) that moved fewer bytes than `required`, the fields its caller
// goes on to read.
inline bool IsShortRead(std::uint32_t direction, std::uint32_t moved, std::uint32_t required) {
    return direction == Interface::SysMod::Command::kDirectionIn && moved < required;
}

// The length a command's request asked for. The transport leaves the request's length at the
// bytes that moved; a command whose request is built once puts the asked length back before its
// next send, so that send asks for all of it again.
class AskedLength {
public:
    // Before a send: the asked length back in `length` when the last send lowered it.
    void Restore(std::uint32_t& length) {
        if (lowered_) length = asked_;
        lowered_ = false;
    }
    // After a send that asked for `asked` and left `moved` in the request.
    void Note(std::uint32_t asked, std::uint32_t moved) {
        lowered_ = moved != asked;
        asked_ = asked;
    }

private:
    std::uint32_t asked_ = 0;
    bool lowered_ = false;
};

// Sense sizes every command provides.
inline constexpr std::uint32_t kCommandSenseSize = 32;

// Clears the answer fields of a request before a send (the statuses, and the sense buffer when it
// has one, made kCommandSenseSize bytes of room again), so an earlier answer cannot pass for this
// one's.
template <class Request>
void ClearAnswerOf(Request& request) {
    request.lowLevelStatus = 0;
    request.commandStatus = 0;
    request.scsiStatus = 0;
    if (request.sense != nullptr) {
        for (std::uint32_t i = 0; i < kCommandSenseSize; ++i) request.sense[i] = 0;
        request.senseLength = kCommandSenseSize;
    }
}

// Sense byte `index`, 0 when it lies at or beyond the bytes returned (bounded by
// kCommandSenseSize).
std::uint8_t SenseByte(const std::uint8_t* sense, std::uint32_t length, std::uint32_t index);
