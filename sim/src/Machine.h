// sim::Machine: simulated storage hardware behind Platform::DeviceIo, loaded from a JSON
// configuration (Config.h, sim/README.md), answering the buffers the transport packs (controller
// pass-through packet, CSMI, SIS, SCSI and ATA pass-through direct, NVMe miniport). Adapters are
// "\\?\sim#port#<adapter id>", disks "\\?\sim#disk#<adapter id>&<unit>" (unit "ld<n>", "phy<n>",
// "<expander>-phy<n>", "ns<n>") or "\\.\PhysicalDrive<number>", compared without case; a disk's
// miniport requests reach its adapter.
// Every I/O control is logged (CommandLog.h) and checked against the fault rules first. Services()
// is the system's view of the machine, rebuilt on rescan. Tests build one with FromJson.
// Thread-safety: commands to one adapter and its disks run one at a time, beside other adapters';
// rescans, volume controls and whole-machine changes wait for all of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/src/DeviceIo.h"
#include "platform/src/Services.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Model.h"
#include "sim/src/OutsideChanges.h"

namespace sim {

class Machine;
struct MachineState;

// Outcome of loading: a machine, or the error text (file, JSON path, what is wrong).
struct LoadResult {
    std::unique_ptr<Machine> machine;
    std::string error;
    bool ok() const { return machine != nullptr; }
};

// An adapter as the operating system shows it (what discovery puts into an address).
struct AdapterInfo {
    std::string id;
    AdapterKind kind = AdapterKind::Controller;
    std::string path;  // node path (field 4)
    std::string
        protocol;  // field 20: "0" CISS, "2" SIS, "4" PQI over CSMI; empty for HBAs and NVMe
    std::string nodeKind;  // field 23: "ARRAY_CONTROLLER", "CSMI_HBA", "NVME_DEVICE"
    std::string
        target;  // field 21: "CISS:0000000000000000" or "SCSI:<bus>:<target>:<lun>"; else empty
    std::uint16_t slot = 0;
    PciIdentity pci;
    DriverInfo driver;
    std::string serial;
    std::string description;  // device description
};

// A disk as the operating system shows it.
struct DiskInfo {
    std::uint32_t number = 0;
    std::string path;        // "\\?\sim#disk#..."
    std::string deviceName;  // "\\.\PhysicalDrive<number>"
    std::string adapterId;
    std::string unit;     // "ld0", "phy2", "exp1-phy3", "ns1"
    std::string busType;  // "RAID", "SAS", "SATA", "NVME"
    std::string vendor, product, serial;
    std::uint64_t blocks = 0;
    std::uint32_t blockSize = 512;
};

class Machine final : public Platform::DeviceIo {
public:
    // Loads a configuration text; `source` names it in error texts.
    static LoadResult FromJson(const std::string& text,
                               const std::string& source = "<configuration>");
    // Loads a configuration file.
    static LoadResult FromFile(const std::string& path);

    explicit Machine(std::unique_ptr<Hardware> hardware);
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Platform::DeviceIo.
    Platform::OpenResult Open(const std::string& path, Platform::Access access) override;
    void Close(Platform::Handle handle) override;
    bool IoControl(Platform::Handle handle, std::uint32_t code, const void* in, std::uint32_t inLen,
                   void* out, std::uint32_t outLen, std::uint32_t& returned,
                   std::uint32_t& error) override;
    // Simulated devices need no pause between requests: the pause is only counted.
    void Pace(std::uint32_t milliseconds) override;
    // The pauses asked for so far, in milliseconds.
    std::uint64_t PacedMilliseconds() const { return paced_.load(); }

    // The adapters, in configuration order (controllers, HBAs, NVMe).
    std::vector<AdapterInfo> Adapters() const;
    // The node path of an adapter; empty when there is none of that id.
    std::string AdapterPath(const std::string& id) const;
    // The disks the operating system shows now (since the last rescan, and still there), by number.
    std::vector<DiskInfo> Disks() const;
    // The operating system rescans its buses: disks of logical drives created since appear, those
    // of deleted ones disappear (also done by IOCTL_SCSI_RESCAN_BUS to any adapter).
    void Rescan();
    // Every platform service the machine provides (all but the clock): install them together,
    //   Platform::ScopedServices scope(machine->Services());
    Platform::ServiceSet Services();
    // Keeps the registry's settings in this directory (default: in memory only).
    void UseSettingsDirectory(const std::string& directory);

    // The command log.
    CommandLog& Log() { return log_; }
    const CommandLog& Log() const { return log_; }
    // Adds a fault rule (counting starts now); removes all of them.
    void Inject(FaultRule rule);
    void ClearFaults();
    // Handles opened and not closed.
    std::size_t OpenHandleCount() const;

    // Every controller starts again: settings waiting for a restart take effect and queued drive
    // programs run (RebootController in sim/src/controller/ControllerFirmware.h); NVMe devices
    // run the firmware slot chosen for the next reset.
    void Reboot();

    // The system's program folder: a temporary directory of this machine, made by the first
    // WriteProgramFile and removed with the machine.
    std::string ProgramFolder() const;
    // Writes a file below the program folder (folders made as needed); with `size` larger than
    // the content, a sparse file of that size whose last bytes are the content.
    bool WriteProgramFile(const std::string& relativePath, const std::string& content,
                          std::uint64_t size = 0);

    // Runs `visit` on the firmware state under the machine's lock (for tests and tools).
    void Inspect(const std::function<void(const Hardware&)>& visit) const;
    // The same for a change made outside any command (as another tool makes it): noted for the
    // verify mode (Common::Reuse::NoteChangedOutside) as a change of every adapter, or with
    // adapterId of that adapter alone. Reboot and Rescan are noted so too.
    void Modify(const std::function<void(Hardware&)>& change);
    void Modify(const std::string& adapterId, const std::function<void(Hardware&)>& change);
    // From now on another program's changes appended to file are applied before each I/O control
    // (OutsideChanges.h). Called before the machine serves.
    void WatchOutsideChanges(const std::string& file);

private:
    std::unique_ptr<MachineState> impl_;
    std::unique_ptr<OutsideChanges> outside_;
    std::string programFolder_;
    bool programFolderMade_ = false;
    CommandLog log_;
    std::atomic<std::uint64_t> paced_{0};
};

}  // namespace sim
