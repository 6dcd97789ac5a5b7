// ScsiCommand: base of every SCSI command sent to a disk, tape, enclosure processor, expander or
// a controller's SCSI target.
//
// A command carries one Interface::SysMod::Command::SCSIRequest that its transport (SCSIDevice)
// hands on through the command cache to the operating-system interface. A subclass builds its
// CDB and points the request at its buffer in an override of Send; Execute resets the status,
// supplies a 32-byte sense buffer for the duration of the call, makes exactly one call to Send
// and decodes fixed or descriptor sense. Execute succeeds on GOOD status (with Send's result), or
// on a data underrun / overrun that the device completed with GOOD status; a CHECK CONDITION is a
// failure whatever the command status word says.
//
// The transport leaves the request's length at the number of data bytes that moved. A read that
// moved fewer bytes than RequiredLength (the fields its caller goes on to read) fails with
// transport status kShortTransfer, however the device completed it (CdbCommand checks it before
// its post-processing runs).
//
// Commands that carry secrets (security protocol data, passwords) mark themselves secret: the
// transport then keeps them out of the command cache.
//
// Thread-safety: a command object belongs to one thread.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/status/CommandStatus.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"

class SCSIDevice;

class ScsiCommand : public SCSIStatus {
public:
    // Request zeroed, flags false, timeout 0.
    ScsiCommand();
    ~ScsiCommand() override;

    // Runs the command on the device's transport; see the header paragraph.
    bool Execute(SCSIDevice& device);
    // Fills the request (subclasses) and hands it to the transport; the base answers true when
    // SCSIDevice::SendScsi did and the request's SCSI status is 0.
    virtual bool Send(SCSIDevice& device);
    // Data bytes a successful read must have moved; 0 in the base (any transfer will do).
    virtual std::uint32_t RequiredLength() const;

    void SetDoNotCache(const bool& value) { doNotCache_ = value; }
    bool GetDoNotCache() const { return doNotCache_; }
    void SetBypassCache(const bool& value) { bypassCache_ = value; }
    bool GetBypassCache() const { return bypassCache_; }
    void SetTimeout(const std::uint32_t& value) { timeout_ = value; }
    // A secret command is never cached, looked up or dumped (the flag travels in the request).
    bool IsSecret() const { return request_.secret; }
    // The embedded request, for the transport.
    Interface::SysMod::Command::SCSIRequest* GetRequest() { return &request_; }

protected:
    void SetSecret(bool value) { request_.secret = value; }
    // Clears the request's answer (status fields and the sense buffer Execute supplied) before a
    // further send within one Execute, so an earlier answer cannot pass for the next one's.
    void ClearAnswer();

    Interface::SysMod::Command::SCSIRequest request_;
    bool doNotCache_ = false;
    bool bypassCache_ = false;
    std::uint32_t timeout_ = 0;
};

// Two-digit upper-case hexadecimal values joined by separator; empty for a null pointer or count 0.
std::string FormatHexBytes(const std::uint8_t* bytes, std::size_t count, const char* separator);
// The value with its eight bytes reversed (big-endian fields to host order and back).
std::uint64_t ByteSwap64(std::uint64_t value);
