// ATACommand: base of the ATA commands sent to SATA drives, directly or inside ATA PASS-THROUGH. It
// carries the registers in its ATARequest and, after Execute, the eleven returned registers; its
// status is the simple form (the request's low-level status, command and SCSI status 0, no known
// status, empty text). Subclasses set the task files in their constructor and may override Complete
// (run only after a successful send).
// After Execute the request's length is the bytes that moved (the next Execute asks for the full
// length again); a read that moved fewer than RequiredLength fails with kShortTransfer and Complete
// does not run. The cache flags go to the transport.
// Thread-safety: a command object belongs to one thread.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/status/CommandStatus.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"

class ATADevice;

class ATACommand : public CommandStatus {
public:
    ATACommand();
    ~ATACommand() override;

    std::uint32_t GetLowLevelStatus() const override { return request_.lowLevelStatus; }
    std::uint16_t GetCommandStatus() const override { return 0; }
    std::uint8_t GetScsiStatus() const override { return 0; }
    bool IsKnownStatus() const override { return false; }
    const char* GetStatusText() const override { return ""; }

    // Post-processing after a successful send; nothing in the base.
    virtual void Complete();
    // Hands the command to ATADevice::SendAta.
    virtual bool Send(ATADevice& device);

    // Zeroes the result registers, sends, completes on success and copies the returned registers.
    bool Execute(ATADevice& device);
    // Data bytes a successful read must have moved; 0 in the base.
    virtual std::uint32_t RequiredLength() const;

    void SetDoNotCache(const bool& value) { doNotCache_ = value; }
    bool GetDoNotCache() const { return doNotCache_; }
    void SetBypassCache(const bool& value) { bypassCache_ = value; }
    bool GetBypassCache() const { return bypassCache_; }
    void SetTimeout(const std::uint32_t& value) { timeout_ = value; }
    Interface::SysMod::Command::ATARequest* GetRequest() { return &request_; }
    // The registers returned by the last Execute.
    const std::uint8_t* GetResultRegisters() const { return resultRegisters_; }
    // The eleven result registers as two-digit upper-case hex values separated by single spaces.
    std::string FormatResultRegisters() const;

    // Readers of the request's returned registers (valid after a send).
    // (count 15:8 << 8) | count 7:0.
    std::uint16_t GetCountOutput() const;
    // (LBA 15:8 << 8) | LBA 7:0: the sanitize progress, a fraction of 65536 (FFFFh: none).
    std::uint16_t GetLbaLow16() const;
    // ABORT (bit 2) of the error register.
    bool IsAborted() const;
    // The registers came back in fixed-format sense data (response code 70h or 71h).
    bool HasFixedFormatSense() const;
    // COUNT UPPER NONZERO (bit 6 of the LBA 47:40 position) of a fixed-format return.
    bool CountUpperNonzero() const;

protected:
    std::uint8_t resultRegisters_[Interface::SysMod::Command::kReturnRegisterCount] = {};
    Interface::SysMod::Command::ATARequest request_;
    bool doNotCache_ = false;
    bool bypassCache_ = false;
    std::uint32_t timeout_ = 0;

private:
    AskedLength askedLength_;
};
