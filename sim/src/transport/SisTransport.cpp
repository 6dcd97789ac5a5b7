// SIS ("OSTAPI") controllers: the preliminary query, adapter request blocks (adapter and
// supplementary information), the controller reset, and SCSI request blocks to the management
// device, direct or wrapping a CSMI SSP buffer (BMIC 68h, code 18h) or an SMP frame (code 17h).

#include <algorithm>
#include <cstring>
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

// A command wrapped in a BMIC 68h write: the payload is a CSMI SSP buffer whose LUN names the
// device.
// Answers the length of the wrapped request's data area.
std::size_t SisWrapped(Controller& c, Exchange& outer, CommandRecord& rec, ControllerTarget& inner,
                       Exchange& x) {
    std::size_t dataLength = 0;
    const L::CsmiSspPassThroughParameters params = TakeCsmiSsp(outer.dataOut, x, dataLength);
    Bytes8 lun;
    std::memcpy(lun.data(), params.lun, 8);
    inner = ResolveLun(c, lun);
    rec.transport = Transport::SisWrapped;
    rec.device = inner.name;
    rec.length = static_cast<std::uint32_t>(dataLength);
    FillScsi(rec, x, inner.kind == ControllerTarget::Kind::Controller);
    return dataLength;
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
    outer.direction = DirectionOf(in, out);
    if (out)
        outer.dataOut.assign(p.begin() + static_cast<std::ptrdiff_t>(dataOffset),
                             p.begin() + static_cast<std::ptrdiff_t>(dataOffset + dataLength));
    outer.room = in ? static_cast<std::uint32_t>(dataLength) : 0;
    const bool toManagement = srb.pathId == c.management.bus &&
                              srb.targetId == c.management.target && srb.lun == c.management.lun;
    const bool wrapped = toManagement && outer.cdb.size() >= 10 && outer.cdb[0] == kBmicWrite &&
                         outer.cdb[6] == kBmicWrap;

    CommandRecord rec;
    rec.controlCode = h.controlCode;
    Exchange innerX;
    ControllerTarget inner;
    std::size_t innerLength = 0;
    if (wrapped && outer.cdb[5] == kWrapSsp && outer.dataOut.size() >= L::kCsmiSspDataOffset) {
        innerLength = SisWrapped(c, outer, rec, inner, innerX);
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
        SetReturnCode(outer.dataOut, PutCsmiSspAnswer(outer.dataOut, innerX, innerLength));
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

}  // namespace

namespace {

// The controller reset any controller's driver takes: counted, answered "done" unless a fault
// gives another return code.
bool SisReset(Call& call, Controller& c, const L::SrbIoControl& h) {
    std::vector<std::uint8_t>& p = call.packet;
    CommandRecord rec;
    rec.transport = Transport::SisAdapter;
    rec.controlCode = h.controlCode;
    rec.device = "adapter";
    rec.length = static_cast<std::uint32_t>(p.size());
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    Exchange none;
    if (b.hit && b.hit->rule.action == FaultAction::CommandStatus) {
        SetReturnCode(p, b.hit->rule.commandStatus);
    } else {
        ++c.resets;
        if (p.size() > L::kSrbIoControlSize) c.lastResetCode = p[L::kSrbIoControlSize];
        SetReturnCode(p, L::kSisResetReturnDone);
    }
    call.End(b, none);
    return true;
}

}  // namespace

bool Sis(Call& call, const L::SrbIoControl& h) {
    Controller* c = call.adapter.controller;
    if (c && h.controlCode == Code::kOstapiResetController) return SisReset(call, *c, h);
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
                if (Common::GetLe32(p, L::kSrbIoControlSize) == 2) {
                    Common::PutLe32(p, L::kSisPreliminaryValue1, 1);
                    Common::PutLe32(p, L::kSisPreliminaryValue2, 2);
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
            const std::size_t r = L::kSrbIoControlSize;
            if (block.command == L::kOstapiAdapterInformation) {
                Common::PutLe32(reply, r + L::kOstapiOptionsWord, 0x00010000);
            } else if (block.command == L::kOstapiSupplementaryInformation) {
                Common::PutLe16(reply, r + L::kOstapiManagementBus, c->management.bus);
                Common::PutLe16(reply, r + L::kOstapiManagementBus + 2, c->management.target);
                Common::PutLe16(reply, r + L::kOstapiManagementBus + 4, c->management.lun);
            }
            p = std::move(reply);
            break;
        }
        default:
            return call.FailWith(b, Platform::kErrorInvalidFunction);
    }
    call.End(b, none);
    return true;
}

}  // namespace sim::transport
