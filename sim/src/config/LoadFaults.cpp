// The configuration's fault rules ("faults" list): what a rule watches, when it acts and how.

#include <cstdint>
#include <string>

#include "platform/src/WinErrors.h"
#include "sim/src/config/ConfigCompiler.h"

namespace sim::config {

// Turns one entry of the fault list into a FaultRule and appends it to faults_. It settles the
// action word first, then the filters (adapter, path, opcodes, ioctl), then the counts, and last
// the fields that belong to the chosen action. A named adapter is looked up in ids_, so the
// adapters' ids must be in there before a rule is read. The rule is built in a local and pushed as
// the last step, so a refused entry adds nothing to faults_.
bool Compiler::FaultAt(const json& j, const std::string& path) {
    if (!r_.Object(j, path,
                   {"action", "status",    "adapter", "controller",    "path",       "bmic",
                    "opcode", "parameter", "scsi",    "ioctl",         "writesOnly", "after",
                    "times",  "error",     "sense",   "commandStatus", "scsiStatus", "bytes",
                    "reply",  "keepData",  "comment"})) {
        return false;
    }
    FaultRule f;
    std::string action;
    // Three keys have a second spelling: "status" for "action", "controller" for "adapter" and
    // "opcode" for "bmic". When both are given the first spelling wins and the other passes the
    // key check unread.
    const char* actionKey = r_.Has(j, "action") ? "action" : "status";
    if (!r_.Choice(j, path, actionKey, action,
                   {"open", "error", "busy", "reject", "check", "command-status", "scsi-status",
                    "short", "shrink", "raw", "hang"})) {
        return false;
    }
    // Choice passes an absent key and leaves the word empty, so a missing action is caught here.
    if (action.empty())
        return r_.Fail(Reader::At(path, "action"),
                       "missing (open, error, busy, reject, check, command-status, scsi-status, "
                       "short, shrink, raw, hang)");
    std::string adapter;
    if (!r_.Text(j, path, r_.Has(j, "adapter") ? "adapter" : "controller", adapter, false, 32))
        return false;
    // A rule without an adapter skips the lookup and keeps an empty f.adapter.
    if (!adapter.empty() && !ids_.count(adapter))
        return r_.Fail(path, "no adapter \"" + adapter + "\"");
    f.adapter = adapter;
    if (!r_.Text(j, path, "path", f.path, false)) return false;
    const char* bmicKey = r_.Has(j, "bmic") ? "bmic" : "opcode";
    if (r_.Has(j, bmicKey)) {
        std::uint8_t op = 0;
        if (!r_.Num(j, path, bmicKey, op, true, 0, 255)) return false;
        f.bmicOpcode = op;
    }
    // The parameter narrows a BMIC opcode, so the opcode has to be read before this test.
    if (r_.Has(j, "parameter")) {
        if (!f.bmicOpcode) return r_.Fail(Reader::At(path, "parameter"), "needs \"bmic\"");
        std::uint32_t parameter = 0;
        if (!r_.Num(j, path, "parameter", parameter, true, 0, 0xFFFFFFFF)) return false;
        f.bmicParameter = parameter;
    }
    if (r_.Has(j, "scsi")) {
        std::uint8_t op = 0;
        if (!r_.Num(j, path, "scsi", op, true, 0, 255)) return false;
        f.scsiOpcode = op;
    }
    if (r_.Has(j, "ioctl")) {
        std::uint32_t code = 0;
        if (!r_.Num(j, path, "ioctl", code, true, 0, 0xFFFFFFFF)) return false;
        f.ioctl = code;
    }
    if (!r_.Boolean(j, path, "writesOnly", f.stateChangingOnly) ||
        !r_.Num(j, path, "after", f.after, false, 0, 1u << 30)) {
        return false;
    }
    // The default count depends on the action: 0 for reject, shrink and raw, 1 for the others. It
    // has to be set before the read below, which replaces it only when "times" is given.
    f.times = action == "reject" || action == "shrink" || action == "raw" ? 0 : 1;
    if (!r_.Num(j, path, "times", f.times, false, 0, 1u << 30)) return false;
    if (action == "open") {
        f.action = FaultAction::FailOpen;
        f.error = Platform::kErrorFileNotFound;
        if (!r_.Num(j, path, "error", f.error, false, 1, 0xFFFF)) return false;
    } else if (action == "error" || action == "busy") {
        f.action = FaultAction::IoError;
        // "busy" and "error" are the same action with different default codes; an explicit "error"
        // number replaces either default, so "busy" with its own code is accepted.
        f.error = action == "busy" ? Platform::kErrorBusy : Platform::kErrorIoDevice;
        if (!r_.Num(j, path, "error", f.error, false, 1, 0xFFFF)) return false;
    } else if (action == "reject") {
        f.action = FaultAction::Reject;
    } else if (action == "hang") {
        f.action = FaultAction::Hang;
    } else if (action == "check") {
        f.action = FaultAction::CheckCondition;
        const auto it = j.find("sense");
        const std::string at = Reader::At(path, "sense");
        if (it == j.end() || !it->is_array() || it->size() != 3)
            return r_.Fail(at, "expected [key, asc, ascq]");
        std::uint8_t values[3] = {};
        // The number reader takes an object and a key, so each array element is wrapped as {"v":
        // element} to get the same range checks. The sense key is a four-bit field and stops at
        // 15; the two codes after it are full bytes.
        for (std::size_t k = 0; k < 3; ++k) {
            const json wrap = {{"v", (*it)[k]}};
            if (!r_.Num(wrap, Reader::At(at, k), "v", values[k], true, 0, k == 0 ? 15 : 255))
                return false;
        }
        f.senseKey = values[0];
        f.asc = values[1];
        f.ascq = values[2];
        bool keepData = false;
        if (!r_.Boolean(j, path, "keepData", keepData)) return false;
        // The variant that keeps the data is a separate action with the same sense values, so it
        // replaces the action set above.
        if (keepData) f.action = FaultAction::CheckConditionWithData;
    } else if (action == "scsi-status") {
        f.action = FaultAction::ScsiStatus;
        if (!r_.Num(j, path, "scsiStatus", f.scsiStatus, true, 1, 0xFF)) return false;
    } else if (action == "command-status") {
        f.action = FaultAction::CommandStatus;
        if (!r_.Num(j, path, "commandStatus", f.commandStatus, true, 1, 0xFFFF)) return false;
    } else if (action == "raw") {
        f.action = FaultAction::RawReply;
        const auto it = j.find("reply");
        const std::string at = Reader::At(path, "reply");
        // An empty array is accepted and gives an empty reply; the upper limit is 65536 bytes.
        if (it == j.end() || !it->is_array() || it->size() > (1u << 16))
            return r_.Fail(at, "expected [byte, ...]");
        for (std::size_t k = 0; k < it->size(); ++k) {
            const json wrap = {{"v", (*it)[k]}};
            std::uint8_t value = 0;
            if (!r_.Num(wrap, Reader::At(at, k), "v", value, true, 0, 255)) return false;
            f.reply.push_back(value);
        }
    } else {
        // Only "short" and "shrink" can get here, since Choice has refused other words. "short"
        // may ask for 0 bytes, "shrink" needs at least 1.
        f.action = action == "short" ? FaultAction::ShortReply : FaultAction::ShrinkingReply;
        if (!r_.Num(j, path, "bytes", f.bytes, true, action == "short" ? 0 : 1, 1u << 24))
            return false;
    }
    faults_.push_back(std::move(f));
    return true;
}

}  // namespace sim::config
