#include "SYSMOD/core/src/routing/SisInterface.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/CsmiInterface.h"
#include "SYSMOD/core/src/routing/PacketBuffer.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/WinIoLayouts.h"

namespace Interface::SysMod::Command {

namespace Layout = Platform::Layout;
using Discovery::NodeHandle;

namespace {

template <class Packet>
bool Miniport(const NodeHandle& node, Packet& packet, std::uint32_t& returned,
              std::uint32_t& error) {
    const auto size = static_cast<std::uint32_t>(packet.size());
    return DeviceIoControlWithRetry(node.handle, Platform::IoControl::kScsiMiniport, packet.data(),
                                    size, packet.data(), size, returned, error, kIoControlAttempts);
}

// The 512-byte adapter request block of ResolveSisScsiAddress.
std::vector<std::uint8_t> AdapterBlock(std::uint16_t command) {
    std::vector<std::uint8_t> block(512, 0);
    Layout::OstapiRequestBlockHeader h{};
    h.version = 1;
    h.command = command;
    h.byte6 = 4;
    h.byte7 = 0;
    h.word8 = 4;
    h.blockSize = 512;
    Layout::Store(block.data(), 0, h);
    return block;
}

}  // namespace

bool SisScsiPassThrough(const NodeHandle& node, std::uint8_t bus, std::uint8_t target,
                        std::uint8_t lun, std::uint8_t cdbLength, const std::uint8_t* cdb,
                        std::uint32_t& dataLengthOut, std::uint8_t* buffer,
                        std::uint32_t dataLength, std::uint32_t direction,
                        std::uint32_t& senseLengthOut, std::uint8_t* sense, std::uint32_t senseSize,
                        std::uint8_t& scsiStatus, std::uint8_t& srbStatus) {
    if (cdbLength > 16 || (cdbLength && !cdb)) return false;
    // The request block holds the sense length in one byte.
    const std::uint32_t usedSense = sense ? std::min<std::uint32_t>(senseSize, 255) : 0;
    const bool hasData = direction != kDirectionNone;
    if (hasData && (dataLength == 0 || !buffer)) return false;
    const std::uint32_t moved = hasData ? dataLength : 0;
    const std::uint32_t dataOffset = Layout::SisDataOffset(usedSense);
    PacketBuffer packet(static_cast<std::size_t>(dataOffset) + moved);

    Layout::ScsiRequestBlock srb{};
    srb.length = sizeof(Layout::ScsiRequestBlock);
    srb.function = Layout::kSrbFunctionExecuteScsi;
    srb.pathId = bus;
    srb.targetId = target;
    srb.lun = lun;
    srb.timeOutValue = Layout::kSisSrbTimeout;
    srb.cdbLength = cdbLength;
    if (cdbLength) std::memcpy(srb.cdb, cdb, cdbLength);
    if (usedSense) {
        srb.senseInfoBufferLength = static_cast<std::uint8_t>(usedSense);
    } else {
        srb.srbFlags |= Layout::kSrbFlagDisableAutosense;
    }
    if (hasData) {
        srb.dataTransferLength = moved;
        if (direction == kDirectionIn || direction == kDirectionBoth)
            srb.srbFlags |= Layout::kSrbFlagDataIn;
        if (direction == kDirectionOut || direction == kDirectionBoth)
            srb.srbFlags |= Layout::kSrbFlagDataOut;
        if (direction == kDirectionOut || direction == kDirectionBoth)
            std::memcpy(packet.data() + dataOffset, buffer, moved);
    }
    Layout::Store(packet.data(), Layout::kSisSrbOffset, srb);
    Layout::Store(packet.data(), 0,
                  Layout::MakeSrbIoControl(
                      Layout::kSignatureOstapi, Layout::kSisTimeout,
                      Platform::MiniportCode::kOstapiScsiPassThrough,
                      static_cast<std::uint32_t>(packet.size()) - Layout::kSrbIoControlSize));

    std::uint32_t returned = 0, error = 0;
    if (!Miniport(node, packet, returned, error)) return false;

    const auto answer =
        Layout::Load<Layout::ScsiRequestBlock>(packet.data(), Layout::kSisSrbOffset);
    dataLengthOut = std::min(answer.dataTransferLength, moved);
    scsiStatus = answer.scsiStatus;
    srbStatus = answer.srbStatus;
    if (hasData && (direction == kDirectionIn || direction == kDirectionBoth)) {
        std::memcpy(buffer, packet.data() + dataOffset, moved);
    }
    if (usedSense) {
        const std::uint32_t n = std::min<std::uint32_t>(answer.senseInfoBufferLength, usedSense);
        senseLengthOut = n;
        std::memcpy(sense, packet.data() + Layout::kSisSenseOffset, n);
    }
    return answer.srbStatus != Layout::kSrbStatusPending;
}

bool SendOstapiRequestBlock(const NodeHandle& node, const std::uint8_t* block,
                            std::uint32_t inputDataSize, std::uint8_t* reply,
                            std::uint32_t replyDataSize, std::uint32_t& bytesReturned,
                            std::uint32_t& error) {
    bytesReturned = 0;
    constexpr std::uint32_t kRoom =
        Layout::kOstapiPacketSize - 60;  // data sizes that fit the packet
    if (!block || inputDataSize > kRoom || replyDataSize > kRoom) return false;
    std::vector<std::uint8_t> packet(Layout::kOstapiPacketSize, 0);
    const std::uint32_t length = std::max(replyDataSize, inputDataSize) + 32;
    Layout::Store(packet.data(), 0,
                  Layout::MakeSrbIoControl(Layout::kSignatureOstapi, Layout::kSisTimeout,
                                           Platform::MiniportCode::kOstapiRequestBlock, length));
    const auto blockSize =
        std::min<std::uint32_t>(Layout::Load<Layout::OstapiRequestBlockHeader>(block, 0).blockSize,
                                Layout::kOstapiMaxBlock);
    std::memcpy(packet.data() + Layout::kSrbIoControlSize, block, blockSize);

    std::uint32_t returned = 0;
    if (!DeviceIoControlWithRetry(node.handle, Platform::IoControl::kScsiMiniport, packet.data(),
                                  inputDataSize + 60, packet.data(), replyDataSize + 60, returned,
                                  error, kIoControlAttempts)) {
        return false;
    }
    bytesReturned = returned > Layout::kSrbIoControlSize ? returned - Layout::kSrbIoControlSize : 0;
    if (reply) {
        // The reply's own size field, bounded by the caller's room and by what came back.
        const std::uint32_t replySize =
            Layout::Load<Layout::OstapiRequestBlockHeader>(packet.data(), Layout::kSrbIoControlSize)
                .blockSize;
        const std::uint32_t n =
            std::min({replySize, replyDataSize + 32, bytesReturned, Layout::kOstapiMaxBlock});
        std::memcpy(reply, packet.data() + Layout::kSrbIoControlSize, n);
    }
    return true;
}

bool OstapiPreliminaryQuery(const NodeHandle& node, std::uint32_t& first, std::uint32_t& second) {
    std::uint32_t returned = 0, error = 0;
    std::vector<std::uint8_t> hello(Layout::kSisPreliminaryFirstSize, 0);
    Layout::Store(hello.data(), 0,
                  Layout::MakeSrbIoControl(Layout::kSignatureOstapi, Layout::kSisTimeout,
                                           Platform::MiniportCode::kOstapiPreliminaryFirst, 1));
    hello[Layout::kSrbIoControlSize] = 1;
    if (!Miniport(node, hello, returned, error)) return false;

    std::vector<std::uint8_t> query(Layout::kSisPreliminaryQuerySize, 0);
    const auto header =
        Layout::MakeSrbIoControl(Layout::kSignatureOstapi, Layout::kSisTimeout,
                                 Platform::MiniportCode::kOstapiPreliminaryQuery, 512);
    Layout::Store(query.data(), 0, header);
    if (Miniport(node, query, returned, error) && (query[Layout::kSisPreliminaryFlags] & 0x02)) {
        std::vector<std::uint8_t> again(Layout::kSisPreliminaryQuerySize, 0);
        Layout::Store(again.data(), 0, header);
        Layout::Store<std::uint32_t>(again.data(), Layout::kSrbIoControlSize, 2);
        if (Miniport(node, again, returned, error)) {
            first = Layout::Load<std::uint32_t>(again.data(), Layout::kSisPreliminaryValue1);
            second = Layout::Load<std::uint32_t>(again.data(), Layout::kSisPreliminaryValue2);
        }
    }
    return true;
}

bool ResolveSisScsiAddress(DeviceAddress::Fields& fields) {
    Discovery::ScopedNode scoped(fields, false);
    const NodeHandle& node = scoped.Get();
    if (!Discovery::IsValid(node)) return false;
    std::uint32_t first = 0, second = 0;
    OstapiPreliminaryQuery(node, first, second);

    std::uint32_t returned = 0, error = 0;
    std::vector<std::uint8_t> info(512, 0);
    const auto request = AdapterBlock(Layout::kOstapiAdapterInformation);
    if (!SendOstapiRequestBlock(node, request.data(), 4, info.data(), 480, returned, error))
        return false;
    if (!(Layout::Load<std::uint32_t>(info.data(), Layout::kOstapiOptionsWord) & 0x10000u))
        return false;

    std::vector<std::uint8_t> supplementary(512, 0);
    const auto request2 = AdapterBlock(Layout::kOstapiSupplementaryInformation);
    if (!SendOstapiRequestBlock(node, request2.data(), 4, supplementary.data(), 480, returned,
                                error))
        return false;
    const std::uint8_t* s = supplementary.data();
    const std::string address =
        "SCSI:" +
        Common::UInt16ToString(Layout::Load<std::uint16_t>(s, Layout::kOstapiManagementBus)) + ":" +
        Common::UInt16ToString(Layout::Load<std::uint16_t>(s, Layout::kOstapiManagementBus + 2)) +
        ":" +
        Common::UInt16ToString(Layout::Load<std::uint16_t>(s, Layout::kOstapiManagementBus + 4));
    fields[DeviceAddress::kTarget] = address;
    fields[DeviceAddress::kParentTarget] = address;
    return true;
}

bool ResetController(const std::string& address, std::uint8_t resetType) {
    DeviceAddress::Fields fields;
    DeviceAddress::Split(address, fields);
    Discovery::ScopedNode scoped(fields, false);
    std::vector<std::uint8_t> packet(Layout::kSisResetPacketSize, 0);
    Layout::Store(packet.data(), 0,
                  Layout::MakeSrbIoControl(Layout::kSignatureOstapi, Layout::kSisTimeout,
                                           Platform::MiniportCode::kOstapiResetController,
                                           Layout::kSisResetLength));
    packet[Layout::kSisResetTypeOffset] = resetType;
    Layout::ScsiRequestBlock srb{};
    srb.length = sizeof(Layout::ScsiRequestBlock);
    srb.function = Layout::kSrbFunctionIoControl;
    srb.dataTransferLength = 30;
    srb.dataBuffer = Layout::AddressOf(packet.data());
    Layout::Store(packet.data(), Layout::kSisResetSrbOffset, srb);
    std::uint32_t returned = 0, error = 0;
    if (!Miniport(scoped.Get(), packet, returned, error)) return false;
    return Layout::Load<Layout::SrbIoControl>(packet.data(), 0).returnCode ==
           Layout::kSisResetReturnDone;
}

}  // namespace Interface::SysMod::Command
