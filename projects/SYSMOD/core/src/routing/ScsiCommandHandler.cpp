#include "SYSMOD/core/src/routing/ScsiCommandHandler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/TextHelpers.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/CommandTraces.h"
#include "SYSMOD/core/src/routing/CsmiInterface.h"
#include "SYSMOD/core/src/routing/PacketBuffer.h"
#include "SYSMOD/core/src/routing/SisInterface.h"
#include "SYSMOD/core/src/text/HexText.h"
#include "SYSMOD/core/src/text/TextUtilities.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/ScsiCodes.h"
#include "platform/src/WinIoLayouts.h"

namespace Interface::SysMod::Command {

namespace Layout = Platform::Layout;
using Discovery::NodeHandle;

namespace {

using Platform::Scsi::kBmicWrap;
using Platform::Scsi::kBmicWrite;
using Platform::Scsi::kWrapSmp;
using Platform::Scsi::kWrapSsp;
constexpr std::uint32_t kWrapSenseSize = 32;
constexpr std::uint32_t kScsiPassThroughSenseSize = 32;

// Values read from the address texts at the start of a call.
struct ParsedAddresses {
    std::uint8_t lun[8] = {};
    bool lunValid = false;
    std::uint8_t csmiPhy = 0;
    std::uint8_t csmiSas[8] = {};
    bool csmiValid = false;
    std::uint8_t bus = 0xFF, target = 0xFF, scsiLun = 0xFF;
    bool scsiAddress = false;
    std::uint8_t parentBus = 0xFF, parentTarget = 0xFF, parentLun = 0xFF;
};

using DeviceAddress::Begins;
std::string_view After5(std::string_view text) {
    return text.size() > 5 ? text.substr(5) : std::string_view();
}

ParsedAddresses Parse(const std::string& address, const std::string& parent,
                      const std::string& kind, const std::uint8_t* addressLun) {
    ParsedAddresses p;
    if (Begins(address, "CISS")) {
        if (kind == "EXPANDER")
            HexStringToBytes(After5(parent), p.lun, sizeof p.lun);
        else if (addressLun != nullptr)
            std::memcpy(p.lun, addressLun, sizeof p.lun);
        else
            HexStringToBytes(After5(address), p.lun, sizeof p.lun);
        p.lunValid = true;
    } else if (Begins(address, "BMIC")) {
        std::uint16_t n = 0;
        Common::ParseUInt16(n, std::string(After5(address)));
        const std::uint8_t lun[8] = {static_cast<std::uint8_t>(n & 0xFF),
                                     static_cast<std::uint8_t>(n >> 8), 0, 0x40};
        std::memcpy(p.lun, lun, sizeof lun);
        p.lunValid = true;
    } else if (Begins(address, "SCSI")) {
        ParseScsiAddress(address, p.bus, p.target, p.scsiLun);
        p.scsiAddress = true;
    } else if (Begins(address, "CSMI")) {
        const std::string_view rest = After5(address);
        const std::size_t colon = rest.find(':');
        if (colon != std::string_view::npos && colon != 0) {
            p.csmiPhy = Common::ParseUInt8Value(std::string(rest.substr(0, colon)));
            HexStringToBytes(rest.substr(colon + 1), p.csmiSas, sizeof p.csmiSas);
            p.csmiValid = true;
        }
    }
    if (Begins(parent, "SCSI")) ParseScsiAddress(parent, p.parentBus, p.parentTarget, p.parentLun);
    return p;
}

// The outer BMIC 68h write that carries a CSMI payload through the SIS controller's firmware.
void BuildWrapCdb(std::uint8_t* cdb, std::uint8_t controlCode, std::uint32_t total) {
    std::memset(cdb, 0, 16);
    cdb[0] = kBmicWrite;
    cdb[5] = controlCode;
    cdb[6] = kBmicWrap;
    Common::PutBe16({cdb, 16}, 7, static_cast<std::uint16_t>(total));
}

std::uint32_t SspFlagsFor(std::uint32_t direction) {
    switch (direction) {
        case kDirectionIn:
            return Layout::kCsmiSspFlagRead;
        case kDirectionOut:
            return Layout::kCsmiSspFlagWrite;
        case kDirectionBoth:
            return Layout::kCsmiSspFlagRead | Layout::kCsmiSspFlagWrite;
        case kDirectionNone:
            return Layout::kCsmiSspFlagUnspecified;
        default:
            return 0;
    }
}

int AsInt(std::uint32_t v) {
    return static_cast<int>(v);
}

// The SSP payload of the wrapped SIS path, field by field.
void DumpSspPayload(const char* when, const PacketBuffer& payload, bool withholdData) {
    if (!Common::DebugLog::IsActive()) return;
    const std::uint8_t* p = payload.data();
    const auto header = Layout::Load<Layout::SrbIoControl>(p, 0);
    const auto params = Layout::Load<Layout::CsmiSspPassThroughParameters>(
        p, offsetof(Layout::CsmiSspPassThroughBuffer, parameters));
    const auto status = Layout::Load<Layout::CsmiSspPassThroughStatus>(
        p, offsetof(Layout::CsmiSspPassThroughBuffer, status));
    const std::string signature(header.signature,
                                strnlen(header.signature, sizeof header.signature));

    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump,
                             "BMIC 0x68 Payload (%s ioctl). Total Length: %d", when,
                             AsInt(payload.size()));
    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump, "CSMI Header. Length: %d",
                             AsInt(Layout::kSrbIoControlSize));
    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump, "   HeaderLength: 0x%08X (%d)",
                             header.headerLength, AsInt(header.headerLength));
    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump, "   Signature   : %s",
                             signature.c_str());
    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump, "   Timeout     : 0x%08X (%d)",
                             header.timeout, AsInt(header.timeout));
    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump, "   ReturnCode  : 0x%08X (%d)",
                             header.returnCode, AsInt(header.returnCode));
    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump, "   Length      : 0x%08X (%d)",
                             header.length, AsInt(header.length));

    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump,
                             "CSMI SSP Passthrough Parameters. Length: %d",
                             AsInt(sizeof(Layout::CsmiSspPassThroughParameters)));
    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump, "   LUN Address : %s",
                             HexBytesText(params.lun, 8, " ").c_str());
    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump, "   CDB Length  : 0x%02X (%d)",
                             params.cdbLength, params.cdbLength);
    Common::DebugLog::Printf(
        Common::DebugLog::CategoryPacketDump, "   CDB         : %s",
        HexBytesText(params.cdb, std::min<std::size_t>(params.cdbLength, 16), " ").c_str());
    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump, "   Data Length : 0x%08X (%d)",
                             params.dataLength, AsInt(params.dataLength));
    if (params.dataLength != 0) {
        if (withholdData) {
            Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump,
                                     "   Data Buffer: (withheld: security command)");
        } else {
            const std::size_t room = payload.size() - Layout::kCsmiSspDataOffset;
            Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump, "   Data Buffer:");
            Common::DebugLog::HexDump(Common::DebugLog::CategoryPacketDump,
                                      p + Layout::kCsmiSspDataOffset,
                                      AsInt(std::min<std::size_t>(params.dataLength, room)));
        }
    }

    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump,
                             "CSMI SSP Passthrough Status. Length: %d",
                             AsInt(sizeof(Layout::CsmiSspPassThroughStatus)));
    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump,
                             "   ConnectionStatus: 0x%02X (%d)", status.connectionStatus,
                             status.connectionStatus);
    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump, "   SSP Status  : 0x%02X (%d)",
                             status.sspStatus, status.sspStatus);
    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump, "   Data Present: 0x%02X (%d)",
                             status.dataPresent, status.dataPresent);
    const std::uint32_t responseLength = Common::GetBe16(status.responseLength, 0);
    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump,
                             "   Sense Length: 0x%02X 0x%02X (%d)", status.responseLength[0],
                             status.responseLength[1], AsInt(responseLength));
    if (responseLength != 0) {
        Common::DebugLog::Printf(
            Common::DebugLog::CategoryPacketDump, "   Sense Data  : %s",
            HexBytesText(status.response,
                         std::min<std::size_t>(responseLength, sizeof status.response), " ")
                .c_str());
    }
}

// Protocol 2: the SIS controller's management device, directly or through a BMIC 68h wrapper.
bool SendSis(const NodeHandle& node, const ParsedAddresses& a, std::uint32_t direction,
             const std::uint8_t* cdb, std::uint8_t cdbLength, std::uint8_t* buffer,
             std::uint32_t& bufferLength, std::uint8_t* sense, std::uint32_t& senseLength,
             std::uint8_t& scsiStatus, bool secret) {
    std::uint8_t srbStatus = 0;
    std::uint32_t moved = 0;
    std::uint32_t senseMoved = senseLength;
    if (a.scsiAddress) {
        const bool ok = SisScsiPassThrough(node, a.bus, a.target, a.scsiLun, cdbLength, cdb, moved,
                                           buffer, bufferLength, direction, senseMoved, sense,
                                           senseLength, scsiStatus, srbStatus);
        if (ok) {
            bufferLength = std::min(moved, bufferLength);
            senseLength = senseMoved;
        }
        return ok;
    }
    const bool toManagementDevice =
        !a.lunValid ||
        ((a.lun[3] & 0x3F) == 0 && (a.lun[7] & 0x3F) == a.parentBus && a.lun[6] == a.parentTarget);
    if (toManagementDevice) {
        const bool ok = SisScsiPassThrough(node, a.parentBus, a.parentTarget, a.parentLun,
                                           cdbLength, cdb, moved, buffer, bufferLength, direction,
                                           senseMoved, sense, senseLength, scsiStatus, srbStatus);
        if (ok) {
            bufferLength = std::min(moved, bufferLength);
            senseLength = senseMoved;
        }
        return ok;
    }

    // A device behind the controller: wrap the command into a CSMI SSP payload.
    const std::uint32_t callerLength = buffer ? bufferLength : 0;
    const std::size_t total = Layout::kCsmiSspWrappedExtra + static_cast<std::size_t>(callerLength);
    if (total > 0xFFFF) return false;  // the outer CDB carries a 16-bit length
    const std::uint8_t usedCdb = std::min<std::uint8_t>(cdbLength, cdb ? 16 : 0);
    PacketBuffer payload(total);
    Layout::Store(payload.data(), 0,
                  Layout::MakeSrbIoControl(
                      "", Layout::kCsmiTimeout, Platform::MiniportCode::kCsmiSspPassThrough,
                      static_cast<std::uint32_t>(total) - Layout::kSrbIoControlSize));
    Layout::CsmiSspPassThroughParameters params{};
    params.flags = SspFlagsFor(direction);
    std::memcpy(params.lun, a.lun, 8);
    params.cdbLength = usedCdb;
    if (usedCdb) std::memcpy(params.cdb, cdb, usedCdb);
    params.dataLength = callerLength;
    Layout::Store(payload.data(), offsetof(Layout::CsmiSspPassThroughBuffer, parameters), params);
    const bool sendsData = direction == kDirectionOut || direction == kDirectionBoth;
    const bool takesData = direction == kDirectionIn || direction == kDirectionBoth;
    if (sendsData && callerLength)
        std::memcpy(payload.data() + Layout::kCsmiSspDataOffset, buffer, callerLength);

    const bool withhold = secret || IsSecurityCommand(cdb, usedCdb);
    DumpSspPayload("before", payload, withhold);
    std::uint8_t outer[16];
    BuildWrapCdb(outer, kWrapSsp, static_cast<std::uint32_t>(total));
    std::uint8_t wrapSense[kWrapSenseSize] = {};
    std::uint32_t wrapSenseMoved = 0;
    bool ok = SisScsiPassThrough(node, a.parentBus, a.parentTarget, a.parentLun, 16, outer, moved,
                                 payload.data(), static_cast<std::uint32_t>(total), kDirectionBoth,
                                 wrapSenseMoved, wrapSense, kWrapSenseSize, scsiStatus, srbStatus);
    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump, "SrbStatus: 0x%02X", srbStatus);
    DumpSspPayload("after", payload, withhold);
    if (!ok) return false;

    if (scsiStatus == 0) {
        // The controller took the wrapper; what counts is the device's answer inside it.
        const auto header = Layout::Load<Layout::SrbIoControl>(payload.data(), 0);
        const auto inner = Layout::Load<Layout::CsmiSspPassThroughStatus>(
            payload.data(), offsetof(Layout::CsmiSspPassThroughBuffer, status));
        scsiStatus = inner.status;
        ok = header.returnCode == Layout::kCsmiReturnSuccess &&
             inner.sspStatus == Layout::kCsmiSspStatusCompleted;
    }
    if (!ok) return false;
    const auto inner = Layout::Load<Layout::CsmiSspPassThroughStatus>(
        payload.data(), offsetof(Layout::CsmiSspPassThroughBuffer, status));
    if (takesData && callerLength) {
        // The device's count of the bytes it moved, never more than the caller's buffer.
        const std::uint32_t innerMoved = std::min(inner.dataBytes, callerLength);
        std::memcpy(buffer, payload.data() + Layout::kCsmiSspDataOffset, innerMoved);
        bufferLength = innerMoved;
    }
    if (inner.dataPresent == Layout::kCsmiDataPresentSense && sense && senseLength) {
        const std::uint32_t responseLength = Common::GetBe16(inner.responseLength, 0);
        std::memcpy(sense, inner.response,
                    std::min({senseLength, responseLength, std::uint32_t{sizeof inner.response}}));
    }
    return true;
}

// Protocol 5: the operating system's SCSI pass-through direct.
bool SendScsiPassThrough(std::uint32_t& lowLevelStatus, const NodeHandle& node,
                         const std::string& address, std::uint32_t direction,
                         const std::uint8_t* cdb, std::uint8_t cdbLength, std::uint8_t* buffer,
                         std::uint32_t& bufferLength, std::uint32_t timeout, std::uint8_t* sense,
                         std::uint32_t& senseLength, std::uint8_t& scsiStatus) {
    Layout::ScsiPassThroughDirectWithSense spt{};
    spt.sptd.length = sizeof(Layout::ScsiPassThroughDirect);
    std::uint8_t path = 0, target = 0, lun = 0;
    if (Begins(address, "SCSI")) ParseScsiAddress(address, path, target, lun);
    spt.sptd.pathId = path;
    spt.sptd.targetId = target;
    spt.sptd.lun = lun;
    spt.sptd.cdbLength = std::min<std::uint8_t>(cdbLength, cdb ? 16 : 0);
    if (spt.sptd.cdbLength) std::memcpy(spt.sptd.cdb, cdb, spt.sptd.cdbLength);
    spt.sptd.senseInfoLength = kScsiPassThroughSenseSize;
    spt.sptd.senseInfoOffset = offsetof(Layout::ScsiPassThroughDirectWithSense, sense);
    spt.sptd.dataIn = direction == kDirectionIn ? Layout::kScsiDataIn
                      : (direction == kDirectionOut || direction == kDirectionBoth)
                          ? Layout::kScsiDataOut
                          : Layout::kScsiDataUnspecified;
    spt.sptd.dataTransferLength = buffer ? bufferLength : 0;
    spt.sptd.timeOutValue = timeout == 0 ? 1 : timeout;
    spt.sptd.dataBuffer = Layout::AddressOf(buffer);

    std::uint32_t returned = 0;
    const bool ok = DeviceIoControlWithRetry(
        node.handle, Platform::IoControl::kScsiPassThroughDirect, &spt, sizeof spt, &spt,
        sizeof spt, returned, lowLevelStatus, kIoControlAttempts);
    scsiStatus = spt.sptd.scsiStatus;
    if (!ok) {
        Common::DebugLog::Printf(kTraceCategoryScsi, "Error Code: 0x%4X", lowLevelStatus);
        return false;
    }
    // The driver leaves the bytes that moved in the transfer length.
    if (spt.sptd.dataIn == Layout::kScsiDataIn && buffer)
        bufferLength = std::min(spt.sptd.dataTransferLength, bufferLength);
    if (returned > sizeof(Layout::ScsiPassThroughDirect) && sense && senseLength) {
        if (senseLength > kScsiPassThroughSenseSize) {
            std::memset(sense, 0, senseLength);
            senseLength = kScsiPassThroughSenseSize;
        }
        std::memcpy(sense, spt.sense, senseLength);
    }
    return spt.sptd.scsiStatus == 0;
}

}  // namespace

void ParseScsiAddress(const std::string& text, std::uint8_t& bus, std::uint8_t& target,
                      std::uint8_t& lun) {
    const std::string rest(After5(text));
    const std::size_t first = rest.find(':');
    if (first == std::string::npos) return;
    bus = Common::ParseUInt8Value(rest.substr(0, first));
    const std::size_t second = rest.find(':', first + 1);
    if (second == std::string::npos) return;
    target = Common::ParseUInt8Value(rest.substr(first + 1, second - first - 1));
    lun = Common::ParseUInt8Value(rest.substr(second + 1));
}

bool IsSecurityCommand(const std::uint8_t* cdb, std::uint8_t cdbLength) {
    if (!cdb || cdbLength == 0) return false;
    auto isAtaSecurity = [](std::uint8_t command) {
        return (command >= 0x5C && command <= 0x5F) ||  // trusted receive / send (PIO and DMA)
               (command >= 0xF1 && command <= 0xF6);  // security set password ... disable password
    };
    switch (cdb[0]) {
        case 0xA2:  // SECURITY PROTOCOL IN
        case 0xB5:  // SECURITY PROTOCOL OUT
            return true;
        case 0x85:  // ATA PASS-THROUGH (16)
            return cdbLength >= 15 && isAtaSecurity(cdb[14]);
        case 0xA1:  // ATA PASS-THROUGH (12)
            return cdbLength >= 10 && isAtaSecurity(cdb[9]);
        default:
            return false;
    }
}

bool HandleScsiRequest(std::uint32_t& lowLevelStatus, const NodeHandle& node,
                       std::uint16_t protocol, const std::string& address,
                       const std::string& parentAddress, const std::string& nodeKind,
                       std::uint32_t direction, const std::uint8_t* cdb, std::uint8_t cdbLength,
                       std::uint8_t* buffer, std::uint32_t& bufferLength, std::uint32_t timeout,
                       std::uint8_t* sense, std::uint32_t& senseLength, std::uint8_t& scsiStatus,
                       std::uint16_t* commandStatus, bool secret, const std::uint8_t* addressLun) {
    if (!Discovery::IsValid(node)) {
        lowLevelStatus = node.lastError;
        return false;
    }
    const ParsedAddresses a = Parse(address, parentAddress, nodeKind, addressLun);
    switch (protocol) {
        case DeviceAddress::kProtocolCiss:
        case DeviceAddress::kProtocolCissPqi: {
            if (!a.lunValid) return false;
            CsmiIoctlContext context;
            std::uint16_t packetStatus = 0;
            const bool ok =
                CissPassThrough(context, node, a.lun, direction, cdb, cdbLength, timeout, buffer,
                                bufferLength, sense, senseLength, scsiStatus, packetStatus);
            lowLevelStatus = context.status;
            if (commandStatus) {
                *commandStatus = ok ? packetStatus : 0;
                return ok;
            }
            // Nobody reads the command status: a rejected command must not pass for success.
            return ok && packetStatus < Layout::kCissStatusInvalid;
        }
        case DeviceAddress::kProtocolSis:
            return SendSis(node, a, direction, cdb, cdbLength, buffer, bufferLength, sense,
                           senseLength, scsiStatus, secret);
        case DeviceAddress::kProtocolCsmi: {
            if (!a.csmiValid) {
                Common::DebugLog::Printf(kTraceCategoryScsi, "Invalid or empty CSMI address.");
                return false;
            }
            CsmiIoctlContext context;
            std::uint8_t target[9] = {a.csmiPhy};
            std::memcpy(target + 1, a.csmiSas, 8);
            const bool ok =
                CsmiSspPassThrough(context, node, direction, target, cdb, cdbLength, buffer,
                                   bufferLength, sense, senseLength, scsiStatus);
            lowLevelStatus = context.status;
            return ok;
        }
        case DeviceAddress::kProtocolCsmiPqi: {
            CsmiIoctlContext context;
            std::uint8_t target[9] = {0};
            std::memcpy(target + 1, a.lun, 8);
            const bool ok =
                CsmiSspPassThrough(context, node, direction, target, cdb, cdbLength, buffer,
                                   bufferLength, sense, senseLength, scsiStatus);
            lowLevelStatus = context.status;
            return ok;
        }
        case DeviceAddress::kProtocolScsi:
            return SendScsiPassThrough(lowLevelStatus, node, address, direction, cdb, cdbLength,
                                       buffer, bufferLength, timeout, sense, senseLength,
                                       scsiStatus);
        case DeviceAddress::kProtocolNone:
            Common::DebugLog::Printf(
                kTraceCategoryScsi,
                "Invalid device protocol (SPT_NONE) found. Possibly a failed drive.");
            return false;
        default:
            return false;
    }
}

bool HandleSmpRequest(std::uint32_t& lowLevelStatus, const NodeHandle& node, std::uint16_t protocol,
                      const std::string& address, const std::string& parentAddress,
                      const std::string& nodeKind, std::uint8_t phyIdentifier,
                      std::uint8_t portIdentifier, const std::uint8_t* sasAddress,
                      std::uint8_t& frameType, std::uint8_t& function, std::uint8_t requestByte2,
                      std::uint8_t requestByte3, const std::uint8_t* request,
                      std::uint32_t requestLength, std::uint8_t& functionResult,
                      std::uint8_t& responseByte3, std::uint8_t* response,
                      std::uint32_t responseLength) {
    if (!Discovery::IsValid(node)) {
        lowLevelStatus = node.lastError;
        return false;
    }
    if (protocol == DeviceAddress::kProtocolCsmiPqi) {
        CsmiIoctlContext context(true);
        std::uint8_t connectionStatus = 0;
        const bool ok =
            CsmiSmpPassThrough(context, node, 0, phyIdentifier, portIdentifier, sasAddress,
                               frameType, function, request, requestLength, functionResult,
                               responseByte3, response, responseLength, connectionStatus);
        lowLevelStatus = context.status;
        return ok;
    }
    if (protocol != DeviceAddress::kProtocolCissPqi && protocol != DeviceAddress::kProtocolSis &&
        protocol != 8) {
        return false;
    }

    std::array<std::uint8_t, Layout::kCsmiSmpBufferSize> bytes{};
    Layout::CsmiSmpPassThroughBuffer block{};
    block.header = Layout::MakeSrbIoControl("", Layout::kCsmiTimeout,
                                            Platform::MiniportCode::kCsmiSmpPassThrough,
                                            Layout::kCsmiSmpBufferSize - Layout::kSrbIoControlSize);
    block.phyIdentifier = phyIdentifier;
    block.portIdentifier = portIdentifier;
    if (sasAddress) std::memcpy(block.destinationSasAddress, sasAddress, 8);
    block.requestLength = requestLength;
    block.requestFrameType = frameType;
    block.requestFunction = function;
    block.requestByte2 = requestByte2;
    block.requestByte3 = requestByte3;
    // The request length counts the whole frame; `request` holds the bytes after its 4-byte header.
    if (request && requestLength > 4) {
        std::memcpy(block.requestBytes, request,
                    std::min(requestLength - 4, Layout::kCsmiSmpMaxBytes));
    }
    Layout::Store(bytes.data(), 0, block);
    std::uint8_t cdb[16];
    BuildWrapCdb(cdb, kWrapSmp, Layout::kCsmiSmpBufferSize);
    Common::DebugLog::Printf(Common::DebugLog::CategoryPacketDump, "CSMI Payload. Total Length: %d",
                             AsInt(Layout::kCsmiSmpBufferSize));
    Common::DebugLog::HexDump(Common::DebugLog::CategoryPacketDump, bytes.data(),
                              AsInt(Layout::kCsmiSmpBufferSize));

    bool ok = false;
    std::uint8_t wrapSense[kWrapSenseSize] = {};
    std::uint8_t scsiStatus = 0;
    if (protocol == DeviceAddress::kProtocolSis) {
        std::uint8_t bus = 0xFF, target = 0xFF, lun = 0xFF;
        ParseScsiAddress(nodeKind == "ARRAY_CONTROLLER" ? address : parentAddress, bus, target,
                         lun);
        std::uint32_t moved = 0, senseMoved = 0;
        std::uint8_t srbStatus = 0;
        ok = SisScsiPassThrough(node, bus, target, lun, 16, cdb, moved, bytes.data(),
                                Layout::kCsmiSmpBufferSize, kDirectionBoth, senseMoved, wrapSense,
                                kWrapSenseSize, scsiStatus, srbStatus);
    } else if (Begins(address, "CISS")) {
        std::uint32_t length = Layout::kCsmiSmpBufferSize;
        std::uint32_t senseLength = kWrapSenseSize;
        ok = HandleScsiRequest(lowLevelStatus, node, protocol, address, parentAddress, nodeKind,
                               kDirectionBoth, cdb, 16, bytes.data(), length, 30, wrapSense,
                               senseLength, scsiStatus, nullptr);
    }
    if (!ok) return false;
    const auto answer = Layout::Load<Layout::CsmiSmpPassThroughBuffer>(bytes.data(), 0);
    frameType = answer.responseFrameType;
    function = answer.responseFunction;
    functionResult = answer.functionResult;
    responseByte3 = answer.responseByte3;
    if (response)
        std::memcpy(response, answer.response, std::min(responseLength, Layout::kCsmiSmpMaxBytes));
    return true;
}

}  // namespace Interface::SysMod::Command
