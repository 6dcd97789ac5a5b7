// The controller and drive firmware flashes failing halfway: a clean run records the commands
// each sends to the controller (up to its last state-changing one); then each of those commands
// in turn fails once on a fresh machine, with every fault kind (a read: one, rotating).
// Each trial ends with the firmware and the controller as they were (unchanged), as the clean run
// left them (complete), or with a failure that names what was done; never a success over a
// flash that did not happen. The sweep prints trials / unchanged / complete / named-partial /
// wrong.

#include <functional>
#include <string>
#include <vector>

#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "FLASHMOD/operations/src/controller/WriteFlashArrayControllerFirmware.h"
#include "FLASHMOD/operations/src/drive/WriteFlashPhysicalDrive.h"
#include "FLASHMOD/operations/tests/FlashTestSupport.h"
#include "VELDMOD/core/src/PartlyDone.h"
#include "sim/tests/FaultSweepSupport.h"

namespace {

using flashtest::FlashOnMachine;
using Operations::FirmwareImageRegistry;

class FlashFaultSweep : public FlashOnMachine {
protected:
    // What a reread shows of the flash: each ROM bank, the one that boots, the background pause,
    // what the collect buffer holds, and each drive's firmware.
    std::vector<std::string> FlashState() {
        std::vector<std::string> lines;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers) {
                lines.push_back(c->id + " banks " + c->BankVersion(0) + "/" + c->BankVersion(1) +
                                " boots " + std::to_string(c->flash.bootBank) + " paused " +
                                std::to_string(c->flash.paused) + " collected " +
                                std::to_string(c->flash.collected.Size()));
                for (const auto& drive : c->drives)
                    lines.push_back(c->id + " drive " + drive->location + " firmware " +
                                    drive->firmware);
            }
        });
        return lines;
    }
    Core::OperationReturn FlashController() {
        const std::vector<std::uint8_t> image = flashtest::ControllerImage(40000, "4.10");
        FirmwareImageRegistry::Lease lease = FirmwareImageRegistry::Lend(image);
        return Perform<Operations::WriteFlashArrayControllerFirmware>(
            {{ATTR_NAME_BUFFER_ADDRESS, lease.Handle()},
             {ATTR_NAME_BUFFER_SIZE, std::to_string(image.size())}});
    }
    Core::OperationReturn FlashFirstDrive() {
        const auto drives = Schema::FindDescendants(
            controller_,
            Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)));
        if (drives.Empty()) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        std::string model;
        machine_->Inspect(
            [&](const sim::Hardware& hw) { model = hw.controllers[0]->drives[0]->model; });
        sim::FirmwareImage header;
        header.kind = 'D';
        header.model = model;
        header.version = "N7A1";
        const std::vector<std::uint8_t> image =
            sim::BuildFirmwareImage(header, 70000 - sim::kFirmwareImageHeader - 4);
        FirmwareImageRegistry::Lease lease = FirmwareImageRegistry::Lend(image);
        Common::shared_ptr<Core::DeviceOperation> operation(
            new Operations::WriteFlashPhysicalDrive());
        for (const auto& [name, value] :
             flashtest::Arguments{{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "7"},
                                  {ATTR_NAME_BUFFER_ADDRESS, lease.Handle()},
                                  {ATTR_NAME_BUFFER_SIZE, std::to_string(image.size())}})
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                    Core::AttributeValue(value));
        return (*drives.begin())->PerformOperation(operation);
    }

    // Runs the sweep of flash; every trial on a freshly started fixture.
    void Sweep(const std::string& name, const std::function<Core::OperationReturn()>& flash) {
        Start();
        const std::vector<std::string> before = FlashState();
        const std::uint64_t mark = machine_->Log().Mark();
        ASSERT_TRUE(flash().IsSuccess()) << name << ": the clean run failed";
        const std::vector<std::string> complete = FlashState();
        ASSERT_NE(before, complete) << name << ": the clean run changed nothing";
        std::vector<std::string> commands;
        std::vector<bool> changes;
        std::size_t length = 0;
        for (const sim::CommandRecord& record : machine_->Log().Since(mark)) {
            if (record.adapter != "ctl") continue;
            commands.push_back(record.Describe());
            changes.push_back(record.ChangesState());
            if (record.ChangesState()) length = commands.size();
        }
        // A flash runs in milliseconds here: every kind on every state-changing command.
        const bool every = true;
        simtest::SweepTally tally;
        for (std::size_t index = 0; index < length; ++index) {
            for (const std::size_t kind : simtest::SweepKindsFor(index, changes[index], every)) {
                Start();
                machine_->Inject(simtest::kSweepFaultKinds[kind].make().OnAdapter("ctl").After(
                    static_cast<std::uint32_t>(index)));
                const Core::OperationReturn result = flash();
                machine_->ClearFaults();
                tally.Count(
                    simtest::SweepVerdict(before, FlashState(), complete, !result.IsSuccess(),
                                          !Core::PartlyDoneLine(result).empty()),
                    "command " + std::to_string(index + 1) + " (" + commands[index] + ") " +
                        simtest::kSweepFaultKinds[kind].name);
            }
        }
        tally.Print(name);
        EXPECT_EQ(0u, tally.Wrong()) << name << ":\n" << tally.Wrongs();
    }
};

TEST_F(FlashFaultSweep, AControllerFlashFailingAtAnyCommandIsWholeOrNamed) {
    Sweep("controller flash", [this] { return FlashController(); });
}

TEST_F(FlashFaultSweep, ADriveFlashFailingAtAnyCommandIsWholeOrNamed) {
    Sweep("drive flash", [this] { return FlashFirstDrive(); });
}

}  // namespace
