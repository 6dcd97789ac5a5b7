// The transports of the simulated machine: each decodes one kind of I/O-control buffer (the
// Windows x64 layouts of platform/src/WinIoLayouts.h), logs it, lets the fault rules act, runs the
// command on the device and writes the answer back into the same buffer, bounded by what the
// caller sent.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "platform/src/IoControlCodes.h"
#include "platform/src/WinErrors.h"
#include "platform/src/WinIoLayouts.h"
#include "sim/src/MachineInternal.h"
#include "sim/src/controller/ControllerFirmware.h"
#include "sim/src/device/Devices.h"

namespace sim {

namespace L = Platform::Layout;
namespace Code = Platform::MiniportCode;

namespace {

constexpr std::uint32_t kCsmiReturnFailed = 1;
constexpr std::uint32_t kCsmiReturnBadControlCode = 3;
constexpr std::uint8_t kSrbStatusNoDevice = 0x08;
constexpr std::uint8_t kBmicWrap = 0x68;
constexpr std::uint8_t kWrapSsp = 0x18;
constexpr std::uint8_t kWrapSmp = 0x17;

std::string SignatureOf(const L::SrbIoControl& h) {
    return std::string(h.signature, strnlen(h.signature, 8));
}

DataDirection CissDirection(std::uint32_t d) {
    switch (d) {
        case L::kCissDirectionRead:
            return DataDirection::In;
        case L::kCissDirectionWrite:
            return DataDirection::Out;
        default:
            return DataDirection::None;
    }
}

bool IsCsmiSignature(const std::string& s) {
    return s.empty() || s == L::kSignatureCsmiSas || s == L::kSignatureCsmiAll ||
           s == L::kSignatureCsmiMaker;
}

void SetReturnCode(std::vector<std::uint8_t>& packet, std::uint32_t code) {
    PutLe32(&packet[offsetof(L::SrbIoControl, returnCode)], code);
}

void FillBmic(CommandRecord& rec, const Exchange& x) {
    if (x.cdb.size() < 10 || (x.cdb[0] != 0x26 && x.cdb[0] != 0x27)) return;
    rec.bmicOpcode = x.cdb[6];
    rec.bmicWrite = x.cdb[0] == 0x27;
    rec.bmicParameter = GetBe32(&x.cdb[2]);
    rec.bmicUnit = static_cast<std::uint16_t>(x.cdb[1] | (x.cdb[9] << 8));
    rec.bmicTransfer = GetBe16(&x.cdb[7]);
    // An SMP request wrapped in 68h: the function inside tells whether it configures.
    if (x.cdb[6] == kBmicWrap && rec.bmicParameter == kWrapSmp &&
        x.dataOut.size() > offsetof(L::CsmiSmpPassThroughBuffer, requestFunction)) {
        rec.smpFunction = x.dataOut[offsetof(L::CsmiSmpPassThroughBuffer, requestFunction)];
    }
}

void FillScsi(CommandRecord& rec, const Exchange& x, bool bmicTarget) {
    rec.cdb = x.cdb;
    rec.direction = x.direction;
    if (bmicTarget) FillBmic(rec, x);
    if (!rec.bmicOpcode && x.cdb.size() >= 15 && x.cdb[0] == 0x85) {
        rec.ataCommand = x.cdb[14];
        rec.ataFeatures = x.cdb[4];
        rec.ataCount = x.cdb[6];
    }
}

// Sense copied into a fixed area; the rest zeroed.
void PutSense(std::uint8_t* area, std::size_t size, const std::vector<std::uint8_t>& sense) {
    std::memset(area, 0, size);
    CopyBytes(area, sense.data(), std::min(size, sense.size()));
}

// ---- controller pass-through packet
// ----------------------------------------------------------------------

bool Ciss(Call& call) {
    Controller* c = call.adapter.controller;
    std::vector<std::uint8_t>& p = call.packet;
    if (!c || c->protocol == ControllerProtocol::Sis)
        return call.Unsupported(Platform::kErrorInvalidFunction);
    if (p.size() < L::kCissDataOffset) return call.Unsupported(Platform::kErrorInvalidParameter);
    const auto head = L::Load<L::CissPassThroughPacket>(p.data(), 0);
    const std::size_t area = p.size() - L::kCissDataOffset;
    const std::size_t declared =
        head.header.length >= L::kCissLengthExtra ? head.header.length - L::kCissLengthExtra : 0;
    const std::size_t dataSize = std::min(area, declared);
    Bytes8 lun;
    std::memcpy(lun.data(), head.lunAddress, 8);

    Exchange x;
    x.cdb.assign(head.cdb, head.cdb + std::min<std::size_t>(head.cdbLength, 16));
    x.direction = CissDirection(head.direction);
    if (x.direction == DataDirection::Out) {
        x.dataOut.assign(p.begin() + L::kCissDataOffset,
                         p.begin() + static_cast<std::ptrdiff_t>(L::kCissDataOffset + dataSize));
    }
    x.room = static_cast<std::uint32_t>(dataSize);
    const ControllerTarget target = ResolveLun(*c, lun);

    CommandRecord rec;
    rec.transport = Transport::Ciss;
    rec.controlCode = head.header.controlCode;
    rec.device = target.name;
    rec.length = static_cast<std::uint32_t>(dataSize);
    FillScsi(rec, x, target.kind == ControllerTarget::Kind::Controller);
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    RunWithFaults(b.hit, x, [&] { ExecuteOnController(*c, target, x); });
    if (!x.answered) {
        x.commandStatus = kCommandInvalid;
        x.scsiStatus = 0;
    }
    p[offsetof(L::CissPassThroughPacket, scsiStatus)] = x.scsiStatus;
    PutLe16(&p[offsetof(L::CissPassThroughPacket, commandStatus)], x.commandStatus);
    PutSense(&p[offsetof(L::CissPassThroughPacket, senseData)], L::kCissSenseSize, x.sense);
    CopyBytes(p.data() + L::kCissDataOffset, x.dataIn.data(), x.DataInCount());
    call.End(b, x);
    return true;
}

// ---- CSMI
// -------------------------------------------------------------------------------------------------

void PutCsmiText(std::vector<std::uint8_t>& p, std::size_t at, std::size_t width,
                 const std::string& text) {
    if (at + width > p.size()) return;
    std::memset(&p[at], 0, width);
    CopyBytes(&p[at], text.data(), std::min(width - 1, text.size()));
}
void Put16(std::vector<std::uint8_t>& p, std::size_t at, std::uint16_t v) {
    if (at + 2 <= p.size()) PutLe16(&p[at], v);
}
void Put32(std::vector<std::uint8_t>& p, std::size_t at, std::uint32_t v) {
    if (at + 4 <= p.size()) PutLe32(&p[at], v);
}

// Driver information, controller configuration and controller status, answered in place.
bool CsmiQuery(Call& call, const L::SrbIoControl& h) {
    std::vector<std::uint8_t>& p = call.packet;
    CommandRecord rec;
    rec.transport = Transport::CsmiQuery;
    rec.controlCode = h.controlCode;
    rec.device = "adapter";
    rec.length = static_cast<std::uint32_t>(p.size());
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    Exchange none;
    if (b.hit && b.hit->rule.action == FaultAction::CommandStatus) {
        SetReturnCode(p, b.hit->rule.commandStatus);
        call.End(b, none);
        return true;
    }
    const Controller* c = call.adapter.controller;
    const Hba* hba = call.adapter.hba;
    const DriverInfo& driver = c ? c->driver : hba->driver;
    const PciIdentity& pci = c ? c->pci : hba->pci;
    const std::uint16_t slot = c ? c->slot : hba->slot;
    const std::string& serial = c ? c->serial : hba->serial;
    std::uint16_t firmware[4] = {1, 0, 0, 0};
    std::uint16_t bios[4] = {1, 0, 0, 0};
    if (hba) {
        std::copy(std::begin(hba->firmware), std::end(hba->firmware), firmware);
        std::copy(std::begin(hba->bios), std::end(hba->bios), bios);
    } else {
        firmware[0] = static_cast<std::uint16_t>(std::atoi(c->firmware.c_str()));
        const auto dot = c->firmware.find('.');
        if (dot != std::string::npos)
            firmware[1] = static_cast<std::uint16_t>(std::atoi(c->firmware.c_str() + dot + 1));
        firmware[2] = c->firmwareBuild;
    }
    const std::size_t a = L::kSrbIoControlSize;  // answers follow the header
    switch (h.controlCode) {
        case Code::kCsmiGetDriverInfo: {
            PutCsmiText(p, a + L::kCsmiDriverInfoName, 81, driver.name);
            PutCsmiText(p, a + L::kCsmiDriverInfoDescription, 81,
                        driver.service + " storage driver");
            std::uint16_t v[4] = {};
            std::size_t start = 0;
            for (int i = 0; i < 4 && start <= driver.version.size(); ++i) {
                v[i] = static_cast<std::uint16_t>(std::atoi(driver.version.c_str() + start));
                const auto dot = driver.version.find('.', start);
                if (dot == std::string::npos) break;
                start = dot + 1;
            }
            for (int i = 0; i < 4; ++i) Put16(p, a + L::kCsmiDriverInfoMajor + 2 * i, v[i]);
            Put16(p, a + L::kCsmiDriverInfoCsmiMajor, 0);
            Put16(p, a + L::kCsmiDriverInfoCsmiMajor + 2, 82);
            break;
        }
        case Code::kCsmiGetControllerConfig: {
            Put16(p, a + L::kCsmiConfigSlotNumber, slot);
            if (a + L::kCsmiConfigPciBus + 3 <= p.size()) {
                p[a + L::kCsmiConfigPciBus] = pci.bus;
                p[a + L::kCsmiConfigPciBus + 1] = pci.deviceNumber;
                p[a + L::kCsmiConfigPciBus + 2] = pci.function;
            }
            PutCsmiText(p, a + L::kCsmiConfigSerialNumber, 81, serial);
            if (h.length == L::kCsmiShortControllerConfigLength) {
                // The maker's short form: segment-valid flag and segment right after the location.
                Put16(p, a + 24, 1);
                Put16(p, a + 26, pci.segment);
            } else {
                for (int i = 0; i < 4; ++i)
                    Put16(p, a + L::kCsmiConfigFirmwareMajor + 2 * i, firmware[i]);
                for (int i = 0; i < 4; ++i) Put16(p, a + L::kCsmiConfigBiosMajor + 2 * i, bios[i]);
                Put32(p, a + L::kCsmiConfigControllerFlags, c ? 0x00000004u : 0x00000001u);
                Put16(p, a + L::kCsmiConfigPciSegment, pci.segment);
            }
            break;
        }
        case Code::kCsmiGetControllerStatus: {
            const AdapterState& state = c ? c->state : hba->state;
            Put32(p, a + L::kCsmiStatusStatus, state.status);
            Put16(p, a + L::kCsmiStatusFailureCode, state.failureCode);
            break;
        }
        default:
            break;
    }
    SetReturnCode(p, L::kCsmiReturnSuccess);
    call.End(b, none);
    return true;
}

bool CsmiPhyInfo(Call& call, const L::SrbIoControl& h) {
    std::vector<std::uint8_t>& p = call.packet;
    CommandRecord rec;
    rec.transport = Transport::CsmiQuery;
    rec.controlCode = h.controlCode;
    rec.device = "adapter";
    rec.length = static_cast<std::uint32_t>(p.size());
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    Exchange none;
    if (p.size() < sizeof(L::CsmiPhyInfoBuffer)) {
        SetReturnCode(p, kCsmiReturnFailed);
        call.End(b, none);
        return true;
    }
    L::CsmiPhyInfoBuffer info{};
    info.header = L::Load<L::SrbIoControl>(p.data(), 0);
    const Hba* hba = call.adapter.hba;
    if (hba) {
        info.numberOfPhys = hba->phyCount;
        for (std::uint8_t phy = 0; phy < hba->phyCount && phy < 32; ++phy) {
            L::CsmiPhyEntity& e = info.phy[phy];
            e.identify.deviceType = 0x10;
            e.identify.initiatorPortProtocol = 0x0E;
            std::memcpy(e.identify.sasAddress, hba->sasAddress.data(), 8);
            e.identify.phyIdentifier = phy;
            e.portIdentifier = phy;
            e.maximumLinkRate = 0x0A;
            for (const auto& d : hba->drives) {
                if (d->phy != phy) continue;
                e.negotiatedLinkRate = 0x0A;
                e.attached.deviceType = 0x10;
                e.attached.targetPortProtocol = IsSata(d->kind) ? 0x01 : 0x08;
                std::memcpy(e.attached.sasAddress, d->sasAddress.data(), 8);
            }
            for (const auto& x : hba->expanders) {
                if (std::find(x->adapterPhys.begin(), x->adapterPhys.end(), phy) ==
                    x->adapterPhys.end())
                    continue;
                e.negotiatedLinkRate = 0x0A;
                e.portIdentifier = x->adapterPhys.front();  // a wide port is one port
                e.attached.deviceType = x->fanout ? 0x30 : 0x20;
                e.attached.targetPortProtocol = 0x02;
                std::memcpy(e.attached.sasAddress, x->sasAddress.data(), 8);
            }
        }
    }
    std::memcpy(p.data(), &info, sizeof info);
    SetReturnCode(p, L::kCsmiReturnSuccess);
    call.End(b, none);
    return true;
}

bool CsmiSsp(Call& call, const L::SrbIoControl& h) {
    std::vector<std::uint8_t>& p = call.packet;
    if (p.size() < L::kCsmiSspDataOffset) return call.Unsupported(Platform::kErrorInvalidParameter);
    const auto params = L::Load<L::CsmiSspPassThroughParameters>(
        p.data(), offsetof(L::CsmiSspPassThroughBuffer, parameters));
    const std::size_t area = p.size() - L::kCsmiSspDataOffset;
    const std::size_t dataLength = std::min<std::size_t>(area, params.dataLength);
    Exchange x;
    x.cdb.assign(params.cdb, params.cdb + std::min<std::size_t>(params.cdbLength, 16));
    const bool reads = (params.flags & L::kCsmiSspFlagRead) != 0;
    const bool writes = (params.flags & L::kCsmiSspFlagWrite) != 0;
    x.direction = reads && writes ? DataDirection::Both
                  : reads         ? DataDirection::In
                  : writes        ? DataDirection::Out
                                  : DataDirection::None;
    if (writes) {
        x.dataOut.assign(
            p.begin() + L::kCsmiSspDataOffset,
            p.begin() + static_cast<std::ptrdiff_t>(L::kCsmiSspDataOffset + dataLength));
    }
    x.room = reads ? static_cast<std::uint32_t>(dataLength) : 0;

    CommandRecord rec;
    rec.transport = Transport::CsmiSsp;
    rec.controlCode = h.controlCode;
    rec.length = static_cast<std::uint32_t>(dataLength);
    std::function<void()> execute;
    ControllerTarget ct;
    HbaTarget ht;
    if (Controller* c = call.adapter.controller) {
        Bytes8 lun;
        std::memcpy(lun.data(), params.lun, 8);
        ct = ResolveLun(*c, lun);
        rec.device = ct.name;
        FillScsi(rec, x, ct.kind == ControllerTarget::Kind::Controller);
        execute = [&, c] { ExecuteOnController(*c, ct, x); };
    } else {
        Bytes8 sas;
        std::memcpy(sas.data(), params.destinationSasAddress, 8);
        ht = ResolveSas(*call.adapter.hba, sas);
        rec.device = ht.name;
        FillScsi(rec, x, false);
        execute = [&] { ExecuteOnHba(ht, x); };
    }
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    RunWithFaults(b.hit, x, execute);
    L::CsmiSspPassThroughStatus status{};
    std::uint32_t returnCode = L::kCsmiReturnSuccess;
    if (b.hit && b.hit->rule.action == FaultAction::CommandStatus) {
        returnCode = b.hit->rule.commandStatus;
    } else if (!x.answered) {
        returnCode = kCsmiReturnFailed;
        status.connectionStatus = 0x11;  // no device at that address
    } else {
        status.sspStatus = L::kCsmiSspStatusCompleted;
        status.status = x.scsiStatus;
        if (!x.sense.empty()) {
            status.dataPresent = L::kCsmiDataPresentSense;
            const std::size_t n = std::min(x.sense.size(), sizeof status.response);
            PutBe16(status.responseLength, static_cast<std::uint16_t>(n));
            CopyBytes(status.response, x.sense.data(), n);
        }
        status.dataBytes = reads ? x.DataInCount() : static_cast<std::uint32_t>(x.dataOut.size());
        CopyBytes(p.data() + L::kCsmiSspDataOffset, x.dataIn.data(),
                  std::min<std::size_t>(x.DataInCount(), dataLength));
    }
    L::Store(p.data(), offsetof(L::CsmiSspPassThroughBuffer, status), status);
    SetReturnCode(p, returnCode);
    call.End(b, x);
    return true;
}

bool CsmiSmp(Call& call, const L::SrbIoControl& h) {
    std::vector<std::uint8_t>& p = call.packet;
    if (p.size() < L::kCsmiSmpBufferSize) return call.Unsupported(Platform::kErrorInvalidParameter);
    auto block = L::Load<L::CsmiSmpPassThroughBuffer>(p.data(), 0);
    const std::uint32_t more =
        std::min(block.requestLength > 4 ? block.requestLength - 4 : 0u, L::kCsmiSmpMaxBytes);
    std::vector<std::uint8_t> request(4 + std::size_t{more});
    request[0] = block.requestFrameType;
    request[1] = block.requestFunction;
    request[2] = block.requestByte2;
    request[3] = block.requestByte3;
    if (more != 0) std::memcpy(request.data() + 4, block.requestBytes, more);
    Bytes8 sas;
    std::memcpy(sas.data(), block.destinationSasAddress, 8);
    // An expander behind a host bus adapter, or the expander of a controller's cage.
    std::optional<SmpExpander> e;
    std::string name = "none";
    if (call.adapter.hba) {
        if (const Expander* x = FindExpander(*call.adapter.hba, sas)) {
            e = ExpanderView(*call.adapter.hba, *x);
            name = "expander " + x->id;
        }
    } else if (call.adapter.controller) {
        if (const Enclosure* cage = FindCageExpander(*call.adapter.controller, sas)) {
            e = ExpanderView(*call.adapter.controller, *cage);
            name = "expander " + cage->port + ":" + std::to_string(cage->box);
        }
    }

    CommandRecord rec;
    rec.transport = Transport::CsmiSmp;
    rec.controlCode = h.controlCode;
    rec.device = name;
    rec.smpFunction = block.requestFunction;
    rec.length = block.requestLength;
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    Exchange none;
    std::uint32_t returnCode = L::kCsmiReturnSuccess;
    if (b.hit && (b.hit->rule.action == FaultAction::CommandStatus ||
                  b.hit->rule.action == FaultAction::Reject)) {
        returnCode = b.hit->rule.action == FaultAction::Reject ? kCsmiReturnFailed
                                                               : b.hit->rule.commandStatus;
    } else if (!e) {
        returnCode = kCsmiReturnFailed;
        block.connectionStatus = 0x11;
    } else {
        std::vector<std::uint8_t> response;
        ExecuteSmp(*e, request, response);
        Exchange cut;
        cut.dataIn = response;
        cut.room = static_cast<std::uint32_t>(response.size());
        PostFault(b.hit, cut);
        response = cut.dataIn;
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
    block.header.returnCode = returnCode;
    L::Store(p.data(), 0, block);
    call.End(b, none);
    return true;
}

bool CsmiActivity(Call& call, const L::SrbIoControl& h) {
    std::vector<std::uint8_t>& p = call.packet;
    if (p.size() < L::kCsmiBackgroundActivitySasAddress + 8)
        return call.Unsupported(Platform::kErrorInvalidParameter);
    Bytes8 sas;
    std::memcpy(sas.data(), p.data() + L::kCsmiBackgroundActivitySasAddress, 8);
    HbaTarget t;
    if (call.adapter.hba) t = ResolveSas(*call.adapter.hba, sas);
    CommandRecord rec;
    rec.transport = Transport::CsmiActivity;
    rec.controlCode = h.controlCode;
    rec.device = t.name.empty() ? "none" : t.name;
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    Exchange none;
    const bool found = t.drive != nullptr || t.sepOf != nullptr;
    SetReturnCode(p, b.hit && b.hit->rule.action == FaultAction::CommandStatus
                         ? b.hit->rule.commandStatus
                     : found ? L::kCsmiReturnSuccess
                             : kCsmiReturnFailed);
    call.End(b, none);
    return true;
}

bool Csmi(Call& call, const L::SrbIoControl& h) {
    const bool controller =
        call.adapter.controller && call.adapter.controller->protocol != ControllerProtocol::Sis;
    if (!controller && !call.adapter.hba) return call.Unsupported(Platform::kErrorInvalidFunction);
    switch (h.controlCode) {
        case Code::kCsmiGetDriverInfo:
        case Code::kCsmiGetControllerConfig:
        case Code::kCsmiGetControllerStatus:
            return CsmiQuery(call, h);
        case Code::kCsmiGetPhyInfo:
            return CsmiPhyInfo(call, h);
        case Code::kCsmiSspPassThrough:
            return CsmiSsp(call, h);
        case Code::kCsmiSmpPassThrough:
            return CsmiSmp(call, h);
        case Code::kCsmiPauseBackgroundActivity:
        case Code::kCsmiResumeBackgroundActivity:
            return CsmiActivity(call, h);
        default: {
            CommandRecord rec;
            rec.transport = Transport::CsmiQuery;
            rec.controlCode = h.controlCode;
            const Call::Begun b = call.Begin(rec);
            if (call.IoFault(b)) return false;
            SetReturnCode(call.packet, kCsmiReturnBadControlCode);
            call.End(b, Exchange{});
            return true;
        }
    }
}

// ---- SIS ("OSTAPI")
// ----------------------------------------------------------------------------------------

// A command wrapped in a BMIC 68h write: the payload is a CSMI SSP buffer whose LUN names the
// device.
void SisWrapped(Controller& c, Exchange& outer, CommandRecord& rec, ControllerTarget& inner,
                Exchange& x) {
    std::vector<std::uint8_t>& payload = outer.dataOut;
    const auto params = L::Load<L::CsmiSspPassThroughParameters>(
        payload.data(), offsetof(L::CsmiSspPassThroughBuffer, parameters));
    const std::size_t area = payload.size() - L::kCsmiSspDataOffset;
    const std::size_t dataLength = std::min<std::size_t>(area, params.dataLength);
    x.cdb.assign(params.cdb, params.cdb + std::min<std::size_t>(params.cdbLength, 16));
    const bool reads = (params.flags & L::kCsmiSspFlagRead) != 0;
    const bool writes = (params.flags & L::kCsmiSspFlagWrite) != 0;
    x.direction = reads && writes ? DataDirection::Both
                  : reads         ? DataDirection::In
                  : writes        ? DataDirection::Out
                                  : DataDirection::None;
    if (writes) {
        x.dataOut.assign(
            payload.begin() + L::kCsmiSspDataOffset,
            payload.begin() + static_cast<std::ptrdiff_t>(L::kCsmiSspDataOffset + dataLength));
    }
    x.room = reads ? static_cast<std::uint32_t>(dataLength) : 0;
    Bytes8 lun;
    std::memcpy(lun.data(), params.lun, 8);
    inner = ResolveLun(c, lun);
    rec.transport = Transport::SisWrapped;
    rec.device = inner.name;
    rec.length = static_cast<std::uint32_t>(dataLength);
    FillScsi(rec, x, inner.kind == ControllerTarget::Kind::Controller);
}

void FinishWrapped(std::vector<std::uint8_t>& payload, const Exchange& x) {
    L::CsmiSspPassThroughStatus status{};
    std::uint32_t returnCode = L::kCsmiReturnSuccess;
    if (!x.answered) {
        returnCode = kCsmiReturnFailed;
        status.connectionStatus = 0x11;
    } else {
        status.sspStatus = L::kCsmiSspStatusCompleted;
        status.status = x.scsiStatus;
        if (!x.sense.empty()) {
            status.dataPresent = L::kCsmiDataPresentSense;
            const std::size_t n = std::min(x.sense.size(), sizeof status.response);
            PutBe16(status.responseLength, static_cast<std::uint16_t>(n));
            CopyBytes(status.response, x.sense.data(), n);
        }
        status.dataBytes = x.direction == DataDirection::Out
                               ? static_cast<std::uint32_t>(x.dataOut.size())
                               : x.DataInCount();
        CopyBytes(payload.data() + L::kCsmiSspDataOffset, x.dataIn.data(), x.DataInCount());
    }
    L::Store(payload.data(), offsetof(L::CsmiSspPassThroughBuffer, status), status);
    PutLe32(&payload[offsetof(L::SrbIoControl, returnCode)], returnCode);
}

bool SisScsi(Call& call, Controller& c, const L::SrbIoControl& h) {
    std::vector<std::uint8_t>& p = call.packet;
    if (p.size() < L::kSisSenseOffset) return call.Unsupported(Platform::kErrorInvalidParameter);
    auto srb = L::Load<L::ScsiRequestBlock>(p.data(), L::kSisSrbOffset);
    if (srb.cdbLength > 16) return call.Unsupported(Platform::kErrorInvalidParameter);
    const std::uint32_t senseSize = srb.senseInfoBufferLength;
    const std::size_t dataOffset = L::SisDataOffset(senseSize);
    const std::size_t area = p.size() > dataOffset ? p.size() - dataOffset : 0;
    const std::size_t dataLength = std::min<std::size_t>(area, srb.dataTransferLength);
    Exchange outer;
    outer.cdb.assign(srb.cdb, srb.cdb + srb.cdbLength);
    const bool in = (srb.srbFlags & L::kSrbFlagDataIn) != 0;
    const bool out = (srb.srbFlags & L::kSrbFlagDataOut) != 0;
    outer.direction = in && out ? DataDirection::Both
                      : in      ? DataDirection::In
                      : out     ? DataDirection::Out
                                : DataDirection::None;
    if (out)
        outer.dataOut.assign(p.begin() + static_cast<std::ptrdiff_t>(dataOffset),
                             p.begin() + static_cast<std::ptrdiff_t>(dataOffset + dataLength));
    outer.room = in ? static_cast<std::uint32_t>(dataLength) : 0;
    const bool toManagement = srb.pathId == c.management.bus &&
                              srb.targetId == c.management.target && srb.lun == c.management.lun;
    const bool wrapped =
        toManagement && outer.cdb.size() >= 10 && outer.cdb[0] == 0x27 && outer.cdb[6] == kBmicWrap;

    CommandRecord rec;
    rec.controlCode = h.controlCode;
    Exchange innerX;
    ControllerTarget inner;
    if (wrapped && outer.cdb[5] == kWrapSsp && outer.dataOut.size() >= L::kCsmiSspDataOffset) {
        SisWrapped(c, outer, rec, inner, innerX);
    } else {
        rec.transport = Transport::SisScsi;
        rec.device = toManagement
                         ? "controller"
                         : "scsi " + std::to_string(srb.pathId) + ":" +
                               std::to_string(srb.targetId) + ":" + std::to_string(srb.lun);
        rec.length = static_cast<std::uint32_t>(dataLength);
        FillScsi(rec, outer, toManagement);
    }
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    Exchange* answer = &outer;
    if (rec.transport == Transport::SisWrapped) {
        RunWithFaults(b.hit, innerX, [&] { ExecuteOnController(c, inner, innerX); });
        FinishWrapped(outer.dataOut, innerX);
        // The wrapper itself went through: the payload travels back whole.
        outer.answered = true;
        outer.dataIn = outer.dataOut;
        outer.room = static_cast<std::uint32_t>(dataLength);
        answer = &innerX;
    } else if (wrapped && outer.cdb[5] == kWrapSmp) {
        RunWithFaults(b.hit, outer, [&] { ExecuteControllerLun(c, outer); });
    } else if (wrapped) {
        RunWithFaults(b.hit, outer, [&] {
            outer.answered = true;
            outer.InvalidField();
        });
    } else if (toManagement) {
        RunWithFaults(b.hit, outer, [&] { ExecuteControllerLun(c, outer); });
    } else {
        RunWithFaults(b.hit, outer, [&] { outer.answered = false; });
    }
    srb.srbStatus = !outer.answered                   ? kSrbStatusNoDevice
                    : outer.scsiStatus == kStatusGood ? L::kSrbStatusSuccess
                                                      : L::kSrbStatusError;
    srb.scsiStatus = outer.scsiStatus;
    srb.dataTransferLength = outer.direction == DataDirection::Out
                                 ? static_cast<std::uint32_t>(dataLength)
                                 : outer.DataInCount();
    const std::uint32_t senseCopied =
        static_cast<std::uint32_t>(std::min<std::size_t>(outer.sense.size(), senseSize));
    srb.senseInfoBufferLength = static_cast<std::uint8_t>(senseCopied);
    L::Store(p.data(), L::kSisSrbOffset, srb);
    if (senseSize && L::kSisSenseOffset + senseSize <= p.size())
        PutSense(p.data() + L::kSisSenseOffset, senseSize, outer.sense);
    CopyBytes(p.data() + dataOffset, outer.dataIn.data(),
              std::min<std::size_t>(outer.DataInCount(), dataLength));
    call.End(b, *answer);
    return true;
}

bool Sis(Call& call, const L::SrbIoControl& h) {
    Controller* c = call.adapter.controller;
    if (!c || c->protocol != ControllerProtocol::Sis)
        return call.Unsupported(Platform::kErrorInvalidFunction);
    if (h.controlCode == Code::kOstapiScsiPassThrough) return SisScsi(call, *c, h);
    std::vector<std::uint8_t>& p = call.packet;
    CommandRecord rec;
    rec.transport = Transport::SisAdapter;
    rec.controlCode = h.controlCode;
    rec.device = "adapter";
    rec.length = static_cast<std::uint32_t>(p.size());
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    Exchange none;
    switch (h.controlCode) {
        case Code::kOstapiPreliminaryFirst:
            break;
        case Code::kOstapiPreliminaryQuery:
            if (p.size() >= L::kSisPreliminaryQuerySize) {
                p[L::kSisPreliminaryFlags] = 0x02;
                if (GetLe32(p.data() + L::kSrbIoControlSize) == 2) {
                    PutLe32(p.data() + L::kSisPreliminaryValue1, 1);
                    PutLe32(p.data() + L::kSisPreliminaryValue2, 2);
                }
            }
            break;
        case Code::kOstapiRequestBlock: {
            if (p.size() < L::kSrbIoControlSize + sizeof(L::OstapiRequestBlockHeader)) {
                return call.FailWith(b, Platform::kErrorInvalidParameter);
            }
            const auto block = L::Load<L::OstapiRequestBlockHeader>(p.data(), L::kSrbIoControlSize);
            // The reply block: the request's header with 512 bytes of answer.
            std::vector<std::uint8_t> reply(L::kSrbIoControlSize + 512, 0);
            std::memcpy(reply.data(), p.data(), L::kSrbIoControlSize + sizeof block);
            auto replyHeader = block;
            replyHeader.blockSize = 512;
            L::Store(reply.data(), L::kSrbIoControlSize, replyHeader);
            std::uint8_t* r = reply.data() + L::kSrbIoControlSize;
            if (block.command == L::kOstapiAdapterInformation) {
                PutLe32(r + L::kOstapiOptionsWord, 0x00010000);
            } else if (block.command == L::kOstapiSupplementaryInformation) {
                PutLe16(r + L::kOstapiManagementBus, c->management.bus);
                PutLe16(r + L::kOstapiManagementBus + 2, c->management.target);
                PutLe16(r + L::kOstapiManagementBus + 4, c->management.lun);
            }
            p = std::move(reply);
            break;
        }
        case Code::kOstapiResetController:
            SetReturnCode(p, L::kSisResetReturnDone);
            break;
        default:
            return call.FailWith(b, Platform::kErrorInvalidFunction);
    }
    call.End(b, none);
    return true;
}

// ---- NVMe
// --------------------------------------------------------------------------------------------------

bool Nvme(Call& call, const L::SrbIoControl& h) {
    NvmeDevice* n = call.adapter.nvme;
    if (!n || h.controlCode != Code::kNvmePassThrough)
        return call.Unsupported(Platform::kErrorInvalidFunction);
    std::vector<std::uint8_t>& p = call.packet;
    if (p.size() < L::kNvmeDataOffset) return call.Unsupported(Platform::kErrorInvalidParameter);
    auto block = L::Load<L::NvmePassThroughBlock>(p.data(), 0);
    const std::size_t area = p.size() - L::kNvmeDataOffset;
    CommandRecord rec;
    rec.transport = Transport::Nvme;
    rec.controlCode = h.controlCode;
    rec.nvmeOpcode = block.command[0];
    const std::uint32_t nsid = GetLe32(block.command + 4);
    rec.device = nsid ? "ns " + std::to_string(nsid) : "controller";
    rec.direction = block.direction == 2   ? DataDirection::In
                    : block.direction == 1 ? DataDirection::Out
                    : block.direction == 3 ? DataDirection::Both
                                           : DataDirection::None;
    rec.length = static_cast<std::uint32_t>(area);
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    Exchange x;
    x.room = static_cast<std::uint32_t>(area);
    if (block.direction == 1 || block.direction == 3) {
        x.dataOut.assign(p.begin() + L::kNvmeDataOffset,
                         p.begin() + static_cast<std::ptrdiff_t>(
                                         L::kNvmeDataOffset +
                                         std::min<std::size_t>(area, block.dataBufferLength)));
    }
    std::uint16_t status = 0;
    if (b.hit && (b.hit->rule.action == FaultAction::Reject ||
                  b.hit->rule.action == FaultAction::CheckCondition)) {
        status = 0x01;  // invalid command opcode
    } else if (b.hit && b.hit->rule.action == FaultAction::CommandStatus) {
        status = b.hit->rule.commandStatus;
    } else {
        status = ExecuteNvmeAdmin(*n, block.command, x.dataOut, x.dataIn);
        PostFault(b.hit, x);
    }
    std::memset(block.completion, 0, sizeof block.completion);
    block.completion[3] = (std::uint32_t{status} & 0x3FF) << 17;
    L::Store(p.data(), 0, block);
    if (status == 0 && (block.direction == 2 || block.direction == 3)) {
        CopyBytes(p.data() + L::kNvmeDataOffset, x.dataIn.data(), x.DataInCount());
    }
    x.commandStatus = status;
    call.End(b, x);
    return true;
}

}  // namespace

bool ServeMiniport(Call& call) {
    if (call.packet.size() < L::kSrbIoControlSize)
        return call.Unsupported(Platform::kErrorInvalidParameter);
    const auto h = L::Load<L::SrbIoControl>(call.packet.data(), 0);
    const std::string signature = SignatureOf(h);
    if (signature == L::kSignatureCiss && h.controlCode == Code::kCissPassThrough)
        return Ciss(call);
    if (signature == L::kSignatureOstapi) return Sis(call, h);
    if (std::memcmp(h.signature, L::kSignatureNvme, 8) == 0) return Nvme(call, h);
    if (IsCsmiSignature(signature)) return Csmi(call, h);
    return call.Unsupported(Platform::kErrorInvalidFunction);
}

bool ServeScsiDirect(Call& call, const DiskRef& disk) {
    std::vector<std::uint8_t>& p = call.packet;
    if (p.size() < sizeof(L::ScsiPassThroughDirect))
        return call.Unsupported(Platform::kErrorInvalidParameter);
    auto sptd = L::Load<L::ScsiPassThroughDirect>(p.data(), 0);
    if (sptd.cdbLength > 16) return call.Unsupported(Platform::kErrorInvalidParameter);
    std::uint8_t* data = L::PointerFrom(sptd.dataBuffer);
    if (sptd.dataTransferLength > 0 && data == nullptr)
        return call.Unsupported(Platform::kErrorInvalidParameter);
    Exchange x;
    x.cdb.assign(sptd.cdb, sptd.cdb + sptd.cdbLength);
    x.direction = sptd.dataIn == L::kScsiDataIn    ? DataDirection::In
                  : sptd.dataIn == L::kScsiDataOut ? DataDirection::Out
                                                   : DataDirection::None;
    if (x.direction == DataDirection::Out) x.dataOut.assign(data, data + sptd.dataTransferLength);
    x.room = x.direction == DataDirection::In ? sptd.dataTransferLength : 0;

    CommandRecord rec;
    rec.transport = Transport::ScsiDirect;
    rec.device = "disk " + disk.unit;
    rec.length = sptd.dataTransferLength;
    FillScsi(rec, x, false);
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    const DiskProfile profile = call.m.ProfileOf(disk);
    BlockStore* media = disk.ld      ? &disk.ld->data
                        : disk.drive ? &disk.drive->media
                                     : &disk.ns->media;
    RunWithFaults(b.hit, x, [&] { ExecuteDisk(profile, media, x); });
    if (b.hit && b.hit->rule.action == FaultAction::CommandStatus) {
        call.log.Complete(b.sequence, Platform::kErrorIoDevice, 0, x.commandStatus);
        call.error = Platform::kErrorIoDevice;
        return false;
    }
    if (x.direction == DataDirection::In) CopyBytes(data, x.dataIn.data(), x.DataInCount());
    sptd.scsiStatus = x.scsiStatus;
    sptd.pathId = disk.scsi.bus;
    sptd.targetId = disk.scsi.target;
    sptd.lun = disk.scsi.lun;
    sptd.dataTransferLength =
        x.direction == DataDirection::In ? x.DataInCount() : sptd.dataTransferLength;
    // The sense area lies inside the caller's structure; one that does not fit gets nothing.
    if (sptd.senseInfoLength > 0 && sptd.senseInfoOffset >= sizeof(L::ScsiPassThroughDirect) &&
        std::size_t{sptd.senseInfoOffset} + sptd.senseInfoLength <= p.size()) {
        PutSense(&p[sptd.senseInfoOffset], sptd.senseInfoLength, x.sense);
    }
    L::Store(p.data(), 0, sptd);
    call.End(b, x);
    return true;
}

bool ServeAtaDirect(Call& call, const DiskRef& disk) {
    std::vector<std::uint8_t>& p = call.packet;
    if (p.size() < sizeof(L::AtaPassThroughDirect))
        return call.Unsupported(Platform::kErrorInvalidParameter);
    auto apt = L::Load<L::AtaPassThroughDirect>(p.data(), 0);
    std::uint8_t* data = L::PointerFrom(apt.dataBuffer);
    if (apt.dataTransferLength > 0 && data == nullptr)
        return call.Unsupported(Platform::kErrorInvalidParameter);
    CommandRecord rec;
    rec.transport = Transport::AtaDirect;
    rec.device = "disk " + disk.unit;
    rec.ataCommand = apt.currentTaskFile[6];
    rec.ataFeatures = apt.currentTaskFile[0];
    rec.ataCount = apt.currentTaskFile[1];
    rec.direction = (apt.ataFlags & L::kAtaFlagDataIn)    ? DataDirection::In
                    : (apt.ataFlags & L::kAtaFlagDataOut) ? DataDirection::Out
                                                          : DataDirection::None;
    rec.length = apt.dataTransferLength;
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    const DiskProfile profile = call.m.ProfileOf(disk);
    if (!profile.sata) {
        // Only ATA devices take ATA commands.
        return call.FailWith(b, Platform::kErrorNotSupported);
    }
    std::vector<std::uint8_t> out;
    if (rec.direction == DataDirection::Out) out.assign(data, data + apt.dataTransferLength);
    std::vector<std::uint8_t> in;
    std::uint8_t regs[8] = {};
    std::uint8_t high[8] = {};
    Exchange x;
    if (b.hit && (b.hit->rule.action == FaultAction::Reject ||
                  b.hit->rule.action == FaultAction::CheckCondition ||
                  b.hit->rule.action == FaultAction::CommandStatus)) {
        regs[0] = 0x04;
        regs[6] = 0x51;
    } else {
        ExecuteAta(profile, apt.previousTaskFile, apt.currentTaskFile, out, in, regs, high);
        x.dataIn = std::move(in);
        x.room = apt.dataTransferLength;
        PostFault(b.hit, x);
    }
    if (rec.direction == DataDirection::In)
        CopyBytes(data, x.dataIn.data(),
                  std::min<std::size_t>(x.DataInCount(), apt.dataTransferLength));
    std::memcpy(apt.currentTaskFile, regs, 8);
    std::memcpy(apt.previousTaskFile, high, 8);
    L::Store(p.data(), 0, apt);
    call.End(b, x);
    return true;
}

bool ServeRescan(Call& call) {
    CommandRecord rec;
    rec.transport = Transport::Rescan;
    rec.device = "adapter";
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    call.m.Rescan();
    call.End(b, Exchange{});
    return true;
}

}  // namespace sim
