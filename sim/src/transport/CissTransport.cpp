// The controller pass-through packet of CISS and PQI controllers: a CDB to the LUN address the
// packet names (the controller, a logical drive, a physical drive, a SEP), its data and sense.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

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

// The vectors of the thread's last exchange, kept for their storage: most commands read a
// structure of a few KiB, and the next one fills the same buffers again.
struct SpareBuffers {
    std::vector<std::uint8_t> cdb, dataOut, dataIn, sense;
    bool taken = false;
};
thread_local SpareBuffers t_spare;
constexpr std::size_t kKeptBufferBytes = std::size_t{1} << 20;

void TakeBack(std::vector<std::uint8_t>& spare, std::vector<std::uint8_t>& used) {
    if (used.capacity() > kKeptBufferBytes) return;
    spare = std::move(used);
    spare.clear();
}

// Lends the spare buffers to an exchange for its life (a nested exchange, which nothing makes
// today, has its own).
class LentBuffers {
public:
    explicit LentBuffers(Exchange& x) : x_(x), lent_(!t_spare.taken) {
        if (!lent_) return;
        t_spare.taken = true;
        x.cdb = std::move(t_spare.cdb);
        x.dataOut = std::move(t_spare.dataOut);
        x.dataIn = std::move(t_spare.dataIn);
        x.sense = std::move(t_spare.sense);
    }
    ~LentBuffers() {
        if (!lent_) return;
        TakeBack(t_spare.cdb, x_.cdb);
        TakeBack(t_spare.dataOut, x_.dataOut);
        TakeBack(t_spare.dataIn, x_.dataIn);
        TakeBack(t_spare.sense, x_.sense);
        t_spare.taken = false;
    }
    LentBuffers(const LentBuffers&) = delete;
    LentBuffers& operator=(const LentBuffers&) = delete;

private:
    Exchange& x_;
    bool lent_;
};

}  // namespace

bool Ciss(Call& call, std::span<std::uint8_t> p) {
    Controller* c = call.adapter.controller;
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
    const LentBuffers lent(x);
    x.cdb.assign(head.cdb, head.cdb + std::min<std::size_t>(head.cdbLength, 16));
    x.direction = CissDirection(head.direction);
    if (x.direction == DataDirection::Out) {
        x.dataOut.assign(p.begin() + L::kCissDataOffset,
                         p.begin() + static_cast<std::ptrdiff_t>(L::kCissDataOffset + dataSize));
    }
    x.room = static_cast<std::uint32_t>(dataSize);
    ControllerTarget target = ResolveLun(*c, lun);

    CommandRecord rec;
    rec.transport = Transport::Ciss;
    rec.controlCode = head.header.controlCode;
    // The name is the log's alone.
    rec.device = std::move(target.name);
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
