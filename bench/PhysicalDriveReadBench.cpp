// The physical drive read (ReadPhysicalDriveInfo) of every drive of a 256-drive controller: 16
// boxes of 16 bays holding SAS and SATA hard drives, SAS and SATA solid-state drives and NVMe
// drives in turn; the controller supports multi-path, extended drive data, self-encrypting drive
// information and NVMe PCIe data, and every drive is stamped (so healthy drives read their
// statistics).
//
// BM_PhysicalDriveReadPass: one read of all 256 drives. Argument cache: 0 cold, every command
// reaches the simulator; 1 warm, the command cache is on for the controller and was filled by a
// first pass (a repeat pass of an unchanged machine). Counters: commands the commands that reached
// the simulator in the last pass (BMIC, SCSI and ATA), perDrive the same per drive, bmic the BMIC
// commands among them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/reads/ReadPhysicalDriveInfo.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "bench/BenchMachine.h"
#include "sim/src/Machine.h"
#include "sim/src/controller/ControllerFirmware.h"

namespace {

constexpr std::uint16_t kReadDrives = 256;

std::string ReadBenchConfig() {
    static const char* const kKinds[] = {"sas-hdd", "sas-ssd", "sata-hdd", "sata-ssd", "nvme-ssd"};
    std::string drives;
    for (unsigned k = 0; k < kReadDrives; ++k) {
        if (k) drives += ",\n";
        drives += "{\"at\": \"1I:" + std::to_string(1 + k / 16) + ":" + std::to_string(1 + k % 16) +
                  "\", \"kind\": \"" + kKinds[k % 5] + "\", \"gb\": 960}";
    }
    return R"({"name": "physical-read-bench", "controllers": [
      {"id": "big", "model": "ZK RA-1680", "serial": "ZKTPDBENCH1", "firmware": "4.02",
       "pci": {"vendor": "0xC1A0", "device": "0x0401"}, "maxPhysicalDrives": 256,
       "drives": [)" +
           drives + "]}]}";
}

class ReadBenchMachine : public benchmachine::ControllerMachine {
public:
    ReadBenchMachine() : ControllerMachine(sim::Machine::FromJson(ReadBenchConfig())) {
        if (!error.empty()) return;
        // Every drive is stamped.
        machine->Modify([](sim::Hardware& hw) {
            hw.controllers[0]->overrides.SetField("PHYSICAL_DRIVE_STATUS", "bDriveStamped", 1);
        });
        const DeviceAddress::Fields f = fields;
        for (const char* name :
             {ATTR_NAME_MULTI_PATH_SUPPORTED, ATTR_NAME_EXTENDED_DRIVE_DATA_SUPPORTED,
              ATTR_NAME_SED_INFO_SUPPORTED, ATTR_NAME_ID_PHYS_DRIVE_PCIE_INFO_SUPPORTED})
            controller->SetAttributeFromString(name,
                                               "ATTR_VALUE_" + std::string(name + 10) + "_TRUE");
        for (std::uint16_t index = 0; index < kReadDrives; ++index) {
            DeviceAddress::Fields d = f;
            d[DeviceAddress::kParentTarget] = f[DeviceAddress::kTarget];
            const auto lun = sim::PhysicalDeviceLun(index);
            static const char* digits = "0123456789ABCDEF";
            std::string target = "CISS:";
            for (const std::uint8_t b : lun) {
                target += digits[b >> 4];
                target += digits[b & 15];
            }
            d[DeviceAddress::kTarget] = target;
            d[DeviceAddress::kNodeKind] = "PHYSICAL_DRIVE";
            Core::DevicePtr drive(new Schema::PhysicalDrive(DeviceAddress::Join(d), index,
                                                            PhysicalDriveType::Data, 0));
            controller->ReceiveDevice(drive);
            drivesInTree.push_back(drive);
        }
    }
    bool ReadAll() {
        bool ok = true;
        for (const Core::DevicePtr& drive : drivesInTree) {
            Common::shared_ptr<Core::DeviceOperation> read(new Operations::ReadPhysicalDriveInfo());
            ok = drive->PerformOperation(read).IsSuccess() && ok;
        }
        return ok;
    }
    void Count(benchmark::State& state) {
        state.PauseTiming();
        commands = bmic = 0;
        for (const auto& r : machine->Log().Records()) {
            if (r.bmicOpcode || !r.cdb.empty() || r.ataCommand) ++commands;
            if (r.bmicOpcode) ++bmic;
        }
        machine->Log().Clear();
        state.ResumeTiming();
    }

    std::size_t commands = 0, bmic = 0;
    std::vector<Core::DevicePtr> drivesInTree;
};

void BM_PhysicalDriveReadPass(benchmark::State& state) {
    ReadBenchMachine sim;
    if (!sim.error.empty()) return state.SkipWithError(sim.error.c_str());
    sim.SetCache(state.range(0) != 0);
    // The first pass learns the transfer sizes and fills the cache when it is on.
    if (!sim.ReadAll()) return state.SkipWithError("a read failed");
    sim.machine->Log().Clear();
    for (auto _ : state) {
        if (!sim.ReadAll()) return state.SkipWithError("a read failed");
        sim.Count(state);
    }
    state.counters["commands"] = static_cast<double>(sim.commands);
    state.counters["perDrive"] = static_cast<double>(sim.commands) / kReadDrives;
    state.counters["bmic"] = static_cast<double>(sim.bmic);
}
BENCHMARK(BM_PhysicalDriveReadPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
