// Golden transcripts of writes on a simulated machine: what was asked, what came back, which
// commands that change state the simulator received meanwhile, and how its configuration changed.
//
// Each Step writes
//     >> <request>
//     <reply, JSON re-indented (one blank per level, members in their order), else as it came>
//     == commands
//     <each state-changing command of the simulator's log, without its sequence number>
//     == changes
//     - <configuration line gone>   + <configuration line new>
// leaving out an empty section. The configuration lines (MachineConfiguration) name, per
// controller, each logical drive (number, fault tolerance, data and spare drives by location,
// blocks, label), each byte of the controller parameters that is not 0, each port's mode and
// rate limit, and each failed drive. Compare the text with kvt::test::ExpectGolden.
//
// The requests may be anything with a text: the pages' URLs here, the console's command lines in
// its tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/src/Machine.h"

namespace kvt_test {

std::vector<std::string> MachineConfiguration(sim::Machine& machine);
// The reply re-indented when it is JSON; else the text itself.
std::string IndentedReply(const std::string& reply);

class Transcript {
public:
    explicit Transcript(sim::Machine& machine);

    // Records request, runs send, records the reply it answers and what the machine saw.
    void Step(const std::string& request, const std::function<std::string()>& send);
    // A line of the test's own (what comes next, say).
    void Note(const std::string& line);
    const std::string& Text() const { return text_; }

private:
    sim::Machine& machine_;
    std::vector<std::string> configuration_;
    std::string text_;
};

}  // namespace kvt_test
