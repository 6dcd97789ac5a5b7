/*
 * Builds the rules that make simulated devices misbehave and picks the one that answers a given
 * command. The factories start from a default rule and set the action with the values that action
 * needs, and the caller then narrows the rule with its builder methods. The table keeps its rules
 * in the order they were added, with two counters beside each: matches seen and times acted. Match
 * moves those counters, so calls to it have to be serialised by the caller. An earlier rule wins
 * over a later one when both could act on the same command.
 */
#include "sim/src/Faults.h"

#include <strings.h>

#include <string>
#include <string_view>

#include "COMMON/src/ReuseCheck.h"
#include "platform/src/WinErrors.h"
#include "sim/src/PortPath.h"

namespace sim {

namespace {

// A rule's path against a request's, letter case aside (as the paths are matched on open).
bool SamePathText(const std::string& rule, std::string_view path) {
    // The sizes are compared first, so strncasecmp stays within both texts; the view need not end
    // in a zero byte.
    return rule.size() == path.size() && strncasecmp(rule.data(), path.data(), rule.size()) == 0;
}

}  // namespace

// A busy fault has no action of its own: it is an IoError whose error is kErrorBusy, so the error
// code decides between "busy" and "io-error <n>".
std::string FaultRule::Name() const {
    switch (action) {
        case FaultAction::FailOpen:
            return "open-error " + std::to_string(error);
        case FaultAction::IoError:
            return error == Platform::kErrorBusy ? "busy" : "io-error " + std::to_string(error);
        case FaultAction::Reject:
            return "reject";
        case FaultAction::CheckCondition:
            return "check-condition";
        case FaultAction::CheckConditionWithData:
            return "check-condition-with-data";
        case FaultAction::CommandStatus:
            return "command-status " + std::to_string(commandStatus);
        case FaultAction::ShortReply:
            return "short " + std::to_string(bytes);
        case FaultAction::ShrinkingReply:
            return "shrinking " + std::to_string(bytes);
        case FaultAction::RawReply:
            return "raw " + std::to_string(reply.size());
        case FaultAction::ScsiStatus:
            return "scsi-status " + std::to_string(scsiStatus);
        case FaultAction::Hang:
            return "hang";
    }
    return "fault";
}

FaultRule Fault::FailOpen(std::uint32_t error) {
    FaultRule r;
    r.action = FaultAction::FailOpen;
    r.error = error;
    return r;
}

FaultRule Fault::IoError(std::uint32_t error) {
    FaultRule r;
    r.action = FaultAction::IoError;
    r.error = error;
    return r;
}

FaultRule Fault::Status(std::uint8_t status) {
    FaultRule r;
    r.action = FaultAction::ScsiStatus;
    r.scsiStatus = status;
    return r;
}

// Busy(2) fails the first two matching commands and lets the third through. Busy(0) fails every
// match, because Times(0) removes the limit.
FaultRule Fault::Busy(std::uint32_t times) {
    return IoError(Platform::kErrorBusy).Times(times);
}

FaultRule Fault::Reject() {
    FaultRule r;
    r.action = FaultAction::Reject;
    r.times = 0;
    return r;
}

FaultRule Fault::CheckCondition(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    FaultRule r;
    r.action = FaultAction::CheckCondition;
    r.senseKey = key;
    r.asc = asc;
    r.ascq = ascq;
    return r;
}

// Takes the sense fields from CheckCondition and changes the action alone, so both kinds carry
// their sense the same way.
FaultRule Fault::CheckConditionWithData(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    FaultRule r = CheckCondition(key, asc, ascq);
    r.action = FaultAction::CheckConditionWithData;
    return r;
}

FaultRule Fault::CommandStatus(std::uint16_t status) {
    FaultRule r;
    r.action = FaultAction::CommandStatus;
    r.commandStatus = status;
    return r;
}

FaultRule Fault::Short(std::uint32_t bytes) {
    FaultRule r;
    r.action = FaultAction::ShortReply;
    r.bytes = bytes;
    return r;
}

FaultRule Fault::Shrinking(std::uint32_t step) {
    FaultRule r;
    r.action = FaultAction::ShrinkingReply;
    r.bytes = step;
    r.times = 0;
    return r;
}

FaultRule Fault::Raw(std::vector<std::uint8_t> reply) {
    FaultRule r;
    r.action = FaultAction::RawReply;
    r.reply = std::move(reply);
    r.times = 0;
    return r;
}

void FaultTable::Add(FaultRule rule) {
    rules_.push_back(Entry{std::move(rule)});
}

void FaultTable::Clear() {
    rules_.clear();
}

std::optional<FaultHit> FaultTable::Match(const FaultSubject& s) {
    // The verify mode's own reads see the machine without the faults planted and move no rule's
    // count: a rule meets the same commands with the mode on as off.
    if (Common::Reuse::InFreshRead()) return std::nullopt;
    std::optional<FaultHit> hit;
    for (Entry& e : rules_) {
        const FaultRule& r = e.rule;
        // Rules for opens see opens alone and the other rules see I/O controls alone, so neither
        // kind uses up the other's counts.
        if ((r.action == FaultAction::FailOpen) != s.open) continue;
        if (!r.adapter.empty() && r.adapter != s.adapter) continue;
        if (!r.path.empty() && !SamePathText(r.path, s.path)) continue;
        // Both sides are optionals: a command without a BMIC opcode differs from any given one and
        // is passed over.
        if (r.bmicOpcode && r.bmicOpcode != s.bmicOpcode) continue;
        if (r.bmicParameter && (!s.bmicOpcode || *r.bmicParameter != s.bmicParameter)) continue;
        if (r.scsiOpcode && (s.bmicOpcode || r.scsiOpcode != s.scsiOpcode)) continue;
        if (r.ioctl && *r.ioctl != s.ioctl) continue;
        if (r.stateChangingOnly && !s.changesState) continue;
        // Counted even when an earlier rule has already hit, so a rule's After(n) does not depend
        // on the rules before it.
        ++e.seen;
        // With after 2 and times 1, matches 1 and 2 pass, match 3 acts, and match 4 passes again
        // because acted has reached 1.
        if (hit || e.seen <= r.after) continue;
        if (r.times != 0 && e.acted >= r.times) continue;
        ++e.acted;
        // The hit holds a copy of the rule, so it stays valid after the table's lock is released
        // or the table is cleared.
        hit = FaultHit{r, e.acted};
        // What the sending thread builds from this answer is the fault's (the verify mode's
        // excuse for it, and for nothing else): an excuse for its own device's values.
        Common::Reuse::NoteFaultActed(s.adapter.empty() ? std::string() : PortPath(s.adapter));
    }
    return hit;
}

}  // namespace sim
