// Fault injection: rules that make the simulated devices misbehave on purpose. A rule (sim::Fault:
// FailOpen, Busy, IoError, Reject, CommandStatus, CheckCondition, CheckConditionWithData, Short,
// Shrinking, Raw, Status) names the commands it watches (OnAdapter, OnPath, OnBmic with an optional
// sub-command or parameter, OnScsi, an I/O-control code, only state-changing commands), lets
// After(n) matching commands pass, then acts on the next Times(n) of them (0: every one from then
// on); machine.Inject adds it.
// The same rules come from a configuration's "faults" list (sim/README.md). A command counts once
// per I/O control, so a transport's retries count again (busy N times, then success); the verify
// mode's own reads (Common::Reuse::FreshRead) count not at all and are never hit.
// Thread-safety: FaultTable is used under the machine's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class FaultAction : std::uint8_t {
    FailOpen,  // Open fails with `error`
    IoError,   // the I/O control fails with `error` (ERROR_BUSY for Busy); nothing is executed
    Reject,  // the device answers CHECK CONDITION, ILLEGAL REQUEST, INVALID COMMAND OPERATION CODE
    CheckCondition,  // the device answers CHECK CONDITION with the given sense
    // the command runs and its data comes back, yet it ends in CHECK CONDITION with the given
    // sense (a controller answering from what it kept of an unreachable drive)
    CheckConditionWithData,
    CommandStatus,   // the controller answers this command status without executing (CISS, CSMI
                     // return code)
    ShortReply,      // the command runs; at most `bytes` of its data come back
    ShrinkingReply,  // the command runs; the k-th match returns (k - 1) * `bytes` bytes less
    RawReply,  // the device does not run; `reply` comes back as its data, success (cut to the room
               // the host gave), for what no field override can build
    ScsiStatus,  // the device does not run and answers this SCSI status without sense (TASK SET
                 // FULL, BUSY)
    Hang,        // a wedged device ("hang" in a configuration): the I/O control never returns
};

struct FaultRule {
    // What it watches (all given conditions must hold).
    std::string adapter;  // adapter id; empty: any
    std::string path;     // node path (case-insensitive); empty: any
    std::optional<std::uint8_t> bmicOpcode;
    std::optional<std::uint32_t> bmicParameter;  // with bmicOpcode: only this parameter (CDB 2-5)
    std::optional<std::uint8_t> scsiOpcode;      // CDB byte 0 of a non-BMIC command
    std::optional<std::uint32_t> ioctl;
    bool stateChangingOnly = false;
    // When.
    std::uint32_t after = 0;
    std::uint32_t times = 1;  // 0: every match from `after` on
    // What.
    FaultAction action = FaultAction::IoError;
    std::uint32_t error = 0;  // Windows error (FailOpen, IoError)
    std::uint8_t senseKey = 0, asc = 0, ascq = 0;
    std::uint16_t commandStatus = 0;
    std::uint8_t scsiStatus = 0;  // ScsiStatus
    std::uint32_t bytes = 0;      // ShortReply: bytes kept; ShrinkingReply: bytes lost per match
    std::vector<std::uint8_t> reply;  // RawReply: the data answered

    // Builders.
    FaultRule& OnAdapter(std::string id) {
        adapter = std::move(id);
        return *this;
    }
    FaultRule& OnPath(std::string p) {
        path = std::move(p);
        return *this;
    }
    FaultRule& OnBmic(std::uint8_t opcode) {
        bmicOpcode = opcode;
        return *this;
    }
    // One meaning of an opcode that has several (a sub-command in the parameter).
    FaultRule& OnBmic(std::uint8_t opcode, std::uint32_t parameter) {
        bmicOpcode = opcode;
        bmicParameter = parameter;
        return *this;
    }
    FaultRule& OnScsi(std::uint8_t opcode) {
        scsiOpcode = opcode;
        return *this;
    }
    FaultRule& OnIoctl(std::uint32_t code) {
        ioctl = code;
        return *this;
    }
    FaultRule& OnStateChanges() {
        stateChangingOnly = true;
        return *this;
    }
    FaultRule& After(std::uint32_t n) {
        after = n;
        return *this;
    }
    FaultRule& Times(std::uint32_t n) {
        times = n;
        return *this;
    }
    FaultRule& Always() {
        times = 0;
        return *this;
    }
    // Text for the command log.
    std::string Name() const;
};

// Rule factories.
struct Fault {
    static FaultRule FailOpen(std::uint32_t error);
    static FaultRule IoError(std::uint32_t error);
    static FaultRule Busy(std::uint32_t times);
    static FaultRule Reject();  // every match (times 0)
    static FaultRule CheckCondition(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);
    static FaultRule CheckConditionWithData(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);
    static FaultRule CommandStatus(std::uint16_t status);
    static FaultRule Short(std::uint32_t bytes);
    static FaultRule Shrinking(std::uint32_t step);
    static FaultRule Raw(std::vector<std::uint8_t> reply);  // every match (times 0)
    static FaultRule Status(std::uint8_t scsiStatus);
};

// What a command looks like to the matcher.
// The texts are views of the request's own (every command is matched, most against no rule).
struct FaultSubject {
    std::string_view adapter;
    std::string_view path;
    std::optional<std::uint8_t> bmicOpcode;
    std::uint32_t bmicParameter = 0;
    std::optional<std::uint8_t> scsiOpcode;
    std::uint32_t ioctl = 0;
    bool changesState = false;
    bool open = false;  // an Open rather than an I/O control
};

// A rule that fired, with its match number (1 for the first action of the rule).
struct FaultHit {
    FaultRule rule;
    std::uint32_t ordinal = 0;
};

class FaultTable {
public:
    void Add(FaultRule rule);
    void Clear();
    std::size_t Size() const { return rules_.size(); }
    // Counts the subject against every rule it matches and returns the first rule that acts on it.
    std::optional<FaultHit> Match(const FaultSubject& subject);

private:
    struct Entry {
        FaultRule rule;
        std::uint32_t seen = 0;
        std::uint32_t acted = 0;
    };
    std::vector<Entry> rules_;
};

}  // namespace sim
