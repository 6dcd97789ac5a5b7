#include "sim/src/device/Devices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "platform/src/WinIoLayouts.h"
#include "sim/src/controller/ControllerFirmware.h"
#include "sim/src/controller/ControllerReads.h"
#include "sim/src/controller/FirmwareImage.h"
#include "sim/src/device/EnclosureServices.h"

namespace sim {

namespace {

std::string HexText(const std::uint8_t* bytes, std::size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 0x0F];
    }
    return s;
}

bool Equal(const Bytes8& a, const Bytes8& b) {
    return std::memcmp(a.data(), b.data(), 8) == 0;
}

}  // namespace

namespace {

// What DriveProfile takes from the drive, written over p's fields (their storage kept).
void PutDriveFields(const Drive& d, DiskProfile& p) {
    p.vendor = d.vendor;
    p.product = d.model;
    p.revision = d.firmware;
    p.serial = d.serial;
    p.naa.assign(d.sasAddress.begin(), d.sasAddress.end());
    p.designators = d.designators;
    p.blocks = d.blocks;
    p.blockSize = d.blockSize;
    p.rpm = d.rpm;
    p.sata = IsSata(d.kind);
    p.nvme = d.kind == DriveKind::NvmeSsd;
    p.temperature = d.temperature;
    p.powerOnHours = d.powerOnHours;
    p.extraPowerOnMinutes = d.extraPowerOnMinutes;
    p.percentageUsed = d.percentageUsed;
    p.powerCycles = d.powerCycles;
    p.smartTrip = d.smartTrip;
    p.inquiryVersion = d.inquiryVersion;
    p.activateMicrocode = d.activateMicrocode;
    p.modePagesDescending = d.modePagesDescending;
    p.modePagesSavable = d.modePagesSavable;
}

void PutDriveState(Drive& d, DiskProfile& p) {
    p.firmwareImage = &d.firmwareImage;
    p.activeRevision = &d.firmware;
    p.pendingSense = &d.pendingSense;
    p.sanitize = &d.sanitize;
}

// A command to a physical drive runs on the thread's kept profile: building one per command
// allocated its texts every time. Only PutDriveFields and PutDriveState ever write it, so the
// fields they do not set keep a fresh profile's values. A command run inside another (none
// today) builds its own.
void ExecuteOnDrive(Drive& d, Exchange& x) {
    thread_local DiskProfile kept;
    thread_local bool inUse = false;
    if (inUse) return ExecuteDisk(DriveProfile(d), &d.media, x);
    struct Release {
        ~Release() { inUse = false; }
    } release;
    inUse = true;
    PutDriveFields(d, kept);
    PutDriveState(d, kept);
    ExecuteDisk(kept, &d.media, x);
}

}  // namespace

DiskProfile DriveProfile(const Drive& d) {
    DiskProfile p;
    PutDriveFields(d, p);
    return p;
}

DiskProfile DriveProfile(Drive& d) {
    DiskProfile p = DriveProfile(static_cast<const Drive&>(d));
    PutDriveState(d, p);
    return p;
}

const char kLogicalVolumeProduct[] = "LOGICAL VOLUME";

DiskProfile LogicalDriveProfile(const Controller& c, const LogicalDrive& ld) {
    DiskProfile p;
    p.vendor = c.vendor;
    p.product = kLogicalVolumeProduct;
    p.revision = c.firmware;
    p.serial = HexText(ld.volumeId.data() + 8, 8);
    p.naa.assign(ld.volumeId.begin(), ld.volumeId.end());
    p.blocks = ld.geometry.blocks;
    p.blockSize = ld.geometry.blockSize;
    // The volume spins at the slowest rate of its drives; solid state only when all of them are.
    for (const std::uint16_t index : ld.geometry.dataDrives) {
        const Drive* d = c.DriveByIndex(index);
        if (d && d->rpm != 0 && (p.rpm == 0 || d->rpm < p.rpm)) p.rpm = d->rpm;
    }
    return p;
}

std::vector<std::uint8_t> NamespaceGuid(const NvmeDevice& n, const Namespace& ns) {
    std::vector<std::uint8_t> id = {0x60, 0x0C, 0x1A, 0x00, 0x4E, 0x56, 0x4D, 0x45,
                                    0,    0,    0,    0,    0,    0,    0,    0};
    for (std::size_t i = 0; i < 6 && i < n.serial.size(); ++i)
        id[8 + i] = static_cast<std::uint8_t>(n.serial[i]);
    id[15] = static_cast<std::uint8_t>(ns.id);
    return id;
}

DiskProfile NamespaceProfile(const NvmeDevice& n, const Namespace& ns) {
    DiskProfile p;
    p.vendor = "NVMe";
    p.product = n.model;
    p.revision = n.firmware;
    p.serial = n.serial;
    p.naa = NamespaceGuid(n, ns);
    p.blocks = ns.blocks;
    p.blockSize = ns.blockSize;
    p.nvme = true;
    p.temperature = n.temperature;
    p.percentageUsed = n.percentageUsed;
    return p;
}

DiskProfile EnclosureProfile(const std::string& model, const std::string& serial,
                             const std::string& firmware, const Bytes8& sasAddress) {
    DiskProfile p;
    p.peripheralType = 0x0D;
    p.vendor = "ZKT";
    p.product = model;
    p.revision = firmware;
    p.serial = serial;
    p.naa.assign(sasAddress.begin(), sasAddress.end());
    return p;
}

namespace {

// An external array controller: peripheral type 0Ch with its configured designators.
DiskProfile ExternalControllerProfile(const ReportedDevice& r) {
    DiskProfile p;
    p.peripheralType = 0x0C;
    p.vendor = r.vendor;
    p.product = r.model;
    p.revision = r.firmware;
    p.serial = r.serial;
    p.designators = "raw";
    for (const Bytes8& naa : r.naaDesignators) {
        p.rawDesignators.insert(p.rawDesignators.end(), {0x01, 0x03, 0x00, 0x08});
        p.rawDesignators.insert(p.rawDesignators.end(), naa.begin(), naa.end());
    }
    if (!r.vendorDesignator.empty()) {
        const std::size_t n = std::min<std::size_t>(r.vendorDesignator.size(), 255);
        p.rawDesignators.insert(p.rawDesignators.end(),
                                {0x02, 0x00, 0x00, static_cast<std::uint8_t>(n)});
        p.rawDesignators.insert(p.rawDesignators.end(), r.vendorDesignator.begin(),
                                r.vendorDesignator.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return p;
}

constexpr std::uint8_t kModeSelect6 = 0x15;

// MODE SELECT(6) to a tape: the vendor page 3Eh switches boot-recovery mode (byte 6 bit 0) on a
// tape that supports it; any other page, or a tape without the mode, is refused.
void TapeModeSelect(ReportedDevice& tape, Exchange& x) {
    x.answered = true;
    const std::vector<std::uint8_t>& d = x.dataOut;
    if (x.cdb.size() < 6 || x.cdb[4] < 8 || d.size() < 8) return x.InvalidField();
    const std::size_t page = 4u + d[3];
    if (page + 3 > d.size() || (d[page] & 0x3F) != 0x3E || d[page + 1] < 2 ||
        !tape.bootRecoverySupported)
        return x.InvalidField();
    tape.bootRecovery = (d[page + 2] & 0x01) != 0;
}

}  // namespace

DiskProfile TapeProfile(const ReportedDevice& tape) {
    DiskProfile p;
    p.peripheralType = 0x01;
    p.vendor = tape.vendor;
    p.product = tape.model;
    p.revision = tape.firmware;
    p.serial = tape.serial;
    p.naa.assign(tape.sasAddress.begin(), tape.sasAddress.end());
    return p;
}

// ---- controllers
// ----------------------------------------------------------------------------------------

ControllerTarget ResolveLun(Controller& c, const Bytes8& lun) {
    ControllerTarget t;
    if (std::all_of(lun.begin(), lun.end(), [](std::uint8_t b) { return b == 0; })) {
        t.kind = ControllerTarget::Kind::Controller;
        t.name = "controller";
        return t;
    }
    if ((lun[3] & 0xC0) == 0x40) {
        const std::uint16_t number = Common::GetLe16(lun, 0);
        const auto it = c.logicalDrives.find(number);
        t.name = "ld " + std::to_string(number);
        if (it != c.logicalDrives.end()) {
            t.kind = ControllerTarget::Kind::Logical;
            t.ld = &it->second;
        }
        return t;
    }
    const std::uint8_t bus = lun[7] & 0x3F;
    if (lun[1] == 0 && lun[2] == 0 && lun[4] == 0 && lun[5] == 0 && lun[6] == 0 && lun[7] == 0) {
        for (ReportedDevice& r : c.devices) {
            if (r.kind != ReportedDevice::Kind::ExternalController || r.masked ||
                r.number != lun[0] || r.remoteBox != (lun[3] & 0x3F))
                continue;
            t.kind = ControllerTarget::Kind::External;
            t.tape = &r;
            t.name = "external controller " + std::to_string(r.number);
            return t;
        }
    }
    if ((lun[3] & 0x3F) != 0 || bus == 0) {
        t.name = "lun " + HexText(lun.data(), 8);
        return t;
    }
    const std::uint16_t index = static_cast<std::uint16_t>((bus - 1) * 256 + lun[6]);
    if (Drive* d = c.DriveByIndex(index)) {
        t.name = "drive " + d->location;
        if (!d->failed) {
            t.kind = ControllerTarget::Kind::Physical;
            t.drive = d;
        }
        return t;
    }
    if (Enclosure* e = c.SepByIndex(index)) {
        t.kind = ControllerTarget::Kind::Sep;
        t.enclosure = e;
        t.name = "sep " + e->port + ":" + std::to_string(e->box);
        return t;
    }
    if (ReportedDevice* r = c.TapeByIndex(index)) {
        t.kind = ControllerTarget::Kind::Tape;
        t.tape = r;
        t.name = "tape " + std::to_string(index);
        return t;
    }
    t.name = "device " + std::to_string(index);
    return t;
}

void ExecuteOnController(Controller& c, const ControllerTarget& t, Exchange& x) {
    AdvanceErases(c);
    switch (t.kind) {
        case ControllerTarget::Kind::Controller:
            return ExecuteControllerLun(c, x);
        case ControllerTarget::Kind::Logical:
            return ExecuteDisk(LogicalDriveProfile(c, *t.ld), &t.ld->data, x);
        case ControllerTarget::Kind::Physical:
            return ExecuteOnDrive(*t.drive, x);
        case ControllerTarget::Kind::Sep: {
            std::vector<std::uint8_t> occupied;
            for (const auto& d : c.drives) {
                if (t.enclosure->Holds(d->port, d->box, d->bay))
                    occupied.push_back(static_cast<std::uint8_t>(d->bay - t.enclosure->bayOffset));
            }
            return ExecuteEnclosure(*t.enclosure, occupied, x);
        }
        case ControllerTarget::Kind::Tape:
            if (!x.cdb.empty() && x.cdb[0] == kModeSelect6) return TapeModeSelect(*t.tape, x);
            {
                DiskProfile p = TapeProfile(*t.tape);
                p.firmwareImage = &t.tape->firmwareImage;
                p.activeRevision = &t.tape->firmware;
                return ExecuteDisk(p, nullptr, x);
            }
        case ControllerTarget::Kind::External:
            return ExecuteDisk(ExternalControllerProfile(*t.tape), nullptr, x);
        case ControllerTarget::Kind::None:
            x.answered = false;
            return;
    }
}

// ---- host bus adapters
// ----------------------------------------------------------------------------------

HbaTarget ResolveSas(Hba& h, const Bytes8& sas) {
    HbaTarget t;
    for (auto& d : h.drives) {
        if (Equal(d->sasAddress, sas)) {
            t.drive = d.get();
            t.name = "drive " + d->location;
            return t;
        }
    }
    for (auto& e : h.expanders) {
        for (auto& d : e->drives) {
            if (Equal(d->sasAddress, sas)) {
                t.drive = d.get();
                t.name = "drive " + d->location;
                return t;
            }
        }
        if (e->sep && Equal(e->sepSasAddress, sas)) {
            t.sepOf = e.get();
            t.name = "sep " + e->id;
            return t;
        }
    }
    t.name = "sas " + HexText(sas.data(), 8);
    return t;
}

void ExecuteOnHba(const HbaTarget& t, Exchange& x) {
    if (t.drive && !t.drive->failed) return ExecuteOnDrive(*t.drive, x);
    if (t.sepOf) {
        // Bay k of the expander card is the k-th phy after its uplinks.
        std::vector<std::uint8_t> occupied;
        for (const auto& d : t.sepOf->drives) {
            if (d->phy >= t.sepOf->UplinkCount())
                occupied.push_back(static_cast<std::uint8_t>(d->phy - t.sepOf->UplinkCount() + 1));
        }
        return ExecuteEnclosure(t.sepOf->sepUnit, occupied, x);
    }
    x.answered = false;
}

Expander* FindExpander(Hba& h, const Bytes8& sas) {
    for (auto& e : h.expanders) {
        if (Equal(e->sasAddress, sas)) return e.get();
    }
    return nullptr;
}

SmpExpander ExpanderView(const Hba& h, const Expander& e) {
    SmpExpander v;
    v.sasAddress = e.sasAddress;
    v.phys.resize(e.phyCount);
    auto expander = [](const Expander& x) {
        return SmpPhy{static_cast<std::uint8_t>(x.fanout ? 0x30 : 0x20), 0x00, 0x02, x.sasAddress,
                      false};
    };
    const Expander* parent = nullptr;
    for (const auto& x : h.expanders) {
        if (x->id == e.parent) parent = x.get();
    }
    for (std::uint8_t phy = 0; phy < e.phyCount; ++phy) {
        SmpPhy& p = v.phys[phy];
        if (phy < e.UplinkCount()) {
            // Up to the adapter (every phy of a wide port) or to the parent expander.
            p = parent ? expander(*parent) : SmpPhy{0x10, 0x0E, 0x00, h.sasAddress, false};
        } else if (e.sep && phy == e.sepPhy) {
            p = SmpPhy{0x10, 0x00, 0x08, e.sepSasAddress, true};
        } else {
            for (const auto& d : e.drives) {
                if (d->phy == phy)
                    p = SmpPhy{0x10, 0x00, static_cast<std::uint8_t>(IsSata(d->kind) ? 0x01 : 0x08),
                               d->sasAddress, false};
            }
            for (const auto& x : h.expanders) {
                if (x->parent == e.id && x->parentPhy == phy) p = expander(*x);
            }
            for (const auto& [linkPhy, to] : e.links) {
                for (const auto& x : h.expanders) {
                    if (linkPhy == phy && x->id == to) p = expander(*x);
                }
            }
        }
    }
    return v;
}

Bytes8 ControllerSasAddress(const Controller& c) {
    return Bytes8{0x50,
                  0x0C,
                  0x1A,
                  0x00,
                  0x7C,
                  static_cast<std::uint8_t>(c.slot >> 8),
                  static_cast<std::uint8_t>(c.slot),
                  0x00};
}

SmpExpander ExpanderView(const Controller& c, const Enclosure& e) {
    constexpr std::uint8_t kUplinks = 4;
    SmpExpander v;
    v.sasAddress = e.expanderSasAddress;
    v.phys.resize(kUplinks + e.bays + (e.sep ? 1u : 0u));
    for (std::uint8_t phy = 0; phy < kUplinks; ++phy)
        v.phys[phy] = SmpPhy{0x10, 0x0E, 0x00, ControllerSasAddress(c), false};
    for (const auto& d : c.drives) {
        if (d->port != e.port || d->box != e.box || d->bay == 0 || d->bay > e.bays) continue;
        v.phys[kUplinks + d->bay - 1u] =
            SmpPhy{0x10, 0x00, static_cast<std::uint8_t>(IsSata(d->kind) ? 0x01 : 0x08),
                   d->sasAddress, false};
    }
    if (e.sep) v.phys.back() = SmpPhy{0x10, 0x00, 0x08, e.sasAddress, true};
    return v;
}

const Enclosure* FindCageExpander(const Controller& c, const Bytes8& sas) {
    for (const Enclosure& e : c.enclosures) {
        if (e.expander && Equal(e.expanderSasAddress, sas)) return &e;
    }
    return nullptr;
}

bool ExecuteSmp(const SmpExpander& e, const std::vector<std::uint8_t>& request,
                std::vector<std::uint8_t>& response) {
    const std::uint8_t function = request.size() > 1 ? request[1] : 0xFF;
    response.assign(4, 0);
    response[0] = 0x41;
    response[1] = function;
    const auto phyCount = static_cast<std::uint8_t>(std::min<std::size_t>(e.phys.size(), 0xFF));
    if (function == 0x00) {  // REPORT GENERAL
        response.resize(32, 0);
        response[9] = phyCount;
        std::copy(e.sasAddress.begin(), e.sasAddress.end(), response.begin() + 16);
    } else if (function == 0x10) {  // DISCOVER
        response.resize(64, 0);
        const std::uint8_t phy = request.size() > 9 ? request[9] : 0;
        if (phy >= phyCount) {
            response[2] = 0x10;  // phy does not exist
            return true;
        }
        response[9] = phy;
        std::copy(e.sasAddress.begin(), e.sasAddress.end(), response.begin() + 16);
        const SmpPhy& p = e.phys[phy];
        if (p.deviceType != 0) {
            response[12] = p.deviceType;
            response[13] = 0x0A;  // 6 Gbit/s
            response[14] = p.initiators;
            response[15] = p.targets;
            std::copy(p.sasAddress.begin(), p.sasAddress.end(), response.begin() + 24);
            if (p.virtualPhy) response[43] = 0x80;
        }
    } else {
        response[2] = 0x01;  // unknown SMP function
        return false;
    }
    response[3] = static_cast<std::uint8_t>((response.size() - 4) / 4);
    return true;
}

std::vector<std::uint8_t> SmpRequestOf(const Platform::Layout::CsmiSmpPassThroughBuffer& block) {
    namespace L = Platform::Layout;
    const std::uint32_t more =
        std::min(block.requestLength > 4 ? block.requestLength - 4 : 0u, L::kCsmiSmpMaxBytes);
    std::vector<std::uint8_t> request(4 + std::size_t{more});
    request[0] = block.requestFrameType;
    request[1] = block.requestFunction;
    request[2] = block.requestByte2;
    request[3] = block.requestByte3;
    CopyBytes(request.data() + 4, block.requestBytes, more);
    return request;
}

void PutSmpResponse(Platform::Layout::CsmiSmpPassThroughBuffer& block,
                    std::vector<std::uint8_t> response) {
    namespace L = Platform::Layout;
    response.resize(std::max<std::size_t>(response.size(), 4), 0);
    block.connectionStatus = 0;
    block.responseFrameType = response[0];
    block.responseFunction = response[1];
    block.functionResult = response[2];
    block.responseByte3 = response[3];
    const std::size_t n = std::min<std::size_t>(response.size() - 4, L::kCsmiSmpMaxBytes);
    std::memset(block.response, 0, sizeof block.response);
    CopyBytes(block.response, response.data() + 4, n);
    block.responseBytes = static_cast<std::uint32_t>(n);
}

void SmpPassThroughWrapped(BmicCall& call) {
    namespace L = Platform::Layout;
    Exchange& x = call.exchange;
    if (x.dataOut.size() < L::kCsmiSmpBufferSize) return x.InvalidField();
    auto block = L::Load<L::CsmiSmpPassThroughBuffer>(x.dataOut.data(), 0);
    const std::vector<std::uint8_t> request = SmpRequestOf(block);
    Bytes8 sas;
    std::memcpy(sas.data(), block.destinationSasAddress, 8);
    const Enclosure* cage = FindCageExpander(call.controller, sas);
    if (cage == nullptr) {
        block.header.returnCode = 1;  // failed: no such expander
        block.connectionStatus = 0x11;
    } else {
        std::vector<std::uint8_t> response;
        ExecuteSmp(ExpanderView(call.controller, *cage), request, response);
        block.header.returnCode = L::kCsmiReturnSuccess;
        PutSmpResponse(block, std::move(response));
    }
    x.dataIn = x.dataOut;
    L::Store(x.dataIn.data(), 0, block);
}

// ---- NVMe
// -------------------------------------------------------------------------------------------------

// Firmware Commit (10h): slot in CDW10 bits 2:0, action in bits 5:3. Images name the device's
// model; actions 1 and 2 take effect at the next reset, action 3 at once.
std::uint16_t ExecuteNvmeFirmwareCommit(NvmeDevice& n, std::uint32_t cdw10) {
    const std::uint8_t slots = (n.firmwareUpdates >> 1) & 7;
    const bool slot1ReadOnly = (n.firmwareUpdates & 1) != 0;
    std::uint8_t slot = cdw10 & 7;
    const std::uint8_t action = (cdw10 >> 3) & 7;
    if (slot == 0) slot = action <= 1 && slot1ReadOnly && slots > 1 ? 2 : n.activeSlot;
    if (slot > slots) return kNvmeStatusInvalidSlot;
    if (n.slotFirmware.empty()) n.slotFirmware[n.activeSlot] = n.firmware;
    switch (action) {
        case 0:
        case 1: {
            if (slot == 1 && slot1ReadOnly) return kNvmeStatusReadOnlySlot;
            const std::optional<FirmwareImage> image = ParseFirmwareImage(n.firmwareImage);
            n.firmwareImage.clear();
            if (!image || image->model != n.model) return kNvmeStatusInvalidImage;
            n.slotFirmware[slot] = image->version;
            if (action == 1) n.nextSlot = slot;
            return 0;
        }
        case 2:
            if (!n.slotFirmware.count(slot)) return kNvmeStatusInvalidImage;
            n.nextSlot = slot;
            return 0;
        case 3:
            if (!(n.firmwareUpdates & kNvmeActivationWithoutReset)) return kNvmeStatusInvalidField;
            if (!n.slotFirmware.count(slot)) return kNvmeStatusInvalidImage;
            n.activeSlot = slot;
            n.firmware = n.slotFirmware[slot];
            n.nextSlot = 0;
            return 0;
        default:
            return kNvmeStatusInvalidField;
    }
}

void ResetNvmeDevice(NvmeDevice& n) {
    if (n.nextSlot == 0) return;
    if (const auto it = n.slotFirmware.find(n.nextSlot); it != n.slotFirmware.end()) {
        n.activeSlot = n.nextSlot;
        n.firmware = it->second;
    }
    n.nextSlot = 0;
}

std::uint16_t ExecuteNvmeAdmin(NvmeDevice& n, const std::uint8_t command[64],
                               const std::vector<std::uint8_t>& dataOut,
                               std::vector<std::uint8_t>& dataIn) {
    constexpr std::uint16_t kInvalidOpcode = 0x01;
    constexpr std::uint16_t kInvalidField = 0x02;
    constexpr std::uint16_t kInvalidNamespace = 0x0B;
    const std::uint8_t opcode = command[0];
    const std::span<const std::uint8_t> words(command, 64);
    const std::uint32_t nsid = Common::GetLe32(words, 4);
    const std::uint32_t cdw10 = Common::GetLe32(words, 40);
    switch (opcode) {
        case 0x06: {  // IDENTIFY
            const std::uint8_t cns = static_cast<std::uint8_t>(cdw10 & 0xFF);
            std::vector<std::uint8_t> d(4096, 0);
            if (cns == 0x01) {
                Common::PutLe16(d, 0, n.pci.vendor);
                Common::PutLe16(d, 2, n.pci.subvendor);
                PutText(&d[4], 20, n.serial);
                PutText(&d[24], 40, n.model);
                PutText(&d[64], 8, n.firmware);
                d[72] = 6;
                d[73] = 0x00;
                d[74] = 0x1A;
                d[75] = 0x0C;
                d[77] = 5;  // 128 KiB transfers
                Common::PutLe16(d, 78, 1);
                Common::PutLe32(d, 80, 0x00010400);  // 1.4
                Common::PutLe16(d, 256, 0x0006);     // format, firmware download
                d[258] = 3;
                d[259] = 3;
                d[260] = n.firmwareUpdates;
                d[261] = 0x02;  // SMART log per namespace
                d[262] = 63;
                Common::PutLe16(d, 266, 343);  // warning composite temperature (K)
                Common::PutLe16(d, 268, 358);  // critical composite temperature (K)
                std::uint64_t total = 0;
                for (const auto& ns : n.namespaces) total += ns->blocks * ns->blockSize;
                Common::PutLe64(d, 280, total);
                d[512] = 0x66;
                d[513] = 0x44;
                Common::PutLe32(d, 516, static_cast<std::uint32_t>(n.namespaces.size()));
                d[525] = 0x01;
                // The subsystem's name in the form NVMe gives for one without an assigned name.
                char nqn[128];
                std::snprintf(nqn, sizeof nqn, "nqn.2014-08.org.nvmexpress:%04x%04x", n.pci.vendor,
                              n.pci.subvendor);
                std::string subnqn = nqn;
                subnqn += (n.serial + std::string(20, ' ')).substr(0, 20);
                subnqn += (n.model + std::string(40, ' ')).substr(0, 40);
                std::copy(subnqn.begin(), subnqn.end(), d.begin() + 768);
            } else if (cns == 0x00 || cns == 0x03) {
                const auto it = std::find_if(n.namespaces.begin(), n.namespaces.end(),
                                             [&](const auto& ns) { return ns->id == nsid; });
                if (it == n.namespaces.end()) return kInvalidNamespace;
                const Namespace& ns = **it;
                const std::vector<std::uint8_t> guid = NamespaceGuid(n, ns);
                if (cns == 0x03) {  // identification descriptors: EUI-64, then NGUID
                    d[0] = 0x01;
                    d[1] = 8;
                    std::copy(guid.begin() + 8, guid.end(), d.begin() + 4);
                    d[12] = 0x02;
                    d[13] = 16;
                    std::copy(guid.begin(), guid.end(), d.begin() + 16);
                    dataIn = std::move(d);
                    return 0;
                }
                std::copy(guid.begin(), guid.end(), d.begin() + 104);      // NGUID
                std::copy(guid.begin() + 8, guid.end(), d.begin() + 120);  // EUI64
                Common::PutLe64(d, 0, ns.blocks);
                Common::PutLe64(d, 8, ns.blocks);
                Common::PutLe64(d, 16, ns.blocks);
                d[25] = 0;  // one LBA format
                d[26] = 0;
                std::uint8_t shift = 0;
                while ((1u << shift) < ns.blockSize) ++shift;
                d[128 + 2] = shift;
            } else if (cns == 0x02) {
                std::size_t at = 0;
                for (const auto& ns : n.namespaces) {
                    if (ns->id > nsid && at + 4 <= d.size()) {
                        Common::PutLe32(d, at, ns->id);
                        at += 4;
                    }
                }
            } else {
                return kInvalidField;
            }
            dataIn = std::move(d);
            return 0;
        }
        case 0x02: {  // GET LOG PAGE
            const std::uint8_t lid = static_cast<std::uint8_t>(cdw10 & 0xFF);
            const std::uint32_t dwords = ((cdw10 >> 16) & 0xFFF) + 1;
            if (lid != 0x02) return kInvalidField;
            // The health page as the catalogue lays it out; an NVMe device keeps its first 512
            // bytes.
            std::vector<std::uint8_t> d = EncodeNvmeHealth(n.temperature, n.percentageUsed,
                                                           n.powerOnHours, n.criticalWarning);
            d.resize(512);
            d.resize(std::min<std::size_t>(d.size(), std::size_t{dwords} * 4));
            dataIn = std::move(d);
            return 0;
        }
        case 0x11: {  // FIRMWARE IMAGE DOWNLOAD: NUMD and OFST in dwords, pieces in order
            const std::uint64_t at = std::uint64_t{Common::GetLe32(words, 44)} * 4;
            const std::size_t bytes =
                std::min<std::size_t>((std::size_t{cdw10} + 1) * 4, dataOut.size());
            if (at == 0) n.firmwareImage.clear();
            if (at != n.firmwareImage.size()) return 0x0114;  // overlapping range
            if (at + bytes > kMaxFirmwareImage) return kInvalidField;
            n.firmwareImage.insert(n.firmwareImage.end(), dataOut.begin(),
                                   dataOut.begin() + static_cast<std::ptrdiff_t>(bytes));
            return 0;
        }
        case 0x10:  // FIRMWARE COMMIT
            return ExecuteNvmeFirmwareCommit(n, cdw10);
        default:
            return kInvalidOpcode;
    }
}

}  // namespace sim
