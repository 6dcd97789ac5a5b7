// What the write fault sweeps share: the fault kinds a trial injects into one command, which of
// them a command gets (every kind for a state-changing command, one for a read, rotating along
// the sequence), the verdict of a trial from the states before, after and after a clean run, and
// the tally a sweep prints and fails on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "platform/src/WinErrors.h"
#include "sim/src/Faults.h"

namespace simtest {

struct SweepFaultKind {
    const char* name;
    sim::FaultRule (*make)();
};

// The first four refuse the command (nothing runs); busy answers once and then lets the retry
// through; a short reply runs the command and cuts its answer.
inline const SweepFaultKind kSweepFaultKinds[] = {
    {"io-error", [] { return sim::Fault::IoError(Platform::kErrorIoDevice); }},
    {"reject", [] { return sim::Fault::Reject().Times(1); }},
    {"check-condition", [] { return sim::Fault::CheckCondition(0x04, 0x44, 0x00); }},
    {"command-status", [] { return sim::Fault::CommandStatus(4); }},
    {"busy", [] { return sim::Fault::Busy(1); }},
    {"short-reply", [] { return sim::Fault::Short(8); }},
};
inline constexpr std::size_t kSweepFaultKindCount = std::size(kSweepFaultKinds);
inline constexpr std::size_t kSweepRefusalKinds = 4;

// The kinds the command at index gets. A state-changing command: one refusal (rotating along the
// sequence, so a write of four or more such commands meets each), busy and a short reply; every
// kind when `every`. A read: one kind, rotating.
inline std::vector<std::size_t> SweepKindsFor(std::size_t index, bool changesState,
                                              bool every = false) {
    if (!changesState) return {index % kSweepFaultKindCount};
    if (!every) return {index % kSweepRefusalKinds, kSweepRefusalKinds, kSweepRefusalKinds + 1};
    std::vector<std::size_t> kinds;
    for (std::size_t k = 0; k < kSweepFaultKindCount; ++k) kinds.push_back(k);
    return kinds;
}

// "unchanged", "complete", "named" or a text starting "wrong: ". failed: the write answered
// failure; names: its answer names what was done.
inline std::string SweepVerdict(const std::vector<std::string>& before,
                                const std::vector<std::string>& after,
                                const std::vector<std::string>& complete, bool failed, bool names) {
    if (after == before) return failed ? "unchanged" : "wrong: success over an unchanged state";
    if (after == complete)
        return !failed || names ? "complete" : "wrong: failure over a finished write";
    if (failed) return names ? "named" : "wrong: half-made, unnamed";
    return "wrong: success, half-made";
}

class SweepTally {
public:
    // Counts a verdict; a wrong one is kept with what the trial failed.
    void Count(const std::string& verdict, const std::string& trial) {
        ++trials_;
        if (verdict == "unchanged") {
            ++unchanged_;
        } else if (verdict == "complete") {
            ++complete_;
        } else if (verdict == "named") {
            ++named_;
        } else {
            ++wrong_;
            wrongs_ += "  " + trial + ": " + verdict + "\n";
        }
    }
    void Print(const std::string& write) const {
        std::printf(
            "%s: %zu trials / %zu unchanged / %zu complete / %zu named-partial / %zu wrong\n",
            write.c_str(), trials_, unchanged_, complete_, named_, wrong_);
    }
    std::size_t Wrong() const { return wrong_; }
    std::size_t Trials() const { return trials_; }
    const std::string& Wrongs() const { return wrongs_; }

private:
    std::size_t trials_ = 0, unchanged_ = 0, complete_ = 0, named_ = 0, wrong_ = 0;
    std::string wrongs_;
};

}  // namespace simtest
