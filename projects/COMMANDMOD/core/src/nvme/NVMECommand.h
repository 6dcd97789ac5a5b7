// NVMECommand: base of the NVMe admin commands passed to the NVMe driver.
//
// It carries the 64-byte submission queue entry, the data buffer and the completion status in its
// Interface::SysMod::Command::NVMERequest, and answers the status interface in its simple form:
// the request's low-level status, the completion status word as command and SCSI status, not a
// known status, an empty text. Subclasses fill the request in their constructor and may override
// Complete (run only after a successful send).
//
// Thread-safety: a command object belongs to one thread.
#pragma once

#include <cstdint>

#include "COMMANDMOD/core/src/status/CommandStatus.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"

class NVMEDevice;

class NVMECommand : public CommandStatus {
public:
    NVMECommand();
    ~NVMECommand() override;

    std::uint32_t GetLowLevelStatus() const override { return request_.lowLevelStatus; }
    std::uint16_t GetCommandStatus() const override { return request_.status; }
    std::uint8_t GetScsiStatus() const override {
        return static_cast<std::uint8_t>(request_.status);
    }
    bool IsKnownStatus() const override { return false; }
    const char* GetStatusText() const override { return ""; }

    // Post-processing after a successful send; nothing in the base.
    virtual void Complete();
    // Hands the command to NVMEDevice::SendNvme.
    virtual bool Send(NVMEDevice& device);

    // Copies the timeout, sends, completes on success; the send's result. A read that moved
    // fewer data bytes than RequiredLength fails with low-level status kShortTransfer. The
    // request's length is then the bytes that moved; the next Execute asks for the full length.
    bool Execute(NVMEDevice& device);
    // Data bytes a successful read must have moved; 0 in the base.
    virtual std::uint32_t RequiredLength() const;

    void SetTimeout(const std::uint32_t& value) { timeout_ = value; }
    Interface::SysMod::Command::NVMERequest* GetRequest() { return &request_; }

protected:
    Interface::SysMod::Command::NVMERequest request_;
    std::uint32_t timeout_ = 0;

private:
    AskedLength askedLength_;
};
