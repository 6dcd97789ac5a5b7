// The error analysis: a device's published attributes turned into plain-language findings of
// severity "Critical", "Warning" or "Info". It reads attributes only (no command, no change):
// reenumerate first for current values.
// - AnalyzeDeviceErrors(device, result) adds the device's own message text -> severity to result
//   (not cleared); a text under two severities keeps the later of Critical, Warning, Info.
// - CollectErrorReportDevices(device, entries) appends one entry per finding of the device and of
//   every device below it, depth-first pre-order, each device's findings sorted by text.
// Stateless; on the caller's thread, taking only the tree's own lookup locks.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace KVTSDL {

inline constexpr char kSeverityCritical[] = "Critical";
inline constexpr char kSeverityWarning[] = "Warning";
inline constexpr char kSeverityInfo[] = "Info";

// One finding of one device.
struct ErrorReportDevice {
    std::string deviceId;       // the device's ATTR_NAME_UNIQUE_ID
    std::int32_t severity = 0;  // 0 Critical, 1 Warning, 2 Info
    std::string message;
};

void AnalyzeDeviceErrors(Common::shared_ptr<Core::Device> device,
                         Common::map<std::string, std::string>& result);
void CollectErrorReportDevices(Common::shared_ptr<Core::Device> device,
                               Common::vector<ErrorReportDevice>& entries);

}  // namespace KVTSDL
