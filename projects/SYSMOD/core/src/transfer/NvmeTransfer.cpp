#include "SYSMOD/core/src/transfer/NvmeTransfer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/CsmiInterface.h"
#include "platform/src/DeviceIo.h"
#include "platform/src/DiskIoLayouts.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/Services.h"
#include "platform/src/StorageQueryLayouts.h"
#include "platform/src/WinErrors.h"
#include "platform/src/WinIoLayouts.h"

namespace Interface::SysMod::Command {

namespace Layout = Platform::Layout;

namespace {

constexpr std::uint32_t kNvmeLengthExtra = 124;  // SRB length = data length + 124
constexpr std::uint32_t kNvmeTransferNone = 0;
constexpr std::uint32_t kNvmeTransferToDevice = 1;
constexpr std::uint32_t kNvmeTransferFromDevice = 2;
constexpr std::uint32_t kNvmeTransferBoth = 3;

}  // namespace

bool HandleNvmeRequest(std::uint32_t& lowLevelStatus, const Discovery::NodeHandle& node,
                       std::uint32_t direction, const std::uint8_t* command, std::uint32_t queueId,
                       std::uint8_t* buffer, std::uint32_t& length, std::uint32_t timeout,
                       std::uint16_t& status) {
    if (!Discovery::IsValid(node)) {
        lowLevelStatus = node.lastError;
        return false;
    }
    const std::uint32_t dataLength = buffer ? length : 0;
    if (dataLength > std::numeric_limits<std::uint32_t>::max() - Layout::kNvmeDataOffset) {
        lowLevelStatus = Platform::kErrorInvalidParameter;
        return false;
    }
    const std::uint32_t total = Layout::kNvmeDataOffset + dataLength;
    std::vector<std::uint8_t> block(total, 0);

    Layout::NvmePassThroughBlock head{};
    head.header = Layout::MakeSrbIoControl(Layout::kSignatureNvme, timeout == 0 ? 1 : timeout,
                                           Platform::MiniportCode::kNvmePassThrough,
                                           dataLength + kNvmeLengthExtra);
    if (command) std::memcpy(head.command, command, sizeof head.command);
    head.queueId = queueId;
    head.metadataLength = 0;
    bool dataIn = false, dataOut = false;
    switch (direction) {
        case kDirectionIn:
            head.direction = kNvmeTransferFromDevice;
            head.dataBufferLength = 0;
            head.returnBufferLength = total;
            dataIn = true;
            break;
        case kDirectionOut:
            head.direction = kNvmeTransferToDevice;
            head.dataBufferLength = dataLength;
            head.returnBufferLength = Layout::kNvmeDataOffset;
            dataOut = true;
            break;
        case kDirectionBoth:
            head.direction = kNvmeTransferBoth;
            head.dataBufferLength = dataLength;
            head.returnBufferLength = total;
            dataIn = dataOut = true;
            break;
        default:
            head.direction = kNvmeTransferNone;
            head.dataBufferLength = 0;
            head.returnBufferLength = Layout::kNvmeDataOffset;
            break;
    }
    Layout::Store(block.data(), 0, head);
    if (dataOut && dataLength)
        std::memcpy(block.data() + Layout::kNvmeDataOffset, buffer, dataLength);

    std::uint32_t returned = 0;
    if (!DeviceIoControlWithRetry(node.handle, Platform::IoControl::kScsiMiniport, block.data(),
                                  total, block.data(), total, returned, lowLevelStatus,
                                  kIoControlAttempts)) {
        return false;
    }
    const auto answer = Layout::Load<Layout::NvmePassThroughBlock>(block.data(), 0);
    const auto completionStatus =
        static_cast<std::uint16_t>((answer.completion[3] >> kNvmeStatusShift) & kNvmeStatusMask);
    if (completionStatus != 0) {
        status = completionStatus;
        return false;
    }
    if (dataIn && dataLength) {
        // Only what the driver returned is data; the rest of the caller's buffer stays as it was.
        const std::uint32_t received =
            returned > Layout::kNvmeDataOffset ? returned - Layout::kNvmeDataOffset : 0;
        std::memcpy(buffer, block.data() + Layout::kNvmeDataOffset, std::min(dataLength, received));
        length = std::min(dataLength, received);
    }
    return true;
}

}  // namespace Interface::SysMod::Command

namespace Interface::SysMod::Nvme {

namespace Layout = Platform::Layout;

namespace {

constexpr std::uint32_t kQueryBufferSize =
    Layout::kStorageProtocolDataOffset + kIdentifySize;  // 4144

struct QueryShape {
    std::uint32_t dataType;
    std::uint32_t requestValue;
    std::uint32_t requestSubValue;
    std::uint32_t dataLength;
};

QueryShape ShapeOf(ProtocolQuery query, std::uint32_t namespaceId) {
    switch (query) {
        case ProtocolQuery::HealthLog:
            return {Layout::kNvmeDataTypeLogPage, Layout::kNvmeLogPageHealth, 0, kHealthLogSize};
        case ProtocolQuery::IdentifyController:
            return {Layout::kNvmeDataTypeIdentify, Layout::kNvmeIdentifyCnsController, 0,
                    kIdentifySize};
        case ProtocolQuery::IdentifyNamespace:
        default:
            return {Layout::kNvmeDataTypeIdentify, Layout::kNvmeIdentifyCnsNamespace, namespaceId,
                    kIdentifySize};
    }
}

bool AnyNonZero(const std::uint8_t* bytes, std::size_t count) {
    return std::any_of(bytes, bytes + count, [](std::uint8_t b) { return b != 0; });
}

bool Accepted(ProtocolQuery query, const std::vector<std::uint8_t>& buffer,
              const QueryShape& shape) {
    const auto answer = Layout::Load<Layout::StorageProtocolDataDescriptor>(buffer.data(), 0);
    if (answer.specific.dataOffset != Layout::kStorageProtocolSpecificDataOffset ||
        answer.specific.dataLength != shape.dataLength) {
        return false;
    }
    const std::uint8_t* data = buffer.data() + Layout::kStorageProtocolDataOffset;
    switch (query) {
        case ProtocolQuery::HealthLog:
            return answer.version == sizeof(Layout::StorageProtocolDataDescriptor) &&
                   answer.size == sizeof(Layout::StorageProtocolDataDescriptor);
        case ProtocolQuery::IdentifyController:
            // Vendor id (bytes 0-1) and number of namespaces (bytes 516-519).
            return AnyNonZero(data, 2) && AnyNonZero(data + 516, 4);
        case ProtocolQuery::IdentifyNamespace:
            // Namespace size (bytes 0-7).
            return AnyNonZero(data, 8);
    }
    return false;
}

}  // namespace

bool QueryProtocolData(ProtocolQuery query, std::uint8_t* destination, std::uint64_t capacity,
                       const std::string& devicePath, std::uint32_t namespaceId) {
    const QueryShape shape = ShapeOf(query, namespaceId);
    if (!destination || capacity < shape.dataLength) return false;
    Platform::DeviceIo& io = Platform::Services::GetDeviceIo();
    const Platform::OpenResult opened = io.Open(devicePath, Platform::Access::ReadWrite);
    if (!opened.IsOpen()) return false;

    std::vector<std::uint8_t> buffer(kQueryBufferSize, 0);
    Layout::StorageProtocolQuery request{};
    request.propertyId = Layout::kStorageAdapterProtocolSpecificProperty;
    request.queryType = Layout::kStorageStandardQuery;
    request.specific.protocolType = Layout::kStorageProtocolNvme;
    request.specific.dataType = shape.dataType;
    request.specific.requestValue = shape.requestValue;
    request.specific.requestSubValue = shape.requestSubValue;
    request.specific.dataOffset = Layout::kStorageProtocolSpecificDataOffset;
    request.specific.dataLength = shape.dataLength;
    Layout::Store(buffer.data(), 0, request);

    std::uint32_t returned = 0, error = 0;
    const bool ok =
        io.IoControl(opened.handle, Platform::IoControl::kStorageQueryProperty, buffer.data(),
                     kQueryBufferSize, buffer.data(), kQueryBufferSize, returned, error);
    io.Close(opened.handle);
    if (!ok || returned < Layout::kStorageProtocolDataOffset + shape.dataLength) return false;
    if (!Accepted(query, buffer, shape)) return false;
    std::memcpy(destination, buffer.data() + Layout::kStorageProtocolDataOffset, shape.dataLength);
    return true;
}

std::uint32_t QueryNamespaceId(const std::string& devicePath) {
    Platform::DeviceIo& io = Platform::Services::GetDeviceIo();
    const Platform::OpenResult opened = io.Open(devicePath, Platform::Access::ReadWrite);
    if (!opened.IsOpen()) return 0;
    Layout::ScsiAddress address{};
    std::uint32_t returned = 0, error = 0;
    const bool ok = io.IoControl(opened.handle, Platform::IoControl::kScsiGetAddress, nullptr, 0,
                                 &address, sizeof address, returned, error);
    io.Close(opened.handle);
    if (!ok || returned < sizeof address) return 0;
    return std::uint32_t{address.lun} + 1;
}

}  // namespace Interface::SysMod::Nvme
