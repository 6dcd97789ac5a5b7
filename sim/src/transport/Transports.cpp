// The miniport dispatch (by the request's signature and control code), the bus rescan, and what
// every transport shares.

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "COMMON/src/ByteOrder.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/WinErrors.h"
#include "platform/src/WinIoLayouts.h"
#include "sim/src/MachineInternal.h"
#include "sim/src/device/Devices.h"
#include "sim/src/transport/Transports.h"

namespace sim {

namespace L = Platform::Layout;
namespace Code = Platform::MiniportCode;

namespace transport {

namespace {

void FillBmic(CommandRecord& rec, const Exchange& x) {
    if (x.cdb.size() < 10 || (x.cdb[0] != kBmicRead && x.cdb[0] != kBmicWrite)) return;
    rec.bmicOpcode = x.cdb[6];
    rec.bmicWrite = x.cdb[0] == kBmicWrite;
    rec.bmicParameter = Common::GetBe32(x.cdb, 2);
    rec.bmicUnit = static_cast<std::uint16_t>(x.cdb[1] | (x.cdb[9] << 8));
    rec.bmicTransfer = Common::GetBe16(x.cdb, 7);
    // An SMP request wrapped in 68h: the function inside tells whether it configures.
    if (x.cdb[6] == kBmicWrap && rec.bmicParameter == kWrapSmp &&
        x.dataOut.size() > offsetof(L::CsmiSmpPassThroughBuffer, requestFunction)) {
        rec.smpFunction = x.dataOut[offsetof(L::CsmiSmpPassThroughBuffer, requestFunction)];
    }
}

}  // namespace

void SetReturnCode(std::vector<std::uint8_t>& packet, std::uint32_t code) {
    Common::PutLe32(packet, offsetof(L::SrbIoControl, returnCode), code);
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

void PutSense(std::uint8_t* area, std::size_t size, const std::vector<std::uint8_t>& sense) {
    std::memset(area, 0, size);
    CopyBytes(area, sense.data(), std::min(size, sense.size()));
}

L::CsmiSspPassThroughParameters TakeCsmiSsp(const std::vector<std::uint8_t>& buffer, Exchange& x,
                                            std::size_t& dataLength) {
    const auto params = L::Load<L::CsmiSspPassThroughParameters>(
        buffer.data(), offsetof(L::CsmiSspPassThroughBuffer, parameters));
    dataLength = std::min<std::size_t>(buffer.size() - L::kCsmiSspDataOffset, params.dataLength);
    x.cdb.assign(params.cdb, params.cdb + std::min<std::size_t>(params.cdbLength, 16));
    const bool reads = (params.flags & L::kCsmiSspFlagRead) != 0;
    const bool writes = (params.flags & L::kCsmiSspFlagWrite) != 0;
    x.direction = DirectionOf(reads, writes);
    if (writes) {
        x.dataOut.assign(
            buffer.begin() + L::kCsmiSspDataOffset,
            buffer.begin() + static_cast<std::ptrdiff_t>(L::kCsmiSspDataOffset + dataLength));
    }
    x.room = reads ? static_cast<std::uint32_t>(dataLength) : 0;
    return params;
}

std::uint32_t PutCsmiSspAnswer(std::vector<std::uint8_t>& buffer, const Exchange& x,
                               std::size_t dataLength) {
    L::CsmiSspPassThroughStatus status{};
    std::uint32_t returnCode = L::kCsmiReturnSuccess;
    if (!x.answered) {
        returnCode = kCsmiReturnFailed;
        status.connectionStatus = 0x11;  // no device at that address
    } else {
        status.sspStatus = L::kCsmiSspStatusCompleted;
        status.status = x.scsiStatus;
        if (!x.sense.empty()) {
            status.dataPresent = L::kCsmiDataPresentSense;
            const std::size_t n = std::min(x.sense.size(), sizeof status.response);
            Common::PutBe16(status.responseLength, 0, static_cast<std::uint16_t>(n));
            CopyBytes(status.response, x.sense.data(), n);
        }
        status.dataBytes = x.direction == DataDirection::Out
                               ? static_cast<std::uint32_t>(x.dataOut.size())
                               : x.DataInCount();
        CopyBytes(buffer.data() + L::kCsmiSspDataOffset, x.dataIn.data(),
                  std::min<std::size_t>(x.DataInCount(), dataLength));
    }
    L::Store(buffer.data(), offsetof(L::CsmiSspPassThroughBuffer, status), status);
    return returnCode;
}

}  // namespace transport

namespace {

std::string SignatureOf(const L::SrbIoControl& h) {
    return std::string(h.signature, strnlen(h.signature, 8));
}

bool IsCsmiSignature(const std::string& s) {
    return s.empty() || s == L::kSignatureCsmiSas || s == L::kSignatureCsmiAll ||
           s == L::kSignatureCsmiMaker;
}

}  // namespace

bool IsCissPassThrough(const std::uint8_t* packet, std::size_t size) {
    if (size < L::kSrbIoControlSize) return false;
    const auto h = L::Load<L::SrbIoControl>(packet, 0);
    // The signature zero-padded to its 8 bytes.
    static_assert(sizeof L::kSignatureCiss <= sizeof h.signature);
    return std::memcmp(h.signature, L::kSignatureCiss, sizeof L::kSignatureCiss) == 0 &&
           h.controlCode == Code::kCissPassThrough;
}

bool ServeCissInPlace(Call& call, std::span<std::uint8_t> packet) {
    return transport::Ciss(call, packet);
}

bool ServeMiniport(Call& call) {
    if (call.packet.size() < L::kSrbIoControlSize)
        return call.Unsupported(Platform::kErrorInvalidParameter);
    const auto h = L::Load<L::SrbIoControl>(call.packet.data(), 0);
    if (IsCissPassThrough(call.packet.data(), call.packet.size()))
        return transport::Ciss(call, call.packet);
    const std::string signature = SignatureOf(h);
    if (signature == L::kSignatureOstapi) return transport::Sis(call, h);
    if (std::memcmp(h.signature, L::kSignatureNvme, 8) == 0) return transport::Nvme(call, h);
    if (std::memcmp(h.signature, L::kSignatureFirmware, 8) == 0 && h.controlCode == Code::kFirmware)
        return transport::NvmeFirmware(call, h);
    if (IsCsmiSignature(signature)) return transport::Csmi(call, h);
    return call.Unsupported(Platform::kErrorInvalidFunction);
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
