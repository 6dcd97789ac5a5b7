// NVMe admin commands through the NVMe miniport's pass-through ("NvmeMini", IOCTL_SCSI_MINIPORT),
// the three NVMe data structures that the operating system's storage-property query gives
// without a pass-through: the SMART / health log page, Identify Controller and Identify
// Namespace (namespace 1 unless the caller names another), and the namespace a disk of the NVMe
// driver presents.
//
// Read data comes back only as far as the driver returned it (bytes the device did not write
// keep the caller's fill). A query copies into its holder only an answer that passes its checks,
// and only when the whole data area was returned; otherwise the holder is left as it was.
// Thread-safety: no state; each call owns its buffers and its handle.
#pragma once

#include <cstdint>
#include <string>

namespace Interface::SysMod::Discovery {
struct NodeHandle;
}
namespace Common {
template <class T>
class copy_ptr;
}

namespace Interface::SysMod::Command {

inline constexpr std::uint32_t kNvmeStatusShift = 17;
inline constexpr std::uint32_t kNvmeStatusMask = 0x3FF;

// Sends one 64-byte command on `queueId` (timeout 0 becomes 1 second). True when the I/O control
// succeeded and the completion's status (bits 17-26 of its fourth dword) is 0; a non-zero status
// is stored in `status` and gives false. lowLevelStatus: the I/O-control or node-open error.
// length (in: the buffer's size) of a read comes back as the data bytes the driver returned.
bool HandleNvmeRequest(std::uint32_t& lowLevelStatus, const Discovery::NodeHandle& node,
                       std::uint32_t direction, const std::uint8_t* command, std::uint32_t queueId,
                       std::uint8_t* buffer, std::uint32_t& length, std::uint32_t timeout,
                       std::uint16_t& status);

}  // namespace Interface::SysMod::Command

namespace Interface::SysMod::Nvme {

inline constexpr std::uint32_t kHealthLogSize = 512;
inline constexpr std::uint32_t kIdentifySize = 4096;

enum class ProtocolQuery { HealthLog, IdentifyController, IdentifyNamespace };

// One storage-property query of `devicePath` (opened read-write, closed before returning); an
// identify namespace query asks for `namespaceId`. On an accepted answer the data is copied to
// `destination` (which must hold the query's data size) and the result is true; otherwise nothing
// is written.
bool QueryProtocolData(ProtocolQuery query, std::uint8_t* destination, std::uint64_t capacity,
                       const std::string& devicePath, std::uint32_t namespaceId = 1);

// The namespace id of the disk at `devicePath`: the NVMe driver presents namespace n as logical
// unit n - 1 of its adapter (IOCTL_SCSI_GET_ADDRESS). 0 when the disk does not say.
std::uint32_t QueryNamespaceId(const std::string& devicePath);

// The three queries into a holder of at least 512 (health) or 4096 (identify) bytes.
template <class T>
bool QueryHealthLog(Common::copy_ptr<T>& holder, const std::string& devicePath) {
    return QueryProtocolData(ProtocolQuery::HealthLog, holder.Bytes(), holder.ByteSize(),
                             devicePath);
}
template <class T>
bool QueryIdentifyController(Common::copy_ptr<T>& holder, const std::string& devicePath) {
    return QueryProtocolData(ProtocolQuery::IdentifyController, holder.Bytes(), holder.ByteSize(),
                             devicePath);
}
template <class T>
bool QueryIdentifyNamespace(Common::copy_ptr<T>& holder, const std::string& devicePath,
                            std::uint32_t namespaceId = 1) {
    return QueryProtocolData(ProtocolQuery::IdentifyNamespace, holder.Bytes(), holder.ByteSize(),
                             devicePath, namespaceId);
}

}  // namespace Interface::SysMod::Nvme
