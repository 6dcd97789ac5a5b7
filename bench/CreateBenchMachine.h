// What the create benchmarks share: a machine of one simulated controller (slot 3) with D
// unassigned 1.2 TB SAS drives in boxes of 25 bays on connector CN0 and room for 256 logical
// drives, whose arrays may hold every drive; and a hash of the writes a run sent, so that two
// builds can be shown to send the same writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/src/CommandLog.h"
#include "sim/src/Model.h"

namespace benchmachine {

inline std::string UnassignedDriveMachine(int count) {
    std::string drives;
    for (int n = 0; n < count; ++n) {
        if (n) drives += ",";
        drives += "{\"at\": \"CN0:" + std::to_string(n / 25 + 1) + ":" +
                  std::to_string(n % 25 + 1) +
                  "\", \"kind\": \"sas-hdd\", \"gb\": 1200, \"serial\": \"ZKB" +
                  std::to_string(100000 + n) + "\"}";
    }
    std::string boxes;
    for (int b = 1; b <= (count + 24) / 25; ++b)
        boxes += std::string(b > 1 ? "," : "") +
                 "{\"port\": \"CN0\", \"box\": " + std::to_string(b) + ", \"bays\": 25}";
    return "{\"name\": \"create-bench\", \"controllers\": [{\"id\": \"ctl\", \"protocol\": "
           "\"ciss\", "
           "\"slot\": 3, \"model\": \"ZK RA-840\", \"serial\": \"ZKBENCH001\", \"firmware\": "
           "\"2.10\", \"pci\": {\"vendor\": \"0x1E2B\", \"device\": \"0x0400\", \"subvendor\": "
           "\"0x2000\", \"subdevice\": \"0x0100\"}, \"maxLogicalDrives\": 256, "
           "\"maxPhysicalDrives\": 256, \"cache\": {\"mib\": 4096, \"backup\": \"battery\", "
           "\"state\": \"ok\"}, \"enclosures\": [" +
           boxes + "], \"drives\": [" + drives + "]}]}";
}

// One array of all the drives: the controller allows that many per array.
inline void AllowEveryDriveInOneArray(sim::Hardware& hw) {
    hw.controllers.front()->overrides.SetField("IDENTIFY_CONTROLLER",
                                               "wMaximumPhysicalDrivesPerLogicalUnit", 256);
}

// FNV-1a over the descriptions of the writes, without their sequence numbers.
inline double WritesHash(const std::vector<sim::CommandRecord>& writes) {
    std::uint32_t hash = 2166136261u;
    for (const sim::CommandRecord& record : writes) {
        const std::string line = record.Describe();
        for (const char c : line.substr(line.find(' ') + 1)) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 16777619u;
        }
    }
    return static_cast<double>(hash);
}

}  // namespace benchmachine
