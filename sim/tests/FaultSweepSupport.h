// What the write fault sweeps share (the pages' and the console's): the fault kinds a trial
// injects into one command, which of them a command gets (every kind for a state-changing
// command, one for a read, rotating along the sequence), the machine state a trial compares, the
// clean run a sweep records and its trials read back (the trials run in processes of their own:
// they meet through files in a folder of the run), the verdict of a trial from the states before,
// after and after a clean run, and the tally a sweep prints and fails on.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/WinErrors.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "sim/tests/MachineConfiguration.h"

namespace simtest {

struct SweepFaultKind {
    const char* name;
    sim::FaultRule (*make)();
};

// The first four refuse the command (nothing runs); busy answers once and then lets the retry
// through; a short reply runs the command and cuts its answer; persistent busy answers busy to
// every retry the library makes (given only where a sweep asks for it).
inline const SweepFaultKind kSweepFaultKinds[] = {
    {"io-error", [] { return sim::Fault::IoError(Platform::kErrorIoDevice); }},
    {"reject", [] { return sim::Fault::Reject().Times(1); }},
    {"check-condition", [] { return sim::Fault::CheckCondition(0x04, 0x44, 0x00); }},
    {"command-status", [] { return sim::Fault::CommandStatus(4); }},
    {"busy", [] { return sim::Fault::Busy(1); }},
    {"short-reply", [] { return sim::Fault::Short(8); }},
    {"persistent-busy", [] { return sim::Fault::Busy(1000); }},
};
inline constexpr std::size_t kSweepFaultKindCount = 6;  // those every command may get
inline constexpr std::size_t kSweepRefusalKinds = 4;
inline constexpr std::size_t kSweepPersistentBusy = 6;
static_assert(std::size(kSweepFaultKinds) == kSweepPersistentBusy + 1);

// The kinds the command at index gets. A state-changing command: one refusal (rotating along the
// sequence, so a write of four or more such commands meets each), busy and a short reply; every
// kind when `every`; persistent busy besides when `persistentBusy`. A read: one kind, rotating.
inline std::vector<std::size_t> SweepKindsFor(std::size_t index, bool changesState,
                                              bool every = false, bool persistentBusy = false) {
    if (!changesState) return {index % kSweepFaultKindCount};
    std::vector<std::size_t> kinds;
    if (!every) {
        kinds = {index % kSweepRefusalKinds, kSweepRefusalKinds, kSweepRefusalKinds + 1};
    } else {
        for (std::size_t k = 0; k < kSweepFaultKindCount; ++k) kinds.push_back(k);
    }
    if (persistentBusy) kinds.push_back(kSweepPersistentBusy);
    return kinds;
}

// What a reread of the machine shows: the configuration lines of the transcripts, with each
// controller's firmware (running and in its ROM banks), power mode, cache split and the logical
// drives it keeps off its cache, each drive's
// firmware and feature flags (its self-encrypting state), each logical drive's stripe, offset,
// encryption flags and block 0 (whether it carries the disk signature a creation stamps), and
// each controller's encryption and managed SED state.
inline std::vector<std::string> SweepMachineState(sim::Machine& machine) {
    std::vector<std::string> lines = MachineConfiguration(machine);
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& c : hw.controllers) {
            lines.push_back(c->id + " firmware " + c->firmware + " banks " + c->BankVersion(0) +
                            "/" + c->BankVersion(1) + " boot " + std::to_string(c->flash.bootBank) +
                            " power mode " + std::to_string(c->powerMode) + "/" +
                            std::to_string(c->powerModeConfigured) + " cache read " +
                            std::to_string(c->cacheReadPercent));
            // The cache of a volume number no logical drive holds is no setting of anything.
            for (const std::uint16_t off : c->cacheDisabledVolumes)
                if (c->logicalDrives.count(off))
                    lines.push_back(c->id + " cache off ld " + std::to_string(off));
            for (const auto& drive : c->drives)
                lines.push_back(c->id + " drive " + drive->location + " firmware " +
                                drive->firmware + " features " +
                                std::to_string(drive->featureFlags));
            const sim::ManagedSedState& sed = c->managedSed;
            lines.push_back(c->id + " managed SED mode " + std::to_string(sed.mode) + " key '" +
                            sed.masterKeyIdentifier + "' " +
                            std::to_string(sed.masterKey.has_value()) + " password " +
                            std::to_string(sed.controllerPassword.has_value()) + " reset keys " +
                            std::to_string(sed.resetKeys.size()));
            for (const auto& [number, drive] : c->logicalDrives) {
                // The disk signature (bytes 440-443) is stamped from the clock: only whether
                // there is one counts.
                std::uint8_t block[512];
                drive.data.Read(0, sizeof block, block);
                std::uint32_t hash = 2166136261u;
                bool signature = false;
                for (std::size_t k = 0; k < sizeof block; ++k) {
                    const bool inSignature = k >= 440 && k < 444;
                    signature = signature || (inSignature && block[k] != 0);
                    if (!inSignature) hash = (hash ^ block[k]) * 16777619u;
                }
                lines.push_back(c->id + " ld " + std::to_string(number) + " strip " +
                                std::to_string(drive.geometry.stripBlocks) + " offset " +
                                std::to_string(drive.geometry.dataOffset) + " encryption flags " +
                                std::to_string(drive.encryptionFlags) + " block 0 " +
                                std::to_string(hash) + (signature ? " signed" : " unsigned"));
            }
            if (c->encryption) {
                const sim::EncryptionState& e = *c->encryption;
                lines.push_back(c->id + " encryption enabled " + std::to_string(e.enabled) +
                                " officer password " + std::to_string(e.cryptoOfficerPasswordSet) +
                                " user password " + std::to_string(e.userPasswordSet) + " local " +
                                std::to_string(e.localKeyManagement) + " key " +
                                std::to_string(e.localKey.has_value()) + " mixed " +
                                std::to_string(e.mixedVolumes) + " locked " +
                                std::to_string(e.locked) + " recovery '" + e.recoveryQuestion +
                                "'");
            }
        }
    });
    return lines;
}

// The logical drives and arrays a controller holds: logical drives that share a data drive are
// on one array.
inline std::pair<std::size_t, std::size_t> SweepHeldCounts(sim::Machine& machine,
                                                           const std::string& id) {
    std::size_t drives = 0;
    std::vector<std::set<std::uint16_t>> arrays;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& c : hw.controllers) {
            if (c->id != id) continue;
            drives = c->logicalDrives.size();
            for (const auto& [number, drive] : c->logicalDrives) {
                std::set<std::uint16_t> joined(drive.geometry.dataDrives.begin(),
                                               drive.geometry.dataDrives.end());
                for (auto it = arrays.begin(); it != arrays.end();) {
                    const bool shares = std::any_of(it->begin(), it->end(), [&](std::uint16_t d) {
                        return joined.count(d) != 0;
                    });
                    if (!shares) {
                        ++it;
                        continue;
                    }
                    joined.insert(it->begin(), it->end());
                    it = arrays.erase(it);
                }
                arrays.push_back(joined);
            }
        }
    });
    return {drives, arrays.size()};
}

inline std::vector<std::string> SweepReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline void SweepWriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path);
    for (const std::string& line : lines) out << line << "\n";
}

// The folder this test run's processes share (the children inherit the variable), with a folder
// of its own for the write numbered write.
inline std::string SweepFolder(std::size_t write) {
    std::string root;
    if (const char* dir = std::getenv("KVT_SWEEP_DIR")) {
        root = dir;
    } else {
        std::string pattern = ::testing::TempDir() + "kvt-sweep-XXXXXX";
        const char* made = mkdtemp(pattern.data());
        root = made ? made : ::testing::TempDir();
        if (made) setenv("KVT_SWEEP_DIR", made, 1);
    }
    const std::string folder = root + "/" + std::to_string(write);
    mkdir(folder.c_str(), 0700);
    return folder;
}

// Every fault kind on every state-changing command (KVT_SWEEP_EVERY_KIND=1) instead of a sample.
inline bool SweepEveryKind() {
    const char* every = std::getenv("KVT_SWEEP_EVERY_KIND");
    return every && std::string(every) == "1";
}

// Every trial's verdict printed as it is counted (KVT_SWEEP_VERBOSE=1).
inline bool SweepVerbose() {
    const char* verbose = std::getenv("KVT_SWEEP_VERBOSE");
    return verbose && std::string(verbose) == "1";
}

// A write's clean run: the controller it wrote to, the commands it sent there up to its last
// state-changing one ("W " or "R " and the log's description each; the verify mode's own reads,
// which faults do not count, left out), and the state it left.
struct SweepCleanRun {
    std::string adapter;
    std::vector<std::string> commands;
    std::vector<std::string> complete;
};

// The clean run of a write that sent its commands since mark and left the machine as it is now;
// adapter stays empty when it changed nothing there.
inline SweepCleanRun SweepRecordCleanRun(sim::Machine& machine, std::uint64_t mark) {
    SweepCleanRun run;
    const std::vector<sim::CommandRecord> sent = machine.Log().Since(mark);
    for (const sim::CommandRecord& record : sent)
        if (record.ChangesState() && !record.adapter.empty()) {
            run.adapter = record.adapter;
            break;
        }
    std::size_t last = 0;
    for (const sim::CommandRecord& record : sent) {
        if (run.adapter.empty() || record.adapter != run.adapter || record.verifying) continue;
        run.commands.push_back((record.ChangesState() ? "W " : "R ") + record.Describe());
        if (record.ChangesState()) last = run.commands.size();
    }
    run.commands.resize(last);
    run.complete = SweepMachineState(machine);
    return run;
}

inline void SweepSaveCleanRun(const std::string& folder, const SweepCleanRun& run) {
    SweepWriteLines(folder + "/adapter", {run.adapter});
    SweepWriteLines(folder + "/commands", run.commands);
    SweepWriteLines(folder + "/complete", run.complete);
}

inline SweepCleanRun SweepLoadCleanRun(const std::string& folder) {
    SweepCleanRun run;
    const std::vector<std::string> adapter = SweepReadLines(folder + "/adapter");
    if (!adapter.empty()) run.adapter = adapter[0];
    run.commands = SweepReadLines(folder + "/commands");
    run.complete = SweepReadLines(folder + "/complete");
    return run;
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

// The lines of after that state does not hold ("+ ") and those of state after lacks ("- "): how
// a trial's end differs from a state it was compared with.
inline std::string SweepDifference(const std::vector<std::string>& state,
                                   const std::vector<std::string>& after) {
    const std::set<std::string> had(state.begin(), state.end());
    const std::set<std::string> has(after.begin(), after.end());
    std::string text;
    for (const std::string& line : state)
        if (!has.count(line)) text += "- " + line + "\n";
    for (const std::string& line : after)
        if (!had.count(line)) text += "+ " + line + "\n";
    return text;
}

// A sweep's test name from a write's name: its words capitalised and joined, other characters
// left out ("create array" gives "CreateArray").
inline std::string SweepTestName(const std::string& write) {
    std::string name;
    bool upper = true;
    for (const char c : write) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}

class SweepTally {
public:
    // Counts a verdict; a wrong one is kept with what the trial failed.
    void Count(const std::string& verdict, const std::string& trial) {
        ++trials_;
        if (SweepVerbose()) std::printf("  %s: %s\n", trial.c_str(), verdict.c_str());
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

// One trial: the fault kind on the command at index of the clean run's sequence.
struct SweepTrial {
    std::size_t index = 0;
    std::size_t kind = 0;
};

// What distinguishes a read's road: its description without the log's sequence number, the
// unit or drive it names and its length, and the state-changing commands before it (a read of
// another unit, between the same writes, takes the same road).
inline std::string SweepReadRoad(const std::string& command, std::size_t writesBefore) {
    std::string road;
    std::size_t at = 0;
    bool skipNext = false;
    while (at < command.size()) {
        std::size_t end = command.find(' ', at);
        if (end == std::string::npos) end = command.size();
        const std::string word = command.substr(at, end - at);
        at = end + 1;
        if (skipNext) {
            skipNext = false;
            continue;
        }
        if (word == "unit" || word == "drive" || word == "len") {
            skipNext = true;
            continue;
        }
        if (!word.empty() && word[0] == '#') continue;
        road += word + " ";
    }
    return road + std::to_string(writesBefore);
}

// How a sweep samples its trials; the defaults try every command with the kinds SweepKindsFor
// gives it.
struct SweepSampling {
    // Busy to every retry on each state-changing command besides.
    bool persistentBusy = false;
    // A state-changing command gets its rotating refusal only (busy once and a reply cut short
    // take a success's road where the caller retries and reads as the pages' sweep shows).
    bool refusalsOnly = false;
    // When not 0, the reads are sampled, for sweeps whose every read is costly (the console
    // reads the whole controller for each line): a read whose road an earlier read of the run
    // took (SweepReadRoad) gets none, and of the others at most readBudget do: the first of the
    // run and the first after each state-changing command (where what was written is read
    // back), then others evenly spread.
    std::size_t readBudget = 0;
};

// The trials of a clean run as sampling asks (every distinct read and every kind with
// KVT_SWEEP_EVERY_KIND=1).
inline std::vector<SweepTrial> SweepTrials(const SweepCleanRun& run,
                                           const SweepSampling& sampling = {}) {
    const std::size_t readBudget = sampling.readBudget;
    const bool every = SweepEveryKind();
    std::vector<bool> tried(run.commands.size(), readBudget == 0);
    if (readBudget != 0) {
        std::set<std::string> roads;
        std::vector<std::size_t> distinct, first;
        std::size_t writes = 0;
        bool afterWrite = true;
        for (std::size_t index = 0; index < run.commands.size(); ++index) {
            if (run.commands[index].rfind("W ", 0) == 0) {
                tried[index] = true;
                ++writes;
                afterWrite = true;
                continue;
            }
            if (!roads.insert(SweepReadRoad(run.commands[index], writes)).second) continue;
            (afterWrite ? first : distinct).push_back(index);
            afterWrite = false;
        }
        std::size_t budget = every ? run.commands.size() : readBudget;
        for (const std::size_t index : first)
            if (budget > 0) {
                tried[index] = true;
                --budget;
            }
        const std::size_t step = budget == 0 ? 0 : (distinct.size() + budget - 1) / budget;
        for (std::size_t k = 0; step != 0 && k < distinct.size(); k += step)
            tried[distinct[k]] = true;
    }
    std::vector<SweepTrial> trials;
    for (std::size_t index = 0; index < run.commands.size(); ++index) {
        if (!tried[index]) continue;
        const bool changesState = run.commands[index].rfind("W ", 0) == 0;
        std::vector<std::size_t> kinds =
            SweepKindsFor(index, changesState, every, sampling.persistentBusy);
        if (changesState && sampling.refusalsOnly && !every)
            kinds.erase(std::remove_if(kinds.begin(), kinds.end(),
                                       [](std::size_t k) {
                                           return k == kSweepRefusalKinds ||
                                                  k == kSweepRefusalKinds + 1;
                                       }),
                        kinds.end());
        for (const std::size_t kind : kinds) trials.push_back({index, kind});
    }
    return trials;
}

// The fault a trial arms: its kind on the command at its index of the write's adapter.
inline sim::FaultRule SweepFault(const SweepCleanRun& run, const SweepTrial& trial) {
    return kSweepFaultKinds[trial.kind]
        .make()
        .OnAdapter(run.adapter)
        .After(static_cast<std::uint32_t>(trial.index));
}

// Counts a trial's outcome in tally: its verdict (the first line; a wrong one shows the lines
// after it too).
inline void SweepCount(const SweepCleanRun& run, const SweepTrial& trial,
                       const std::vector<std::string>& outcome, SweepTally& tally) {
    std::string verdict = outcome.empty() ? "wrong: no outcome" : outcome[0];
    if (verdict.rfind("wrong", 0) == 0)
        for (std::size_t k = 1; k < outcome.size(); ++k) verdict += "\n    " + outcome[k];
    tally.Count(verdict, "command " + std::to_string(trial.index + 1) + " (" +
                             run.commands[trial.index] + ") " + kSweepFaultKinds[trial.kind].name);
}

}  // namespace simtest
