// CSMI on RAID controllers and host bus adapters: driver information, controller configuration and
// status, phy information, SSP pass-through (a CDB to a LUN or SAS address), SMP pass-through (an
// expander behind an adapter or a controller's cage expander) and the pause/resume of background
// activity. Unknown control codes answer the CSMI bad-control-code return code.

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "COMMON/src/ByteOrder.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/WinErrors.h"
#include "platform/src/WinIoLayouts.h"
#include "sim/src/MachineInternal.h"
#include "sim/src/device/Devices.h"
#include "sim/src/transport/Transports.h"

namespace sim::transport {

namespace L = Platform::Layout;
namespace Code = Platform::MiniportCode;

namespace {

// Writes a text field of a CSMI answer at offset `at`. The field is zeroed first and at most width
// - 1 bytes are copied, so the text always ends in a zero: with a width of 81, a 100-character
// name is cut to 80. CsmiQuery uses it for the driver name, the description and the serial number.
void PutCsmiText(std::vector<std::uint8_t>& p, std::size_t at, std::size_t width,
                 const std::string& text) {
    // A field that would run past the packet is left out whole, so a short caller buffer gets
    // fewer fields, not a failed request.
    if (at + width > p.size()) return;
    std::memset(&p[at], 0, width);
    CopyBytes(&p[at], text.data(), std::min(width - 1, text.size()));
}

// The log record of a query the adapter answers itself.
CommandRecord AdapterQueryRecord(const L::SrbIoControl& h, const std::vector<std::uint8_t>& p) {
    CommandRecord rec;
    rec.transport = Transport::CsmiQuery;
    rec.controlCode = h.controlCode;
    rec.device = "adapter";
    // This is the whole packet with its header, unlike the SSP record, whose length counts the
    // data alone.
    rec.length = static_cast<std::uint32_t>(p.size());
    return rec;
}

// Driver information, controller configuration and controller status, answered in place.
bool CsmiQuery(Call& call, const L::SrbIoControl& h) {
    std::vector<std::uint8_t>& p = call.packet;
    CommandRecord rec = AdapterQueryRecord(h, p);
    // Begin comes before the packet is changed: a fault rule it matches can replace the answer,
    // and an I/O fault ends the request with false and without End.
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    Exchange none;
    // The injected code becomes the return code and the request still completes. The payload stays
    // as the caller sent it.
    if (b.hit && b.hit->rule.action == FaultAction::CommandStatus) {
        SetReturnCode(p, b.hit->rule.commandStatus);
        call.End(b, none);
        return true;
    }
    // `hba` is dereferenced wherever `c` is null, so one of the two must be set; Csmi checks this
    // before it dispatches here.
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
        // A controller keeps its version as text. atoi stops at the first character that is not a
        // digit, so "4.52" gives 4 here and 52 from the text after the dot. Without a dot, the
        // second number keeps its initial 0. The build number fills the third.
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
            for (int i = 0; i < 4; ++i)
                Common::PutLe16(p, a + L::kCsmiDriverInfoMajor + 2 * i, v[i]);
            Common::PutLe16(p, a + L::kCsmiDriverInfoCsmiMajor, 0);
            Common::PutLe16(p, a + L::kCsmiDriverInfoCsmiMajor + 2, 82);
            break;
        }
        case Code::kCsmiGetControllerConfig: {
            Common::PutLe16(p, a + L::kCsmiConfigSlotNumber, slot);
            // These three bytes are stored by index, so the room for the last of them is checked
            // first.
            if (a + L::kCsmiConfigPciBus + 3 <= p.size()) {
                p[a + L::kCsmiConfigPciBus] = pci.bus;
                p[a + L::kCsmiConfigPciBus + 1] = pci.deviceNumber;
                p[a + L::kCsmiConfigPciBus + 2] = pci.function;
            }
            PutCsmiText(p, a + L::kCsmiConfigSerialNumber, 81, serial);
            // The length the caller put in the request header selects the layout. The short form
            // has no firmware, BIOS or flag fields, and its segment sits at a different offset
            // from the long form's.
            if (h.length == L::kCsmiShortControllerConfigLength) {
                // The maker's short form: segment-valid flag and segment right after the location.
                Common::PutLe16(p, a + 24, 1);
                Common::PutLe16(p, a + 26, pci.segment);
            } else {
                for (int i = 0; i < 4; ++i)
                    Common::PutLe16(p, a + L::kCsmiConfigFirmwareMajor + 2 * i, firmware[i]);
                for (int i = 0; i < 4; ++i)
                    Common::PutLe16(p, a + L::kCsmiConfigBiosMajor + 2 * i, bios[i]);
                Common::PutLe32(p, a + L::kCsmiConfigControllerFlags,
                                c ? 0x00000004u : 0x00000001u);
                Common::PutLe16(p, a + L::kCsmiConfigPciSegment, pci.segment);
            }
            break;
        }
        case Code::kCsmiGetControllerStatus: {
            const AdapterState& state = c ? c->state : hba->state;
            Common::PutLe32(p, a + L::kCsmiStatusStatus, state.status);
            Common::PutLe16(p, a + L::kCsmiStatusFailureCode, state.failureCode);
            break;
        }
        default:
            break;
    }
    // The three answers share this return code, written after the payload whether or not each
    // optional field found room.
    SetReturnCode(p, L::kCsmiReturnSuccess);
    call.End(b, none);
    return true;
}

// Builds the phy table in a zeroed local block and copies it over the packet at the end. Entries
// come from the host bus adapter's drives and expanders; a machine part that is a controller
// without an adapter reports zero phys and still succeeds.
bool CsmiPhyInfo(Call& call, const L::SrbIoControl& h) {
    std::vector<std::uint8_t>& p = call.packet;
    CommandRecord rec = AdapterQueryRecord(h, p);
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    Exchange none;
    // A short buffer is answered in the return code, with the request itself completing. The
    // record is already open, so End must run on this path too.
    if (p.size() < sizeof(L::CsmiPhyInfoBuffer)) {
        SetReturnCode(p, kCsmiReturnFailed);
        call.End(b, none);
        return true;
    }
    L::CsmiPhyInfoBuffer info{};
    // The caller's header is carried into the local block, since the copy at the end overwrites
    // the start of the packet.
    info.header = L::Load<L::SrbIoControl>(p.data(), 0);
    const Hba* hba = call.adapter.hba;
    if (hba) {
        info.numberOfPhys = hba->phyCount;
        // The bound of 32 keeps the index inside the table whatever phy count the model gives.
        for (std::uint8_t phy = 0; phy < hba->phyCount && phy < 32; ++phy) {
            L::CsmiPhyEntity& e = info.phy[phy];
            e.identify.deviceType = 0x10;
            e.identify.initiatorPortProtocol = 0x0E;
            std::memcpy(e.identify.sasAddress, hba->sasAddress.data(), 8);
            e.identify.phyIdentifier = phy;
            e.portIdentifier = phy;
            e.maximumLinkRate = 0x0A;
            // A phy without a drive or an expander keeps a zero link rate and a zero attached
            // device, which is how an empty phy reads.
            for (const auto& d : hba->drives) {
                if (d->phy != phy) continue;
                e.negotiatedLinkRate = 0x0A;
                e.attached.deviceType = 0x10;
                e.attached.targetPortProtocol = IsSata(d->kind) ? 0x01 : 0x08;
                std::memcpy(e.attached.sasAddress, d->sasAddress.data(), 8);
            }
            // The expanders come after the drives, so an expander wired to this phy replaces
            // whatever a drive left in the entry.
            for (const auto& x : hba->expanders) {
                if (std::find(x->adapterPhys.begin(), x->adapterPhys.end(), phy) ==
                    x->adapterPhys.end())
                    continue;
                e.negotiatedLinkRate = 0x0A;
                // With adapter phys 4, 5, 6 and 7, the four entries report port 4. The list can't
                // be empty here, as the search above has just found this phy in it.
                e.portIdentifier = x->adapterPhys.front();  // a wide port is one port
                e.attached.deviceType = x->fanout ? 0x30 : 0x20;
                e.attached.targetPortProtocol = 0x02;
                std::memcpy(e.attached.sasAddress, x->sasAddress.data(), 8);
            }
        }
    }
    std::memcpy(p.data(), &info, sizeof info);
    // This has to follow the copy, which has just put the caller's own return code back into the
    // header.
    SetReturnCode(p, L::kCsmiReturnSuccess);
    call.End(b, none);
    return true;
}

// Takes the CDB and data out of the packet, finds the target, and opens the log record before the
// command runs. The controller and adapter paths differ in how they address a device and then
// share the fault handling and the answer.
bool CsmiSsp(Call& call, const L::SrbIoControl& h) {
    std::vector<std::uint8_t>& p = call.packet;
    if (p.size() < L::kCsmiSspDataOffset) return call.Unsupported(Platform::kErrorInvalidParameter);
    Exchange x;
    std::size_t dataLength = 0;
    // Fills `x` and `dataLength` from the packet as well as returning the parameters, so it must
    // run before the record is built from them.
    const L::CsmiSspPassThroughParameters params = TakeCsmiSsp(p, x, dataLength);

    CommandRecord rec;
    rec.transport = Transport::CsmiSsp;
    rec.controlCode = h.controlCode;
    rec.length = static_cast<std::uint32_t>(dataLength);
    // The command is only prepared here and runs after Begin. It captures the targets by
    // reference, so `ct` and `ht` are declared outside the branches and outlive the call; `c` is
    // local to its branch and is captured by value.
    std::function<void()> execute;
    ControllerTarget ct;
    HbaTarget ht;
    // A controller finds its target by the LUN in the parameters, a host bus adapter by the
    // destination SAS address. The other address is not read.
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
    std::uint32_t returnCode = 0;
    // An injected driver status replaces the answer: the status block is zeroed, so nothing from
    // the exchange reaches the caller through it. Otherwise PutCsmiSspAnswer writes the result and
    // chooses the return code.
    if (b.hit && b.hit->rule.action == FaultAction::CommandStatus) {
        returnCode = b.hit->rule.commandStatus;
        L::Store(p.data(), offsetof(L::CsmiSspPassThroughBuffer, status),
                 L::CsmiSspPassThroughStatus{});
    } else {
        returnCode = PutCsmiSspAnswer(p, x, dataLength);
    }
    SetReturnCode(p, returnCode);
    call.End(b, x);
    return true;
}

// Works on a local copy of the whole SMP buffer and stores it back once, at the end. The expander
// is looked up before the record opens, because the log needs its name, but an unknown address is
// refused only after Begin, so that request is logged too, under the name "none".
bool CsmiSmp(Call& call, const L::SrbIoControl& h) {
    std::vector<std::uint8_t>& p = call.packet;
    if (p.size() < L::kCsmiSmpBufferSize) return call.Unsupported(Platform::kErrorInvalidParameter);
    auto block = L::Load<L::CsmiSmpPassThroughBuffer>(p.data(), 0);
    const std::vector<std::uint8_t> request = SmpRequestOf(block);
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
    // Both of these faults skip the expander: a rejection gives the general failure code, a
    // command status gives the rule's own code.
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
        // The response is wrapped in an exchange because PostFault works on one. Its room equals
        // the response size, so the wrapper itself cuts nothing, and whatever PostFault leaves is
        // what goes into the block.
        Exchange cut;
        cut.dataIn = response;
        cut.room = static_cast<std::uint32_t>(response.size());
        PostFault(b.hit, cut);
        PutSmpResponse(block, std::move(cut.dataIn));
    }
    // The code is set in the local copy, since storing the block rewrites the header as well; a
    // code written straight to the packet before that would be lost.
    block.header.returnCode = returnCode;
    L::Store(p.data(), 0, block);
    call.End(b, none);
    return true;
}

// Pauses or resumes background activity at a SAS address. Addresses are resolved on a host bus
// adapter alone, so on a controller the target stays empty and the answer is a failure unless a
// fault rule sets another code.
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
    const bool refused = b.hit && b.hit->rule.action == FaultAction::CommandStatus;
    // The state changes only for a SEP, and not when a fault refuses the request. A drive's
    // address is accepted and changes nothing. Any code other than pause clears the flag, which
    // relies on Csmi sending just pause and resume here.
    if (t.sepOf != nullptr && !refused)
        t.sepOf->sepUnit.activityPaused = h.controlCode == Code::kCsmiPauseBackgroundActivity;
    // The injected status comes first, then success for a known address, then failure.
    SetReturnCode(p, b.hit && b.hit->rule.action == FaultAction::CommandStatus
                         ? b.hit->rule.commandStatus
                     : found ? L::kCsmiReturnSuccess
                             : kCsmiReturnFailed);
    call.End(b, none);
    return true;
}

}  // namespace

// Checks that the adapter speaks CSMI at all, then picks the handler by control code. False means
// the request itself failed; a CSMI-level failure returns true with its code in the packet.
bool Csmi(Call& call, const L::SrbIoControl& h) {
    const bool controller =
        call.adapter.controller && call.adapter.controller->protocol != ControllerProtocol::Sis;
    // The handlers turn to the host bus adapter when there is no controller, so an adapter with
    // neither must stop here.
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
            // An unknown code gets a record as well, so it shows in the log and an I/O fault rule
            // can still fail it.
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

}  // namespace sim::transport
