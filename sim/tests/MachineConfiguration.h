// The configuration lines of a simulated machine, as the write transcripts and the fault sweeps
// compare them: per controller, each logical drive (number, fault tolerance, data and spare drives
// by location, blocks, label), each byte of the controller parameters that is not 0, each port's
// mode and rate limit, and each failed drive.
//
// Thread-safety: reads the machine under its own lock (Machine::Inspect).
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "sim/src/Machine.h"
#include "sim/src/Model.h"

namespace simtest {

// The locations of a controller's drives by index ("#<index>" for one it does not have; "-" for
// none).
inline std::string DriveLocationsOf(const sim::Controller& controller,
                                    const std::vector<std::uint16_t>& indexes) {
    std::map<std::uint16_t, std::string> byIndex;
    for (const auto& drive : controller.drives) byIndex[drive->index] = drive->location;
    std::string text;
    for (const std::uint16_t index : indexes) {
        if (!text.empty()) text += ",";
        const auto found = byIndex.find(index);
        text += found == byIndex.end() ? "#" + std::to_string(index) : found->second;
    }
    return text.empty() ? "-" : text;
}

inline std::vector<std::string> MachineConfiguration(sim::Machine& machine) {
    std::vector<std::string> lines;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& c : hw.controllers) {
            const std::string id = c->id + " ";
            for (const auto& [number, drive] : c->logicalDrives) {
                const sim::LogicalGeometry& g = drive.geometry;
                lines.push_back(id + "ld " + std::to_string(number) + " ft " +
                                std::to_string(g.faultTolerance) + " data " +
                                DriveLocationsOf(*c, g.dataDrives) + " spares " +
                                DriveLocationsOf(*c, g.spareDrives) + " blocks " +
                                std::to_string(g.blocks) + " label '" + drive.label + "'");
            }
            for (std::size_t k = 0; k < c->parameters.size(); ++k)
                if (c->parameters[k] != 0) {
                    char hex[3];
                    std::snprintf(hex, sizeof hex, "%02X", c->parameters[k]);
                    lines.push_back(id + "parameters[" + std::to_string(k) + "] = " + hex + "h");
                }
            for (const sim::Port& port : c->ports)
                lines.push_back(id + "port " + port.name + " mode " + std::to_string(port.mode) +
                                " rate limit " + std::to_string(port.rateLimit));
            for (const auto& drive : c->drives)
                if (drive->failed) lines.push_back(id + "drive " + drive->location + " failed");
        }
    });
    return lines;
}

}  // namespace simtest
