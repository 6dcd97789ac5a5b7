/*
 * Builds up a text that sets each request beside its effects on the simulated machine, for
 * comparison with a stored golden copy. A step sends its request through the caller's function,
 * then appends the reply, the state-changing commands logged meanwhile and the configuration
 * differences. Values that vary between runs are masked or dropped, since they would break the
 * comparison.
 */
#include "LIBKVTCLIENT/tests/support/Transcript.h"

#include <nlohmann/json.hpp>

#include "sim/tests/FaultSweepSupport.h"
#include "sim/tests/MachineConfiguration.h"

namespace kvt_test {

namespace {

// The state-changing commands since mark, as the log describes them without the sequence.
std::vector<std::string> StateChangesText(const sim::Machine& machine, std::uint64_t mark) {
    std::vector<std::string> lines;
    // The record is a copy, so clearing its command block below leaves the log's own entry intact.
    for (sim::CommandRecord record : machine.Log().StateChangesSince(mark)) {
        // An NVMe command block carries the addresses of this process's buffers.
        if (record.nvmeOpcode) record.cdb.clear();
        const std::string line = record.Describe();
        // Cuts through the first space; with no space, npos + 1 wraps to 0 and the whole line
        // stays.
        lines.push_back(line.substr(line.find(' ') + 1));
    }
    return lines;
}

}  // namespace

std::vector<std::string> MachineConfiguration(sim::Machine& machine) {
    return simtest::MachineConfiguration(machine);
}

// The reply as indented JSON; a page's identity (random, new each run) shows as "<page>".
std::string IndentedReply(const std::string& reply) {
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(reply, nullptr, false);
    // A reply that is not JSON goes into the transcript verbatim.
    if (json.is_discarded()) return reply;
    // The identity may sit at the top level or inside RequestResult; an empty one stays empty, so
    // the transcript still shows that none was given.
    for (nlohmann::ordered_json* page :
         {&json, json.contains("RequestResult") ? &json["RequestResult"] : nullptr})
        if (page && page->is_object() && page->contains("PageId") &&
            !(*page)["PageId"].get<std::string>().empty())
            (*page)["PageId"] = "<page>";
    return json.dump(1);
}

Transcript::Transcript(sim::Machine& machine)
    : machine_(machine), configuration_(MachineConfiguration(machine)) {}

void Transcript::Step(const std::string& request, const std::function<std::string()>& send) {
    // Taken before sending, so commands from earlier steps or from between steps are not listed.
    const std::uint64_t mark = machine_.Log().Mark();
    text_ += ">> " + request + "\n";
    text_ += IndentedReply(send()) + "\n";
    const std::vector<std::string> commands = StateChangesText(machine_, mark);
    if (!commands.empty()) {
        text_ += "== commands\n";
        for (const std::string& line : commands) text_ += line + "\n";
    }
    const std::vector<std::string> now = MachineConfiguration(machine_);
    const std::string changes = simtest::SweepDifference(configuration_, now);
    if (!changes.empty()) text_ += "== changes\n" + changes;
    // The next step is compared with this state, so each change shows up once, under the step
    // after which it was first seen.
    configuration_ = now;
}

void Transcript::Note(const std::string& line) {
    text_ += "## " + line + "\n";
}

}  // namespace kvt_test
