// A Pyrox with settable identity texts and a fixed clock, shared by the builder and dump tests.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "COMMANDMOD/core/src/pyrox/Pyrox.h"

namespace pyroxtest {

class TestPyrox : public Pyrox {
public:
    TestPyrox() {
        SetLocalTimeSource([] {
            std::tm t{};
            t.tm_year = 2024 - 1900;
            t.tm_mon = 2;
            t.tm_mday = 5;
            t.tm_hour = 14;
            t.tm_min = 7;
            t.tm_sec = 9;
            return t;
        });
    }

    std::string model = "EXAMPLE-DRIVE-MODEL-01";
    std::string revision = "HPD1";
    std::string target = "HPD2";
    std::string serial = "ZX0001";
    std::string interfaceCode = "0101";
    bool appendDriveSteps = false;  // the reset and restart steps of a drive update
    bool appendEmpty = false;       // one empty control and one empty SCSI instruction

protected:
    std::string GetDriveModel() override { return model; }
    std::string GetFirmwareRevision() override { return revision; }
    std::string GetSerialNumber() override { return serial; }
    std::string GetInterfaceCode() override { return interfaceCode; }
    std::string GetTargetRevision() override { return target; }

    void BuildInstructions(const std::uint8_t* data, std::uint32_t dataSize, std::uint32_t mode,
                           bool optionFlag, std::uint32_t transferSize) override {
        Pyrox::BuildInstructions(data, dataSize, mode, optionFlag, transferSize);
        if (appendDriveSteps) {
            AddInstruction(std::make_unique<CtrlSleepInstruction>(10000));
            AddInstruction(std::make_unique<CtrlBusDeviceResetInstruction>());
            AddInstruction(std::make_unique<CtrlSleepInstruction>(2000));
            AddInstruction(std::make_unique<StartStopUnitInstruction>());
            AddInstruction(std::make_unique<TestUnitReadyInstruction>());
        }
        if (appendEmpty) {
            AddInstruction(std::make_unique<CtrlInstruction>());
            AddInstruction(std::make_unique<ScsiInstruction>());
        }
    }
};

}  // namespace pyroxtest
