// The controller pass-through packet of CISS and PQI controllers: a CDB to the LUN address the
// packet names (the controller, a logical drive, a physical drive, a SEP), its data and sense.

#include <algorithm>
#include <cstring>
#include <utility>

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

}  // namespace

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
    const Call::Begun b = call.Begin(std::move(rec));
    if (call.IoFault(b)) return false;
    RunWithFaults(b.hit, x, [&] { ExecuteOnController(*c, target, x); });
    if (!x.answered) {
        x.commandStatus = kCommandInvalid;
        x.scsiStatus = 0;
    }
    p[offsetof(L::CissPassThroughPacket, scsiStatus)] = x.scsiStatus;
    Common::PutLe16(p, offsetof(L::CissPassThroughPacket, commandStatus), x.commandStatus);
    // The host learns how much of its buffer holds the answer from the residual count.
    const std::uint32_t residual = x.direction == DataDirection::In ? x.room - x.DataInCount() : 0;
    Common::PutLe32(p, offsetof(L::CissPassThroughPacket, residualCount), residual);
    PutSense(&p[offsetof(L::CissPassThroughPacket, senseData)], L::kCissSenseSize, x.sense);
    CopyBytes(p.data() + L::kCissDataOffset, x.dataIn.data(), x.DataInCount());
    call.changedEnd = L::kCissDataOffset + x.DataInCount();
    call.End(b, x);
    return true;
}

}  // namespace sim::transport
