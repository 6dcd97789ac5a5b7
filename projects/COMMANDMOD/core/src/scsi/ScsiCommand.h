// ScsiCommand: base of every SCSI command to a disk, tape, enclosure processor, expander or
// controller target. It carries one SCSIRequest its transport hands through the command cache to
// the system. A subclass builds its CDB and points the request at its buffer in Send; Execute
// supplies a 32-byte sense buffer, calls Send once and decodes fixed or descriptor sense. It
// succeeds on GOOD (with Send's result) or an underrun / overrun completed with GOOD; a CHECK
// CONDITION fails whatever the command status says.
// The request's length is left at the bytes that moved; a read that moved fewer than RequiredLength
// fails with kShortTransfer. A command carrying secrets marks itself secret and stays out of the
// command cache.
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
