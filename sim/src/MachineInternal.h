// Internal to the machine: its state (adapters, disks, handles, faults) and one I/O control being
// served, shared by Machine.cpp (open, close, dispatch), the transports (sim/src/transport/,
// decoding the buffers) and the operating system's view (sim/src/os/).
//
// Thread-safety: everything here is used under MachineState::mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "COMMON/src/Synchronization.h"
#include "platform/src/DeviceIo.h"
#include "platform/src/Firmware.h"
#include "platform/src/MemoryServices.h"
#include "platform/src/NamedLock.h"
#include "platform/src/SettingsRegistry.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Model.h"
#include "sim/src/device/Exchange.h"
#include "sim/src/device/ScsiDisk.h"

namespace sim {

struct AdapterRef {
    AdapterKind kind = AdapterKind::Controller;
    Controller* controller = nullptr;
    Hba* hba = nullptr;
    NvmeDevice* nvme = nullptr;
    OtherAdapter* other = nullptr;
    std::string id;
    std::string path;
    std::vector<std::string> channelPaths;  // IDE channels: their storage-port paths
    std::size_t index = 0;
};

// A disk the operating system shows, found anew on every use (logical drives come and go).
struct DiskRef {
    std::string key;  // "<adapter>&<unit>", stable
    std::size_t adapter = 0;
    std::string unit;
    LogicalDrive* ld = nullptr;
    Drive* drive = nullptr;
    Namespace* ns = nullptr;
    std::string busType;       // "RAID", "SAS", "SATA", "NVME", "ATA", "SCSI"
    ScsiAddress scsi;          // what the operating system puts into a pass-through header
    std::uint8_t channel = 0;  // IDE channel
    BlockStore* Media() const;
};

// An open handle.
struct Node {
    std::string path;
    std::size_t adapter = 0;
    std::string diskKey;  // empty for an adapter node
    int volume = -1;      // a volume node: its index in Hardware::volumes
};

// A disk's device node as a rescan built it, with the names it was built from: the next rescan
// builds again only the nodes whose names changed.
// What a rescan reads of every memo comes first, where the first touch brings it in.
struct DiskNodeMemo {
    std::uint64_t rescan = 0;  // the last rescan that showed the disk (0: not built yet)
    std::size_t adapter = 0;
    bool sata = false;
    std::string vendor, product, busType, unit;
    Platform::NodeSpec spec;
    std::string interfacePath;
};

// What a rescan built the device tree from (beside the disks' nodes, DiskNodeMemo): the adapters'
// nodes, their interface paths, and each shown disk's adapter, channel and key in tree order.
struct TreeLayout {
    std::vector<Platform::NodeSpec> adapters;
    std::vector<std::string> paths;
    std::vector<std::tuple<std::size_t, std::uint8_t, std::string>> disks;
    // A disk of a key shown twice took a node of its own (not its key's DiskNodeMemo).
    bool aside = false;
};

struct MachineState {
    // Held shared by a command to one adapter or its disks, which also holds that adapter's lock
    // (adapterMutexes), and by opens: commands to different adapters run side by side. Held
    // exclusive by what reaches the machine as a whole: rescans, volume controls, fault and
    // hardware changes.
    mutable Common::Synchronization::MachineMutex mutex;
    std::deque<Common::Synchronization::AdapterMutex> adapterMutexes;  // one per adapter, by index
    mutable Common::Synchronization::HardwareLeafMutex handlesMutex;   // handles and next
    mutable Common::Synchronization::HardwareLeafMutex
        faultsMutex;  // the match counts of faults, under a shared hold
    std::unique_ptr<Hardware> hw;
    std::vector<AdapterRef> adapters;
    FaultTable faults;
    // Shared with the I/O controls under way on them, which a Close does not wait for. In the
    // order they were opened, so by handle: a command opens, uses and closes its node, and a
    // list takes no allocation for that where a map took one per open.
    std::vector<std::pair<Platform::Handle, std::shared_ptr<const Node>>> handles;
    // By adapter index, the node last opened on an adapter path (under handlesMutex).
    std::vector<std::shared_ptr<const Node>> adapterNodes;
    Platform::Handle next = 1;
    std::unordered_map<std::string, std::uint32_t> diskNumbers;  // stable numbers by disk key
    std::uint32_t nextDisk = 0;
    std::vector<std::string> shown;  // disk keys the OS shows, by number (until a rescan)
    // Positions in shown by lower-case key and by disk number (rebuilt with shown): an open or
    // an I/O control on one disk of thousands must not go through them all.
    std::unordered_map<std::string, std::vector<std::size_t>> shownByLowerKey;
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> shownByNumber;
    AdapterRef none;  // the adapter of a volume node

    // The operating system's view, rebuilt by Rescan.
    Platform::MemoryConfigManager configManager;
    std::unordered_map<std::string, DiskNodeMemo> diskNodes;  // by disk key, as the last rescan
    std::uint64_t rescans = 0;                                // rescans so far
    std::unique_ptr<TreeLayout> tree;                         // the tree's, once built
    // The last rescan's live disks in listing order, with each one's number and node memo (null
    // when not kept): a rescan that lists the same keys in the same order reads them here, not by
    // key. A memo a rescan stamped stays in diskNodes until the next rescan's sweep.
    struct ListedDisk {
        std::string key;
        std::uint32_t number = 0;
        DiskNodeMemo* memo = nullptr;
    };
    std::vector<ListedDisk> listed;
    // Every memo in diskNodes is one of listed's (a key listed twice keeps none there).
    bool listedHoldsMemos = false;
    Platform::MemoryVolumes volumes;
    Platform::MemoryFirmware firmware;
    Platform::SettingsRegistry registry;
    Platform::MemoryFiles files;
    // The controllers are this machine's alone, and so are their locks: the computer's lock
    // directory would join test processes that play machines with the same controllers.
    Platform::MemoryNamedLock namedLocks;

    // The disks the hardware offers now (exposed logical drives, HBA drives, namespaces, other
    // adapters' disks), in configuration order.
    std::vector<DiskRef> LiveDisks();
    // The disks adapter a offers now, in the same order; with onlyKey, only those of that key.
    void LiveDisksOf(std::size_t a, std::vector<DiskRef>& out, const std::string* onlyKey);
    // The first disk of key the hardware offers now (the first LiveDisks gives of that key).
    // With lockAdapter, its adapter's state is read under the adapter's lock (for a caller
    // holding the machine shared and no adapter's lock).
    std::optional<DiskRef> LiveDisk(const std::string& key, bool lockAdapter = false);
    // The first shown disk, in the order of Disks(), that an open of path names (its interface
    // path or its physical-drive name, either in any case).
    std::optional<DiskRef> ShownDiskAt(const std::string& path);
    // Indexes shown's positions from `from` on in shownByLowerKey and shownByNumber, which hold
    // those before it already (from 0: both are rebuilt).
    void IndexShown(std::size_t from = 0);
    // The disks shown (since the last rescan) that still exist, by number.
    std::vector<DiskRef> Disks();
    // Those of live (a LiveDisks listing) that are shown, in the order of Disks().
    std::vector<DiskRef> ShownOf(const std::vector<DiskRef>& live) const;
    // A shown disk that still exists.
    std::optional<DiskRef> FindDisk(const std::string& key);
    DiskProfile ProfileOf(const DiskRef& d) const;
    // The number a rescan gave the disk of key (0 when none did); adds no entry.
    std::uint32_t DiskNumberOf(const std::string& key) const {
        const auto found = diskNumbers.find(key);
        return found == diskNumbers.end() ? 0 : found->second;
    }
    // Shows the disks the hardware offers now (new ones get the next number) and rebuilds the
    // device tree and the volume list.
    void Rescan();
    // Builds the ROM image, the driver files and the hardware keys (once, at construction).
    void BuildFixedServices();
    // The adapter an open path names (SIZE_MAX when none).
    std::size_t AdapterOfPath(const std::string& path) const;
};

// One I/O control being served.
struct Call {
    MachineState& m;
    CommandLog& log;
    const Node& node;
    AdapterRef& adapter;
    std::uint32_t code;
    std::vector<std::uint8_t>& packet;  // the input, edited in place into the output
    // The node's owner: the records of the call share the node's path with it.
    const std::shared_ptr<const Node>* nodeOwner = nullptr;
    std::uint32_t error = 0;   // Windows error when the control fails
    std::uint32_t outLen = 0;  // the caller's output buffer size
    // The packet's bytes from here on are as they came in (a transport that knows sets it).
    std::size_t changedEnd = std::numeric_limits<std::size_t>::max();

    struct Begun {
        std::uint64_t sequence = 0;
        std::optional<FaultHit> hit;
    };
    // Logs the decoded request and finds the fault that acts on it (a caller done with the
    // record moves it in: the log keeps it).
    Begun Begin(CommandRecord&& rec);
    Begun Begin(const CommandRecord& rec) { return Begin(CommandRecord(rec)); }
    // Records the outcome of a request.
    void End(const Begun& b, const Exchange& x) {
        // A record comes into the log without an outcome: one that succeeded has none to add.
        if (x.scsiStatus != 0 || x.commandStatus != 0)
            log.Complete(b.sequence, 0, x.scsiStatus, x.commandStatus);
    }
    // Ends a request whose I/O control fails (always false).
    bool FailWith(const Begun& b, std::uint32_t err);
    // True (and the control failed) when the fault fails the I/O control itself.
    bool IoFault(const Begun& b);
    // Fails an I/O control that nobody decodes (logged as "other").
    bool Unsupported(std::uint32_t err);
};

// Applies a fault that replaces the device's answer; true when the device must not run.
bool PreFault(const std::optional<FaultHit>& hit, Exchange& x);
// Applies a fault that cuts the device's answer.
void PostFault(const std::optional<FaultHit>& hit, Exchange& x);

template <typename Execute>
void RunWithFaults(const std::optional<FaultHit>& hit, Exchange& x, Execute&& execute) {
    if (PreFault(hit, x)) return;
    execute();
    PostFault(hit, x);
}

// The transports (sim/src/transport/). Each returns the I/O control's success; on failure
// `call.error` holds the Windows error.
bool ServeMiniport(Call& call);
// A miniport request that is a controller pass-through packet (signature and control code).
bool IsCissPassThrough(const std::uint8_t* packet, std::size_t size);
// That packet served in the caller's buffer itself (ServeMiniport works on call.packet): the
// packet's input is read before any of it is written, and only the answer's bytes are written.
bool ServeCissInPlace(Call& call, std::span<std::uint8_t> packet);
bool ServeScsiDirect(Call& call, const DiskRef& disk);
bool ServeAtaDirect(Call& call, const DiskRef& disk);
bool ServeRescan(Call& call);
// Storage property queries, device number, geometry, length, drive layout (DiskIo.cpp).
bool ServeDiskControl(Call& call, const DiskRef& disk);
// Storage property queries on an adapter node.
bool ServeAdapterControl(Call& call);
// The disk extents of a volume node.
bool ServeVolumeControl(Call& call, int volume);

}  // namespace sim
