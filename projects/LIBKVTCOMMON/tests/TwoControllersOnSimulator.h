// Two simulated controllers whose command log tells which controller reads reach the hardware
// and which the command cache answers.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "sim/tests/SimCommandFixture.h"

namespace servicestest {

class TwoControllersOnSimulator : public simtest::SimCommandTest {
protected:
    static constexpr const char* kTwoControllers = R"({"controllers": [
  {"id": "ctl1", "protocol": "ciss", "slot": 3, "model": "ZK RA-420", "serial": "ZKT0CACHE01",
   "firmware": "2.10", "pci": {"vendor": "0xC1A0", "device": "0x0301"},
   "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 300}]},
  {"id": "ctl2", "protocol": "ciss", "slot": 4, "model": "ZK RA-420", "serial": "ZKT0CACHE02",
   "firmware": "2.10", "pci": {"vendor": "0xC1A0", "device": "0x0301"},
   "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 300}]}]})";

    void LoadTwoControllers() { LoadConfig(kTwoControllers); }

    // Reads the controller's identity; answers how many of those reads reached the machine so far.
    std::size_t Identify(const std::string& controller) {
        ConcreteBMICDevice device = Bmic(controller);
        SenseControllerCommand<IdentifyControllerTrait> identify;
        EXPECT_TRUE(identify.Execute(device));
        std::size_t reached = 0;
        for (const auto& record : machine_->Log().BmicSince(0x11))
            if (record.adapter == controller) ++reached;
        return reached;
    }
};

}  // namespace servicestest
