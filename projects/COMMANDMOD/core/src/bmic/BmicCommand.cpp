#include "COMMANDMOD/core/src/bmic/BmicCommand.h"

#include "COMMANDMOD/core/src/transport/SendJournal.h"
#include "COMMANDMOD/core/src/transport/Transports.h"
#include "COMMON/src/DebugLog.h"
#include "platform/src/Clock.h"
#include "platform/src/ScsiCodes.h"
#include "platform/src/Services.h"

namespace {

using Platform::Scsi::kSenseIllegalRequest;
using Platform::Scsi::kSenseNotReady;
using Platform::Scsi::kSenseUnitAttention;
using Platform::Scsi::kStatusCheckCondition;
constexpr std::uint8_t kAscNotReady = 4;

}  // namespace

BmicCommand::BmicCommand() = default;
BmicCommand::~BmicCommand() = default;

void BmicCommand::Prepare(BMICDevice&) {}
void BmicCommand::Complete() {}
std::uint32_t BmicCommand::RequiredLength() const {
    return 0;
}

bool BmicCommand::Send(BMICDevice& device) {
    return Deliver(device);
}

bool BmicCommand::Deliver(BMICDevice& device) {
    // The CDB carries the transfer length (or block count) in 16 bits. A write of exactly 64 KiB
    // (a whole debug token) goes with 0 there, the buffer descriptor carrying its length; nothing
    // longer fits.
    constexpr std::uint32_t kMaxTransferField = 0xFFFF;
    const std::uint32_t field = request_.blockCount != 0 ? request_.blockCount : request_.length;
    const bool wholeWrite = request_.blockCount == 0 &&
                            request_.direction == Interface::SysMod::Command::kDirectionOut &&
                            field == kMaxTransferField + 1;
    if (field > kMaxTransferField && !wholeWrite) {
        request_.lowLevelStatus = kCommandRefused;
        return false;
    }
    const std::uint32_t asked = request_.length;
    const bool ok = device.SendBmic(*this);
    askedLength_.Note(asked, request_.length);
    return ok;
}

void BmicCommand::ClearAnswer() {
    ClearAnswerOf(request_);
}

bool BmicCommand::IsRetryable(const std::uint8_t* sense) const {
    if (request_.scsiStatus != kStatusCheckCondition) return false;
    const std::uint8_t key = SenseByte(sense, request_.senseLength, 2) & 0x0F;
    const std::uint8_t asc = SenseByte(sense, request_.senseLength, 12);
    return key == kSenseUnitAttention ||
           ((key == kSenseNotReady || key == kSenseIllegalRequest) && asc == kAscNotReady);
}

namespace {
// The current thread's retry budget in milliseconds; -1 while none is in force.
thread_local std::int64_t g_retryBudgetLeft = -1;
}  // namespace

BmicRetryBudget::BmicRetryBudget(std::uint32_t milliseconds) : previous_(g_retryBudgetLeft) {
    g_retryBudgetLeft = milliseconds;
}

BmicRetryBudget::~BmicRetryBudget() {
    g_retryBudgetLeft = previous_;
}

bool BmicRetryBudget::Draw(std::uint32_t milliseconds) {
    if (g_retryBudgetLeft < 0) return true;
    if (g_retryBudgetLeft < static_cast<std::int64_t>(milliseconds)) return false;
    g_retryBudgetLeft -= milliseconds;
    return true;
}

std::int64_t BmicRetryBudget::Left() {
    return g_retryBudgetLeft;
}

bool BmicCommand::Execute(BMICDevice& sender) {
    ResetStatus();
    std::uint8_t sense[kCommandSenseSize] = {};
    request_.timeout = timeout_;
    askedLength_.Restore(request_.length);
    // The transport that carries the command, looked up once (a device below a controller
    // forwards to the controller's), and kept alive until the command is done.
    const BMICDevice::Route route = sender.ResolveRoute();
    BMICDevice& device = *route.transport;

    Prepare(device);
    bool sent = false;
    std::uint32_t retries = 0;
    for (;;) {
        // Fresh sense and status fields for every send, so an earlier answer cannot pass for this
        // one.
        request_.sense = sense;
        ClearAnswer();
        askedLength_.Restore(request_.length);
        sent = Send(device);
        if (!IsRetryable(sense) || retries >= retryCount_ ||
            !BmicRetryBudget::Draw(kRetryPauseMilliseconds))
            break;
        ++retries;
        // Sent again after a pause: a journal resending these back to back would not repeat it.
        SendJournal::MarkUnfit();
        Common::DebugLog::PrintfDefault("BMIC COMMAND RETRY");
        Platform::Services::GetClock().SleepMilliseconds(kRetryPauseMilliseconds);
    }
    Complete();

    const std::uint32_t senseLength = request_.senseLength;
    // The sense buffer ends with this call.
    request_.sense = nullptr;
    request_.senseLength = 0;
    if (!RecordAnswer(sent, request_.lowLevelStatus, request_.commandStatus, request_.scsiStatus,
                      sense, senseLength, SenseFormat::Fixed))
        return false;
    if (IsShortRead(request_.direction, request_.length, RequiredLength())) {
        SetTransportFailure(kShortTransfer);
        request_.lowLevelStatus = kShortTransfer;
        return false;
    }
    return true;
}
