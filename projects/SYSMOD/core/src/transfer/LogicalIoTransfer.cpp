#include "SYSMOD/core/src/transfer/LogicalIoTransfer.h"

#include <cstring>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/TextHelpers.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/ScsiCommandHandler.h"
#include "SYSMOD/core/src/text/TextUtilities.h"
#include "platform/src/ScsiCodes.h"

namespace Interface::SysMod::Command {

namespace {

using Platform::Scsi::kBmicRead;
using Platform::Scsi::kBmicWrite;
constexpr std::uint8_t kBmicReadBlocks = 0x20;
constexpr std::uint8_t kBmicWriteBlocks = 0x30;
constexpr std::uint8_t kRead16 = 0x88;
constexpr std::uint8_t kWrite16 = 0x8A;
constexpr std::uint32_t kTransferTimeout = 60;

using DeviceAddress::Begins;

std::uint16_t DriveNumberOf(const std::string& address) {
    const std::string rest = address.size() > 5 ? address.substr(5) : std::string();
    if (Begins(address, "CISS")) {
        std::uint8_t lun[8] = {};
        HexStringToBytes(rest, lun, sizeof lun);
        return Common::GetLe16(lun, 0);
    }
    if (Begins(address, "BMIC")) return Common::ParseUInt16Value(rest);
    return 0;
}

}  // namespace

bool BuildLogicalIOCdb(std::uint16_t protocol, const std::string& address, bool write,
                       std::uint64_t lba, std::uint32_t blocks, std::uint8_t* cdb) {
    std::memset(cdb, 0, 16);
    const std::span<std::uint8_t> c(cdb, 16);
    switch (protocol) {
        case DeviceAddress::kProtocolSis:
        case DeviceAddress::kProtocolCsmiPqi: {
            const std::uint16_t drive = DriveNumberOf(address);
            cdb[0] = write ? kBmicWrite : kBmicRead;
            cdb[1] = static_cast<std::uint8_t>(drive & 0xFF);
            Common::PutBe32(c, 2, static_cast<std::uint32_t>(lba));
            cdb[6] = write ? kBmicWriteBlocks : kBmicReadBlocks;
            Common::PutBe16(c, 7, static_cast<std::uint16_t>(blocks));
            cdb[9] = static_cast<std::uint8_t>(drive >> 8);
            Common::PutBe32(c, 10, static_cast<std::uint32_t>(lba >> 32));
            Common::PutBe16(c, 14, static_cast<std::uint16_t>(blocks >> 16));
            return true;
        }
        case DeviceAddress::kProtocolCiss:
        case 7:
        case 8:
            cdb[0] = write ? kWrite16 : kRead16;
            Common::PutBe64(c, 2, lba);
            Common::PutBe32(c, 10, blocks);
            return true;
        default:
            return false;
    }
}

bool SendLogicalIOCommand(std::uint32_t& lowLevelStatus, const Discovery::NodeHandle& node,
                          std::uint16_t protocol, const std::string& address,
                          const std::string& parentAddress, std::uint32_t direction,
                          std::uint64_t lba, std::uint8_t* buffer, std::uint32_t length,
                          std::uint32_t blockSize) {
    if (!Discovery::IsValid(node)) {
        lowLevelStatus = node.lastError;
        return false;
    }
    const std::uint32_t size = blockSize == 0 ? 512 : blockSize;
    const std::uint32_t blocks = length / size;
    // Any direction but 0 is a write; the handlers know only the four direction codes.
    const bool write = direction != kDirectionIn;
    const std::uint32_t handlerDirection = write ? kDirectionOut : kDirectionIn;
    std::uint8_t cdb[16];
    if (!BuildLogicalIOCdb(protocol, address, write, lba, blocks, cdb)) {
        Common::DebugLog::PrintfDefault("Unhandled protocol number in SendLogicalIOCommand: %u",
                                        unsigned{protocol});
        return false;
    }

    std::uint32_t bufferLength = length;
    std::uint32_t senseLength = 0;
    std::uint8_t scsiStatus = 0;
    const bool bmicPath =
        protocol == DeviceAddress::kProtocolSis || protocol == DeviceAddress::kProtocolCsmiPqi;
    const bool ok =
        bmicPath
            ? HandleScsiRequest(lowLevelStatus, node, protocol, parentAddress, parentAddress,
                                "ARRAY_CONTROLLER", handlerDirection, cdb, 16, buffer, bufferLength,
                                kTransferTimeout, nullptr, senseLength, scsiStatus, nullptr)
            : HandleScsiRequest(lowLevelStatus, node, protocol, address, parentAddress,
                                "LOGICAL_DRIVE", handlerDirection, cdb, 16, buffer, bufferLength,
                                kTransferTimeout, nullptr, senseLength, scsiStatus, nullptr);
    // A CHECK CONDITION (a medium error, say) means the blocks did not move.
    if (!ok || scsiStatus != 0) return false;
    // Blocks that did not all arrive are no read: the rest of the buffer is not the drive's data.
    if (!write && bufferLength < blocks * size) {
        lowLevelStatus = kShortTransfer;
        return false;
    }
    return true;
}

}  // namespace Interface::SysMod::Command
