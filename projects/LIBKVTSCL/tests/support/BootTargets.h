// kvt_test::MakeBootTarget: a drive behind a simulated RAID controller made the controller's
// primary boot volume (its long unique id, the SAS address, in sPrimaryBootLUN), on a controller
// that says it supports boot volumes; with exposed, every drive of the controller also reports
// itself seen by the operating system (dwMiscDriveFlags bit 8). For a prepare step of
// kvt_test::ConsoleOverHttp, before anything reads the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/src/Model.h"

namespace kvt_test {

inline void MakeBootTarget(sim::Controller& controller, const std::string& serial, bool exposed) {
    sim::ReplyOverrides& o = controller.overrides;
    // Extended flags valid (bit 20), expansion (22) and boot volumes (28) supported; a
    // flash-backed cache (31) where the controller has one.
    const bool supercap = controller.cacheMib != 0 && controller.cacheBackup == "supercap";
    o.SetField("IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags",
               0x10500000u | (supercap ? 0x80000000u : 0u));
    if (exposed) o.SetField("PHYSICAL_DRIVE_STATUS", "dwMiscDriveFlags", 0x100);
    for (const auto& drive : controller.drives)
        if (drive->serial == serial)
            for (std::size_t k = 0; k < drive->sasAddress.size(); ++k)
                o.SetField("CONTROLLER_PARAMETERS", "sPrimaryBootLUN", drive->sasAddress[k], k);
}

}  // namespace kvt_test
