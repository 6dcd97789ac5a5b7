// BmicCommand: abstract base of every controller-firmware (BMIC) command.
//
// A BMIC command is one opcode, a 32-bit parameter, a 16-bit unit and an optional data buffer,
// carried to a RAID controller in a 10-byte vendor CDB that the operating-system interface builds
// from the embedded Interface::SysMod::Command::BMICRequest (0x26 for direction 0, 0x27 for every
// other direction). The base owns the request, the cache flags, the timeout and the retry policy;
// the trait templates (BmicCommandTemplates.h) fill the request in Send.
//
// Execute: reset the status, supply a 32-byte sense buffer for the call, Prepare once, then send;
// a CHECK CONDITION with UNIT ATTENTION, or NOT READY / ILLEGAL REQUEST with ASC 4, is repeated
// up to retryCount times (default 60) after a "BMIC COMMAND RETRY" debug-log line and a 2000 ms
// pause on the platform clock; Complete once; then the result: false on a transport failure, the
// last send's result on GOOD status, and otherwise true only for a data underrun or overrun that
// the device completed with GOOD status (a CHECK CONDITION is a failure).
//
// After Execute the request's length is the number of data bytes that moved (the transport
// lowers it on a short transfer); the next Execute asks for the full length again. A read that
// moved fewer bytes than RequiredLength (the fields its caller goes on to read) fails with
// transport status kShortTransfer, however the device completed it.
//
// A request whose transfer length does not fit the CDB's 16-bit length field (a length or a block
// count above 65535) is never sent, since it would go out as a shorter or empty transfer: Deliver
// refuses it with transport status kCommandRefused.
//
// A BmicRetryBudget in scope on the calling thread caps the pauses all its commands may spend on
// retries together: a retry goes ahead only while the budget still holds its 2000 ms pause, and
// once it is spent every further command of that thread goes once.
//
// A command whose data is secret (encryption and managed-SED keys and passwords) is marked so by
// its trait; the transport keeps it out of the command cache.
//
// Thread-safety: a command object belongs to the thread that builds it; Execute blocks that
// thread for the exchanges and the retry pauses.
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
