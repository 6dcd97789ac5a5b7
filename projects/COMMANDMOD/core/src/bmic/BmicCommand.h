// BmicCommand: base of every controller-firmware command (opcode, 32-bit parameter, 16-bit unit,
// optional data in a vendor CDB built from its BMICRequest; the traits fill it in Send).
// Execute: Prepare, send, repeat a UNIT ATTENTION or NOT READY / ILLEGAL REQUEST with ASC 4 up to
// retryCount times (60) 2000 ms apart, Complete. False on a transport failure; on GOOD the send's
// result; otherwise true only for an underrun or overrun completed with GOOD.
// A read that moved fewer bytes than RequiredLength fails with kShortTransfer; the request's length
// shows the bytes moved. A length or block count above 65535 is never sent (kCommandRefused).
// A BmicRetryBudget in scope caps the retry pauses of its thread's commands; once spent, each goes
// once. A secret command stays out of the command cache.
// Thread-safety: one thread per command; Execute blocks it for the exchanges and pauses.
#pragma once

#include <cstdint>

#include "COMMANDMOD/core/src/status/CommandStatus.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"

class BMICDevice;

// The retry pauses the BMIC commands of the current thread may still spend, while it lives; the
// budget in force before it comes back when it ends. Without one, each command has its own retry
// count only.
class BmicRetryBudget {
public:
    explicit BmicRetryBudget(std::uint32_t milliseconds);
    ~BmicRetryBudget();
    BmicRetryBudget(const BmicRetryBudget&) = delete;
    BmicRetryBudget& operator=(const BmicRetryBudget&) = delete;

    // Takes milliseconds from the thread's budget: true when none is in force or it still holds
    // them, false (nothing taken) when it does not.
    static bool Draw(std::uint32_t milliseconds);
    // What is left of the thread's budget; -1 when none is in force.
    static std::int64_t Left();

private:
    std::int64_t previous_;
};

class BmicCommand : public SCSIStatus {
public:
    static constexpr std::uint8_t kDefaultRetryCount = 60;
    static constexpr std::uint32_t kRetryPauseMilliseconds = 2000;

    // Request zeroed, cache flags clear, timeout 0, retry count 60.
    BmicCommand();
    ~BmicCommand() override;

    // Runs the command on the device's transport; true when the controller accepted it.
    bool Execute(BMICDevice& device);
    // Called once before the first send; write wrappers convert to controller byte order here.
    virtual void Prepare(BMICDevice& device);
    // Fills what the request still lacks and hands the command to the transport.
    virtual bool Send(BMICDevice& device);
    // Called once after the last send; read wrappers convert to host byte order here.
    virtual void Complete();
    // Data bytes a successful read must have moved; 0 in the base (any transfer will do).
    virtual std::uint32_t RequiredLength() const;

    void SetDoNotCache(const bool& value) { doNotCache_ = value; }
    bool GetDoNotCache() const { return doNotCache_; }
    void SetBypassCache(const bool& value) { bypassCache_ = value; }
    bool GetBypassCache() const { return bypassCache_; }
    void SetTimeout(const std::uint32_t& value) { timeout_ = value; }
    // 0 turns retries off.
    void SetRetryCount(const std::uint8_t& value) { retryCount_ = value; }
    // A secret command is never cached, looked up or dumped (the flag travels in the request).
    bool IsSecret() const { return request_.secret; }
    // The embedded request, for the transport.
    Interface::SysMod::Command::BMICRequest* GetRequest() { return &request_; }

protected:
    void SetSecret(bool value) { request_.secret = value; }
    // Clears the request's answer (status fields and the sense buffer Execute supplied) before a
    // send.
    void ClearAnswer();
    // Hands the request to BMICDevice::SendBmic, or refuses a transfer length the CDB cannot carry.
    bool Deliver(BMICDevice& device);

    Interface::SysMod::Command::BMICRequest request_;
    bool doNotCache_ = false;
    bool bypassCache_ = false;
    std::uint32_t timeout_ = 0;
    std::uint8_t retryCount_ = kDefaultRetryCount;

private:
    // The length asked for by the last send, restored before the next one when the transport
    // lowered it to the bytes moved.
    AskedLength askedLength_;

    // The answer in the request is a transient check condition worth repeating.
    bool IsRetryable(const std::uint8_t* sense) const;
};
