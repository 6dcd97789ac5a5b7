// Checks of the request records that the pass-through operations send for a caller.
//
// A record names its buffers by pointer and length; the operation cannot see how large the
// caller's memory really is, but it refuses the records whose lengths cannot be right: a length
// without a buffer, a CDB of no bytes or more than 16, a sense length without a sense buffer. A
// refused record is answered ATTR_VALUE_STATUS_ARGUMENT_INVALID and nothing is sent.
//
// Thread-safety: stateless.
#pragma once

#include "SYSMOD/core/src/routing/CommandRequests.h"

namespace Operations::PassThrough {

bool IsSendable(const Interface::SysMod::Command::BMICRequest& request);
bool IsSendable(const Interface::SysMod::Command::SCSIRequest& request);
bool IsSendable(const Interface::SysMod::Command::ATARequest& request);
bool IsSendable(const Interface::SysMod::Command::SMPRequest& request);

// The pointer of exactly type T* that value holds, else null.
template <class T, class Value>
T* HeldPointer(const Value& value) {
    T* const* held = value.template Get<T*>();
    return held ? *held : nullptr;
}

}  // namespace Operations::PassThrough
