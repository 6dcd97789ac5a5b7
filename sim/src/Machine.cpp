/*
 * Plays a computer's storage hardware behind open, I/O control and close calls in the Windows
 * style. The constructor turns the hardware into a flat list of adapters, whose positions also
 * index the adapter mutexes and the cached nodes. Open resolves a path to a node and returns a
 * handle; IoControl finds the node again, takes the locks its kind needs, and passes the packet to
 * the matching Serve function. Call logs each command and applies faults around it. Locks are
 * taken in the order machine mutex, adapter mutex, then the short-held fault or handle mutex.
 */
#include "sim/src/Machine.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/ReuseCheck.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/WinErrors.h"
#include "platform/src/WinIoLayouts.h"
#include "sim/src/MachineInternal.h"
#include "sim/src/PortPath.h"
#include "sim/src/config/Config.h"
#include "sim/src/controller/ControllerFirmware.h"
#include "sim/src/device/Devices.h"

namespace sim {

using Platform::Handle;

namespace {

// The disk's key follows this prefix. DiskPath writes such paths and ShownDiskAt takes them apart,
// so both have to use the same constant.
constexpr const char* kDiskPrefix = "\\\\?\\sim#disk#";
constexpr const char* kPhysicalDrivePrefix = "\\\\.\\PhysicalDrive";

bool SameText(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string DiskPath(const DiskRef& d) {
    return kDiskPrefix + d.key;
}

// A change made outside any command to the machine as a whole (a test's, another tool's): for the
// verify mode, a change of every adapter, which it may have reached. Takes no lock, under the
// machine's.
void NoteChangedOutsideEverywhere(const MachineState& state) {
    for (const AdapterRef& adapter : state.adapters)
        Common::Reuse::NoteChangedOutside(adapter.path);
}

}  // namespace

// ---- state
// ------------------------------------------------------------------------------------------

BlockStore* DiskRef::Media() const {
    // The result points into the hardware object and is null when the reference names no logical
    // drive, drive or namespace.
    return ld ? &ld->data : drive ? &drive->media : ns ? &ns->media : nullptr;
}

// Locks no adapter, so the caller needs the machine exclusively, or nothing else may be using it
// yet, as in the constructor.
std::vector<DiskRef> MachineState::LiveDisks() {
    std::vector<DiskRef> out;
    out.reserve(shown.size() + 1);  // most rescans find the disks the last one showed, or one more
    for (std::size_t a = 0; a < adapters.size(); ++a) LiveDisksOf(a, out, nullptr);
    return out;
}

// Appends the present disks of one adapter to out, in the order the hardware lists them. With
// onlyKey set it appends just the disk of that key, if there is one. The entries hold raw pointers
// into the hardware, so they are good only as long as the lock that keeps the hardware still.
void MachineState::LiveDisksOf(std::size_t a, std::vector<DiskRef>& out,
                               const std::string* onlyKey) {
    const AdapterRef& ref = adapters[a];
    auto keep = [&](DiskRef& d) {
        if (!onlyKey || d.key == *onlyKey) out.push_back(std::move(d));
    };
    if (ref.controller) {
        const std::string prefix = ref.id + "&ld";
        // A listing makes each disk in place: a rescan lists every logical drive.
        DiskRef one;
        auto add = [&](auto n, LogicalDrive& ld) {
            if (!ld.exposed) return;
            // A full listing fills the new element of out directly; a lookup fills the scratch
            // entry, which keep then moves to out if its key matches.
            DiskRef& d = onlyKey ? one : out.emplace_back();
            const std::string number = std::to_string(n);
            d.key.reserve(prefix.size() + number.size());
            d.key.append(prefix).append(number);
            d.adapter = a;
            d.unit.append("ld").append(number);
            d.ld = &ld;
            d.busType.assign("RAID", 4);
            d.scsi = ScsiAddress{0, static_cast<std::uint8_t>(n), 0};
            if (onlyKey) keep(d);
        };
        // One key names at most one logical drive: look it up rather than list them all.
        if (onlyKey && onlyKey->compare(0, prefix.size(), prefix) == 0) {
            // Only the decimal text of a number names it (no sign, no leading zero).
            const std::string number = onlyKey->substr(prefix.size());
            // At most five digits keeps std::stoul in range, and the range test below comes before
            // the cast to 16 bits: without it "65537" would turn into logical drive 1.
            const bool canonical = !number.empty() && number.size() <= 5 &&
                                   (number == "0" || number[0] != '0') &&
                                   std::all_of(number.begin(), number.end(),
                                               [](char c) { return c >= '0' && c <= '9'; });
            if (!canonical || std::stoul(number) > 0xFFFF) return;
            const auto found =
                ref.controller->logicalDrives.find(static_cast<std::uint16_t>(std::stoul(number)));
            if (found != ref.controller->logicalDrives.end()) add(found->first, found->second);
            return;
        }
        if (onlyKey) return;
        for (auto& [n, ld] : ref.controller->logicalDrives) add(n, ld);
    } else if (ref.hba) {
        // Direct drives get units such as "phy3", those behind an expander "<expander id>-phy3",
        // so the same phy number on two expanders gives two different keys. A failed drive is left
        // out.
        auto add = [&](Drive* drive, const std::string& unit) {
            DiskRef d;
            d.key = ref.id + "&" + unit;
            d.adapter = a;
            d.unit = unit;
            d.drive = drive;
            d.busType = IsSata(drive->kind) ? "SATA" : "SAS";
            d.scsi = ScsiAddress{0, static_cast<std::uint8_t>(drive->index), 0};
            if (!drive->failed) keep(d);
        };
        for (auto& drive : ref.hba->drives) add(drive.get(), "phy" + std::to_string(drive->phy));
        for (auto& e : ref.hba->expanders) {
            for (auto& drive : e->drives)
                add(drive.get(), e->id + "-phy" + std::to_string(drive->phy));
        }
    } else if (ref.nvme) {
        for (auto& ns : ref.nvme->namespaces) {
            DiskRef d;
            d.key = ref.id + "&ns" + std::to_string(ns->id);
            d.adapter = a;
            d.unit = "ns" + std::to_string(ns->id);
            d.ns = ns.get();
            d.busType = "NVME";
            // Namespace ids count from 1 and LUNs from 0, so namespace 1 is reported as LUN 0.
            d.scsi = ScsiAddress{0, 0, static_cast<std::uint8_t>(ns->id - 1)};
            keep(d);
        }
    } else if (ref.other) {
        for (std::size_t i = 0; i < ref.other->disks.size(); ++i) {
            Drive* drive = ref.other->disks[i].get();
            DiskRef d;
            // On IDE channels the unit is built from channel and index, such as "ch1-0"; otherwise
            // from the position in the list. The position counts failed drives too, so the failure
            // of disk 0 does not rename "d1".
            d.unit = ref.other->ideChannels
                         ? "ch" + std::to_string(drive->phy) + "-" + std::to_string(drive->index)
                         : "d" + std::to_string(i);
            d.key = ref.id + "&" + d.unit;
            d.adapter = a;
            d.drive = drive;
            d.busType = ref.other->ideChannels ? "ATA" : "SCSI";
            d.channel = drive->phy;
            d.scsi = ScsiAddress{static_cast<std::uint8_t>(ref.other->ideChannels ? drive->phy : 0),
                                 static_cast<std::uint8_t>(drive->index), 0};
            if (!drive->failed) keep(d);
        }
    }
}

// Finds one disk by its exact key without listing the other adapters. lockAdapter is for callers
// that do not hold the adapter's mutex yet; a caller that does must pass false, since std::mutex
// cannot be locked twice by one thread. The lock covers the lookup alone, so with lockAdapter the
// pointers in the result are not protected after the return.
std::optional<DiskRef> MachineState::LiveDisk(const std::string& key, bool lockAdapter) {
    std::vector<DiskRef> found;
    for (std::size_t a = 0; a < adapters.size() && found.empty(); ++a) {
        // A key starts with its adapter's id and "&".
        const std::string& id = adapters[a].id;
        // The "&" test keeps adapter "c1" from claiming the key "c10&ld0", which also starts with
        // "c1".
        if (key.size() > id.size() && key.compare(0, id.size(), id) == 0 && key[id.size()] == '&') {
            std::unique_lock<std::mutex> adapterLock;
            if (lockAdapter) adapterLock = std::unique_lock<std::mutex>(adapterMutexes[a]);
            LiveDisksOf(a, found, &key);
        }
    }
    if (found.empty()) return std::nullopt;
    return found.front();
}

// Adds the entries of shown from position from onwards to the two lookup maps; 0 rebuilds them.
// The maps store positions, so after removing or reordering entries of shown only a rebuild keeps
// them right, while entries appended at the end can be added alone.
void MachineState::IndexShown(std::size_t from) {
    if (from == 0) {
        shownByLowerKey.clear();
        shownByNumber.clear();
    }
    for (std::size_t i = from; i < shown.size(); ++i) {
        std::string lower = shown[i];
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Keys that differ in letter case alone share one entry here, which is why it holds a list
        // of positions.
        shownByLowerKey[lower].push_back(i);
        // A key without a disk number stays reachable by its disk path but not by a PhysicalDrive
        // name.
        const auto number = diskNumbers.find(shown[i]);
        if (number != diskNumbers.end()) shownByNumber[number->second].push_back(i);
    }
}

// Resolves either form of disk path against the list of shown disks, then checks that the disk is
// still there. The machine's mutex must be held at least shared, and no adapter mutex, because
// LiveDisk is asked to lock the adapter itself.
std::optional<DiskRef> MachineState::ShownDiskAt(const std::string& path) {
    auto startsWith = [&](const std::string& prefix) {
        return path.size() >= prefix.size() &&
               strncasecmp(path.c_str(), prefix.c_str(), prefix.size()) == 0;
    };
    const std::string diskPrefix = kDiskPrefix, drivePrefix = kPhysicalDrivePrefix;
    const std::vector<std::size_t>* positions = nullptr;
    if (startsWith(diskPrefix)) {
        std::string lower = path.substr(diskPrefix.size());
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto found = shownByLowerKey.find(lower);
        if (found != shownByLowerKey.end()) positions = &found->second;
    } else if (startsWith(drivePrefix)) {
        // The name carries the number as std::to_string writes it.
        const std::string digits = path.substr(drivePrefix.size());
        // Ten digits is the length of the largest 32-bit number, 4294967295, so std::stoull cannot
        // overflow here.
        if (!digits.empty() && digits.size() <= 10 &&
            std::all_of(digits.begin(), digits.end(),
                        [](char c) { return c >= '0' && c <= '9'; })) {
            const unsigned long long number = std::stoull(digits);
            // Writing the number back and comparing refuses other spellings: "01" parses to 1,
            // whose text is "1", so PhysicalDrive01 names no disk.
            if (number <= UINT32_MAX && std::to_string(number) == digits) {
                const auto found = shownByNumber.find(static_cast<std::uint32_t>(number));
                if (found != shownByNumber.end()) positions = &found->second;
            }
        }
    }
    if (!positions) return std::nullopt;
    // A shown disk may have gone since the last rescan; the first position whose disk is still
    // live wins.
    for (const std::size_t i : *positions)
        if (auto disk = LiveDisk(shown[i], true)) return disk;
    return std::nullopt;
}

std::vector<DiskRef> MachineState::Disks() {
    return ShownOf(LiveDisks());
}

// Joins the shown keys with the live disks: the result follows the order of shown, a shown key
// without a live disk is dropped, and a live disk that is not in shown stays out.
std::vector<DiskRef> MachineState::ShownOf(const std::vector<DiskRef>& live) const {
    // By key, in live order: a machine of hundreds of disks is asked for them on every open.
    std::unordered_map<std::string, std::vector<std::size_t>> byKey;
    for (std::size_t i = 0; i < live.size(); ++i) byKey[live[i].key].push_back(i);
    std::vector<DiskRef> out;
    for (const std::string& key : shown) {
        const auto found = byKey.find(key);
        if (found == byKey.end()) continue;
        for (const std::size_t i : found->second) out.push_back(live[i]);
    }
    return out;
}

// Used for a handle's stored key on each disk I/O control. The lower-case map only narrows the
// search; the key must then match a shown one exactly. IoControl already holds the adapter's mutex
// at that point, so the lookup must not take it again.
std::optional<DiskRef> MachineState::FindDisk(const std::string& key) {
    std::string lower = key;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto found = shownByLowerKey.find(lower);
    if (found == shownByLowerKey.end() ||
        std::none_of(found->second.begin(), found->second.end(),
                     [&](std::size_t i) { return shown[i] == key; }))
        return std::nullopt;
    return LiveDisk(key);
}

// Builds the profile from the hardware as it is now, so a change to the drive shows in the next
// call. An empty profile comes back for a reference to neither a logical drive nor a drive on an
// adapter that is not NVMe; on an NVMe adapter ns must be set.
DiskProfile MachineState::ProfileOf(const DiskRef& d) const {
    const AdapterRef& a = adapters[d.adapter];
    if (d.ld) return LogicalDriveProfile(*a.controller, *d.ld);
    if (d.drive) return DriveProfile(*d.drive);
    if (!a.nvme) return DiskProfile{};
    return NamespaceProfile(*a.nvme, *d.ns);
}

// ---- construction
// -------------------------------------------------------------------------------------

LoadResult Machine::FromJson(const std::string& text, const std::string& source) {
    // Without hardware the compilation has failed, and the result carries the error with no
    // machine.
    CompiledConfiguration compiled = CompileConfiguration(text, source);
    LoadResult result;
    if (!compiled.hardware) {
        result.error = compiled.error;
        return result;
    }
    result.machine = std::make_unique<Machine>(std::move(compiled.hardware));
    // Injected in the order of the configuration, which decides the winner when several rules
    // could act on one command.
    for (FaultRule& f : compiled.faults) result.machine->Inject(std::move(f));
    return result;
}

LoadResult Machine::FromFile(const std::string& path) {
    CompiledConfiguration compiled = CompileConfigurationFile(path);
    LoadResult result;
    if (!compiled.hardware) {
        result.error = compiled.error;
        return result;
    }
    result.machine = std::make_unique<Machine>(std::move(compiled.hardware));
    for (FaultRule& f : compiled.faults) result.machine->Inject(std::move(f));
    return result;
}

// Null hardware gives a machine with no devices. The adapter list holds plain pointers to the
// objects owned by hw, in the order controllers, HBAs, NVMe devices, others. An adapter's position
// in it is its identity for handles, disk references and mutexes.
Machine::Machine(std::unique_ptr<Hardware> hardware) : impl_(std::make_unique<MachineState>()) {
    impl_->hw = hardware ? std::move(hardware) : std::make_unique<Hardware>();
    for (auto& c : impl_->hw->controllers) {
        impl_->adapters.push_back(AdapterRef{AdapterKind::Controller,
                                             c.get(),
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             c->id,
                                             PortPath(c->id),
                                             {},
                                             0});
    }
    for (auto& h : impl_->hw->hbas) {
        impl_->adapters.push_back(AdapterRef{
            AdapterKind::Hba, nullptr, h.get(), nullptr, nullptr, h->id, PortPath(h->id), {}, 0});
    }
    for (auto& n : impl_->hw->nvme) {
        impl_->adapters.push_back(AdapterRef{
            AdapterKind::Nvme, nullptr, nullptr, n.get(), nullptr, n->id, PortPath(n->id), {}, 0});
    }
    for (auto& o : impl_->hw->others) {
        AdapterRef ref{AdapterKind::Other, nullptr, nullptr, nullptr, o.get(), o->id,
                       PortPath(o->id),    {},      0};
        // One path for each IDE channel: an adapter with two channels gets its own path followed
        // by "-ch0" and "-ch1".
        for (std::uint8_t c = 0; c < o->ideChannels; ++c)
            ref.channelPaths.push_back(ref.path + "-ch" + std::to_string(c));
        impl_->adapters.push_back(std::move(ref));
    }
    for (std::size_t i = 0; i < impl_->adapters.size(); ++i) impl_->adapters[i].index = i;
    // One mutex per adapter, reached by the adapter's position, so this has to follow the last
    // push_back above.
    impl_->adapterMutexes.resize(impl_->adapters.size());
    impl_->BuildFixedServices();
    impl_->Rescan();  // numbers the disks in configuration order
    // Named now, made by the first file written into it: most machines never need one, and a
    // test process that ends without destroying its machine leaves nothing behind.
    static std::atomic<unsigned> machines{0};
    // The process id keeps running processes apart and the counter keeps apart the machines of one
    // process.
    programFolder_ = (std::filesystem::temp_directory_path() /
                      ("kvt-sim-programs-" + std::to_string(::getpid()) + "-" +
                       std::to_string(machines.fetch_add(1))))
                         .string();
    impl_->files.SetProgramFolder(programFolder_);
}

Machine::~Machine() {
    // The error_code form of remove_all reports failure without throwing, as a destructor must. A
    // folder this machine did not create is left alone.
    std::error_code ignored;
    if (programFolderMade_) std::filesystem::remove_all(programFolder_, ignored);
}

std::string Machine::ProgramFolder() const {
    return programFolder_;
}

// Writes a file whose content sits at its end. With 100 bytes of content and a size of 4096, the
// stream seeks to 3996 and writes up to 4096. A size no larger than the content has no effect. An
// existing file is replaced.
bool Machine::WriteProgramFile(const std::string& relativePath, const std::string& content,
                               std::uint64_t size) {
    // Any ".." in the text is refused, even inside a file name, so that a relative path cannot
    // climb out of the folder.
    if (programFolder_.empty() || relativePath.find("..") != std::string::npos) return false;
    const std::filesystem::path path = programFolder_ + "/" + relativePath;
    std::error_code error;
    if (!programFolderMade_) {
        // A folder of this name that is already there is not ours.
        if (!std::filesystem::create_directory(programFolder_, error)) return false;
        // Limits the folder to its owner before the first file goes in.
        std::filesystem::permissions(programFolder_, std::filesystem::perms::owner_all, error);
        programFolderMade_ = true;
    }
    // Its error is not looked at here: if the directory could not be made, opening the file below
    // fails and the method returns false.
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    if (size > content.size())
        file.seekp(static_cast<std::streamoff>(size - content.size()));  // a hole before it
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(file);
}

// ---- queries
// --------------------------------------------------------------------------------------------

std::vector<AdapterInfo> Machine::Adapters() const {
    // A lock_guard holds the shared_mutex exclusively, so no I/O control is running and the
    // adapters can be read without their own mutexes. The same goes for the other methods here
    // that lock it this way.
    std::lock_guard<std::shared_mutex> lock(impl_->mutex);
    std::vector<AdapterInfo> out;
    for (const AdapterRef& a : impl_->adapters) {
        AdapterInfo info;
        info.id = a.id;
        info.kind = a.kind;
        info.path = a.path;
        if (a.controller) {
            const Controller& c = *a.controller;
            info.nodeKind = "ARRAY_CONTROLLER";
            if (c.protocol == ControllerProtocol::Sis) {
                info.protocol = "2";
                // Management address 0, 3, 1 gives "SCSI:0:3:1".
                info.target = "SCSI:" + std::to_string(c.management.bus) + ":" +
                              std::to_string(c.management.target) + ":" +
                              std::to_string(c.management.lun);
            } else {
                info.protocol = c.protocol == ControllerProtocol::Pqi ? "4" : "0";
                info.target = "CISS:0000000000000000";
            }
            info.slot = c.slot;
            info.pci = c.pci;
            info.driver = c.driver;
            info.serial = c.serial;
            info.description = c.vendor + " " + c.model;
        } else if (a.hba) {
            info.nodeKind = "CSMI_HBA";
            info.slot = a.hba->slot;
            info.pci = a.hba->pci;
            info.driver = a.hba->driver;
            info.serial = a.hba->serial;
            info.description = a.hba->model;
        } else if (a.other) {
            info.nodeKind = "DUMB_HBA";
            info.pci = a.other->pci;
            info.driver = a.other->driver;
            info.description = a.other->description;
        } else {
            // Whatever is not one of the kinds above is taken as NVMe and dereferenced, so a new
            // kind of adapter needs its own branch before this one.
            info.nodeKind = "NVME_DEVICE";
            info.slot = a.nvme->slot;
            info.pci = a.nvme->pci;
            info.driver = a.nvme->driver;
            info.serial = a.nvme->serial;
            info.description = "Standard NVM Express Controller";
        }
        out.push_back(std::move(info));
    }
    return out;
}

std::string Machine::AdapterPath(const std::string& id) const {
    std::lock_guard<std::shared_mutex> lock(impl_->mutex);
    for (const AdapterRef& a : impl_->adapters) {
        if (a.id == id) return a.path;
    }
    return std::string();
}

// Describes the shown disks that are still live, in the order they are shown, with sizes and names
// read from their current profiles.
std::vector<DiskInfo> Machine::Disks() const {
    std::lock_guard<std::shared_mutex> lock(impl_->mutex);
    std::vector<DiskInfo> out;
    for (const DiskRef& d : impl_->Disks()) {
        const DiskProfile p = impl_->ProfileOf(d);
        DiskInfo info;
        info.number = impl_->DiskNumberOf(d.key);
        info.path = DiskPath(d);
        info.deviceName = kPhysicalDrivePrefix + std::to_string(info.number);
        info.adapterId = impl_->adapters[d.adapter].id;
        info.unit = d.unit;
        info.busType = d.busType;
        // A SATA disk reports "ATA" in place of the profile's vendor.
        info.vendor = p.sata ? "ATA" : p.vendor;
        info.product = p.product;
        info.serial = p.serial;
        info.blocks = p.blocks;
        info.blockSize = p.blockSize;
        out.push_back(std::move(info));
    }
    return out;
}

// The set holds pointers to this machine and to members of its state and owns nothing, so the
// machine must outlive every use of the services.
Platform::ServiceSet Machine::Services() {
    return Platform::ServiceSet{this,
                                nullptr,
                                &impl_->configManager,
                                &impl_->volumes,
                                &impl_->firmware,
                                &impl_->registry,
                                &impl_->files,
                                &impl_->namedLocks};
}

// Takes no lock here, so it belongs before the services are in use.
void Machine::UseSettingsDirectory(const std::string& directory) {
    impl_->registry.SetDirectory(directory);
}

void Machine::Rescan() {
    std::lock_guard<std::shared_mutex> lock(impl_->mutex);
    impl_->Rescan();
    NoteChangedOutsideEverywhere(*impl_);
}

// The exclusive hold matters: Open and IoControl test whether there are rules without the fault
// mutex, relying on the list not changing while they hold the machine shared.
void Machine::Inject(FaultRule rule) {
    std::lock_guard<std::shared_mutex> lock(impl_->mutex);
    impl_->faults.Add(std::move(rule));
}

void Machine::ClearFaults() {
    std::lock_guard<std::shared_mutex> lock(impl_->mutex);
    impl_->faults.Clear();
}

// Handles have a mutex of their own, so this does not wait for a running I/O control.
std::size_t Machine::OpenHandleCount() const {
    std::lock_guard<std::mutex> lock(impl_->handlesMutex);
    return impl_->handles.size();
}

// The visitor runs with the machine locked. It must not call a method that takes the same mutex,
// which would block for good, nor keep the reference after it returns.
void Machine::Inspect(const std::function<void(const Hardware&)>& visit) const {
    std::lock_guard<std::shared_mutex> lock(impl_->mutex);
    visit(*impl_->hw);
}

// Resets controllers and NVMe devices alone. Open handles and the list of shown disks are left as
// they are.
void Machine::Reboot() {
    std::lock_guard<std::shared_mutex> lock(impl_->mutex);
    for (const auto& controller : impl_->hw->controllers) RebootController(*controller);
    for (const auto& nvme : impl_->hw->nvme) ResetNvmeDevice(*nvme);
    NoteChangedOutsideEverywhere(*impl_);
}

// The callback must not call back into the machine, whose mutex is held, nor destroy an adapter
// object, since the adapter list points at it. No rescan follows: a disk added here is not shown
// until Rescan runs.
void Machine::Modify(const std::function<void(Hardware&)>& change) {
    std::lock_guard<std::shared_mutex> lock(impl_->mutex);
    change(*impl_->hw);
    NoteChangedOutsideEverywhere(*impl_);
}

// Reports the change for the named adapter alone, although the callback gets the whole hardware. A
// change that reaches another adapter has to go through the other overload, or results kept for
// that adapter would not count as outdated.
void Machine::Modify(const std::string& adapterId, const std::function<void(Hardware&)>& change) {
    std::lock_guard<std::shared_mutex> lock(impl_->mutex);
    change(*impl_->hw);
    Common::Reuse::NoteChangedOutside(PortPath(adapterId));
}

// IoControl reads this pointer before it takes any lock, so it has to be set before commands run.
void Machine::WatchOutsideChanges(const std::string& file) {
    outside_ = std::make_unique<OutsideChanges>(file);
}

// ---- open / close
// -------------------------------------------------------------------------------------

Platform::OpenResult Machine::Open(const std::string& path, Platform::Access) {
    if (path.empty())
        return Platform::OpenResult{Platform::kInvalidHandle, Platform::kErrorPathNotFound};
    // Paths, the disks shown and the volumes change only under the exclusive hold; whether a
    // disk is there is read under its adapter's lock (ShownDiskAt).
    std::shared_lock<std::shared_mutex> shared(impl_->mutex);
    const std::size_t adapter = impl_->AdapterOfPath(path);
    // Rules come and go only under the exclusive hold: without rules there is nothing to match.
    const bool anyFault = impl_->faults.Size() != 0;
    if (adapter != static_cast<std::size_t>(-1)) {
        // Every library command opens its controller's node: the node of an adapter path is
        // made of the path and the adapter alone, so the last one made for the adapter serves
        // again while the path is the same text.
        if (anyFault) {
            FaultSubject subject;
            subject.path = path;
            subject.open = true;
            subject.adapter = impl_->adapters[adapter].id;
            // Several opens may hold the machine shared at once, and Match moves the rules'
            // counters, so it needs this mutex.
            std::lock_guard<std::mutex> faults(impl_->faultsMutex);
            // An open meets FailOpen rules alone, so a hit always means a failed open with the
            // rule's error.
            if (const auto hit = impl_->faults.Match(subject))
                return Platform::OpenResult{Platform::kInvalidHandle, hit->rule.error};
        }
        std::lock_guard<std::mutex> handles(impl_->handlesMutex);
        if (impl_->adapterNodes.size() <= adapter) impl_->adapterNodes.resize(adapter + 1);
        // The handle mutex guards this cache as well. Replacing the node for another spelling of
        // the path does not disturb open handles, which share ownership of the older one.
        std::shared_ptr<const Node>& kept = impl_->adapterNodes[adapter];
        if (!kept || kept->path != path)
            kept = std::make_shared<const Node>(Node{path, adapter, "", -1});
        // Handles are numbered upwards and appended under one lock, which keeps the list sorted
        // for the binary search in FindHandle.
        const Handle h = impl_->next++;
        impl_->handles.emplace_back(h, kept);
        return Platform::OpenResult{h, 0};
    }
    std::optional<Node> node;
    if (const auto d = impl_->ShownDiskAt(path)) node = Node{path, d->adapter, d->key, -1};
    if (!node) {
        for (std::size_t v = 0; v < impl_->hw->volumes.size(); ++v) {
            const std::string& name = impl_->hw->volumes[v].name;
            // The stored name is compared without its last character: Windows opens a volume by
            // its name without the trailing backslash.
            if (SameText(path, name.substr(0, name.size() - 1))) {
                node = Node{path, static_cast<std::size_t>(-1), "", static_cast<int>(v)};
                break;
            }
        }
    }
    // Runs even when nothing was found, so a rule on a path can give its own error for a node that
    // does not exist. For a volume or an unknown path the adapter stays empty, and a rule bound to
    // an adapter then does not match.
    if (anyFault) {
        FaultSubject subject;
        subject.path = path;
        subject.open = true;
        if (node && node->volume < 0) subject.adapter = impl_->adapters[node->adapter].id;
        std::lock_guard<std::mutex> faults(impl_->faultsMutex);
        if (const auto hit = impl_->faults.Match(subject))
            return Platform::OpenResult{Platform::kInvalidHandle, hit->rule.error};
    }
    if (!node) return Platform::OpenResult{Platform::kInvalidHandle, Platform::kErrorFileNotFound};
    std::lock_guard<std::mutex> handles(impl_->handlesMutex);
    const Handle h = impl_->next++;
    impl_->handles.emplace_back(h, std::make_shared<const Node>(std::move(*node)));
    return Platform::OpenResult{h, 0};
}

// Does not sleep: the time is only added up.
void Machine::Pace(std::uint32_t milliseconds) {
    paced_ += milliseconds;
}

namespace {

// The entry of handle among the open ones (handles.end() when it is not open).
auto FindHandle(MachineState& m, Handle handle) {
    // Relies on the order in which Open appends. The caller must hold the handle mutex for as long
    // as it uses the iterator.
    const auto at = std::lower_bound(m.handles.begin(), m.handles.end(), handle,
                                     [](const auto& open, Handle h) { return open.first < h; });
    return at != m.handles.end() && at->first == handle ? at : m.handles.end();
}

}  // namespace

// An unknown or already closed handle is ignored. An I/O control still running on the handle keeps
// its own share of the node and finishes normally. Erasing keeps the rest sorted.
void Machine::Close(Handle handle) {
    std::lock_guard<std::mutex> lock(impl_->handlesMutex);
    const auto open = FindHandle(*impl_, handle);
    if (open != impl_->handles.end()) impl_->handles.erase(open);
}

// ---- I/O controls
// ---------------------------------------------------------------------------------------

Call::Begun Call::Begin(CommandRecord&& rec) {
    // With an owner, the record shares the node's path text and keeps the node alive instead of
    // copying the string; without one it makes a copy.
    rec.path = nodeOwner ? SharedText(std::shared_ptr<const std::string>(*nodeOwner, &node.path))
                         : SharedText(std::make_shared<const std::string>(node.path));
    rec.adapter = adapter.id;
    rec.ioctl = code;
    // The outcome comes with End or FailWith alone.
    rec.error = 0;
    rec.scsiStatus = 0;
    rec.commandStatus = 0;
    Begun b;
    // Rules come and go only under the machine's exclusive hold, and a call holds it at least
    // shared: without rules there is nothing to match or count.
    if (m.faults.Size() != 0) {
        FaultSubject s;
        // These are views into rec, so matching has to finish before rec is moved into the log
        // below.
        s.adapter = rec.adapter;
        s.path = rec.path.str();
        s.bmicOpcode = rec.bmicOpcode;
        s.bmicParameter = rec.bmicParameter;
        // Left empty for a BMIC command, so a rule on a SCSI opcode does not catch it by its first
        // CDB byte.
        if (!rec.bmicOpcode && !rec.cdb.empty()) s.scsiOpcode = rec.cdb[0];
        s.ioctl = code;
        s.changesState = rec.ChangesState();
        std::lock_guard<std::mutex> faults(m.faultsMutex);
        b.hit = m.faults.Match(s);
    }
    if (b.hit) rec.fault = b.hit->rule.Name();
    b.sequence = log.Add(std::move(rec));
    return b;
}

// Files the error in the log with both device statuses 0 and hands it to IoControl through the
// error field. Returning false lets a Serve function end with it directly.
bool Call::FailWith(const Begun& b, std::uint32_t err) {
    log.Complete(b.sequence, err, 0, 0);
    error = err;
    return false;
}

// Handles the faults that hit the I/O control itself and not the device's answer. True means the
// call has failed already, so the command must not be executed.
bool Call::IoFault(const Begun& b) {
    // A wedged device holds its caller (and whatever locks it holds) for good.
    while (b.hit && b.hit->rule.action == FaultAction::Hang)
        std::this_thread::sleep_for(std::chrono::hours(1));
    if (b.hit && b.hit->rule.action == FaultAction::IoError) {
        FailWith(b, b.hit->rule.error);
        return true;
    }
    return false;
}

// An unsupported control is still logged and counted against the rules, so an injected I/O error
// takes precedence over err.
bool Call::Unsupported(std::uint32_t err) {
    CommandRecord rec;
    rec.transport = Transport::Other;
    const Begun b = Begin(std::move(rec));
    if (IoFault(b)) return false;
    return FailWith(b, err);
}

// Applies the faults that answer in place of the device; true means the command must not be run.
// Short, shrinking and data-with-sense faults return false here because they need the real reply,
// which PostFault changes afterwards.
bool PreFault(const std::optional<FaultHit>& hit, Exchange& x) {
    if (!hit) return false;
    switch (hit->rule.action) {
        case FaultAction::Reject:
            x.answered = true;
            x.InvalidOpcode();
            return true;
        case FaultAction::CheckCondition:
            x.answered = true;
            x.Check(hit->rule.senseKey, hit->rule.asc, hit->rule.ascq);
            return true;
        case FaultAction::CommandStatus:
            x.answered = true;
            x.commandStatus = hit->rule.commandStatus;
            return true;
        case FaultAction::RawReply:
            x.answered = true;
            x.dataIn = hit->rule.reply;
            return true;
        case FaultAction::ScsiStatus:
            x.answered = true;
            x.scsiStatus = hit->rule.scsiStatus;
            return true;
        default:
            return false;
    }
}

// Changes the reply of a command that did run, so it belongs after execution. Actions it does not
// know leave the exchange untouched.
void PostFault(const std::optional<FaultHit>& hit, Exchange& x) {
    if (!hit) return;
    const std::uint32_t moved = x.DataInCount();
    std::uint32_t keep = moved;
    if (hit->rule.action == FaultAction::ShortReply) {
        keep = std::min(moved, hit->rule.bytes);
    } else if (hit->rule.action == FaultAction::CheckConditionWithData) {
        // The data is set aside across Check and put back, so the reply ends with both the sense
        // and the data, whatever Check does to dataIn.
        std::vector<std::uint8_t> data = std::move(x.dataIn);
        x.Check(hit->rule.senseKey, hit->rule.asc, hit->rule.ascq);
        x.dataIn = std::move(data);
        return;
    } else if (hit->rule.action == FaultAction::ShrinkingReply) {
        // With 8 bytes per match and a 40-byte reply, matches 1, 2 and 3 return 40, 32 and 24
        // bytes. The product is taken in 64 bits so that a late match cannot wrap around, and a
        // cut as large as the reply leaves 0.
        const std::uint64_t cut = std::uint64_t{hit->ordinal - 1} * hit->rule.bytes;
        keep = moved > cut ? static_cast<std::uint32_t>(moved - cut) : 0;
        // A LUN report that shrinks is a list that lost entries: its header says so.
        const bool report =
            !x.cdb.empty() && (x.cdb[0] == 0xC2 || x.cdb[0] == 0xC3 || x.cdb[0] == 0xC4);
        // The first four bytes hold the length of the list after the 8-byte header. A 40-byte
        // report cut to 24 has its length lowered from 32 to 16, so header and data still agree.
        // Fewer than 8 bytes kept leaves the header as it was.
        if (report && keep >= 8 && keep < moved && x.dataIn.size() >= 4) {
            Common::PutBe32(x.dataIn, 0, std::min(Common::GetBe32(x.dataIn, 0), keep - 8));
        }
    } else {
        return;
    }
    if (keep < x.dataIn.size()) x.dataIn.resize(keep);
    // Only a successful status becomes an underrun, so an error the command already reported is
    // kept.
    if (keep < moved && x.commandStatus == kCommandSuccess) x.commandStatus = kCommandDataUnderrun;
}

namespace {
// The largest packet storage, 1 MiB, that a thread keeps between I/O controls.
constexpr std::size_t kKeptPacketBytes = std::size_t{1} << 20;
}  // namespace

// Serves one I/O control from locking to copying the answer back. Outside changes are applied
// before any lock is taken, because Modify needs the machine's mutex exclusively and would block
// under a shared hold. On false, error holds the reason and returned stays 0; device errors inside
// a completed packet are a different matter and still return true.
bool Machine::IoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inLen,
                        void* out, std::uint32_t outLen, std::uint32_t& returned,
                        std::uint32_t& error) {
    returned = 0;
    error = 0;
    // What another program changed meanwhile is in place before the command is answered.
    if (outside_)
        outside_->ApplyNew(
            [this](const std::function<void(Hardware&)>& change) { Modify(change); });
    // A command to an adapter or one of its disks holds the machine shared and its adapter's
    // lock; a rescan or a volume control holds the machine exclusive (see MachineState).
    std::shared_lock<std::shared_mutex> shared(impl_->mutex);
    std::unique_lock<std::shared_mutex> exclusive;
    std::unique_lock<std::mutex> adapterLock;
    const auto findNode = [&]() -> std::shared_ptr<const Node> {
        std::lock_guard<std::mutex> handles(impl_->handlesMutex);
        const auto found = FindHandle(*impl_, handle);
        if (found == impl_->handles.end()) return nullptr;
        return found->second;
    };
    std::shared_ptr<const Node> node = findNode();
    // A shared_mutex cannot be raised from shared to exclusive, so the shared hold is dropped
    // first. The handle may be closed in between, hence the second lookup.
    if (node && (node->volume >= 0 || code == Platform::IoControl::kScsiRescanBus)) {
        shared.unlock();
        exclusive = std::unique_lock<std::shared_mutex>(impl_->mutex);
        node = findNode();
    } else if (node) {
        // Commands to one adapter run one at a time while those to other adapters go on beside
        // them.
        adapterLock = std::unique_lock<std::mutex>(impl_->adapterMutexes[node->adapter]);
    }
    if (!node) {
        error = Platform::kErrorInvalidHandle;
        return false;
    }
    if (inLen > 0 && in == nullptr) {
        error = Platform::kErrorInvalidParameter;
        return false;
    }
    // The whole input is read before anything is written (in and out may be one buffer).
    AdapterRef& adapter = node->volume >= 0 ? impl_->none : impl_->adapters[node->adapter];
    // A controller pass-through packet edited in place answers in the caller's buffer what the
    // copy would have: the copy of a read's data area in and of the answer out is saved.
    const bool inPlace = code == Platform::IoControl::kScsiMiniport && in == out &&
                         inLen == outLen &&
                         IsCissPassThrough(static_cast<const std::uint8_t*>(in), inLen);
    // The packet's storage stays with the thread for its next I/O control (a nested one, which
    // nothing makes today, would take its own); a packet served in place needs none.
    thread_local std::vector<std::uint8_t> threadPacket;
    thread_local bool threadPacketTaken = false;
    std::vector<std::uint8_t> ownPacket;
    const bool reuse = !inPlace && !threadPacketTaken;
    std::vector<std::uint8_t>& packet = reuse ? threadPacket : ownPacket;
    // Gives the thread's packet back on every way out of the function, including the early
    // returns. The Call declared later refers to the packet and is destroyed before this guard.
    struct Release {
        bool held;
        ~Release() {
            if (!held) return;
            threadPacketTaken = false;
            // A large transfer (a firmware image) does not stay with the thread.
            if (threadPacket.capacity() > kKeptPacketBytes)
                std::vector<std::uint8_t>().swap(threadPacket);
        }
    } release{reuse};
    // Marks the storage as taken while this call uses it; a nested control would see the flag and
    // use ownPacket.
    if (reuse) threadPacketTaken = true;
    if (!inPlace)
        packet.assign(static_cast<const std::uint8_t*>(in),
                      static_cast<const std::uint8_t*>(in) + inLen);
    Call call{*impl_, log_, *node, adapter, code, packet};
    // Lets Begin share the node's path with the log record rather than copy it.
    call.nodeOwner = &node;
    call.outLen = outLen;
    std::optional<DiskRef> disk;
    if (!call.node.diskKey.empty()) {
        // Looked up again for each control, since a drive can fail or disappear after the open.
        // The handle then stays open, but its controls report that the device is not connected.
        // The locks held here keep the pointers in disk valid until the function returns.
        disk = impl_->FindDisk(call.node.diskKey);
        if (!disk) {
            error = Platform::kErrorDeviceNotConnected;
            return false;
        }
    }
    bool ok = false;
    switch (code) {
        case Platform::IoControl::kStorageQueryProperty:
        case Platform::IoControl::kStorageGetDeviceNumber:
        case Platform::IoControl::kDiskGetDriveGeometry:
        case Platform::IoControl::kDiskGetLengthInfo:
        case Platform::IoControl::kDiskGetDriveLayoutEx:
        case Platform::IoControl::kVolumeGetVolumeDiskExtents:
            // Volume nodes come first, then disks; a node with neither is the adapter itself. The
            // same control codes serve all three with different answers.
            ok = call.node.volume >= 0 ? ServeVolumeControl(call, call.node.volume)
                 : disk                ? ServeDiskControl(call, *disk)
                                       : ServeAdapterControl(call);
            break;
        case Platform::IoControl::kScsiMiniport:
            ok = inPlace ? ServeCissInPlace(call, {static_cast<std::uint8_t*>(out), outLen})
                         : ServeMiniport(call);
            break;
        case Platform::IoControl::kScsiGetAddress:
            // These controls make sense on a disk alone. On an adapter or a volume they fail as an
            // unknown function, yet still appear in the log.
            ok = disk ? ServeDiskControl(call, *disk)
                      : call.Unsupported(Platform::kErrorInvalidFunction);
            break;
        case Platform::IoControl::kScsiPassThroughDirect:
            ok = disk ? ServeScsiDirect(call, *disk)
                      : call.Unsupported(Platform::kErrorInvalidFunction);
            break;
        case Platform::IoControl::kAtaPassThroughDirect:
            ok = disk ? ServeAtaDirect(call, *disk)
                      : call.Unsupported(Platform::kErrorInvalidFunction);
            break;
        case Platform::IoControl::kScsiRescanBus:
            // The exclusive hold taken above for this code lets the list of shown disks be rebuilt
            // while nothing else reads it.
            ok = ServeRescan(call);
            break;
        default:
            ok = call.Unsupported(Platform::kErrorInvalidFunction);
            break;
    }
    if (!ok) {
        // A Serve function that fails without naming an error is reported as a general failure, so
        // a false return does not come with error 0.
        error = call.error != 0 ? call.error : Platform::kErrorGenFailure;
        // A too-small extent buffer still learns how many extents there are.
        if (error == Platform::kErrorMoreData && out != nullptr && !inPlace) {
            std::memcpy(out, call.packet.data(), std::min<std::size_t>(outLen, call.packet.size()));
        }
        return false;
    }
    if (inPlace) {
        // The answer is already in the caller's buffer, whose input and output lengths were
        // checked to be equal.
        returned = outLen;
        return true;
    }
    // A reply longer than the caller's buffer is cut to its size, and the call still succeeds.
    const std::uint32_t n =
        static_cast<std::uint32_t>(std::min<std::size_t>(outLen, call.packet.size()));
    // A null output buffer is an error only when there is something to copy.
    if (n > 0) {
        if (out == nullptr) {
            error = Platform::kErrorInvalidParameter;
            return false;
        }
        // Written back in place, the bytes the request left as they came are there already (a
        // read's reply fills a few hundred bytes of a 63 KiB packet).
        std::memcpy(out, call.packet.data(),
                    out == in ? std::min<std::size_t>(n, call.changedEnd) : n);
    }
    // Counts the whole reply even when fewer bytes were copied: with n 64512 and changedEnd 600,
    // 600 bytes are written and the rest already stands in the buffer.
    returned = n;
    return true;
}

}  // namespace sim
