// The operating system's view of the simulated machine: the device-node tree with the storage
// ports and disks, the volume list, the ROM image with the IPL table, the driver files and the
// hardware registry keys. The tree and the volumes follow the disks shown since the last rescan.

#include <strings.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <unordered_map>

#include "COMMON/src/ByteOrder.h"
#include "sim/src/MachineInternal.h"
#include "sim/src/device/Devices.h"
#include "sim/src/os/Smbios.h"

namespace sim {

namespace {

constexpr char kDriverDirectory[] = "C:\\Windows\\system32\\drivers";
constexpr std::size_t kIplImageOffset = 0x10000 + 0x100;  // "$IPL" in the F0000h half
constexpr std::size_t kIplTextOffset = 0x10000 + 0x2000;  // the descriptions

std::string OsHex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::vector<std::string> PciHardwareIds(const PciIdentity& p) {
    const std::string base = "PCI\\VEN_" + OsHex(p.vendor, 4) + "&DEV_" + OsHex(p.device, 4);
    const std::string subsys = base + "&SUBSYS_" + OsHex(p.subdevice, 4) + OsHex(p.subvendor, 4);
    return {subsys + "&REV_01", subsys, base + "&REV_01", base};
}

// As the system words it: a device of a segment other than 0 names its segment first.
std::string PciLocation(const PciIdentity& p) {
    const std::string segment =
        p.segment != 0 ? "PCI segment " + std::to_string(p.segment) + " bus " : "PCI bus ";
    return segment + std::to_string(p.bus) + ", device " + std::to_string(p.deviceNumber) +
           ", function " + std::to_string(p.function);
}

std::string Underscored(std::string s) {
    for (char& c : s) {
        if (c == ' ') c = '_';
    }
    return s;
}

const DriverInfo& DriverOf(const AdapterRef& a) {
    if (a.controller) return a.controller->driver;
    if (a.hba) return a.hba->driver;
    if (a.nvme) return a.nvme->driver;
    return a.other->driver;
}

Platform::NodeSpec AdapterNode(const AdapterRef& a) {
    Platform::NodeSpec n;
    const DriverInfo& driver = DriverOf(a);
    n.service = driver.service;
    n.driverVersion = driver.version;
    const PciIdentity* pci = nullptr;
    std::uint32_t ui = 0;
    if (a.controller) {
        pci = &a.controller->pci;
        ui = a.controller->uiNumber;
        n.description = a.controller->vendor + " " + a.controller->model;
    } else if (a.hba) {
        pci = &a.hba->pci;
        ui = a.hba->uiNumber;
        n.description = a.hba->model;
    } else if (a.nvme) {
        pci = &a.nvme->pci;
        ui = a.nvme->uiNumber;
        n.description = "Standard NVM Express Controller";
        if (!a.nvme->location.empty()) n.location = a.nvme->location;
    } else {
        if (a.other->pciDevice) pci = &a.other->pci;
        ui = a.other->uiNumber;
        n.description = a.other->description;
        n.hardwareIds = a.other->hardwareIds;
        if (!a.other->location.empty()) n.location = a.other->location;
    }
    if (pci) {
        if (n.hardwareIds.empty()) n.hardwareIds = PciHardwareIds(*pci);
        if (!n.location) n.location = PciLocation(*pci);
    }
    if (ui != 0) n.uiNumber = ui;
    const std::string tail =
        "\\4&5A1D" + OsHex(static_cast<unsigned>(a.index), 2) + "&0&" +
        OsHex(pci ? static_cast<unsigned>((pci->deviceNumber << 3) | pci->function) : 0u, 2) + "F0";
    n.instanceId = (n.hardwareIds.empty() ? "ROOT\\" + a.id : n.hardwareIds.front()) + tail;
    return n;
}

// The names a disk's node is built from; a logical drive's without its whole profile.
DiskNodeMemo DiskNames(const MachineState& m, const DiskRef& d) {
    DiskNodeMemo names;
    if (d.ld) {
        names.vendor = m.adapters[d.adapter].controller->vendor;
        names.product = kLogicalVolumeProduct;
    } else {
        DiskProfile p = m.ProfileOf(d);
        names.vendor = std::move(p.vendor);
        names.product = std::move(p.product);
        names.sata = p.sata;
    }
    names.busType = d.busType;
    names.unit = d.unit;
    names.adapter = d.adapter;
    return names;
}

bool SameNames(const DiskNodeMemo& a, const DiskNodeMemo& b) {
    return a.adapter == b.adapter && a.sata == b.sata && a.vendor == b.vendor &&
           a.product == b.product && a.busType == b.busType && a.unit == b.unit;
}

// The memo holds the names of disk d (DiskNames), compared in place for a logical drive: a rescan
// asks it of every disk, and most are a controller's logical drives.
bool HasNames(const DiskNodeMemo& memo, const MachineState& m, const DiskRef& d) {
    if (!d.ld) return SameNames(memo, DiskNames(m, d));
    return memo.adapter == d.adapter && !memo.sata &&
           memo.vendor == m.adapters[d.adapter].controller->vendor &&
           memo.product == kLogicalVolumeProduct && memo.busType == d.busType &&
           memo.unit == d.unit;
}

void BuildDiskNode(DiskNodeMemo& n, const std::string& key) {
    const std::string vendor = n.sata ? "ATA" : n.vendor;
    const std::string bus = n.busType == "ATA" ? "IDE" : "SCSI";
    n.spec = Platform::NodeSpec();
    n.spec.hardwareIds = {bus + "\\Disk" + vendor + "_" + Underscored(n.product), "GenDisk"};
    n.spec.instanceId = bus + "\\DISK&VEN_" + Underscored(vendor) + "&PROD_" +
                        Underscored(n.product) + "\\5&" +
                        OsHex(static_cast<unsigned>(n.adapter), 4) + "&0&" + n.unit;
    n.spec.service = "disk";
    n.spec.description = "Disk drive";
    n.interfacePath = "\\\\?\\sim#disk#" + key;
}

// The node of disk d: the one an earlier rescan (or this one) built when its names are the same,
// kept in place; rescan stamps it as seen by this rescan, built is set when it is built anew.
// A second disk of the key with other names this rescan gets a node of its own in aside.
// The key's memo is the one slot points to, or found by key (and slot then points to it).
const DiskNodeMemo& DiskNode(MachineState& m, const DiskRef& d, std::uint64_t rescan, bool& built,
                             std::deque<DiskNodeMemo>& aside, DiskNodeMemo*& slot) {
    if (!slot) slot = &m.diskNodes[d.key];
    DiskNodeMemo& memo = *slot;
    built = false;
    if (memo.rescan != 0 && HasNames(memo, m, d)) {
        memo.rescan = rescan;
        return memo;
    }
    DiskNodeMemo names = DiskNames(m, d);
    BuildDiskNode(names, d.key);
    built = true;
    if (memo.rescan == rescan) return aside.emplace_back(std::move(names));
    memo = std::move(names);
    memo.rescan = rescan;
    return memo;
}

bool SameSpec(const Platform::NodeSpec& a, const Platform::NodeSpec& b) {
    return a.instanceId == b.instanceId && a.hardwareIds == b.hardwareIds &&
           a.service == b.service && a.location == b.location && a.description == b.description &&
           a.driverVersion == b.driverVersion && a.uiNumber == b.uiNumber;
}

bool SameAdapters(const TreeLayout& a, const TreeLayout& b) {
    return a.paths == b.paths && std::equal(a.adapters.begin(), a.adapters.end(),
                                            b.adapters.begin(), b.adapters.end(), SameSpec);
}

bool SameTreeLayout(const TreeLayout& a, const TreeLayout& b) {
    return a.disks == b.disks && SameAdapters(a, b);
}

// How much of the device tree built from was stays as a rebuild from now would make it again, in
// the order the rebuild adds them: nodes, interfaces, and the steps (node or interface additions)
// they take. The adapters must be the same; the disks then stay up to the first one that is not
// where it was or whose node was built anew (fresh), or to the end when the only change is disks
// added after the last one kept. A tree with nodes aside keeps nothing.
struct KeptPart {
    std::size_t nodes = 0, interfaces = 0, steps = 0;
};
KeptPart KeptOf(const MachineState& m, const TreeLayout& was, const TreeLayout& now,
                const std::vector<bool>& fresh) {
    KeptPart kept;
    if (was.aside || now.aside || !SameAdapters(was, now)) return kept;
    std::size_t old = 0, disk = 0;
    for (std::size_t i = 0; i < m.adapters.size(); ++i) {
        const AdapterRef& a = m.adapters[i];
        const std::size_t channels = a.other ? a.other->ideChannels : 0;
        // The adapter's node, its channels' nodes and interfaces, or its own interface.
        const std::size_t nodes = 1 + channels, interfaces = channels ? channels : 1;
        kept.nodes += nodes;
        kept.interfaces += interfaces;
        kept.steps += nodes + interfaces;
        for (; disk < now.disks.size() && std::get<0>(now.disks[disk]) == i; ++disk, ++old) {
            if (old >= was.disks.size() || was.disks[old] != now.disks[disk] || fresh[disk])
                return kept;
            ++kept.nodes;
            ++kept.interfaces;
            kept.steps += 2;
        }
        // A disk the tree had here that is no longer shown ends what stays.
        if (old < was.disks.size() && std::get<0>(was.disks[old]) == i) return kept;
    }
    return kept;
}

// By live index, the number of each disk and the memo the last rescan kept for it: a disk listed
// where the last rescan listed it (or one further, past a disk gone) has the number it had then
// and its memo; any other is found by key (a new key takes the next number) and has no memo.
void NumberLiveDisks(MachineState& m, const std::vector<DiskRef>& live,
                     std::vector<std::uint32_t>& numberOf, std::vector<DiskNodeMemo*>& memoOf) {
    const std::vector<MachineState::ListedDisk>& listed = m.listed;
    numberOf.assign(live.size(), 0);
    memoOf.assign(live.size(), nullptr);
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (cursor + 1 < listed.size() && listed[cursor].key != live[i].key &&
            listed[cursor + 1].key == live[i].key)
            ++cursor;
        if (cursor < listed.size() && listed[cursor].key == live[i].key) {
            numberOf[i] = listed[cursor].number;
            memoOf[i] = listed[cursor++].memo;
            continue;
        }
        const auto [at, added] = m.diskNumbers.try_emplace(live[i].key, m.nextDisk);
        if (added) ++m.nextDisk;
        numberOf[i] = at->second;
    }
}

// Only the disks this rescan showed keep their nodes: those the last one showed are all that can
// go when listed holds all of their memos (then with their keys). Then the listing (its keys
// taken from live) is this rescan's, with the memos it stamped (stampedOf, by live index).
void KeepShownNodes(MachineState& m, std::vector<DiskRef>& live,
                    const std::vector<std::uint32_t>& numberOf,
                    const std::vector<DiskNodeMemo*>& stampedOf, std::uint64_t rescan,
                    bool distinct) {
    if (m.listedHoldsMemos) {
        for (const MachineState::ListedDisk& was : m.listed)
            if (was.memo && was.memo->rescan != rescan) m.diskNodes.erase(was.key);
    } else {
        for (auto it = m.diskNodes.begin(); it != m.diskNodes.end();)
            it = it->second.rescan == rescan ? std::next(it) : m.diskNodes.erase(it);
    }
    // With every key once, each memo this rescan stamped is one of stampedOf's.
    m.listedHoldsMemos = distinct;
    m.listed.clear();
    m.listed.reserve(live.size());
    for (std::size_t i = 0; i < live.size(); ++i)
        m.listed.push_back({std::move(live[i].key), numberOf[i], stampedOf[i]});
}

}  // namespace

std::size_t MachineState::AdapterOfPath(const std::string& path) const {
    for (std::size_t a = 0; a < adapters.size(); ++a) {
        // Every command opens its adapter's path as discovery gave it: the same text.
        if (path == adapters[a].path || strcasecmp(path.c_str(), adapters[a].path.c_str()) == 0)
            return a;
        for (const std::string& channel : adapters[a].channelPaths) {
            if (strcasecmp(path.c_str(), channel.c_str()) == 0) return a;
        }
    }
    return static_cast<std::size_t>(-1);
}

void MachineState::Rescan() {
    // One listing of the disks serves the numbering and the device tree, and each adapter's
    // node takes its own disks: a rescan costs the disks once, not once per adapter.
    std::vector<DiskRef> live = LiveDisks();
    std::vector<std::string> before = std::move(shown);
    shown.clear();
    // Each key's number found once, then the disks sorted by it (equal numbers are equal keys).
    std::vector<std::uint32_t> numberOf;
    std::vector<DiskNodeMemo*> memoOf;
    NumberLiveDisks(*this, live, numberOf, memoOf);
    std::vector<std::pair<std::uint32_t, std::size_t>> numbered;
    numbered.reserve(live.size());
    for (std::size_t i = 0; i < live.size(); ++i) numbered.emplace_back(numberOf[i], i);
    std::sort(numbered.begin(), numbered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    shown.reserve(numbered.size());
    bool distinct = true;
    for (std::size_t i = 0; i < numbered.size(); ++i) {
        shown.push_back(live[numbered[i].second].key);
        if (i != 0 && numbered[i].first == numbered[i - 1].first) distinct = false;
    }
    // The indexes follow from the keys and their numbers, which never change once given: disks
    // that joined after all the others (new keys take the next numbers) are only added to them.
    const bool extended =
        shown.size() >= before.size() && std::equal(before.begin(), before.end(), shown.begin());
    if (!extended)
        IndexShown();
    else if (shown.size() > before.size())
        IndexShown(before.size());

    // The shown disks by adapter, referred to where they are: with every key once, the live disks
    // in the order just sorted, which is what ShownOf gives without its lookup by key.
    std::vector<DiskRef> repeated;
    std::unordered_map<std::size_t, std::vector<const DiskRef*>> disksOf;
    if (distinct) {
        for (const auto& [number, at] : numbered) disksOf[live[at].adapter].push_back(&live[at]);
    } else {
        repeated = ShownOf(live);
        for (const DiskRef& d : repeated) disksOf[d.adapter].push_back(&d);
    }
    const std::uint64_t rescan = ++rescans;

    // What the tree is made of: each adapter's node and interface paths, then its disks in order
    // (key and channel) with their nodes. When all of it is what the tree was last built from,
    // the tree is left as it is (the same nodes in the same order, with the same attributes).
    TreeLayout layout;
    bool rebuilt = false;
    std::deque<DiskNodeMemo> aside;
    std::vector<bool> fresh;  // by layout.disks: the disk's node was built by this rescan
    std::vector<std::vector<std::pair<const DiskRef*, const DiskNodeMemo*>>> placed(
        adapters.size());
    std::vector<DiskNodeMemo*> stampedOf(live.size(), nullptr);  // by live index
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        const AdapterRef& a = adapters[i];
        layout.adapters.push_back(AdapterNode(a));
        layout.paths.push_back(a.path);
        if (a.other)
            for (std::uint8_t c = 0; c < a.other->ideChannels; ++c)
                layout.paths.push_back(a.channelPaths[c]);
        layout.paths.emplace_back();  // ends the adapter's paths
        const auto own = disksOf.find(a.index);
        if (own == disksOf.end()) continue;
        for (const DiskRef* d : own->second) {
            bool built = false;
            // What DiskNode stamped is kept for the next rescan; a key listed twice keeps none.
            const std::size_t at = distinct ? static_cast<std::size_t>(d - live.data()) : 0;
            DiskNodeMemo* slot = distinct ? memoOf[at] : nullptr;
            placed[i].emplace_back(d, &DiskNode(*this, *d, rescan, built, aside, slot));
            if (distinct) stampedOf[at] = slot;
            layout.disks.emplace_back(i, d->channel, d->key);
            fresh.push_back(built);
            rebuilt = rebuilt || built;
        }
    }
    layout.aside = !aside.empty();
    if (rebuilt || !tree || !SameTreeLayout(*tree, layout)) {
        // What the tree was built from up to the first change stays as it is (a logical drive's
        // new disk comes after its controller's others): the rebuild adds only what follows.
        const KeptPart kept = tree ? KeptOf(*this, *tree, layout, fresh) : KeptPart();
        configManager.KeepFirst(kept.nodes, kept.interfaces);
        std::size_t step = 0, nodeIndex = 0;
        const auto addNode = [&](const Platform::NodeSpec& spec, Platform::DevNode parent) {
            const std::size_t at = nodeIndex++;
            return step++ < kept.steps ? configManager.NodeAt(at)
                                       : configManager.AddNode(spec, parent);
        };
        const auto addInterface = [&](Platform::InterfaceClass cls, const std::string& path,
                                      const std::string& instanceId) {
            if (step++ >= kept.steps) configManager.AddInterface(cls, path, instanceId);
        };
        for (std::size_t i = 0; i < adapters.size(); ++i) {
            const AdapterRef& a = adapters[i];
            const Platform::NodeSpec& spec = layout.adapters[i];
            const Platform::DevNode node = addNode(spec, Platform::kNoDevNode);
            std::vector<Platform::DevNode> channels;
            if (a.other && a.other->ideChannels) {
                for (std::uint8_t c = 0; c < a.other->ideChannels; ++c) {
                    Platform::NodeSpec ch;
                    ch.instanceId = "PCIIDE\\IDECHANNEL\\4&5A1D" +
                                    OsHex(static_cast<unsigned>(a.index), 2) + "&0&" +
                                    std::to_string(c);
                    ch.hardwareIds = {"Internal_IDE_Channel"};
                    ch.service = "atapi";
                    ch.location = "Channel " + std::to_string(c);
                    ch.description = c == 0 ? "Primary IDE Channel" : "Secondary IDE Channel";
                    channels.push_back(addNode(ch, node));
                    addInterface(Platform::InterfaceClass::StoragePort, a.channelPaths[c],
                                 ch.instanceId);
                }
            } else {
                addInterface(Platform::InterfaceClass::StoragePort, a.path, spec.instanceId);
            }
            for (const auto& [d, disk] : placed[i]) {
                addNode(disk->spec, channels.empty() ? node
                                                     : channels.at(std::min<std::size_t>(
                                                           d->channel, channels.size() - 1)));
                addInterface(Platform::InterfaceClass::Disk, disk->interfacePath,
                             disk->spec.instanceId);
            }
        }
        tree = std::make_unique<TreeLayout>(std::move(layout));
    }
    KeepShownNodes(*this, live, numberOf, stampedOf, rescan, distinct);

    volumes.Clear();
    for (const Volume& v : hw->volumes) {
        bool onShownDisk = false;
        for (const VolumeExtent& e : v.extents) {
            onShownDisk =
                onShownDisk || std::find(shown.begin(), shown.end(), e.diskKey) != shown.end();
        }
        if (onShownDisk) volumes.AddVolume(v.name, v.mountPoints);
    }
}

void MachineState::BuildFixedServices() {
    files.SetDriverDirectory(kDriverDirectory);
    for (const AdapterRef& a : adapters) {
        const DriverInfo& d = DriverOf(a);
        if (!d.name.empty())
            files.SetFileVersion(std::string(kDriverDirectory) + "\\" + d.name,
                                 d.fileVersion.empty() ? d.version : d.fileVersion);
    }

    registry.AddHardwareKey("HARDWARE\\ACPI\\DSDT\\ZL\\PCI0");
    if (hw->cellPlatform) registry.AddHardwareKey("HARDWARE\\ACPI\\DSDT\\ZL\\CELL0000");

    std::vector<std::uint8_t> rom(Platform::kLegacyRomSize, 0);
    const char banner[] = "ZKT System ROM (simulated)";
    std::memcpy(&rom[0x10010], banner, sizeof banner);
    if (hw->iplSignature) std::memcpy(&rom[kIplImageOffset], "$IPL", 4);
    std::size_t text = kIplTextOffset;
    for (std::size_t i = 0; i < hw->ipl.size(); ++i) {
        const IplEntry& e = hw->ipl[i];
        const std::size_t at = kIplImageOffset + 4 + 16 * i;
        std::uint8_t* row = &rom[at];
        Common::PutLe16(rom, at, e.type);
        const std::size_t within = text - 0x10000;  // offsets count from F0000h
        Common::PutLe16(rom, at + 8, static_cast<std::uint16_t>(within));
        row[10] = static_cast<std::uint8_t>((e.device << 3) | (e.function & 3));
        row[11] = e.bus;
        std::memcpy(&rom[text], e.description.data(), e.description.size());
        text += e.description.size() + 1;
    }
    firmware.SetTable(Platform::kFirmwareProviderFirm, Platform::kLegacyRomBase, std::move(rom));
    std::vector<std::uint8_t> smbios = EncodeSmbiosTable(*hw);
    if (!smbios.empty()) firmware.SetTable(Platform::kFirmwareProviderSmbios, 0, std::move(smbios));
}

}  // namespace sim
