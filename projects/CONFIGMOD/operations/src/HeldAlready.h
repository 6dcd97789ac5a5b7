// "Nothing changed", judged in one place for every write that can find nothing to change: the
// request set against what the device holds, read in the write itself, never against the tree's
// attributes nor a kept answer (another tool may have changed the device since the tree was read).
// A write reads what it would change with ReadInWrite (no kept answer served, none kept), builds
// what it would send on that read, and asks Unchanged with its words for why: a block compares by
// its bytes, any other value by ==. The frame then holds the answer against what the run sent.
// Templates and inline helpers only; no state.
#pragma once

#include <concepts>
#include <cstring>
#include <optional>
#include <string>

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "VELDMOD/core/src/OperationReturn.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations::Held {

// Sends read to target with no answer taken from the command cache and none kept there (a stale
// copy must neither decide nor be written back); its failure in result. False when it failed.
template <class Command, class Target>
bool ReadInWrite(Command& read, Target& target, Core::OperationReturn& result) {
    read.SetBypassCache(true);
    read.SetDoNotCache(true);
    return ExecuteAndReport(read, &target, result);
}

// A block of bytes (a command buffer): the same size and bytes.
template <class Block>
concept ByteBlock = requires(const Block& block) {
    block.ByteSize();
    block.Bytes();
};

template <ByteBlock Asked, ByteBlock Held>
bool Same(const Asked& asked, const Held& held) {
    return asked.ByteSize() == held.ByteSize() &&
           (asked.ByteSize() == 0 || std::memcmp(asked.Bytes(), held.Bytes(),
                                                 static_cast<std::size_t>(asked.ByteSize())) == 0);
}

template <class Asked, class Held>
requires(!ByteBlock<Asked> &&
         std::equality_comparable_with<Asked, Held>) bool Same(const Asked& asked,
                                                               const Held& held) {
    return asked == held;
}

// The answer of a write whose request the device holds already (it sends nothing; why is the
// display text of what holds), or empty when the write has something to send.
template <class Asked, class Held>
std::optional<Core::OperationReturn> Unchanged(const Asked& asked, const Held& held,
                                               const std::string& why) {
    if (!Same(asked, held)) return std::nullopt;
    return Core::NothingChanged(why);
}

}  // namespace Operations::Held
