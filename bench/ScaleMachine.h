// The start-up and console benchmarks' machines at scale, built here, never stored: C controllers
// of a supported model with D SAS drives each (every third an SSD), 250 to a box, one RAID 5
// logical drive per 10 drives; and machines of the report machine's kind with D drives.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>

namespace benchmachine {

// C controllers with D SAS drives each.
inline std::string ScaleMachineJson(int controllers, int drives) {
    std::ostringstream json;
    json << R"({"name": "scale", "controllers": [)";
    for (int c = 0; c < controllers; ++c) {
        if (c != 0) json << ",";
        json << R"({"id": "ctl)" << c + 1 << R"(", "protocol": "ciss", "slot": )" << c + 1
             << R"(, "model": "ZK RA-840", "serial": "ZKSCALE)" << c + 1
             << R"(", "firmware": "4.00", "pci": {"vendor": "0x1E2B", "device": "0x0400",)"
             << R"( "subvendor": "0x2000", "subdevice": "0x0100", "address": "0000:)" << (c + 0x10)
             << R"(:00.0"}, "maxLogicalDrives": )" << std::max(64, drives / 10)
             << R"(, "maxPhysicalDrives": )" << (drives <= 256 ? 256 : 4096)
             << R"(, "enclosures": [)";
        const int boxes = (drives + 249) / 250;
        for (int b = 0; b < boxes; ++b)
            json << (b ? "," : "") << R"({"port": "CN)" << b % 2 << R"(", "box": )" << b + 1
                 << R"(, "bays": 250})";
        json << R"(], "drives": [)";
        auto at = [](int d) {
            return "CN" + std::to_string((d / 250) % 2) + ":" + std::to_string(d / 250 + 1) + ":" +
                   std::to_string(d % 250 + 1);
        };
        for (int d = 0; d < drives; ++d)
            json << (d ? "," : "") << R"({"at": ")" << at(d) << R"(", "kind": ")"
                 << (d % 3 == 0 ? "sas-ssd" : "sas-hdd") << R"(", "gb": 300, "serial": "ZK)"
                 << c + 1 << "D" << d << R"("})";
        json << R"(], "logicalDrives": [)";
        for (int l = 0; l + 1 < drives / 10 + 1 && (l + 1) * 10 <= drives; ++l) {
            json << (l ? "," : "") << R"({"raid": "5", "gb": 100, "name": "v)" << l
                 << R"(", "drives": [)";
            for (int d = l * 10; d < l * 10 + 10; ++d)
                json << (d % 10 ? "," : "") << '"' << at(d) << '"';
            json << "]}";
        }
        json << "]}";
    }
    json << "]}";
    return json.str();
}

// A machine of sim/tests/configs/report-1000.json's kind with D drives: one controller in slot 2,
// four external ports, 100 bays a box, the first K of the four drive kinds in turn (K 1 to 4), a
// RAID 5 of six drives of one kind per 125 drives.
inline std::string ReportKindMachineJson(int drives, int kindCount = 4) {
    constexpr int kBays = 100;
    const char* const kinds[] = {"sas-hdd", "sata-hdd", "sas-ssd", "sata-ssd"};
    const int k = std::clamp(kindCount, 1, 4);
    const auto at = [](int d) {
        const int box = d / kBays + 1;
        return std::to_string((box - 1) % 4 + 1) + "E:" + std::to_string(box) + ":" +
               std::to_string(d % kBays + 1);
    };
    std::ostringstream json;
    json << R"({"name": "console-scale", "controllers": [{"id": "big", "protocol": "ciss",)"
         << R"( "slot": 2, "model": "ZK RA-420", "serial": "ZKCON)" << drives
         << R"(", "firmware": "2.10", "pci": {"vendor": "0x1E2B", "device": "0x0400",)"
         << R"( "subvendor": "0x2000", "subdevice": "0x0100"}, "maxLogicalDrives": 64,)"
         << R"( "maxPhysicalDrives": 4096, "ports": [)";
    for (int p = 1; p <= 4; ++p)
        json << (p > 1 ? "," : "") << R"({"name": ")" << p << R"(E", "kind": "external"})";
    json << R"(], "enclosures": [)";
    for (int b = 1; b <= (drives + kBays - 1) / kBays; ++b)
        json << (b > 1 ? "," : "") << R"({"port": ")" << (b - 1) % 4 + 1 << R"(E", "box": )" << b
             << R"(, "bays": )" << kBays << R"(, "sep": false})";
    json << R"(], "drives": [)";
    for (int d = 0; d < drives; ++d)
        json << (d ? "," : "") << R"({"at": ")" << at(d) << R"(", "kind": ")" << kinds[d % k]
             << R"(", "gb": 300, "serial": "ZKC)" << d << R"("})";
    json << R"(], "logicalDrives": [)";
    for (int l = 0; l < drives / 125; ++l) {
        json << (l ? "," : "") << R"({"raid": "5", "gb": 100, "name": "ld)" << l
             << R"(", "drives": [)";
        // Six drives of one kind: every Kth drive from the first of the run.
        for (int n = 0; n < 6; ++n) json << (n ? "," : "") << '"' << at(l * 125 + k * n) << '"';
        json << "]}";
    }
    json << "]}]}";
    return json.str();
}

}  // namespace benchmachine
