#include "STORAGEMOD/operations/src/maintenance/PassThroughRecords.h"

namespace Operations::PassThrough {

namespace {

constexpr unsigned kMaxCdbLength = 16;

// A length names bytes only when a buffer holds them.
bool Fits(const void* buffer, std::uint32_t length) {
    return buffer != nullptr || length == 0;
}

}  // namespace

bool IsSendable(const Interface::SysMod::Command::BMICRequest& r) {
    return Fits(r.buffer, r.length) && Fits(r.sense, r.senseLength);
}

bool IsSendable(const Interface::SysMod::Command::SCSIRequest& r) {
    return r.cdb != nullptr && r.cdbLength != 0 && r.cdbLength <= kMaxCdbLength &&
           Fits(r.buffer, r.length) && Fits(r.sense, r.senseLength);
}

bool IsSendable(const Interface::SysMod::Command::ATARequest& r) {
    return Fits(r.buffer, r.length) && Fits(r.outputBuffer, r.outputLength);
}

bool IsSendable(const Interface::SysMod::Command::SMPRequest& r) {
    return Fits(r.additionalRequest, r.additionalRequestLength) &&
           Fits(r.response, r.responseCapacity);
}

}  // namespace Operations::PassThrough
